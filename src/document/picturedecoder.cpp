#include "document/picturedecoder.h"

#include "base/regularfile.h"
#include "document/blockreducer.h"
#include "document/colourconversion.h"
#include "document/jpegpicturereader.h"
#include "document/memorybudget.h"
#include "document/pictureorientation.h"
#include "document/pngpicturereader.h"
#include "model/pictureutilities.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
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

Error notAPicture(const QString& name) {
    return failure(
        "%1 is not a picture that Quillon can read. Quillon reads JPEG, PNG, TIFF, GIF, BMP and "
        "WebP pictures.",
        name);
}

Error damaged(const QString& name) { return failure("%1 is damaged or incomplete.", name); }

Error tooLarge(const QString& name, QSize size, bool jpegSide) {
    const QString limits =
        jpegSide ? tr("Quillon reads JPEG pictures of up to 65500 pixels a side.")
                 : tr("Quillon reads pictures of up to 400 megapixels and 65535 pixels a side.");
    return Error{QString(), tr("%1 is too large: %2 x %3 pixels. %4")
                                .arg(subject(name))
                                .arg(size.width())
                                .arg(size.height())
                                .arg(limits)};
}

Error needsTooMuchMemory(const QString& name, QSize size) {
    return Error{QString(), tr("%1 is too large: %2 x %3 pixels, stored in a way that would need "
                               "more memory than Quillon gives one picture.")
                                .arg(subject(name))
                                .arg(size.width())
                                .arg(size.height())};
}

Error problemError(PictureProblem problem, const QString& name, QSize size, bool jpeg) {
    switch (problem) {
        case PictureProblem::TooLarge:
            return tooLarge(name, size, jpeg);
        case PictureProblem::NeedsTooMuchMemory:
            return needsTooMuchMemory(name, size);
        case PictureProblem::Unsupported:
            return failure(
                "%1 is a JPEG picture with arithmetic coding, which Quillon does not read.", name);
        case PictureProblem::Lossless:
            return failure("%1 is a lossless JPEG picture, which Quillon does not read.", name);
        case PictureProblem::None:
        case PictureProblem::Damaged:
            break;
    }
    return damaged(name);
}

bool declaresTooMuch(QSize size) {
    return size.width() > PictureDecoder::maximumSide ||
           size.height() > PictureDecoder::maximumSide ||
           qint64(size.width()) * size.height() > PictureDecoder::maximumPixelCount;
}

// The size to decode at, in the stored orientation: what the choice asks of the upright picture,
// never larger than the picture and never above maximumDecodedPixels. None when declined.
std::optional<QSize> targetSize(QSize stored, bool transposed,
                                const PictureDecoder::SizeChoice& choice) {
    const QSize upright = transposed ? stored.transposed() : stored;
    QSize wanted = choice(upright);
    if (wanted.isEmpty()) return std::nullopt;
    wanted = wanted.boundedTo(upright);
    const qint64 pixels = qint64(wanted.width()) * wanted.height();
    if (pixels > PictureDecoder::maximumDecodedPixels) {
        const double factor = std::sqrt(double(PictureDecoder::maximumDecodedPixels) / pixels);
        wanted = QSize(std::max(1, int(wanted.width() * factor)),
                       std::max(1, int(wanted.height() * factor)));
    }
    return transposed ? wanted.transposed() : wanted;
}

// The finishing steps after a reduced decode may each make one copy of the target's size.
qint64 finishingMemory(QSize target) { return qint64(target.width()) * target.height() * 4 * 2; }

// Half the size, aspect kept as far as whole pixels allow; the same size once it is a pixel.
QSize halved(QSize size) {
    return QSize(std::max(1, size.width() / 2), std::max(1, size.height() / 2));
}

