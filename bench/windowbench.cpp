// quillon-window-bench: the project window's jobs timed through the real window (offscreen), and
// how long the GUI thread's event loop stalls meanwhile.
//
//   quillon-window-bench --tiles DIR --main FILE [--rows 75] [--pattern 0] [--repaints 200]
//                        [--save-dir DIR]
//
// --rows goes up to the grid's 2000 (4 million cells for the default canvas). --pattern is the
// pattern pop-up's index: 0 the grid, 1 circles, 2 flat hexagons, 3 pointed hexagons, 4
// diamonds; a lattice is grown until it has at least as many whole cells as the grid of --rows.
// Adds every picture in DIR through the window's add-pictures job, then times the picture
// library's filling with their thumbnails (the list reloaded, laid out and its first screen
// painted; then every page painted once), sets the main picture, sets a grid of the given rows
// (100 x 75 cells for the default 7200 x 5400 mosaic) and generates it through the window's
// generate job. A 10 ms timer ticks on the GUI thread throughout; the longest
// gap between two ticks, less the 10 ms, is the longest stall of the event loop. Then the canvas
// is timed at fit zoom and at zoom 4.0: a full render of its frame, a repaint from the frame, the
// redraw after each step of a tile drag and after a swap, and a full render after the swap. Then
// taking and undoing an undo snapshot of the generated mosaic are timed, and the snapshot's copy
// against the project dictionary's write and read that it replaced. Last, the project is saved
// through the window's background save (into a new folder of DIR, or of the temporary folder):
// a first save, a re-save after one setting changed, and a Save As beside it, each with the
// longest stall of the event loop meanwhile.
//
// Output: one line "NAME VALUE" per figure (seconds or milliseconds as named), the last one the
// peak resident memory, "peak_rss_mb". Above 250,000 cells the dictionary comparison is left out;
// "peak_rss_before_dictionary_mb" is the peak before it, since the dictionary of a large mosaic
// sets the peak of the whole run.

#include "app/core/collagecreatorcontroller.h"
#include "app/core/picturelibrarymodel.h"
#include "app/core/projectdocument.h"
#include "app/core/viewmouseevent.h"
#include "app/ui/collagecreatorwindow.h"
#include "app/ui/onscreendrawingview.h"
#include "app/ui/pimagecollectionview.h"
#include "mosaic/collagefactory.h"
#include "mosaic/gridcollage.h"
#include "mosaic/hexagoncollage.h"

#include "processfigures.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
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

