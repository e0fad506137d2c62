#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

class QIODevice;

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

// Encodes pictures as JPEG (libjpeg-turbo), PNG (libpng) and TIFF (libtiff), with the
// resolution and the credit texts of the metadata. The pixels come premultiplied, as the renderer
// draws them; PNG and TIFF store straight (unassociated) alpha. JPEG has no alpha: the pixels are
// laid over an opaque background colour.
//
// The write* calls stream: they ask for the rows from the top, a batch of bands at a time, hold
// only the current batch (the JPEG writer at most 15 rows of the one before as well) and write
// each part of the file to out as soon as it is made, so that a picture of any size passes
// through in the memory of its bands. A failed write to out ends the encoding with an error; what
// was written by then is the caller's to throw away. The encode* calls make the whole file in
// memory, from bands or from one picture.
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
    // inch and an EXIF segment carrying the resolution, the credit texts and the sRGB colour
    // space. The rows of a batch are encoded on threadCount threads as separate runs of whole
    // block rows, joined at restart markers into the very bytes one thread would write. The alpha
    // of the band pixels is taken as covering background (its alpha taken as 1).
    [[nodiscard]] static Status writeJpeg(QIODevice& out, QSize size,
                                          const PictureBandSource& bands, int qualityPercent,
                                          const QColor& background, const PictureMetadata& metadata,
                                          int threadCount = 1);
    [[nodiscard]] static Result<QByteArray> encodeJpeg(QSize size, const PictureBandSource& bands,
                                                       int qualityPercent, const QColor& background,
                                                       const PictureMetadata& metadata,
                                                       int threadCount = 1);
    [[nodiscard]] static Result<QByteArray> encodeJpeg(const QImage& image, int qualityPercent,
                                                       const QColor& background,
                                                       const PictureMetadata& metadata,
                                                       int threadCount = 1);

    // An 8-bit PNG, RGBA when withAlpha else RGB, written row by row, with a pHYs chunk (pixels
    // per metre, rounded), a "Software" text and the sRGB chunk (with its gAMA and cHRM).
    [[nodiscard]] static Status writePng(QIODevice& out, QSize size, const PictureBandSource& bands,
                                         bool withAlpha, const PictureMetadata& metadata);
    // The same of one picture, RGBA only when some pixel is not opaque.
    [[nodiscard]] static Result<QByteArray> encodePng(const QImage& image,
                                                      const PictureMetadata& metadata);

    // An 8-bit TIFF, RGBA when withAlpha else RGB, written strip by strip and compressed by the
    // TIFF compression code (1 none, 5 LZW with horizontal differencing, 32773 PackBits), with
    // the resolution in inches, the credit texts as Software and ImageDescription and an sRGB
    // ICC profile. A code libtiff cannot write gives an error. out must be able to seek (a file
    // or a buffer).
    [[nodiscard]] static Status writeTiff(QIODevice& out, QSize size,
                                          const PictureBandSource& bands, bool withAlpha,
                                          const PictureMetadata& metadata,
                                          unsigned compressionCode);
    // The same of one picture, RGBA only when some pixel is not opaque.
    [[nodiscard]] static Result<QByteArray> encodeTiff(const QImage& image,
                                                       const PictureMetadata& metadata,
                                                       unsigned compressionCode);
};

}  // namespace quillon
