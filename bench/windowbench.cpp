// quillon-window-bench: the project window's jobs timed through the real window (offscreen), and
// how long the GUI thread's event loop stalls meanwhile.
//
//   quillon-window-bench --tiles DIR --main FILE [--rows 75] [--repaints 200]
//
// Adds every picture in DIR through the window's add-pictures job, then times the picture
// library's filling with their thumbnails (the list reloaded, laid out and its first screen
// painted; then every page painted once), sets the main picture, sets a grid of the given rows
// (100 x 75 cells for the default 7200 x 5400 mosaic) and generates it through the window's
// generate job. A 10 ms timer ticks on the GUI thread throughout; the longest
// gap between two ticks, less the 10 ms, is the longest stall of the event loop. Then the canvas
// is repainted from its cached frame at fit zoom, and an undo of the generation is timed.
//
// Output: one line "NAME VALUE" per figure (seconds or milliseconds as named).

#include "app/core/collagecreatorcontroller.h"
#include "app/core/picturelibrarymodel.h"
#include "app/core/projectdocument.h"
#include "app/ui/collagecreatorwindow.h"
#include "app/ui/onscreendrawingview.h"
#include "app/ui/pimagecollectionview.h"
#include "mosaic/gridcollage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::exit(1);
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Ticks every 10 ms on the GUI thread and keeps the longest gap between two ticks.
class StallMeter {
public:
    StallMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const Clock::time_point now = Clock::now();
            m_longest = std::max(m_longest,
                                 std::chrono::duration<double, std::milli>(now - m_last).count());
            m_last = now;
        });
    }
    void start() {
        m_longest = 0.0;
        m_last = Clock::now();
        m_timer.start();
    }
    // The longest gap beyond the timer's own interval.
    double stop() {
        m_timer.stop();
        return std::max(0.0, m_longest - 10.0);
    }

private:
    QTimer m_timer;
    Clock::time_point m_last;
    double m_longest = 0.0;
};

