#include "document/picturedecoder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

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

class DescriptorCloser {
public:
    explicit DescriptorCloser(int descriptor) : m_descriptor(descriptor) {}
    ~DescriptorCloser() { ::close(m_descriptor); }
    DescriptorCloser(const DescriptorCloser&) = delete;
    DescriptorCloser& operator=(const DescriptorCloser&) = delete;

private:
    int m_descriptor;
};

bool startsWith(QByteArrayView bytes, QByteArrayView prefix) { return bytes.startsWith(prefix); }

}  // namespace

Result<QByteArray> PictureDecoder::readFile(const QString& path, Links links) {
    const QString name = QFileInfo(path).fileName();
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    const int found = links == Links::Refuse ? ::lstat(encoded.constData(), &info)
                                             : ::stat(encoded.constData(), &info);
    if (encoded.isEmpty() || found != 0) return cannotOpen(name);
    const Error notARegularFile =
        failure("%1 is a folder, a link or a device, not a picture file.", name);
    const Error tooLarge =
        failure("%1 is larger than 256 MB, too large to be a picture that Quillon can add.", name);
    if (!S_ISREG(info.st_mode)) return notARegularFile;
    if (info.st_size > maximumFileSize) return tooLarge;

    // The entry may be replaced between stat and open: O_NONBLOCK keeps a FIFO from waiting for a
    // writer, O_NOFOLLOW refuses a link where links are refused, and fstat judges what was opened.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0);
    const int descriptor = ::open(encoded.constData(), flags);
    if (descriptor < 0) return cannotOpen(name);
    const DescriptorCloser closer(descriptor);
    if (::fstat(descriptor, &info) != 0) return cannotOpen(name);
    if (!S_ISREG(info.st_mode)) return notARegularFile;
    if (info.st_size < 0 || info.st_size > maximumFileSize) return tooLarge;

    QByteArray bytes(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t count =
            ::read(descriptor, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (count < 0) {
            if (errno == EINTR) continue;
            return cannotOpen(name);
        }
        // The file shrank since fstat: what is there is all there is.
        if (count == 0) break;
        filled += count;
    }
    bytes.truncate(filled);
    return bytes;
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
    const qint64 w = size.width();
    const qint64 h = size.height();
    const qint64 limit = std::max(fitInside, 1);
    qint64 width = w;
    qint64 height = h;
    if (w > limit || h > limit) {
        if (w <= h) {
            height = limit;
            width = limit * w / h;
        } else {
            width = limit;
            height = limit * h / w;
        }
    }
    return QSize(static_cast<int>(std::max<qint64>(width, 1)),
                 static_cast<int>(std::max<qint64>(height, 1)));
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
