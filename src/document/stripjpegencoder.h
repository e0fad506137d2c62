#pragma once

#include "base/result.h"
#include "document/pictureencoder.h"

#include <QByteArray>
#include <QtGlobal>

namespace quillon {

class Collage;
class PVUpdateProgress;

// Exports a JPEG too large to render as one bitmap (a mosaic may be 48000 x 48000 pixels): the
// collage is rendered in horizontal strips of at most maximumPixels pixels, one strip at a time,
// and the rows of each strip go straight into one JPEG stream (PictureEncoder::encodeJpeg). Only
// one strip of bitmap is ever held, and the compressed output.
class StripJpegEncoder {
public:
    StripJpegEncoder() = delete;

    // The most pixels a strip may hold.
    static constexpr qint64 maximumStripPixels = 144'000'000;

    // The rows of each strip of a width x height picture: the whole height when the picture has
    // at most maximumPixels pixels, else the largest multiple of 16 rows whose pixels stay within
    // maximumPixels (16 rows at least). The last strip holds what is left.
    [[nodiscard]] static int stripHeight(qint64 width, qint64 height,
                                         qint64 maximumPixels = maximumStripPixels);

    // The collage at its full size (width x height pixels) as a JPEG of the quality 0..1 (see
    // PictureEncoder::jpegQualityPercent), laid over its background colour, with the metadata.
    // Each strip is drawn and encoded by threadCount threads (at least 1), drawing from one
    // picture cache for the whole export; the bytes do not depend on threadCount. Strip i of n
    // (from 0) reports progress to updater (may be null) from 5 + 90 i / n over 90 / n, never
    // backwards. The collage must not change meanwhile.
    [[nodiscard]] static Result<QByteArray> jpegData(const Collage& collage, double quality,
                                                     const PictureMetadata& metadata,
                                                     int threadCount, PVUpdateProgress* updater,
                                                     qint64 maximumPixels = maximumStripPixels);
};

}  // namespace quillon
