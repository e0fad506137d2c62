/*
 * Renders a collage into premultiplied ARGB images, either one band of rows or the whole canvas
 * split into bands drawn on several threads. Every band goes through drawBand, which sets a
 * painter up with CollagePainter::setUpBand and hands it to the collage's
 * drawYourselfOnCurrentContext. In the whole-canvas render each band paints straight into its own
 * rows of one shared image, shares one RenderPictureCache, and reports through its own
 * BandReporter into a common BandProgress that merges the figures under a mutex.
 */
#include "model/collagerenderer.h"

#include "base/parallelfor.h"
#include "model/collage.h"
#include "model/collagepainter.h"
#include "model/pvupdateprogress.h"
#include "model/renderpicturecache.h"

#include <QPainter>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace quillon {

namespace {

// Bands drawn at the same time each report their own 0..100; the receiver sees one figure,
// weighted by the bands' rows, that never goes back.
class BandProgress {
public:
    BandProgress(PVUpdateProgress* target, qint64 initial, qint64 task, qint64 canvasRows)
        : m_target(target), m_initial(initial), m_task(task), m_canvasRows(canvasRows) {}

    void addBand(qint64 rows) {
        m_rows.push_back(rows);
        m_percent.push_back(0);
    }

    void report(std::size_t band, qint64 percent) {
        std::lock_guard lock(m_mutex);
        // A band's figure only rises, so a repeated or lower report from that band changes
        // nothing.
        m_percent[band] = std::max(m_percent[band], percent);
        double done = 0.0;
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            done += double(m_percent[i]) * double(m_rows[i]);
        }
        // Example: bands of 30 and 70 rows at 100 and 50 percent give done = 6500; with 100 canvas
        // rows, initial 0 and task 100 the figure is 6500 / 10000 x 100 = 65.
        const qint64 overall =
            m_initial + qint64(done / (100.0 * double(m_canvasRows)) * double(m_task));
        // Only a higher figure reaches the target, so bands reporting out of step never make it go
        // back; m_lastReported starts at -1 so the first figure, even 0, is passed on.
        if (overall <= m_lastReported) return;
        m_lastReported = overall;
        m_target->updateProgress(overall, false);
    }

    void reportText(const QString& text) {
        std::lock_guard lock(m_mutex);
        m_target->updateProgressWithString(text);
    }

private:
    PVUpdateProgress* m_target;
    const qint64 m_initial;
    const qint64 m_task;
    const qint64 m_canvasRows;
    std::vector<qint64> m_rows;
    std::vector<qint64> m_percent;
    std::mutex m_mutex;
    qint64 m_lastReported = -1;
};

// Given to one band's drawing in place of the real updater: the band's own 0..100 goes to the
// shared BandProgress under this band's index.
class BandReporter : public PVUpdateProgress {
public:
    BandReporter(BandProgress& progress, std::size_t band) : m_progress(progress), m_band(band) {}
    void updateProgressWithString(const QString& text) override { m_progress.reportText(text); }
    void updateProgress(qint64 percentage, bool) override { m_progress.report(m_band, percentage); }

private:
    BandProgress& m_progress;
    const std::size_t m_band;
};

// Draws one band into image, which is exactly the band's rows.
void drawBand(const Collage& collage, QImage& image, QSize canvasSize, int yFrag, bool actual,
              RenderPictureCache* pictureCache, PVUpdateProgress* updater, qint64 initialProgress,
              qint64 taskProgress) {
    QPainter painter(&image);
    CollagePainter::setUpBand(painter, canvasSize.height(), yFrag);
    collage.drawYourselfOnCurrentContext(painter, canvasSize.width(), canvasSize.height(), yFrag,
                                         image.height(), actual, initialProgress, taskProgress,
                                         updater, pictureCache);
    painter.end();
}

}  // namespace

void drawCollageBand(const Collage& collage, QImage& band, QSize canvasSize, int yFrag,
                     bool actual, RenderPictureCache* pictureCache) {
    band.fill(Qt::transparent);
    drawBand(collage, band, canvasSize, yFrag, actual, pictureCache, nullptr, 0, 100);
}

QImage renderCollageBand(const Collage& collage, QSize canvasSize, int yFrag, int bandHeight,
                         bool actual, RenderPictureCache* pictureCache, PVUpdateProgress* updater,
                         qint64 initialProgress, qint64 taskProgress) {
    // A band running past the canvas bottom is cut to the rows left: a canvas 1000 high, yFrag 900
    // and bandHeight 200 give 100 rows.
    bandHeight = std::min(bandHeight, canvasSize.height() - yFrag);
    if (canvasSize.width() <= 0 || bandHeight <= 0) return {};
    QImage band = CollagePainter::makeCanvas(QSize(canvasSize.width(), bandHeight));
    drawBand(collage, band, canvasSize, yFrag, actual, pictureCache, updater, initialProgress,
             taskProgress);
    return band;
}

QImage renderCollage(const Collage& collage, QSize outputSize, bool actual, int bandCount,
                     int threadCount, PVUpdateProgress* updater, qint64 initialProgress,
                     qint64 taskProgress) {
    if (outputSize.isEmpty()) return {};
    const int rows = outputSize.height();
    // At least one band and at most one per row; at least one thread and never more threads than
    // bands.
    bandCount = std::clamp(bandCount, 1, rows);
    threadCount = std::clamp(threadCount, 1, bandCount);

    // Left uninitialised here: each band clears its own rows on its own thread, which spreads
    // the first touch of the pages (a third of a render's time when done up front) over the
    // threads.
    QImage canvas(outputSize, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) return {};
    uchar* const bits = canvas.bits();  // detached once, before any thread writes
    const qsizetype bytesPerLine = canvas.bytesPerLine();

    std::vector<int> bandStarts;
    for (int i = 0; i <= bandCount; ++i) {
        // bandCount + 1 boundaries from 0 to rows, computed in qint64 so rows x i cannot overflow
        // int. Example: 10 rows in 3 bands start at 0, 3, 6 and end at 10.
        bandStarts.push_back(int(qint64(rows) * i / bandCount));
    }
    BandProgress progress(updater, initialProgress, taskProgress, rows);
    std::vector<std::unique_ptr<BandReporter>> reporters;
    for (int i = 0; i < bandCount; ++i) {
        progress.addBand(bandStarts[std::size_t(i) + 1] - bandStarts[std::size_t(i)]);
        reporters.push_back(std::make_unique<BandReporter>(progress, std::size_t(i)));
    }

    RenderPictureCache pictureCache(collage);
    parallelFor(std::size_t(bandCount), threadCount, [&](std::size_t i) {
        const int y = bandStarts[i];
        const int height = bandStarts[i + 1] - y;
        // Each band paints straight into its own rows of the canvas, transparent to start.
        uchar* const first = bits + qsizetype(y) * bytesPerLine;
        std::memset(first, 0, std::size_t(height) * std::size_t(bytesPerLine));
        // A QImage over the canvas's own memory for these rows, with the canvas's stride, so the
        // band's drawing lands in the canvas without a copy.
        QImage band(first, outputSize.width(), height, bytesPerLine, canvas.format());
        drawBand(collage, band, outputSize, y, actual, &pictureCache,
                 updater ? reporters[i].get() : nullptr, 0, 100);
    });
    return canvas;
}

}  // namespace quillon
