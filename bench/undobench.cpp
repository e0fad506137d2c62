// quillon-undo-bench: what undo steps cost on a large generated mosaic, through the real window
// (offscreen).
//
//   quillon-undo-bench [--rows 400] [--pictures 2000]
//
// Fills a grid of the given rows (213,600 cells at 400 rows for the default 7200 x 5400 mosaic)
// as a generation leaves it: every cell shows one of the pictures, with its colour distances and
// the colour statistics of the main picture under it. Nothing is read from disk: the cost of a
// step does not depend on the pictures' pixels. Then, each from the same filled mosaic:
//   - 15 steps of settings changes (colorization, overlay level, background colour: none of them
//     drops the cells) and 15 single tile swaps (a press, a drag and a release on the canvas);
//     for each kind the heap the 15 steps hold, and the median time to take a step, to undo one
//     and to redo one;
//   - taking and undoing a step 15 times, as the window bench does.
// Before these, the heap the filled cells hold.
// The heap is glibc's count of bytes in use (mallinfo2), so it is exact and free of the noise
// that resident memory carries.
//
// Output: one line "NAME VALUE" per figure.

#include "app/core/collagecreatorcontroller.h"
#include "app/core/projectdocument.h"
#include "app/core/viewmouseevent.h"
#include "app/ui/collagecreatorwindow.h"
#include "app/ui/onscreendrawingview.h"
#include "mosaic/gridcollage.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QUndoStack>

#include <malloc.h>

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

double timed(const std::function<void()>& work) {
    const Clock::time_point start = Clock::now();
    work();
    return millisecondsSince(start);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double heapMegabytes() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// The grid filled as a generation leaves it.
void fillAsGenerated(quillon::GridCollage& grid, int pictureCount) {
    QStringList ids;
    for (int i = 0; i < pictureCount; ++i) {
        ids.append(QString::fromLatin1(
            QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Md5)
                .toHex()
                .toUpper()));
    }
    grid.setImages(ids);
    for (qint64 row = 0; row < grid.rowCount(); ++row) {
        for (qint64 column = 0; column < grid.columnCount(); ++column) {
            const qint64 key = quillon::GridCollage::getDictPosIndexFromRowCountIndex(row, column);
            const qint64 n = row * grid.columnCount() + column;
            quillon::Position cell(ids[int(n % pictureCount)]);
            cell.setMirror(n % 3 == 0);
            quillon::Position::Distances distances;
            distances.fill(double(n % 97));
            cell.setImageRiersemmaDiffWithCell(distances);
            grid.picturePositionsDictionary()[key] = cell;
            quillon::ImageRGBInfo info;
            info.a = 1.0;
            info.r = double(n % 13) / 13.0;
            info.g = double(n % 17) / 17.0;
            info.b = double(n % 19) / 19.0;
            grid.backgroundImageAnalysisDict()[key] = info;
        }
    }
    grid.setNeedsMosaicReGeneration(false);
}

struct StepFigures {
    double heldMegabytes = 0.0;
    double takeMs = 0.0;
    double undoMs = 0.0;
    double redoMs = 0.0;
};

// 15 steps made by step(i), each its own: the heap they hold, and the medians of taking,
// undoing and redoing one. takes is filled by step with the time of its makeDocumentDirty.
StepFigures measureSteps(quillon::CollageCreatorController& controller,
                         const std::function<double(int)>& step) {
    QUndoStack& stack = controller.document().undoManager();
    stack.clear();
    QApplication::processEvents();
    const double heapBefore = heapMegabytes();
    std::vector<double> takes;
    for (int i = 0; i < quillon::ProjectDocument::kLevelsOfUndo; ++i) {
        takes.push_back(step(i));
        QApplication::processEvents();
    }
    if (stack.count() != quillon::ProjectDocument::kLevelsOfUndo) fail("A step was not taken.");
    StepFigures figures;
    figures.heldMegabytes = heapMegabytes() - heapBefore;
    figures.takeMs = median(takes);
    std::vector<double> undos;
    std::vector<double> redos;
    for (int i = 0; i < quillon::ProjectDocument::kLevelsOfUndo; ++i) {
        undos.push_back(timed([&] { controller.undo(); }));
        QApplication::processEvents();
    }
    for (int i = 0; i < quillon::ProjectDocument::kLevelsOfUndo; ++i) {
        redos.push_back(timed([&] { controller.redo(); }));
        QApplication::processEvents();
    }
    figures.undoMs = median(undos);
    figures.redoMs = median(redos);
    return figures;
}

