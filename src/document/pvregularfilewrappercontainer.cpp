/*
 * Keeps a picture's stored bytes in memory, in a file someone else owns, or in a temporary file it
 * made itself, and derives the id, decoded images and readable devices from them. An import
 * decodes a file reduced to a box, encodes it as JPEG or PNG, writes it to the given folder or
 * keeps it in memory, and fixes the id from those bytes. Readers go through openStoredBytes() or
 * storedFilePath(), which prefer the container's own file, then the other file, then the memory.
 * The id is made once under a once_flag and the drawing image once under a mutex. The container's
 * file is removed through a shared OwnedFile, so a StoredSource that has been handed out keeps it
 * alive past settleInFile() or the container's end.
 */
#include "document/pvregularfilewrappercontainer.h"

#include "base/md5.h"
#include "base/regularfile.h"
#include "document/picturedecoder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QUuid>

#include <sys/stat.h>
#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

namespace quillon {

namespace {

// The picture is encoded into an in-memory buffer; an empty result means the writer failed, and
// the import reports it as its error.
QByteArray encode(const QImage& image, bool asPng) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, asPng ? "png" : "jpeg");
    // Qt turns a PNG quality into a zlib level, less compression for more quality and none at all
    // for 97: the PNG gets a low level, about 15 % larger than the default in a quarter of its
    // time (a 2000-pixel main picture took a second to store).
    writer.setQuality(asPng ? PVRegularFileWrapperContainer::pngQuality
                            : PVRegularFileWrapperContainer::jpegQuality);
    // JPEG has no alpha: transparent parts become black whether or not the picture needed
    // reducing, as they do in a reduced (premultiplied) picture.
    const bool premultiply = !asPng && image.hasAlphaChannel() &&
                             image.format() != QImage::Format_ARGB32_Premultiplied &&
                             image.format() != QImage::Format_RGBA8888_Premultiplied;
    // Converts only for JPEG, and only when the image has alpha that is not already premultiplied;
    // otherwise the image is written as it is.
    const bool written = writer.write(
        premultiply ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied) : image);
    return written ? bytes : QByteArray();
}

// An empty answer when the file could not be made; the caller then keeps the bytes in memory.
QString writeTemporaryFile(const QByteArray& bytes, const QString& folder, const QString& suffix) {
    // An empty folder asks for the bytes to stay in memory.
    if (folder.isEmpty()) return QString();
    const QString path =
        folder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + u'.' + suffix;
    QFile file(path);
    // NewOnly fails on an existing name rather than overwriting it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return QString();
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    // A short write or an error on close removes the partial file, so no truncated copy is left
    // behind.
    if (!written || file.error() != QFileDevice::NoError) {
        file.remove();
        return QString();
    }
    return path;
}

// A file the container made: removed when the last holder (the container, a save reading it)
// lets go.
class OwnedFile {
public:
    explicit OwnedFile(QString path) : m_path(std::move(path)) {}
    ~OwnedFile() { QFile::remove(m_path); }
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;

private:
    QString m_path;
};

// A shared_ptr<const void> still runs ~OwnedFile through its deleter, so holders need not know the
// type. An empty path gives null, with nothing to remove.
std::shared_ptr<const void> ownedFile(const QString& path) {
    return path.isEmpty() ? nullptr : std::make_shared<const OwnedFile>(path);
}

// Stored bytes are read in pieces of this size.
constexpr qint64 kChunkSize = qint64(1) * 1024 * 1024;

// The MD5 of the first limit bytes the device gives, upper-case hexadecimal; none when reading
// fails.
std::optional<QString> md5Of(QIODevice& device, qint64 limit) {
    QCryptographicHash hash(QCryptographicHash::Md5);
    // The buffer holds at most 1 MiB and at least one byte. With a limit of 0 the loop never runs,
    // and the answer is the MD5 of no bytes.
    QByteArray chunk(static_cast<qsizetype>(std::min(kChunkSize, std::max<qint64>(limit, 1))),
                     Qt::Uninitialized);
    for (qint64 done = 0; done < limit;) {
        const qint64 count =
            device.read(chunk.data(), std::min<qint64>(chunk.size(), limit - done));
        if (count < 0) return std::nullopt;
        // A device that ends before limit leaves the hash covering what was read.
        if (count == 0) break;
        hash.addData(QByteArrayView(chunk.constData(), count));
        done += count;
    }
    return QString::fromLatin1(hash.result().toHex().toUpper());
}