QImage finished(QImage reduced, QSize target, int orientation) {
    if (reduced.isNull()) return reduced;
    if (reduced.size() != target) {
        reduced = reduced.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return turnedUpright(reduced, orientation);
}

// Holds the decode's memory from the caller's budget, or from one of its own that only bounds
// this decode.
class Allowance {
public:
    explicit Allowance(MemoryBudget* budget) : m_budget(budget ? budget : &own()) {}

    [[nodiscard]] bool fits(qint64 bytes) const { return bytes <= m_budget->capacity(); }
    void take(qint64 bytes) { m_reservation = m_budget->reserve(bytes); }

private:
    MemoryBudget& own() {
        m_own.emplace();
        return *m_own;
    }

    std::optional<MemoryBudget> m_own;
    MemoryBudget* m_budget;
    MemoryBudget::Reservation m_reservation;
};

// The conversion into sRGB for a picture's profile, when it has one that suits the pixels the
// picture stores: a CMYK profile for CMYK pixels, a grey one for grey levels, an RGB one for
// colours or grey levels (whose three equal channels it converts alike). A profile of another
// kind does not tell the picture's colours, which are then taken as sRGB.
std::shared_ptr<const ColourConversion> conversionFor(const QByteArray& profile,
                                                      ColourConversion::Input pixels,
                                                      PictureDecoder::Profiles profiles) {
    using Input = ColourConversion::Input;
    if (profiles == PictureDecoder::Profiles::Ignore || profile.isEmpty()) return nullptr;
    std::shared_ptr<const ColourConversion> conversion = ColourConversion::toSrgb(profile);
    if (!conversion) return nullptr;
    const Input described = conversion->input();
    const bool suits = described == pixels || (described == Input::Rgb && pixels == Input::Grey);
    return suits ? conversion : nullptr;
}

Result<QImage> decodeJpeg(QIODevice& device, const QString& name,
                          const PictureDecoder::SizeChoice& choice, MemoryBudget* budget,
                          PictureDecoder::Profiles profiles) {
    JpegPictureReader reader(device);
    if (const PictureProblem problem = reader.readHeader(); problem != PictureProblem::None) {
        return problemError(problem, name, reader.size(), true);
    }
    const QSize stored = reader.size();
    if (stored.isEmpty()) return damaged(name);
    if (declaresTooMuch(stored)) return tooLarge(name, stored, false);
    const int orientation = reader.orientation();
    const std::optional<QSize> target =
        targetSize(stored, orientationTransposes(orientation), choice);
    if (!target) return QImage();

    // A size whose decode would not fit the budget is halved until one does; the coefficients
    // of a progressive picture take the same memory at any size, so a picture with too many of
    // them is refused in the end.
    QSize wanted = *target;
    QSize scaled;
    int block = 1;
    Allowance allowance(budget);
    for (;;) {
        scaled = reader.scaleTo(wanted);
        if (scaled.isEmpty()) return damaged(name);
        block = BlockReducer::blockFor(scaled, wanted, BlockReducer::Order::TopDown);
        const qint64 memory =
            reader.memoryNeeded() +
            BlockReducer::memoryNeeded(scaled, block, BlockReducer::Order::TopDown) +
            finishingMemory(wanted);
        if (allowance.fits(memory)) {
            allowance.take(memory);
            break;
        }
        if (halved(wanted) == wanted) return needsTooMuchMemory(name, stored);
        wanted = halved(wanted);
    }

    const std::shared_ptr<const ColourConversion> conversion =
        conversionFor(reader.iccProfile(),
                      reader.isCmyk()   ? ColourConversion::Input::Cmyk
                      : reader.isGrey() ? ColourConversion::Input::Grey
                                        : ColourConversion::Input::Rgb,
                      profiles);
    BlockReducer reducer(scaled, block, BlockReducer::Order::TopDown, false);
    if (const PictureProblem problem = reader.read(reducer, conversion.get());
        problem != PictureProblem::None) {
        return problemError(problem, name, stored, true);
    }
    const QImage image = finished(reducer.take(), wanted, orientation);
    if (image.isNull()) return needsTooMuchMemory(name, stored);
    return image;
}

Result<QImage> decodePng(QIODevice& device, const QString& name,
                         const PictureDecoder::SizeChoice& choice, MemoryBudget* budget,
                         PictureDecoder::Profiles profiles) {
    PngPictureReader reader(device);
    if (const PictureProblem problem = reader.readHeader(); problem != PictureProblem::None) {
        return problemError(problem, name, QSize(), false);
    }
    const QSize stored = reader.size();
    if (stored.isEmpty()) return damaged(name);
    if (declaresTooMuch(stored)) return tooLarge(name, stored, false);
    const int orientation = reader.orientation();
    const std::optional<QSize> target =
        targetSize(stored, orientationTransposes(orientation), choice);
    if (!target) return QImage();

    const BlockReducer::Order order =
        reader.interlaced() ? BlockReducer::Order::Any : BlockReducer::Order::TopDown;
    // A size whose decode would not fit the budget is halved until one does.
    QSize wanted = *target;
    int block = 1;
    Allowance allowance(budget);
    for (;;) {
        block = BlockReducer::blockFor(stored, wanted, order);
        const qint64 memory = reader.memoryNeeded() +
                              BlockReducer::memoryNeeded(stored, block, order) +
                              finishingMemory(wanted);
        if (allowance.fits(memory)) {
            allowance.take(memory);
            break;
        }
        if (halved(wanted) == wanted) return needsTooMuchMemory(name, stored);
        wanted = halved(wanted);
    }

    const std::shared_ptr<const ColourConversion> conversion = conversionFor(
        reader.iccProfile(),
        reader.isGrey() ? ColourConversion::Input::Grey : ColourConversion::Input::Rgb, profiles);
    BlockReducer reducer(stored, block, order, reader.hasAlpha());
    if (const PictureProblem problem = reader.read(reducer, conversion.get());
        problem != PictureProblem::None) {
        return problemError(problem, name, stored, false);
    }
    const QImage image = finished(reducer.take(), wanted, orientation);
    if (image.isNull()) return needsTooMuchMemory(name, stored);
    return image;
}

// Bytes a pixel takes as a plugin decodes it, from the header alone: 16-bit and floating-point
// TIFFs come as 8 or 16 bytes a pixel. At least 4, what the picture is turned into; 16, the most
// any plugin makes, when the plugin cannot tell.
qint64 decodedBytesPerPixel(const QImageReader& reader) {
    const QImage::Format format = reader.imageFormat();
    if (format == QImage::Format_Invalid) return 16;
    return std::max<qint64>(4, QImage::toPixelFormat(format).bitsPerPixel() / 8);
}

// The ICC profile (tag 34675) of a classic TIFF's first picture, found before Qt's plugin reads it:
// the plugin keeps a profile only as a colour space of Qt's, which holds no grey, CMYK or table
// profile. Empty when there is none or the file cannot be read at will.
QByteArray tiffIccProfile(QIODevice& device) {
    constexpr quint16 kIccTag = 34675;
    constexpr quint16 kByte = 1;
    constexpr quint16 kUndefined = 7;
    constexpr qint64 kEntrySize = 12;
    if (device.isSequential()) return QByteArray();
    const qint64 start = device.pos();
    const auto readAt = [&](qint64 offset, qint64 count) {
        if (!device.seek(start + offset)) return QByteArray();
        QByteArray bytes = device.read(count);
        return bytes.size() == count ? bytes : QByteArray();
    };
    QByteArray profile;
    const QByteArray header = readAt(0, 8);
    const bool bigEndian = header.startsWith(QByteArrayView("MM\0*", 4));
    if (bigEndian || header.startsWith(QByteArrayView("II*\0", 4))) {
        const auto number = [&](const QByteArray& bytes, qint64 at, int size) -> quint32 {
            const auto* data = reinterpret_cast<const uchar*>(bytes.constData()) + at;
            if (size == 2)
                return bigEndian ? qFromBigEndian<quint16>(data) : qFromLittleEndian<quint16>(data);
            return bigEndian ? qFromBigEndian<quint32>(data) : qFromLittleEndian<quint32>(data);
        };
        const qint64 directory = number(header, 4, 4);
        const QByteArray countBytes = readAt(directory, 2);
        const QByteArray entries =
            countBytes.isEmpty() ? QByteArray()
                                 : readAt(directory + 2, number(countBytes, 0, 2) * kEntrySize);
        for (qint64 at = 0; at + kEntrySize <= entries.size(); at += kEntrySize) {
            if (number(entries, at, 2) != kIccTag) continue;
            const quint32 type = number(entries, at + 2, 2);
            const quint32 count = number(entries, at + 4, 4);
            if ((type == kByte || type == kUndefined) && count > 4 &&
                count <= quint32(ColourConversion::maximumProfileSize)) {
                profile = readAt(number(entries, at + 8, 4), count);
            }
            break;
        }
    }
    device.seek(start);
    return profile;
}

// Whether a picture of Qt's plugin holds grey levels: a grey format, or a colour table of greys.
bool storesGreyLevels(const QImage& image) {
    switch (image.format()) {
        case QImage::Format_Grayscale8:
        case QImage::Format_Grayscale16:
            return true;
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB:
        case QImage::Format_Indexed8:
            return image.isGrayscale();
        default:
            return false;
    }
}

// A picture of Qt's plugin turned into sRGB by its profile. A picture without a profile, or with
// one that changes nothing, stays as the plugin made it.
QImage inSrgb(QImage image, const QByteArray& profile, PictureDecoder::Profiles profiles) {
    const std::shared_ptr<const ColourConversion> conversion = conversionFor(
        profile,
        storesGreyLevels(image) ? ColourConversion::Input::Grey : ColourConversion::Input::Rgb,
        profiles);
    if (conversion) {
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            conversion->convert(reinterpret_cast<quint32*>(image.scanLine(y)), image.width());
        }
    }
    // The pixels are sRGB now, or taken as sRGB: a copy made of them carries no other profile.
    if (image.colorSpace().isValid()) image.setColorSpace(QColorSpace());
    return image;
}

