#include "document/stripjpegencoder.h"

#include "model/bandedcollagerender.h"
#include "model/collage.h"

#include <QBuffer>

#include <algorithm>

namespace quillon {

int StripJpegEncoder::stripHeight(qint64 width, qint64 height, qint64 maximumPixels) {
    if (width <= 0 || height <= 0) return 0;
    if (width * height <= maximumPixels) return int(height);
    return int(std::max<qint64>(16, 16 * (maximumPixels / (16 * width))));
}

// The rows of each strip go to the encoder as they are drawn. Encoding each strip as a JPEG of
// its own at the highest quality and decoding it again on the way would only add a lossy step
// and temporary files.
Status StripJpegEncoder::writeJpeg(QIODevice& out, const Collage& collage, QSize size,
                                   double quality, const PictureMetadata& metadata, int threadCount,
                                   PVUpdateProgress* updater, int stageRows,
                                   RenderFigures* figures) {
    if (size.isEmpty()) {
        // Refuses the size with the encoder's own message.
        return PictureEncoder::writeJpeg(out, size, {}, 0, Qt::white, metadata);
    }
    BandedCollageRender render(collage, size, threadCount, updater, 5, 90, stageRows);
    const Status written = PictureEncoder::writeJpeg(
        out, size, [&render](int y) { return render.stage(y); },
        PictureEncoder::jpegQualityPercent(quality), collage.backgroundColor(), metadata,
        threadCount);
    if (figures) *figures = render.figures();
    return written;
}

Result<QByteArray> StripJpegEncoder::jpegData(const Collage& collage, double quality,
                                              const PictureMetadata& metadata, int threadCount,
                                              PVUpdateProgress* updater, qint64 maximumPixels) {
    const QSize size(int(collage.width()), int(collage.height()));
    const int strip = stripHeight(collage.width(), collage.height(), maximumPixels);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const Status written =
        writeJpeg(buffer, collage, size, quality, metadata, threadCount, updater,
                  strip > 0 ? std::min(strip, BandedCollageRender::stageRowsFor(size)) : 0);
    if (!written.ok()) return written.error();
    return bytes;
}

}  // namespace quillon