qint64 sizeOfFile(const QString& path) {
    struct stat info {};
    // A failed lstat, such as for a missing file, gives 0; for a link, the link's own size is
    // given.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_size;
}

QString withSuffix(const QString& fileName, const QString& suffix) {
    // A leading dot starts a hidden name, not an extension.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // "IMG_0042.HEIC" gives "IMG_0042.jpg", ".hidden" (dot at 0) gives ".hidden.jpg", and "photo"
    // gives "photo.jpg".
    return (dot > 0 ? fileName.left(dot) : fileName) + u'.' + suffix;
}

QImage scaledForDrawing(const QImage& full, qint64 existingPicturesCount) {
    const double side = PVRegularFileWrapperContainer::drawingImageSide(existingPicturesCount);
    const double w = full.width();
    const double h = full.height();
    // With a side of 96, a 3000×2000 picture becomes 96×64 and a 1000×4000 one 24×96; a square
    // takes the second branch, so it becomes 96×96.
    const double width = w > h ? side : w * side / h;
    const double height = w > h ? h * side / w : side;
    // A very thin picture such as 10000×20 would round to a height of 0 (0.192); the floor of 1
    // keeps the image valid.
    const QSize size(std::max(1, qRound(width)), std::max(1, qRound(height)));
    // Drawing over a transparent canvas with source-over leaves exactly the scaled picture; an
    // area-averaging scale keeps fine detail from aliasing at these reductions.
    QImage small = full.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                       .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    small.setDevicePixelRatio(1.0);
    return small;
}

}  // namespace

PVRegularFileWrapperContainer::PVRegularFileWrapperContainer(QString preferredName,
                                                             QByteArray bytes,
                                                             QString regularFilePath,
                                                             QString tempImageFilePath,
                                                             qint64 storedSize)
    : m_regularFileWrapperPrefferedName(std::move(preferredName)),
      m_regularFileBytes(std::move(bytes)),
      m_regularFilePath(std::move(regularFilePath)),
      m_tempImageFilePath(std::move(tempImageFilePath)),
      m_ownFile(ownedFile(m_tempImageFilePath)),
      m_storedSize(storedSize) {}

PVRegularFileWrapperContainer::~PVRegularFileWrapperContainer() = default;

std::unique_ptr<PVRegularFileWrapperContainer> PVRegularFileWrapperContainer::withBytes(
    QByteArray bytes, QString preferredName) {
    const qint64 size = bytes.size();
    return std::unique_ptr<PVRegularFileWrapperContainer>(new PVRegularFileWrapperContainer(
        std::move(preferredName), std::move(bytes), QString(), QString(), size));
}

std::unique_ptr<PVRegularFileWrapperContainer> PVRegularFileWrapperContainer::withRegularFile(
    QString path, QString preferredName, qint64 size) {
    // When no size is given, the file is looked at; a file that cannot be looked at counts as 0
    // bytes.
    if (size < 0) size = sizeOfFile(path);
    return std::unique_ptr<PVRegularFileWrapperContainer>(new PVRegularFileWrapperContainer(
        std::move(preferredName), QByteArray(), std::move(path), QString(), size));
}