// GIF, BMP, TIFF and WebP through Qt's plugins, which decode the whole picture first.
Result<QImage> decodeWithQt(QIODevice& device, const QByteArray& format, const QString& name,
                            const PictureDecoder::SizeChoice& choice, MemoryBudget* budget,
                            PictureDecoder::Profiles profiles) {
    const QByteArray tiffProfile = format == "tiff" ? tiffIccProfile(device) : QByteArray();
    static std::once_flag limitInstalled;
    std::call_once(limitInstalled, [] {
        // A plugin allocates the whole picture: half a budget at most, its copy the other half.
        QImageReader::setAllocationLimit(int(MemoryBudget::defaultCapacity / 2 / (1024 * 1024)));
    });
    QImageReader reader(&device, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    // A missing plugin (TIFF, WebP) leaves the reader without a handler.
    if (!reader.canRead()) return notAPicture(name);

    // The declared size, read from the header alone, before any pixel memory exists.
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty()) return damaged(name);
    if (declaresTooMuch(stored)) return tooLarge(name, stored, false);
    const bool transposed = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const std::optional<QSize> target = targetSize(stored, transposed, choice);
    if (!target) return QImage();

    // The plugin's picture and the copy that scaling or converting it makes, both in the
    // plugin's own format; the scaled picture in that format; then the finishing steps. A TIFF
    // reader also holds a compressed strip, at most the whole file.
    const qint64 bytesPerPixel = decodedBytesPerPixel(reader);
    const qint64 memory = qint64(stored.width()) * stored.height() * bytesPerPixel * 2 +
                          qint64(target->width()) * target->height() * bytesPerPixel +
                          finishingMemory(*target) +
                          (format == "tiff" ? std::max<qint64>(0, device.size()) : 0);
    Allowance allowance(budget);
    if (!allowance.fits(memory)) return needsTooMuchMemory(name, stored);
    allowance.take(memory);
    // The reader scales before it turns the picture.
    if (*target != stored) reader.setScaledSize(*target);
    QImage image;
    if (!reader.read(&image) || image.isNull()) return damaged(name);
    const QByteArray profile = !tiffProfile.isEmpty()         ? tiffProfile
                               : image.colorSpace().isValid() ? image.colorSpace().iccProfile()
                                                              : QByteArray();
    return inSrgb(std::move(image), profile, profiles);
}