// Runs command from the event loop, with the stall meter on, until the window's job is over and
// the event loop has drawn the result; answers the wall time in seconds.
double runJob(quillon::CollageCreatorWindow& window, StallMeter& meter,
              const std::function<void()>& command, double& stallMs) {
    meter.start();
    const Clock::time_point start = Clock::now();
    bool started = false;
    QTimer::singleShot(20, [&] {
        command();
        started = true;
    });
    while (!started || window.controller().isBusy()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    // Let the completion's redraw happen.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 100) QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double seconds = (millisecondsSince(start) - 100.0 - 20.0) / 1000.0;
    stallMs = meter.stop();
    return seconds;
}

// The library filled anew with the pictures the collage has, as the add job's completion does:
// the list is reloaded, laid out (in batches, through the event loop) and its visible thumbnails
// painted. Then every page of it is painted once, scrolling through.
void measureLibraryFill(quillon::CollageCreatorWindow& window) {
    using quillon::Collage;
    auto* library =
        window.findChild<quillon::PImageCollectionView*>(QStringLiteral("imagesCollectionView"));
    if (!library) fail("The window has no picture library.");
    quillon::PictureLibraryModel& model = window.controller().libraryModel();
    const int rows = model.rowCount();
    if (rows == 0) fail("The library is empty.");
    library->scrollToTop();
    QApplication::processEvents();

    QScrollBar* bar = library->verticalScrollBar();
    const Collage& collage = window.controller().collage();
    // The library as it was before the pictures came: empty, and laid out so.
    model.setCollage(nullptr);
    while (bar->maximum() > 0) QApplication::processEvents(QEventLoop::AllEvents);
    const int fullRange = [&] {
        model.setCollage(&collage);
        library->doItemsLayout();
        while (library->visualRect(model.index(rows - 1)).isEmpty()) {
            QApplication::processEvents(QEventLoop::AllEvents);
        }
        const int range = bar->maximum();
        model.setCollage(nullptr);
        while (bar->maximum() > 0) QApplication::processEvents(QEventLoop::AllEvents);
        return range;
    }();

    // The pictures come: the list takes them, lays them out in batches through the event loop
    // and paints what shows.
    const Clock::time_point start = Clock::now();
    model.setCollage(&collage);
    QApplication::processEvents(QEventLoop::AllEvents);
    library->viewport()->repaint();
    const double firstScreenMs = millisecondsSince(start);
    while (bar->maximum() < fullRange) QApplication::processEvents(QEventLoop::AllEvents);
    library->viewport()->repaint();
    std::printf("library_first_screen_ms %.1f\n", firstScreenMs);
    std::printf("library_fill_ms %.1f (%d thumbnails, scroll range %d, %dx%d list)\n",
                millisecondsSince(start), rows, fullRange, library->viewport()->width(),
                library->viewport()->height());

    int pages = 0;
    const Clock::time_point scrollStart = Clock::now();
    for (int value = bar->minimum();; value += bar->pageStep()) {
        bar->setValue(std::min(value, bar->maximum()));
        library->viewport()->repaint();
        ++pages;
        if (value >= bar->maximum()) break;
    }
    const double scrollMs = millisecondsSince(scrollStart);
    std::printf("library_every_page_painted_ms %.1f (%d pages, %.2f ms a page)\n", scrollMs, pages,
                scrollMs / pages);
    library->scrollToTop();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QString tiles;
    QString mainPicture;
    qint64 rows = 75;
    int repaints = 200;
    const QStringList args = application.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--tiles") {
            tiles = args[i + 1];
        } else if (args[i] == "--main") {
            mainPicture = args[i + 1];
        } else if (args[i] == "--rows") {
            rows = args[i + 1].toLongLong();
        } else if (args[i] == "--repaints") {
            repaints = args[i + 1].toInt();
        } else {
            fail(
                "usage: quillon-window-bench --tiles DIR --main FILE [--rows 75] [--repaints 200]");
        }
    }
    if (tiles.isEmpty() || mainPicture.isEmpty()) {
        fail("usage: quillon-window-bench --tiles DIR --main FILE [--rows 75] [--repaints 200]");
    }

    quillon::CollageCreatorWindow window(std::make_unique<quillon::ProjectDocument>());
    window.resize(1280, 800);
    window.show();
    QApplication::processEvents();
    quillon::CollageCreatorController& controller = window.controller();
    auto& grid = dynamic_cast<quillon::GridCollage&>(controller.collage());
    grid.changeRowCount(rows);

    StallMeter meter;
    double addStall = 0.0;
    const double addSeconds = runJob(
        window, meter, [&] { controller.addImagesFromDirectoriesOrFiles({tiles}); }, addStall);
    std::printf("pictures %lld\n", static_cast<long long>(controller.collage().images().size()));
    std::printf("add_pictures_s %.3f\n", addSeconds);
    std::printf("add_pictures_longest_stall_ms %.1f\n", addStall);

    measureLibraryFill(window);

    if (!controller.setBackgroundPicture(mainPicture)) fail("The main picture could not be used.");
    QApplication::processEvents();

    double generateStall = 0.0;
    const double generateSeconds = runJob(
        window, meter, [&] { controller.generateMosaicLayout(); }, generateStall);
    if (controller.collage().needsMosaicReGeneration()) fail("The generation was refused.");
    std::printf("cells %lldx%lld\n", static_cast<long long>(grid.columnCount()),
                static_cast<long long>(grid.rowCount()));
    std::printf("generate_s %.3f\n", generateSeconds);
    std::printf("generate_longest_stall_ms %.1f\n", generateStall);

    // The canvas at fit zoom: a paint that renders the frame anew, then paints from the frame.
    auto* canvas = window.findChild<quillon::OnScreenDrawingView*>("onScreenDrawingView");
    controller.setOnscreenDrawingViewNeedsDisplay();
    Clock::time_point start = Clock::now();
    canvas->repaint();
    std::printf("canvas_frame_render_ms %.2f (%dx%d)\n", millisecondsSince(start), canvas->width(),
                canvas->height());
    std::vector<double> paints;
    for (int i = 0; i < repaints; ++i) {
        start = Clock::now();
        canvas->repaint();
        paints.push_back(millisecondsSince(start));
    }
    std::sort(paints.begin(), paints.end());
    std::printf("canvas_repaint_from_frame_median_ms %.3f\n", paints[paints.size() / 2]);
    std::printf("canvas_repaint_from_frame_max_ms %.3f\n", paints.back());

    // An undo step of the generated mosaic: the snapshot of the state it replaces and the
    // rebuilt collage.
    start = Clock::now();
    controller.undo();
    std::printf("undo_generation_ms %.1f\n", millisecondsSince(start));
    return 0;
}