void print(const char* name, const StepFigures& figures) {
    std::printf("%s_15_steps_heap_mb %.1f\n", name, figures.heldMegabytes);
    std::printf("%s_take_median_ms %.2f\n", name, figures.takeMs);
    std::printf("%s_undo_median_ms %.2f\n", name, figures.undoMs);
    std::printf("%s_redo_median_ms %.2f\n", name, figures.redoMs);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    qint64 rows = 400;
    int pictures = 2000;
    const QStringList args = application.arguments();
    for (int i = 1; i < args.size(); i += 2) {
        if (i + 1 < args.size() && args[i] == "--rows") {
            rows = args[i + 1].toLongLong();
        } else if (i + 1 < args.size() && args[i] == "--pictures") {
            pictures = std::max(1, args[i + 1].toInt());
        } else {
            fail("usage: quillon-undo-bench [--rows 400] [--pictures 2000]");
        }
    }

    quillon::CollageCreatorWindow window(std::make_unique<quillon::ProjectDocument>());
    window.resize(1280, 800);
    window.show();
    QApplication::processEvents();
    quillon::CollageCreatorController& controller = window.controller();
    auto& grid = dynamic_cast<quillon::GridCollage&>(controller.collage());
    grid.changeRowCount(rows);
    const double heapBeforeFill = heapMegabytes();
    fillAsGenerated(grid, pictures);
    const double cellsHeap = heapMegabytes() - heapBeforeFill;
    controller.setOnscreenDrawingViewNeedsDisplay();
    QApplication::processEvents();
    std::printf("cells %lldx%lld\n", static_cast<long long>(grid.columnCount()),
                static_cast<long long>(grid.rowCount()));
    // What the collage holds for its cells: their tiles, distances and colour statistics.
    std::printf("cells_heap_mb %.1f (%.0f bytes a cell)\n", cellsHeap,
                cellsHeap * 1024.0 * 1024.0 /
                    double(std::max<qint64>(1, grid.rowCount() * grid.columnCount())));

    // Settings that keep the cells: each change is the first after a checkpoint.
    print("settings", measureSteps(controller, [&](int i) {
              quillon::Collage& collage = controller.collage();
              const double take = timed([&] { controller.makeDocumentDirty(); });
              switch (i % 3) {
                  case 0:
                      collage.setColorizationLevel(0.1 + 0.05 * i);
                      break;
                  case 1:
                      collage.setMainImageOverlayLevel(0.01 * i);
                      break;
                  default:
                      collage.setBackgroundColor(QColor::fromHsv(i * 20, 200, 200));
                      break;
              }
              return take;
          }));

    // Tile swaps on the canvas: a press on one tile, a drag, the release on another.
    auto* canvas = window.findChild<quillon::OnScreenDrawingView*>("onScreenDrawingView");
    if (!canvas) fail("The window has no canvas.");
    const QRectF bounds(canvas->rect());
    print("swap", measureSteps(controller, [&](int i) {
              const QPointF from(bounds.width() * (0.2 + 0.02 * i), bounds.height() * 0.3);
              const QPointF to(bounds.width() * 0.7, bounds.height() * (0.4 + 0.02 * i));
              const auto event = [](QPointF at) { return quillon::ViewMouseEvent{at, {}, 1}; };
              // The press takes the step.
              const double take = timed([&] { controller.mouseDownInBounds(bounds, event(from)); });
              controller.mouseDraggedInBounds(bounds, event((from + to) / 2.0));
              controller.mouseUpInBounds(bounds, event(to));
              return take;
          }));

    // As the window bench measures it: a step taken and undone at once.
    std::vector<double> takes;
    std::vector<double> undos;
    for (int i = 0; i < 15; ++i) {
        controller.observeUndoManagerCheckpoint();
        takes.push_back(timed([&] { controller.makeDocumentDirty(); }));
        undos.push_back(timed([&] { controller.undo(); }));
        QApplication::processEvents();
    }
    std::printf("snapshot_take_median_ms %.2f\n", median(takes));
    std::printf("snapshot_undo_median_ms %.2f\n", median(undos));
    return 0;
}
