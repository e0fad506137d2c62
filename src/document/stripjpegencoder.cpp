#include "document/stripjpegencoder.h"

#include "base/parallelfor.h"
#include "base/programmererror.h"
#include "model/collage.h"
#include "model/collagerenderer.h"
#include "model/pvupdateprogress.h"
#include "model/renderpicturecache.h"

#include <QImage>
#include <QSize>

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

namespace quillon {

namespace {

// A strip is drawn as this many bands at once; a fixed number, so that the pixels do not depend
// on the number of threads.
constexpr int kBandsPerStrip = 32;

// The bands of one strip, drawn at the same time, report progress each on its own; the receiver
// sees the furthest, never going back.
class ForwardProgress : public PVUpdateProgress {
public:
    explicit ForwardProgress(PVUpdateProgress& target) : m_target(target) {}

    void updateProgressWithString(const QString& text) override {
        std::lock_guard lock(m_mutex);
        m_target.updateProgressWithString(text);
    }
    void updateProgress(qint64 percentage, bool redraw) override {
        std::lock_guard lock(m_mutex);
        if (percentage <= m_last) return;
        m_last = percentage;
        m_target.updateProgress(percentage, redraw);
    }

private:
    PVUpdateProgress& m_target;
    std::mutex m_mutex;
    qint64 m_last = -1;
};

// Draws the strip starting at a row when the encoder asks for it, and hands it over in its
// bands, keeping none: the encoder lets go of one strip before it asks for the next, so that no
// more than one strip is ever held.
class StripSource {
public:
    StripSource(const Collage& collage, QSize canvas, int stripHeight, int threadCount,
                PVUpdateProgress* updater)
        : m_collage(collage),
          m_canvas(canvas),
          m_stripHeight(stripHeight),
          m_stripCount((canvas.height() + stripHeight - 1) / stripHeight),
          m_threadCount(std::max(1, threadCount)),
          m_pictureCache(collage) {
        if (updater) m_progress.emplace(*updater);
    }

    std::vector<QImage> strip(int top) {
        if (top % m_stripHeight != 0) throw ProgrammerError("a strip asked for out of step");
        const int rows = std::min(m_stripHeight, m_canvas.height() - top);
        const int bandCount = std::min(kBandsPerStrip, rows);
        std::vector<int> bandTops;
        for (int i = 0; i <= bandCount; ++i) bandTops.push_back(top + rows * i / bandCount);

        const int index = top / m_stripHeight;
        const auto initial = qint64(double(index) / m_stripCount * 90.0 + 5.0);
        const auto task = qint64(1.0 / m_stripCount * 90.0);
        PVUpdateProgress* const progress = m_progress ? &*m_progress : nullptr;
        std::vector<QImage> bands(static_cast<std::size_t>(bandCount));
        parallelFor(std::size_t(bandCount), std::min(m_threadCount, bandCount), [&](std::size_t k) {
            bands[k] = renderCollageBand(m_collage, m_canvas, bandTops[k],
                                         bandTops[k + 1] - bandTops[k], true, &m_pictureCache,
                                         progress, initial, task);
        });
        return bands;  // a band that could not be drawn (no memory) is null and stops the encoder
    }

private:
    const Collage& m_collage;
    const QSize m_canvas;
    const int m_stripHeight;
    const int m_stripCount;
    const int m_threadCount;
    RenderPictureCache m_pictureCache;
    std::optional<ForwardProgress> m_progress;
};

}  // namespace

int StripJpegEncoder::stripHeight(qint64 width, qint64 height, qint64 maximumPixels) {
    if (width <= 0 || height <= 0) return 0;
    if (width * height <= maximumPixels) return int(height);
    return int(std::max<qint64>(16, 16 * (maximumPixels / (16 * width))));
}

// The rows of each strip go to the encoder as they are drawn. Encoding each strip as a JPEG of
// its own at the highest quality and decoding it again on the way would only add a lossy step
// and temporary files.
Result<QByteArray> StripJpegEncoder::jpegData(const Collage& collage, double quality,
                                              const PictureMetadata& metadata, int threadCount,
                                              PVUpdateProgress* updater, qint64 maximumPixels) {
    const QSize canvas(int(collage.width()), int(collage.height()));
    const int rows = stripHeight(collage.width(), collage.height(), maximumPixels);
    if (rows <= 0) {
        return PictureEncoder::encodeJpeg(canvas, {}, 0, Qt::white, metadata);  // refuses the size
    }
    StripSource source(collage, canvas, rows, threadCount, updater);
    return PictureEncoder::encodeJpeg(
        canvas, [&source](int y) { return source.strip(y); },
        PictureEncoder::jpegQualityPercent(quality), collage.backgroundColor(), metadata,
        threadCount);
}

}  // namespace quillon