// Above this many cells the snapshot's comparison with the project dictionary is left out.
constexpr qint64 kMostCellsForDictionary = 250'000;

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
    int pattern = 0;
    int repaints = 200;
    QString saveDirectory;
    const QStringList args = application.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--tiles") {
            tiles = args[i + 1];
        } else if (args[i] == "--main") {
            mainPicture = args[i + 1];
        } else if (args[i] == "--rows") {
            rows = args[i + 1].toLongLong();
        } else if (args[i] == "--pattern") {
            pattern = args[i + 1].toInt();
        } else if (args[i] == "--repaints") {
            repaints = args[i + 1].toInt();
        } else if (args[i] == "--save-dir") {
            saveDirectory = args[i + 1];
        } else {
            fail(
                "usage: quillon-window-bench --tiles DIR --main FILE [--rows 75] [--pattern 0] "
                "[--repaints 200] [--save-dir DIR]");
        }
    }
    if (tiles.isEmpty() || mainPicture.isEmpty()) {
        fail(
            "usage: quillon-window-bench --tiles DIR --main FILE [--rows 75] [--repaints 200] "
            "[--save-dir DIR]");
    }

    quillon::CollageCreatorWindow window(std::make_unique<quillon::ProjectDocument>());
    window.resize(1280, 800);
    window.show();
    QApplication::processEvents();
    quillon::CollageCreatorController& controller = window.controller();
    auto& grid = dynamic_cast<quillon::GridCollage&>(controller.collage());
    grid.changeRowCount(rows);
    if (pattern != 0) {
        const qint64 target = grid.rowCount() * grid.columnCount();
        controller.changeCollageType(pattern);
        auto* lattice = dynamic_cast<quillon::HexagonCollage*>(&controller.collage());
        if (!lattice) fail("--pattern is 0 for the grid, 1 to 4 for a lattice.");
        while (lattice->possibleNumberOfFullPos() < target && lattice->increasePossiblePosCount()) {
        }
    }
    // Undo may install another collage object: asked for anew each time.
    const auto cells = [&]() -> const quillon::FixedGridCollage& {
        return dynamic_cast<const quillon::FixedGridCollage&>(controller.collage());
    };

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
    std::printf("cells %lldx%lld (%lld filled)\n", static_cast<long long>(cells().columnCount()),
                static_cast<long long>(cells().rowCount()),
                static_cast<long long>(cells().picturePositionsDictionary().size()));
    std::printf("generate_s %.3f\n", generateSeconds);
    std::printf("generate_longest_stall_ms %.1f\n", generateStall);

    // The canvas: a full render of its frame (as after any change of the design), a repaint from
    // the frame (an exposure, a hover), and what a tile swap draws again, at fit zoom and at 4.0.
    auto* canvas = window.findChild<quillon::OnScreenDrawingView*>("onScreenDrawingView");
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const auto timed = [](const std::function<void()>& work) {
        const Clock::time_point start = Clock::now();
        work();
        return millisecondsSince(start);
    };
    const auto measureCanvas = [&](const char* zoomName) {
        std::vector<double> renders;
        for (int i = 0; i < 15; ++i) {
            controller.setOnscreenDrawingViewNeedsDisplay();
            renders.push_back(timed([&] { canvas->repaint(); }));
        }
        std::vector<double> paints;
        for (int i = 0; i < repaints; ++i) paints.push_back(timed([&] { canvas->repaint(); }));
        // A tile pressed, dragged onto another and released there: each step draws again only
        // what it changed; then the whole frame is rendered anew, as after any other change.
        const QRectF bounds(canvas->rect());
        const QPointF from(bounds.width() * 0.3, bounds.height() * 0.4);
        const QPointF to(bounds.width() * 0.7, bounds.height() * 0.6);
        const auto event = [](QPointF at) { return quillon::ViewMouseEvent{at, {}, 1}; };
        std::vector<double> drags;
        std::vector<double> swaps;
        std::vector<double> afterSwap;
        for (int i = 0; i < 15; ++i) {
            controller.mouseDownInBounds(bounds, event(from));
            canvas->repaint();
            for (int step = 1; step <= 4; ++step) {
                controller.mouseDraggedInBounds(bounds, event(from + (to - from) * step / 4.0));
                drags.push_back(timed([&] { canvas->repaint(); }));
            }
            controller.mouseUpInBounds(bounds, event(to));
            swaps.push_back(timed([&] { canvas->repaint(); }));
            controller.setOnscreenDrawingViewNeedsDisplay();
            afterSwap.push_back(timed([&] { canvas->repaint(); }));
            QApplication::processEvents();
        }
        std::printf("canvas_%s_full_render_median_ms %.2f (%dx%d)\n", zoomName, median(renders),
                    canvas->width(), canvas->height());
        std::printf("canvas_%s_repaint_from_frame_median_ms %.3f\n", zoomName, median(paints));
        std::printf("canvas_%s_drag_step_redraw_median_ms %.2f\n", zoomName, median(drags));
        std::printf("canvas_%s_swap_redraw_median_ms %.2f\n", zoomName, median(swaps));
        std::printf("canvas_%s_full_render_after_swap_median_ms %.2f\n", zoomName,
                    median(afterSwap));
    };
    measureCanvas("fit");
    controller.zoomView(4.0);
    QApplication::processEvents();
    measureCanvas("zoom4");
    controller.resetZoom();
    QApplication::processEvents();

    // Undo snapshots of the generated mosaic: taking one (the first change after a checkpoint,
    // such as the first press on the canvas) and undoing it (which keeps the state it replaces
    // for redo and installs the snapshot).
    std::vector<double> takes;
    std::vector<double> undos;
    for (int i = 0; i < 15; ++i) {
        controller.observeUndoManagerCheckpoint();
        Clock::time_point start = Clock::now();
        controller.makeDocumentDirty();
        takes.push_back(millisecondsSince(start));
        start = Clock::now();
        controller.undo();
        undos.push_back(millisecondsSince(start));
        QApplication::processEvents();
    }
    std::sort(takes.begin(), takes.end());
    std::sort(undos.begin(), undos.end());
    std::printf("snapshot_take_median_ms %.2f\n", takes[takes.size() / 2]);
    std::printf("snapshot_undo_median_ms %.2f\n", undos[undos.size() / 2]);

    // The same snapshot through the project dictionary, as undo once took it: written, and read
    // into a new collage of the engine; and the copy that replaced it. A dictionary of millions
    // of cells takes gigabytes a million: large mosaics skip it.
    std::printf("peak_rss_before_dictionary_mb %.0f\n", quillon::bench::peakRssMb());
    if (qint64(cells().picturePositionsDictionary().size()) > kMostCellsForDictionary) {
        std::printf("peak_rss_mb %.0f\n", quillon::bench::peakRssMb());
        return 0;
    }
    std::vector<double> writes;
    std::vector<double> reads;
    std::vector<double> copies;
    for (int i = 0; i < 15; ++i) {
        quillon::JsonObject dictionary;
        writes.push_back(
            timed([&] { dictionary = controller.collage().dictionaryRepresentation(false); }));
        reads.push_back(timed([&] {
            std::unique_ptr<quillon::Collage> read =
                quillon::getNewCollageFor(controller.collage().collageType());
            if (!read->setMyPropertiesFrom(dictionary)) fail("The snapshot could not be read.");
        }));
        copies.push_back(timed([&] { quillon::undoSnapshotOf(controller.collage()); }));
    }
    std::printf("snapshot_by_dictionary_write_median_ms %.2f\n", median(writes));
    std::printf("snapshot_by_dictionary_read_median_ms %.2f\n", median(reads));
    std::printf("snapshot_copy_median_ms %.2f\n", median(copies));

    // Saving, as the window's Save and Save As do it: a first save of the new project, a re-save
    // after one setting changed, and a Save As beside it; each timed until the project is clean
    // again, with the longest stall of the event loop meanwhile.
    QTemporaryDir saveFolder(saveDirectory.isEmpty()
                                 ? QDir::tempPath() + "/quillon-window-bench-XXXXXX"
                                 : saveDirectory + "/quillon-window-bench-XXXXXX");
    if (!saveFolder.isValid()) fail("No folder to save into.");
    const auto measureSave = [&](const char* name, const QString& path) {
        bool ended = false;
        bool saved = false;
        double stall = 0.0;
        const double seconds = runJob(
            window, meter,
            [&] {
                if (!window.document().saveToPackageInBackground(path,
                                                                 [&](const quillon::Status& s) {
                                                                     saved = s.ok();
                                                                     ended = true;
                                                                 })) {
                    fail("The save was refused.");
                }
            },
            stall);
        while (!ended) QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!saved) fail("The save failed.");
        std::printf("%s_s %.3f\n", name, seconds);
        std::printf("%s_longest_stall_ms %.1f\n", name, stall);
    };
    measureSave("save_first", saveFolder.filePath("Bench.quillonproj"));
    controller.collage().setColorizationLevel(controller.collage().colorizationLevel() < 0.5 ? 0.7
                                                                                             : 0.3);
    QApplication::processEvents();
    if (!window.document().isDocumentEdited()) fail("The setting changed nothing.");
    measureSave("save_again_one_setting_changed", saveFolder.filePath("Bench.quillonproj"));
    measureSave("save_as", saveFolder.filePath("Bench copy.quillonproj"));
    std::printf("peak_rss_mb %.0f\n", quillon::bench::peakRssMb());
    return 0;
}
