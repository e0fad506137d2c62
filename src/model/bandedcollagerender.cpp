/*
 * Draws an export stage by stage, keeping one stage drawn ahead on a std::async thread. The
 * constructor fixes the stage rows, stage count and band total, and hands the stage layout and the
 * picture cache to the collage's recordExportStages before anything is drawn. stage() enforces the
 * order, takes the stage drawn ahead or draws it inline, lets the cache release pictures, then
 * starts the next one. drawStage takes one block from StageMemory, cuts it into band images that
 * each hold a copy of the block's shared_ptr, and draws them in parallel; reportBandDone
 * serialises progress from all those threads.
 */
#include "model/bandedcollagerender.h"

#include "base/parallelfor.h"
#include "base/programmererror.h"
#include "model/collage.h"
#include "model/collagerenderer.h"
#include "model/pvupdateprogress.h"

#include <sys/mman.h>

#include <algorithm>
#include <system_error>

namespace quillon {

// Blocks of one stage's size, mapped from the system. A block let go goes back to the free list
// while the render lives (two at most: the next stages need them) and to the system otherwise.
struct StageMemory {
    // More blocks than this are unmapped at once instead of kept.
    static constexpr std::size_t kKeptBlocks = 2;

    explicit StageMemory(std::size_t blockBytes) : bytes(blockBytes) {}
    // Only blocks on the free list are unmapped here; a block still held by a band is unmapped by
    // its deleter, whose weak_ptr no longer locks.
    ~StageMemory() {
        for (void* block : free) ::munmap(block, bytes);
    }