Result<std::unique_ptr<PVRegularFileWrapperContainer>>
PVRegularFileWrapperContainer::getNewRegularFileWrapperContainerForImage(
    const QString& path, qint64 mosaicWidth, qint64 mosaicHeight, qint64 existingPicturesCount,
    bool saveLarge, const QString& tempFolder, MemoryBudget* budget) {
    Q_UNUSED(existingPicturesCount)
    const int box = importBoxSize(mosaicWidth, mosaicHeight, saveLarge);
    const QString suffix = saveLarge ? QStringLiteral("png") : QStringLiteral("jpg");
    const QString sourceName = QFileInfo(path).fileName();

    // The source may be reached through a link, unlike the stored copies, which are opened with
    // links refused.
    Result<QImage> decoded = PictureDecoder::decodeFile(path, PictureDecoder::Links::Follow,
                                                        PictureDecoder::fitting(box), budget);
    if (!decoded) return decoded.error();
    // The picture arrives decoded to the size getSmallImage would make.
    QImage picture = std::move(decoded).value();

    QByteArray encoded = encode(picture, saveLarge);
    // Releases the decoded pixels before the file is written, so they and the file's bytes are not
    // held together longer than needed.
    picture = QImage();
    if (encoded.isEmpty()) {
        return Error{QString(), QCoreApplication::translate(
                                    "PVRegularFileWrapperContainer",
                                    "Quillon could not make its copy of \u201C%1\u201D.")
                                    .arg(sourceName)};
    }

    // The id is taken from the encoded bytes before they may be dropped, so the stored file never
    // has to be read back to compute it.
    const QString id = md5HexString(encoded);
    const QString tempPath = writeTemporaryFile(encoded, tempFolder, suffix);
    if (!tempPath.isEmpty()) encoded = QByteArray();
    // The size is the written file's size when there is a file, and otherwise the length of the
    // bytes held.
    const qint64 size = encoded.isEmpty() ? sizeOfFile(tempPath) : encoded.size();
    std::unique_ptr<PVRegularFileWrapperContainer> container(new PVRegularFileWrapperContainer(
        withSuffix(sourceName, suffix), std::move(encoded), QString(), tempPath, size));
    // Settles the once_flag with the known id, so a later md5() does no reading.
    std::call_once(container->m_md5Computed, [&] {
        container->m_md5 = id;
        container->m_md5Known.store(true, std::memory_order_release);
    });
    return container;
}

int PVRegularFileWrapperContainer::importBoxSize(qint64 mosaicWidth, qint64 mosaicHeight,
                                                 bool saveLarge) {
    if (saveLarge) return largeBoxSize;
    // A mosaic of 8000×6000 gives 8000/20 = 400, then ×3/2 = 600; 30000 gives 2250, cut to 1200;
    // 2000 gives 150, raised to 400.
    const qint64 box = std::max(mosaicWidth, mosaicHeight) / 20 * 3 / 2;
    return static_cast<int>(std::clamp<qint64>(box, smallestBoxSize, largestBoxSize));
}

int PVRegularFileWrapperContainer::drawingImageSide(qint64 existingPicturesCount) {
    return existingPicturesCount >= 4000 ? 48 : 96;
}

QString PVRegularFileWrapperContainer::md5() const {
    // Hashes whichever place storedFilePath() names, or the bytes in memory when it is empty. A
    // file larger than PictureDecoder::maximumFileSize, or one behind a link, goes through the
    // failure branch.
    std::call_once(m_md5Computed, [this] {
        std::optional<QString> id;
        ReadState state = ReadState::Unreadable;
        const QString path = storedFilePath();
        if (path.isEmpty()) {
            QBuffer buffer;
            buffer.setData(m_regularFileBytes);
            buffer.open(QIODevice::ReadOnly);
            id = md5Of(buffer, buffer.size());
        } else {
            RegularFile::Opened opened = RegularFile::open(path, PictureDecoder::maximumFileSize,
                                                           RegularFile::Links::Refuse);
            if (auto* file = std::get_if<std::unique_ptr<QFile>>(&opened)) {
                // A file is hashed as far as it reached when it was opened, however it grows.
                id = md5Of(**file, (*file)->size());
            } else if (std::get<RegularFile::Failure>(opened) == RegularFile::Failure::Missing) {
                state = ReadState::Missing;
            }
        }
        if (id) state = ReadState::Read;
        m_md5 = id.value_or(md5HexString(QByteArray()));
        m_readState.store(state, std::memory_order_release);
        // m_md5 and the state are stored before the release of m_md5Known, so a thread that sees
        // md5IsKnown() true through its acquire also sees them.
        m_md5Known.store(true, std::memory_order_release);
    });
    return m_md5;
}