Error openFailure(RegularFile::Failure why, const QString& path) {
    const QString name = QFileInfo(path).fileName();
    switch (why) {
        case RegularFile::Failure::Missing:
            return Error{QString(), tr("%1 does not exist.").arg(subject(name))};
        case RegularFile::Failure::NotARegularFile:
            return failure("%1 is a folder, a link or a device, not a picture file.", name);
        case RegularFile::Failure::TooLarge:
            return failure(
                "%1 is larger than 256 MB, too large to be a picture that Quillon can add.", name);
        case RegularFile::Failure::CannotOpen:
        case RegularFile::Failure::ReadFailed:
            break;
    }
    return failure("%1 could not be opened.", name);
}

}  // namespace

PictureDecoder::SizeChoice PictureDecoder::whole() {
    return [](QSize upright) { return upright; };
}

PictureDecoder::SizeChoice PictureDecoder::fitting(int fitInside) {
    return [fitInside](QSize upright) { return fittedSize(upright, fitInside); };
}

Result<std::unique_ptr<QFile>> PictureDecoder::openFile(const QString& path, Links links) {
    RegularFile::Opened opened = RegularFile::open(
        path, maximumFileSize,
        links == Links::Refuse ? RegularFile::Links::Refuse : RegularFile::Links::Follow);
    if (auto* file = std::get_if<std::unique_ptr<QFile>>(&opened)) return std::move(*file);
    return openFailure(std::get<RegularFile::Failure>(opened), path);
}

