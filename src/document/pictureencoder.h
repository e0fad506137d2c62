#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

namespace quillon {

// What an exported picture says about itself.
struct PictureMetadata {
    // Pixels per inch: the JPEG's JFIF density and EXIF resolution, the PNG's pHYs (in pixels
    // per metre) and the TIFF's resolution.
    qint64 resolution = 72;
    // The PNG "Software" text, the TIFF Software tag and the JPEG's EXIF Software.
    QString software;
    // The TIFF ImageDescription and the JPEG's EXIF ImageDescription and UserComment.
    QString description;
};

// Gives the rows of a picture from row y downwards, as one or more bands stacked from the top:
// images of the picture's width, each at least one row high, in Format_ARGB32_Premultiplied or
// Format_RGB32 (other formats are converted); rows past the picture's bottom are ignored. No
// band, or a null one, means the rows could not be made and stops the encoding. The encoder
// lets go of the bands before it asks for the next.
using PictureBandSource = std::function<std::vector<QImage>(int y)>;

// Encodes pictures as JPEG (libjpeg-turbo), PNG (libpng) and TIFF (libtiff) into memory, with
// the resolution and the credit texts of the metadata. The pixels come premultiplied, as the
// renderer draws them; PNG and TIFF store straight (unassociated) alpha, and leave the alpha
// channel out when every pixel is opaque. JPEG has no alpha: the pixels are laid over an opaque
// background colour.
//
// A library error never ends the process: it becomes the error of the call, and everything the
// call allocated is released. Stateless and safe on any thread.
class PictureEncoder {
public:
    PictureEncoder() = delete;

    // The JPEG quality 0..100 for a quality of 0..1: quality x 100, truncated, then clamped
    // (NaN gives 0).
    [[nodiscard]] static int jpegQualityPercent(double quality);

    // A baseline JPEG of the given size (chroma 4:2:0, standard Huffman tables, a restart marker
    // after every row of 16-pixel blocks), with a JFIF header carrying the resolution in dots per
    // inch and an EXIF segment carrying the resolution and the credit texts. The rows are asked
    // for from the top, a batch of bands at a time, and only the current batch is held (with at
    // most 15 rows of the one before): a picture of any size streams through in the memory of its
    // bands. The rows of a batch are encoded on threadCount threads as separate runs of whole
    // block rows, joined at restart markers into the very bytes one thread would write. The
    // alpha of the band pixels is taken as covering background (its alpha taken as 1).
    [[nodiscard]] static Result<QByteArray> encodeJpeg(QSize size, const PictureBandSource& bands,
                                                       int qualityPercent, const QColor& background,
                                                       const PictureMetadata& metadata,
                                                       int threadCount = 1);
    [[nodiscard]] static Result<QByteArray> encodeJpeg(const QImage& image, int qualityPercent,
                                                       const QColor& background,
                                                       const PictureMetadata& metadata,
                                                       int threadCount = 1);

    // An 8-bit RGB or RGBA PNG with a pHYs chunk (pixels per metre, rounded) and a "Software"
    // text.
    [[nodiscard]] static Result<QByteArray> encodePng(const QImage& image,
                                                      const PictureMetadata& metadata);

    // An 8-bit RGB or RGBA TIFF compressed by the TIFF compression code (1 none, 5 LZW with
    // horizontal differencing, 32773 PackBits), with the resolution in inches and the credit
    // texts as Software and ImageDescription. A code libtiff cannot write gives an error.
    [[nodiscard]] static Result<QByteArray> encodeTiff(const QImage& image,
                                                       const PictureMetadata& metadata,
                                                       unsigned compressionCode);
};

}  // namespace quillon