QImage PVRegularFileWrapperContainer::fullSizeImage(MemoryBudget* budget) const {
    Result<std::unique_ptr<QIODevice>> device = openStoredBytes();
    // Nothing is cached: each call opens and decodes again, with embedded colour profiles ignored.
    if (!device) return QImage();
    Result<QImage> image =
        PictureDecoder::decode(*device.value(), QString(), PictureDecoder::whole(), budget,
                               PictureDecoder::Profiles::Ignore);
    return image ? std::move(image).value() : QImage();
}

PictureDrawingImages PVRegularFileWrapperContainer::drawingImageForExistingPicturesCount(
    qint64 existingPicturesCount, MemoryBudget* budget) const {
    // Held while decoding: a second caller waits for the first one's image instead of making
    // another, so the cache is set once.
    const std::lock_guard<std::mutex> lock(m_dwgImageMutex);
    // A cache hit leaves fullImage null, since no full picture was decoded for it.
    if (!m_dwgImage.isNull()) return PictureDrawingImages{m_dwgImage, QImage()};
    Result<std::unique_ptr<QIODevice>> device = openStoredBytes();
    if (!device) return PictureDrawingImages{};
    Result<QImage> decoded =
        PictureDecoder::decode(*device.value(), QString(), PictureDecoder::fitting(largeBoxSize),
                               budget, PictureDecoder::Profiles::Ignore);
    if (!decoded || decoded.value().isNull()) return PictureDrawingImages{};
    QImage full = std::move(decoded).value();
    // The count given here sets the side only on this first successful call; a failed decode
    // leaves the cache null, so the next call tries again.
    m_dwgImage = scaledForDrawing(full, existingPicturesCount);
    return PictureDrawingImages{m_dwgImage, std::move(full)};
}

Result<std::unique_ptr<QIODevice>> PVRegularFileWrapperContainer::openStoredBytes() const {
    // The container's own file wins over the other file, matching storedFilePath(); a link at
    // either path is refused.
    const QString& path = !m_tempImageFilePath.isEmpty() ? m_tempImageFilePath : m_regularFilePath;
    if (!path.isEmpty()) {
        Result<std::unique_ptr<QFile>> file =
            PictureDecoder::openFile(path, PictureDecoder::Links::Refuse);
        if (!file) return file.error();
        return std::unique_ptr<QIODevice>(std::move(file).value());
    }
    // With no file, the bytes in memory are served through a fresh QBuffer opened read-only at the
    // start.
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(m_regularFileBytes);
    buffer->open(QIODevice::ReadOnly);
    return std::unique_ptr<QIODevice>(std::move(buffer));
}

Result<QByteArray> PVRegularFileWrapperContainer::storedBytes() const {
    Result<std::unique_ptr<QIODevice>> device = openStoredBytes();
    if (!device) return device.error();
    return device.value()->readAll();
}

PVRegularFileWrapperContainer::StoredSource PVRegularFileWrapperContainer::storedSource() const {
    const QString path = storedFilePath();
    if (path.isEmpty()) return StoredSource{QString(), m_regularFileBytes, nullptr};
    // keepAlive is set only for the container's own file; a file someone else owns is not the
    // container's to keep.
    return StoredSource{path, QByteArray(), m_tempImageFilePath.isEmpty() ? nullptr : m_ownFile};
}

void PVRegularFileWrapperContainer::settleInFile(const QString& path) {
    m_regularFilePath = path;
    m_tempImageFilePath.clear();
    // Dropping the container's hold removes its file now, or once the last StoredSource holding
    // keepAlive lets go.
    m_ownFile.reset();
    m_regularFileBytes = QByteArray();
}

void PVRegularFileWrapperContainer::takeOwnCopy(const QString& path, QByteArray bytes) {
    m_regularFilePath.clear();
    m_tempImageFilePath = path;
    m_ownFile = ownedFile(path);
    // Bytes are kept only when there is no file; with a path, the new file alone holds them and is
    // removed with its last holder.
    m_regularFileBytes = path.isEmpty() ? std::move(bytes) : QByteArray();
}

QImage PVRegularFileWrapperContainer::dwgImage() const {
    // Taking the same mutex as the drawing call means a caller never reads the cache while it is
    // being set.
    const std::lock_guard<std::mutex> lock(m_dwgImageMutex);
    return m_dwgImage;
}

}  // namespace quillon
