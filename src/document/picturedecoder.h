#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

class QImageReader;

namespace quillon {

// The one road by which pictures from outside enter the program: picture files the user adds and
// the stored copies of a project. Files and bytes come from anywhere, so every step refuses what
// could hang, exhaust memory or crash: only regular files are read, and only up to a size; the
// format is judged by content, never by name; a picture declaring more pixels than anyone
// photographs is refused before a single pixel is decoded; Qt's per-image allocation limit caps
// what a decoder may allocate whatever its header said; a JPEG without its end marker (a cut-off
// download) is refused instead of being completed with grey. Stateless and safe on any thread.
class PictureDecoder {
public:
    PictureDecoder() = delete;

    static constexpr qint64 maximumFileSize = qint64(256) * 1024 * 1024;
    static constexpr qint64 maximumPixelCount = 400'000'000;
    static constexpr int maximumSide = 65535;
    // The largest picture accepted above, at 4 bytes a pixel. Qt's limit is per process; it is
    // installed on the first decode.
    static constexpr int allocationLimitMegabytes = 1600;

    // Whether a symbolic link is read through: a picture the user chose may be a link, an entry
    // of a project package may not.
    enum class Links { Follow, Refuse };

    // The bytes of the regular file at path. Folders, FIFOs, devices, sockets, missing files,
    // files above maximumFileSize and (with Links::Refuse) links are refused with a message that
    // names the file; a FIFO is never waited on.
    [[nodiscard]] static Result<QByteArray> readFile(const QString& path, Links links);

    // The picture the bytes hold, turned upright by its EXIF orientation. With fitInside > 0 a
    // JPEG larger than a fitInside square is decoded directly at fittedSize(size, fitInside),
    // which libjpeg does at a fraction of the cost of a whole decode; other pictures are decoded
    // whole. name only serves the messages (the file name, or empty for a stored copy).
    [[nodiscard]] static Result<QImage> decode(const QByteArray& bytes, const QString& name = {},
                                               int fitInside = 0);

    // Sets up a reader as every decode of ours does: EXIF orientation applied, allocation limit
    // installed. Whoever reads a picture through a QImageReader of its own calls this first.
    static void prepareReader(QImageReader& reader);

    // The size getSmallImage makes of a picture of the given size: fitting a fitInside square,
    // aspect kept (the short side truncated), never enlarged, at least one pixel a side.
    [[nodiscard]] static QSize fittedSize(QSize size, int fitInside);

    // "jpeg", "png", "gif", "bmp", "tiff" or "webp" from the leading bytes; empty for anything
    // else.
    [[nodiscard]] static QByteArray formatOf(QByteArrayView bytes);

    // Whether the markers of a JPEG lead from its start marker to its end marker. A file cut off
    // anywhere, even in the middle of its compressed data, fails.
    [[nodiscard]] static bool jpegIsComplete(QByteArrayView bytes);
};

}  // namespace quillon
