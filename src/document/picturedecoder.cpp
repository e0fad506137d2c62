#include "document/picturedecoder.h"

#include "base/regularfile.h"
#include "model/pictureutilities.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>

#include <cstring>
#include <mutex>
#include <utility>
#include <variant>

namespace quillon {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("PictureDecoder", text); }

QString subject(const QString& name) {
    return name.isEmpty() ? tr("The stored picture") : QStringLiteral("\u201C%1\u201D").arg(name);
}

Error failure(const char* text, const QString& name) {
    return Error{QString(), tr(text).arg(subject(name))};
}

Error cannotOpen(const QString& name) { return failure("%1 could not be opened.", name); }

Error notAPicture(const QString& name) {
    return failure(
        "%1 is not a picture that Quillon can read. Quillon reads JPEG, PNG, TIFF, GIF, BMP and "
        "WebP pictures.",
        name);
}

Error damaged(const QString& name) { return failure("%1 is damaged or incomplete.", name); }

bool startsWith(QByteArrayView bytes, QByteArrayView prefix) { return bytes.startsWith(prefix); }

}  // namespace

Result<QByteArray> PictureDecoder::readFile(const QString& path, Links links) {
    RegularFile::Contents contents = RegularFile::read(
        path, maximumFileSize,
        links == Links::Refuse ? RegularFile::Links::Refuse : RegularFile::Links::Follow);
    if (QByteArray* bytes = std::get_if<QByteArray>(&contents)) return std::move(*bytes);
    const QString name = QFileInfo(path).fileName();
    switch (std::get<RegularFile::Failure>(contents)) {
        case RegularFile::Failure::NotARegularFile:
            return failure("%1 is a folder, a link or a device, not a picture file.", name);
        case RegularFile::Failure::TooLarge:
            return failure(
                "%1 is larger than 256 MB, too large to be a picture that Quillon can add.", name);
        case RegularFile::Failure::CannotOpen:
        case RegularFile::Failure::ReadFailed:
            break;
    }
    return cannotOpen(name);
}

Result<QImage> PictureDecoder::decode(const QByteArray& bytes, const QString& name, int fitInside) {
    const QByteArray format = formatOf(bytes);
    if (format.isEmpty()) return notAPicture(name);
    if (format == "jpeg" && !jpegIsComplete(bytes)) return damaged(name);

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    prepareReader(reader);
    // A missing plugin (TIFF, WebP) leaves the reader without a handler.
    if (!reader.canRead()) return notAPicture(name);

    // The declared size, read from the header alone, before any pixel memory exists.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return damaged(name);
    if (size.width() > maximumSide || size.height() > maximumSide ||
        qint64(size.width()) * size.height() > maximumPixelCount) {
        return Error{QString(), tr("%1 is too large: %2 x %3 pixels. Quillon reads pictures of up "
                                   "to 400 megapixels and 65535 pixels a side.")
                                    .arg(subject(name))
                                    .arg(size.width())
                                    .arg(size.height())};
    }

    // The box is square, so fitting the stored orientation fits the upright one as well; the
    // reader scales before it turns the picture.
    if (fitInside > 0 && format == "jpeg" &&
        (size.width() > fitInside || size.height() > fitInside)) {
        reader.setScaledSize(fittedSize(size, fitInside));
    }

    QImage image;
    if (!reader.read(&image) || image.isNull()) return damaged(name);
    return image;
}

void PictureDecoder::prepareReader(QImageReader& reader) {
    static std::once_flag limitInstalled;
    std::call_once(limitInstalled,
                   [] { QImageReader::setAllocationLimit(allocationLimitMegabytes); });
    reader.setAutoTransform(true);
}

QSize PictureDecoder::fittedSize(QSize size, int fitInside) {
    return getSmallImageSize(size, fitInside);
}

QByteArray PictureDecoder::formatOf(QByteArrayView bytes) {
    if (startsWith(bytes, QByteArrayView("\xFF\xD8\xFF", 3))) return "jpeg";
    if (startsWith(bytes, QByteArrayView("\x89PNG\r\n\x1A\n", 8))) return "png";
    if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a")) return "gif";
    if (startsWith(bytes, "BM")) return "bmp";
    if (startsWith(bytes, QByteArrayView("II*\0", 4)) ||
        startsWith(bytes, QByteArrayView("MM\0*", 4)) ||
        startsWith(bytes, QByteArrayView("II+\0", 4)) ||
        startsWith(bytes, QByteArrayView("MM\0+", 4))) {
        return "tiff";
    }
    if (bytes.size() >= 12 && startsWith(bytes, "RIFF") && bytes.sliced(8, 4) == "WEBP") {
        return "webp";
    }
    return QByteArray();
}

bool PictureDecoder::jpegIsComplete(QByteArrayView bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    qsizetype at = 2;
    // Segments are skipped by their length, so that a thumbnail inside the EXIF data cannot end
    // the walk. Compressed data is searched for its next marker: in it a 0xFF byte is followed by
    // 0x00 (a stuffed byte) or a restart marker, both stepped over. Bytes between segments that
    // belong to none are skipped as the decoder skips them.
    while (at < size) {
        const void* next = std::memchr(data + at, 0xFF, static_cast<size_t>(size - at));
        if (next == nullptr) return false;
        at = static_cast<const unsigned char*>(next) - data;
        while (at < size && data[at] == 0xFF) ++at;
        if (at >= size) return false;
        const unsigned char marker = data[at++];
        if (marker == 0xD9) return true;
        const bool standalone = marker == 0x00 || marker == 0x01 || marker == 0xD8 ||
                                (marker >= 0xD0 && marker <= 0xD7);
        if (standalone) continue;
        if (size - at < 2) return false;
        const int length = (data[at] << 8) | data[at + 1];
        if (length < 2) return false;
        at += length;
    }
    return false;
}

}  // namespace quillon
