#pragma once

#include "base/result.h"
#include "document/pictureencoder.h"

#include <QByteArray>
#include <QSize>
#include <QtGlobal>

class QIODevice;

namespace quillon {

class Collage;
class PVUpdateProgress;
struct RenderFigures;

// Exports a collage as a JPEG of any size (a mosaic may be 48000 x 48000 pixels) without ever
// holding it as one bitmap: the collage is drawn in horizontal strips from the top down
// (BandedCollageRender), and the rows of each strip go straight into one JPEG stream
// (PictureEncoder::writeJpeg), whose bytes go out as they are made. Only a strip or two of
// bitmap and one strip's compressed bytes are ever held.
class StripJpegEncoder {
public:
    StripJpegEncoder() = delete;

    // The most pixels a strip may hold.
    static constexpr qint64 maximumStripPixels = 144'000'000;

    // The rows of each strip of a width x height picture: the whole height when the picture has
    // at most maximumPixels pixels, else the largest multiple of 16 rows whose pixels stay within
    // maximumPixels (16 rows at least). The last strip holds what is left. Strips are drawn in
    // stages no taller than this (and usually much smaller, BandedCollageRender::stageRowsFor).
    [[nodiscard]] static int stripHeight(qint64 width, qint64 height,
                                         qint64 maximumPixels = maximumStripPixels);

    // The collage drawn at size (pixels) as a JPEG of the quality 0..1 (see
    // PictureEncoder::jpegQualityPercent), laid over its background colour, with the metadata,
    // written to out. threadCount threads (at least 1) draw and encode; the bytes do not depend
    // on it. Progress goes to updater (may be null) from 5 over 90, never backwards. stageRows
    // below 1 chooses the rows drawn at a time. figures, when given, hears what the drawing
    // took. The collage must not change meanwhile.
    [[nodiscard]] static Status writeJpeg(QIODevice& out, const Collage& collage, QSize size,
                                          double quality, const PictureMetadata& metadata,
                                          int threadCount, PVUpdateProgress* updater,
                                          int stageRows = 0, RenderFigures* figures = nullptr);

    // The collage at its full size as such a JPEG in memory, drawn in strips of at most
    // maximumPixels pixels.
    [[nodiscard]] static Result<QByteArray> jpegData(const Collage& collage, double quality,
                                                     const PictureMetadata& metadata,
                                                     int threadCount, PVUpdateProgress* updater,
                                                     qint64 maximumPixels = maximumStripPixels);
};

}  // namespace quillon
