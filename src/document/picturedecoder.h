#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;

namespace quillon {

class MemoryBudget;

// The one road by which pictures from outside enter the program: picture files the user adds,
// the stored copies of a project, and the originals an export reads again. Files and bytes come
// from anywhere, so every step refuses what could hang, exhaust memory or crash:
// - only regular files are read, opened without waiting (a FIFO), and only up to a size;
// - the format is judged by content, never by name;
// - a picture declaring more pixels than anyone photographs is refused before a single pixel is
//   decoded, and so is one whose decoding would need more memory than a budget holds;
// - a picture is decoded straight to the size its caller needs: JPEG through libjpeg's scaled
//   decoding, PNG row by row into the reduced picture, so that a small file declaring a huge
//   picture costs the small picture's memory; other formats through Qt's reader, under Qt's
//   allocation limit;
// - libjpeg runs under a memory limit and a limit on the number of scans, and a JPEG that stops
//   early, holds damaged data or lacks its end marker is refused instead of being completed with
//   grey; arithmetic-coded JPEGs, which can make a few bytes cost seconds a picture and end
//   without a warning, are not read;
// - a picture's pixels are turned into sRGB through the ICC profile it carries (a JPEG's APP2
//   chunks, a PNG's iCCP chunk, a TIFF's profile tag, whatever Qt's plugins find in the other
//   formats); a picture without one, or whose profile cannot be read or describes other pixels
//   (a grey profile on a colour picture), is taken as sRGB, as it was before;
// - the memory each decode needs is reserved from a MemoryBudget before it is allocated, so that
//   decodes on many threads stay within the budget together; a JPEG or PNG whose decode at the
//   size asked would not fit a budget comes at half the size, or a quarter..., and a picture that
//   fits at no size is refused.
// Stateless and safe on any thread.
class PictureDecoder {
public:
    PictureDecoder() = delete;

    static constexpr qint64 maximumFileSize = qint64(256) * 1024 * 1024;
    static constexpr qint64 maximumPixelCount = 400'000'000;
    static constexpr int maximumSide = 65535;
    // No picture is decoded to more pixels than this, whatever its caller asked: 256 MB at four
    // bytes a pixel. A larger one comes reduced, its aspect kept.
    static constexpr qint64 maximumDecodedPixels = 64'000'000;
    // A progressive JPEG is read one scan at a time over all of its coefficients; encoders write
    // about ten scans, while a crafted file can hold thousands to keep a decoder busy.
    static constexpr int maximumJpegScans = 100;

    // Whether a symbolic link is read through: a picture the user chose may be a link, an entry
    // of a project package may not.
    enum class Links { Follow, Refuse };

    // Whether the colour profile a picture carries is honoured. A project's stored copies are
    // sRGB, whatever profile they carry: copies that Quillon made before it honoured profiles
    // kept a TIFF's or WebP's profile beside pixels that had not been converted, and they are
    // read as they always were.
    enum class Profiles { Honour, Ignore };

    // The size to decode a picture at, told its upright size (after its EXIF orientation) before
    // any pixel is decoded. An empty size declines the picture. A size larger than the picture is
    // cut to it: pictures are never enlarged.
    using SizeChoice = std::function<QSize(QSize uprightSize)>;
    // The picture at its own size.
    [[nodiscard]] static SizeChoice whole();
    // The picture reduced to fittedSize(size, fitInside); whole when it fits already.
    [[nodiscard]] static SizeChoice fitting(int fitInside);

    // The regular file at path, open for reading. Folders, FIFOs, devices, sockets, missing
    // files, files above maximumFileSize and (with Links::Refuse) links are refused with a message
    // that names the file; a FIFO is never waited on.
    [[nodiscard]] static Result<std::unique_ptr<QFile>> openFile(const QString& path, Links links);

    // The picture the device holds from its current position on, turned upright by its EXIF
    // orientation and into sRGB by its colour profile unless told to ignore it, at the size
    // chosen (an ok but null image when the choice declined it). Memory for the decode comes
    // from budget, waiting for it while others hold it; without a budget only the limit of one
    // budget's capacity applies. name only serves the messages (the file name, or empty for a
    // stored copy).
    [[nodiscard]] static Result<QImage> decode(QIODevice& device, const QString& name,
                                               const SizeChoice& size,
                                               MemoryBudget* budget = nullptr,
                                               Profiles profiles = Profiles::Honour);
    // The same for bytes in memory: whole, or with fitInside > 0 reduced to fit that square.
    [[nodiscard]] static Result<QImage> decode(const QByteArray& bytes, const QString& name = {},
                                               int fitInside = 0, MemoryBudget* budget = nullptr);
    // The same for the picture file at path, opened as openFile opens it.
    [[nodiscard]] static Result<QImage> decodeFile(const QString& path, Links links,
                                                   const SizeChoice& size,
                                                   MemoryBudget* budget = nullptr);

    // The size getSmallImage makes of a picture of the given size: fitting a fitInside square,
    // aspect kept (the short side truncated), never enlarged, at least one pixel a side.
    [[nodiscard]] static QSize fittedSize(QSize size, int fitInside);

    // "jpeg", "png", "gif", "bmp", "tiff" or "webp" from the leading bytes; empty for anything
    // else.
    [[nodiscard]] static QByteArray formatOf(QByteArrayView bytes);
};

}  // namespace quillon