Result<QImage> PictureDecoder::decode(QIODevice& device, const QString& name,
                                      const SizeChoice& size, MemoryBudget* budget,
                                      Profiles profiles) {
    const QByteArray format = formatOf(device.peek(12));
    if (format.isEmpty()) return notAPicture(name);
    if (format == "jpeg") return decodeJpeg(device, name, size, budget, profiles);
    if (format == "png") return decodePng(device, name, size, budget, profiles);
    return decodeWithQt(device, format, name, size, budget, profiles);
}

Result<QImage> PictureDecoder::decode(const QByteArray& bytes, const QString& name, int fitInside,
                                      MemoryBudget* budget) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return decode(buffer, name, fitInside > 0 ? fitting(fitInside) : whole(), budget);
}

Result<QImage> PictureDecoder::decodeFile(const QString& path, Links links, const SizeChoice& size,
                                          MemoryBudget* budget) {
    Result<std::unique_ptr<QFile>> file = openFile(path, links);
    if (!file) return file.error();
    return decode(*file.value(), QFileInfo(path).fileName(), size, budget);
}

QSize PictureDecoder::fittedSize(QSize size, int fitInside) {
    return getSmallImageSize(size, fitInside);
}

QByteArray PictureDecoder::formatOf(QByteArrayView bytes) {
    const auto startsWith = [&](QByteArrayView prefix) { return bytes.startsWith(prefix); };
    if (startsWith(QByteArrayView("\xFF\xD8\xFF", 3))) return "jpeg";
    if (startsWith(QByteArrayView("\x89PNG\r\n\x1A\n", 8))) return "png";
    if (startsWith("GIF87a") || startsWith("GIF89a")) return "gif";
    if (startsWith("BM")) return "bmp";
    if (startsWith(QByteArrayView("II*\0", 4)) || startsWith(QByteArrayView("MM\0*", 4)) ||
        startsWith(QByteArrayView("II+\0", 4)) || startsWith(QByteArrayView("MM\0+", 4))) {
        return "tiff";
    }
    if (bytes.size() >= 12 && startsWith("RIFF") && bytes.sliced(8, 4) == "WEBP") return "webp";
    return QByteArray();
}

}  // namespace quillon
