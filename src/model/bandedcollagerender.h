#pragma once

#include "model/renderpicturecache.h"

#include <QImage>
#include <QSize>
#include <QtGlobal>

#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace quillon {

class Collage;
class PVUpdateProgress;
struct StageMemory;

// What drawing an export took: its stages, and its tile pictures decoded (once each, unless a
// drawing asked again for one let go), held at most at one time, and decoded again.
struct RenderFigures {
    int stages = 0;
    int decoded = 0;
    int peakHeld = 0;
    int redecoded = 0;
};

// Draws a collage for export as horizontal stages from the top down, each handed over as soon
// as it is drawn, so that an encoder can write a print of any size in the memory of a few
// stages: a stage holds about kStagePixels pixels, whatever the print.
//
// Each stage is drawn as kBandsPerStage bands on up to threadCount threads; the partition is
// fixed, so the pixels never depend on the number of threads, and they agree with a one-piece
// render (renderCollage) within one level per channel. While the caller works on one stage the
// next one is already being drawn. A stage's bands share one block of memory taken straight from
// the system, which goes back to it (or to the next stage) when the caller lets go of the last
// band: blocks of megabytes given up by many threads would otherwise stay with the allocator.
//
// The tile pictures come from one RenderPictureCache for the whole export: each is decoded once,
// at the size it is drawn, and let go after the last stage that shows it (the stages are
// recorded before the first is drawn).
//
// Progress goes to updater (may be null) from initialProgress over taskProgress as bands are
// finished, never backwards, one call at a time. A throw out of updater (a cancelled job) ends
// the drawing and reaches the caller of stage(). The collage must not change while the object
// lives; the destructor waits for a stage still being drawn.
class BandedCollageRender {
public:
    static constexpr qint64 kStagePixels = 8'000'000;
    static constexpr int kBandsPerStage = 8;

    // Rows of a stage of a canvas: a multiple of 16 (a row of JPEG blocks) holding at most
    // stagePixels pixels, but never fewer than 16 rows nor more than the canvas.
    [[nodiscard]] static int stageRowsFor(QSize canvas, qint64 stagePixels = kStagePixels);

    // canvas: the output size in pixels, the collage drawn to fill it. stageRows below 1 means
    // stageRowsFor(canvas).
    BandedCollageRender(const Collage& collage, QSize canvas, int threadCount,
                        PVUpdateProgress* updater, qint64 initialProgress = 0,
                        qint64 taskProgress = 100, int stageRows = 0);
    ~BandedCollageRender();
    BandedCollageRender(const BandedCollageRender&) = delete;
    BandedCollageRender& operator=(const BandedCollageRender&) = delete;

    int stageRows() const { return m_stageRows; }
    int stageCount() const { return m_stageCount; }

    // The bands, top to bottom, of the stage that starts at row top. Stages are asked for in
    // order, each once; top must be where one starts. A band that could not be made (no memory)
    // is null.
    std::vector<QImage> stage(int top);

    RenderFigures figures() const;

private:
    std::vector<QImage> drawStage(int index);
    void reportBandDone();

    const Collage& m_collage;
    const QSize m_canvas;
    const int m_threadCount;
    const int m_stageRows;
    const int m_stageCount;
    RenderPictureCache m_pictureCache;
    std::shared_ptr<StageMemory> m_memory;

    PVUpdateProgress* const m_updater;
    const qint64 m_initialProgress;
    const qint64 m_taskProgress;
    std::mutex m_progressMutex;
    qint64 m_bandsDone = 0;
    qint64 m_bandsTotal = 0;
    qint64 m_lastReported = -1;

    int m_nextStage = 0;
    // The stage drawn ahead, and its index.
    std::future<std::vector<QImage>> m_ahead;
    int m_aheadIndex = -1;
};

}  // namespace quillon