    // A block, or null when the system has none.
    static std::shared_ptr<uchar> take(const std::shared_ptr<StageMemory>& memory) {
        void* block = nullptr;
        {
            std::lock_guard lock(memory->mutex);
            if (!memory->free.empty()) {
                block = memory->free.back();
                memory->free.pop_back();
            }
        }
        if (!block) {
            block = ::mmap(nullptr, memory->bytes, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (block == MAP_FAILED) return nullptr;
        }
        // The deleter holds a weak_ptr, so a band that outlives the render does not keep
        // StageMemory alive, and it captures the size by value since StageMemory may be gone when
        // it runs.
        return std::shared_ptr<uchar>(
            static_cast<uchar*>(block),
            [owner = std::weak_ptr<StageMemory>(memory), bytes = memory->bytes](uchar* given) {
                if (const std::shared_ptr<StageMemory> kept = owner.lock()) {
                    std::lock_guard lock(kept->mutex);
                    if (kept->free.size() < kKeptBlocks) {
                        kept->free.push_back(given);
                        return;
                    }
                }
                ::munmap(given, bytes);
            });
    }

    const std::size_t bytes;
    std::mutex mutex;
    std::vector<void*> free;
};

namespace {

// The band's hold on its stage's block, released with the last copy of the band.
void releaseBlock(void* hold) { delete static_cast<std::shared_ptr<uchar>*>(hold); }

}  // namespace

int BandedCollageRender::stageRowsFor(QSize canvas, qint64 stagePixels) {
    if (canvas.isEmpty()) return 0;
    // For width 48000: 16 * (8,000,000 / 768,000) = 160 rows; for width 1,000,000 the quotient is
    // 0 and the clamp gives 16; for 1000 x 100 it gives 8000, clamped to 100.
    const qint64 rows = 16 * (stagePixels / (16 * qint64(canvas.width())));
    return int(std::clamp<qint64>(rows, 16, canvas.height()));
}

// A given stageRows is capped at the canvas height. The stage count is a ceiling division, so
// height 1000 with 160-row stages gives 7 stages, the last of 40 rows, and each block holds
// stageRows * width * 4 bytes (160 x 48000 x 4 = 30,720,000).
BandedCollageRender::BandedCollageRender(const Collage& collage, QSize canvas, int threadCount,
                                         PVUpdateProgress* updater, qint64 initialProgress,
                                         qint64 taskProgress, int stageRows)
    : m_collage(collage),
      m_canvas(canvas),
      m_threadCount(std::max(1, threadCount)),
      m_stageRows(canvas.isEmpty() ? 0
                  : stageRows > 0  ? std::min(stageRows, canvas.height())
                                   : stageRowsFor(canvas)),
      m_stageCount(m_stageRows > 0 ? (canvas.height() + m_stageRows - 1) / m_stageRows : 0),
      m_pictureCache(collage),
      m_memory(std::make_shared<StageMemory>(std::size_t(std::max(m_stageRows, 0)) *
                                             std::size_t(std::max(canvas.width(), 0)) * 4)),
      m_updater(updater),
      m_initialProgress(initialProgress),
      m_taskProgress(taskProgress) {
    // Each stage has min(8, rows) bands, so the 7 stages above give 56; this total is the
    // denominator of every progress figure.
    for (int i = 0; i < m_stageCount; ++i) {
        const int rows = std::min(m_stageRows, m_canvas.height() - i * m_stageRows);
        m_bandsTotal += std::min(kBandsPerStage, rows);
    }
    // The layout is recorded before any stage is drawn, so the cache knows from the start the last
    // stage that needs each picture.
    m_collage.recordExportStages(m_pictureCache, m_canvas, m_stageRows, m_stageCount,
                                 m_threadCount);
}

BandedCollageRender::~BandedCollageRender() {
    // A stage drawn ahead and never asked for (the encoder failed or was cancelled) still reads
    // the collage: wait for it; its outcome no longer matters.
    if (m_ahead.valid()) m_ahead.wait();
}

RenderFigures BandedCollageRender::figures() const {
    return RenderFigures{m_stageCount, m_pictureCache.decodedCount(),
                         m_pictureCache.peakHeldCount(), m_pictureCache.redecodedCount()};
}

void BandedCollageRender::reportBandDone() {
    if (!m_updater) return;
    // Bands finish on the parallel threads of both the stage in hand and the stage drawn ahead;
    // the lock is held across updateProgress, so calls come one at a time and in rising order.
    std::lock_guard lock(m_progressMutex);
    ++m_bandsDone;
    const qint64 percent =
        m_initialProgress + qint64(double(m_bandsDone) / double(m_bandsTotal) * m_taskProgress);
    // Equal percents from several bands are reported once.
    if (percent <= m_lastReported) return;
    m_lastReported = percent;
    m_updater->updateProgress(percent, false);
}

std::vector<QImage> BandedCollageRender::drawStage(int index) {
    const int top = index * m_stageRows;
    const int rows = std::min(m_stageRows, m_canvas.height() - top);
    const int bandCount = std::min(kBandsPerStage, rows);
    std::vector<QImage> bands(static_cast<std::size_t>(bandCount));
    const std::shared_ptr<uchar> block = StageMemory::take(m_memory);
    if (!block) return bands;  // null bands: no memory
    const qsizetype bytesPerLine = qsizetype(m_canvas.width()) * 4;
    for (int k = 0; k < bandCount; ++k) {
        // Band k covers rows rows*k/bandCount up to rows*(k+1)/bandCount: 40 rows give eight bands
        // of 5, and 20 rows give bounds 0,2,5,7,10,12,15,17,20.
        const int y = int(qint64(rows) * k / bandCount);
        const int next = int(qint64(rows) * (k + 1) / bandCount);
        // Each image points into the block at its band's first row without copying and carries a
        // heap copy of the shared_ptr, which releaseBlock deletes when Qt drops that image's data,
        // so the block lives until the last band goes.
        bands[std::size_t(k)] = QImage(block.get() + qsizetype(y) * bytesPerLine, m_canvas.width(),
                                       next - y, bytesPerLine, QImage::Format_ARGB32_Premultiplied,
                                       releaseBlock, new std::shared_ptr<uchar>(block));
    }
    // Threads are capped at the band count; band k is drawn at canvas row top plus the same split
    // as above, so the partition is the same for any thread count.
    parallelFor(std::size_t(bandCount), std::min(m_threadCount, bandCount), [&](std::size_t k) {
        const int y = top + int(qint64(rows) * qint64(k) / bandCount);
        drawCollageBand(m_collage, bands[k], m_canvas, y, true, &m_pictureCache);
        reportBandDone();
    });
    return bands;
}

std::vector<QImage> BandedCollageRender::stage(int top) {
    // A stage out of order, asked for twice, past the end, or of an empty canvas throws before any
    // state changes.
    if (m_stageRows <= 0 || top != m_nextStage * m_stageRows || m_nextStage >= m_stageCount) {
        throw ProgrammerError("a stage of the export asked for out of order");
    }
    const int index = m_nextStage++;
    std::vector<QImage> bands;
    if (m_aheadIndex == index) {
        m_aheadIndex = -1;
        // get() rethrows anything the drawing threw, such as a cancellation from the updater.
        bands = m_ahead.get();
    } else {
        bands = drawStage(index);
    }
    // Done while no stage is being drawn and before the next is started.
    m_pictureCache.releaseAfterStage(index);
    if (index + 1 < m_stageCount) {
        try {
            m_ahead = std::async(std::launch::async,
                                 [this, next = index + 1] { return drawStage(next); });
            // Set only once std::async has succeeded; if it throws, the index stays -1 and stage()
            // draws the next one inline.
            m_aheadIndex = index + 1;
        } catch (const std::system_error&) {
            // No thread to be had: the next stage is drawn when it is asked for.
        }
    }
    // Returned while the next stage is already being drawn.
    return bands;
}

}  // namespace quillon
