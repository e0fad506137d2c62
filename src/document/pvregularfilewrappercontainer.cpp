#include "document/pvregularfilewrappercontainer.h"

#include "base/md5.h"
#include "document/picturedecoder.h"
#include "model/pictureutilities.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace quillon {

namespace {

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
    const bool written = writer.write(
        premultiply ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied) : image);
    return written ? bytes : QByteArray();
}

// An empty answer when the file could not be made; the caller then keeps the bytes in memory.
QString writeTemporaryFile(const QByteArray& bytes, const QString& folder, const QString& suffix) {
    if (folder.isEmpty()) return QString();
    const QString path =
        folder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + u'.' + suffix;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return QString();
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        file.remove();
        return QString();
    }
    return path;
}

QString withSuffix(const QString& fileName, const QString& suffix) {
    // A leading dot starts a hidden name, not an extension.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return (dot > 0 ? fileName.left(dot) : fileName) + u'.' + suffix;
}

QImage scaledForDrawing(const QImage& full, qint64 existingPicturesCount) {
    const double side = PVRegularFileWrapperContainer::drawingImageSide(existingPicturesCount);
    const double w = full.width();
    const double h = full.height();
    const double width = w > h ? side : w * side / h;
    const double height = w > h ? h * side / w : side;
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
                                                             QString tempImageFilePath)
    : m_regularFileWrapperPrefferedName(std::move(preferredName)),
      m_regularFileBytes(std::move(bytes)),
      m_regularFilePath(std::move(regularFilePath)),
      m_tempImageFilePath(std::move(tempImageFilePath)) {}

PVRegularFileWrapperContainer::~PVRegularFileWrapperContainer() {
    if (!m_tempImageFilePath.isEmpty()) QFile::remove(m_tempImageFilePath);
}

std::unique_ptr<PVRegularFileWrapperContainer> PVRegularFileWrapperContainer::withBytes(
    QByteArray bytes, QString preferredName) {
    return std::unique_ptr<PVRegularFileWrapperContainer>(new PVRegularFileWrapperContainer(
        std::move(preferredName), std::move(bytes), QString(), QString()));
}

std::unique_ptr<PVRegularFileWrapperContainer> PVRegularFileWrapperContainer::withRegularFile(
    QString path, QString preferredName) {
    return std::unique_ptr<PVRegularFileWrapperContainer>(new PVRegularFileWrapperContainer(
        std::move(preferredName), QByteArray(), std::move(path), QString()));
}

Result<std::unique_ptr<PVRegularFileWrapperContainer>>
PVRegularFileWrapperContainer::getNewRegularFileWrapperContainerForImage(
    const QString& path, qint64 mosaicWidth, qint64 mosaicHeight, qint64 existingPicturesCount,
    bool saveLarge, const QString& tempFolder) {
    Q_UNUSED(existingPicturesCount)
    const int box = importBoxSize(mosaicWidth, mosaicHeight, saveLarge);
    const QString suffix = saveLarge ? QStringLiteral("png") : QStringLiteral("jpg");
    const QString sourceName = QFileInfo(path).fileName();

    QImage picture;
    {
        Result<QByteArray> source = PictureDecoder::readFile(path, PictureDecoder::Links::Follow);
        if (!source) return source.error();
        Result<QImage> decoded = PictureDecoder::decode(source.value(), sourceName, box);
        if (!decoded) return decoded.error();
        picture = std::move(decoded).value();
    }
    // A JPEG arrives already decoded to the size getSmallImage would make; reducing it again
    // would only copy it.
    if (picture.width() > box || picture.height() > box) picture = getSmallImage(picture, box);

    QByteArray encoded = encode(picture, saveLarge);
    picture = QImage();
    if (encoded.isEmpty()) {
        return Error{QString(), QCoreApplication::translate(
                                    "PVRegularFileWrapperContainer",
                                    "Quillon could not make its copy of \u201C%1\u201D.")
                                    .arg(sourceName)};
    }

    const QString id = md5HexString(encoded);
    const QString tempPath = writeTemporaryFile(encoded, tempFolder, suffix);
    if (!tempPath.isEmpty()) encoded = QByteArray();
    std::unique_ptr<PVRegularFileWrapperContainer> container(new PVRegularFileWrapperContainer(
        withSuffix(sourceName, suffix), std::move(encoded), QString(), tempPath));
    std::call_once(container->m_md5Computed, [&] { container->m_md5 = id; });
    return container;
}

int PVRegularFileWrapperContainer::importBoxSize(qint64 mosaicWidth, qint64 mosaicHeight,
                                                 bool saveLarge) {
    if (saveLarge) return largeBoxSize;
    const qint64 box = std::max(mosaicWidth, mosaicHeight) / 20 * 3 / 2;
    return static_cast<int>(std::clamp<qint64>(box, smallestBoxSize, largestBoxSize));
}

int PVRegularFileWrapperContainer::drawingImageSide(qint64 existingPicturesCount) {
    return existingPicturesCount >= 4000 ? 48 : 96;
}

QString PVRegularFileWrapperContainer::md5() const {
    std::call_once(m_md5Computed, [this] {
        const Result<QByteArray> bytes = storedBytes();
        m_md5 = md5HexString(bytes ? bytes.value() : QByteArray());
    });
    return m_md5;
}

QImage PVRegularFileWrapperContainer::fullSizeImage() const {
    const Result<QByteArray> bytes = storedBytes();
    if (!bytes) return QImage();
    Result<QImage> image = PictureDecoder::decode(bytes.value());
    return image ? std::move(image).value() : QImage();
}

PictureDrawingImages PVRegularFileWrapperContainer::drawingImageForExistingPicturesCount(
    qint64 existingPicturesCount) const {
    // Held while decoding: a second caller waits for the first one's image instead of making
    // another, so the cache is set once.
    const std::lock_guard<std::mutex> lock(m_dwgImageMutex);
    if (!m_dwgImage.isNull()) return PictureDrawingImages{m_dwgImage, QImage()};
    QImage full = fullSizeImage();
    if (full.isNull()) return PictureDrawingImages{};
    m_dwgImage = scaledForDrawing(full, existingPicturesCount);
    return PictureDrawingImages{m_dwgImage, std::move(full)};
}

Result<QByteArray> PVRegularFileWrapperContainer::storedBytes() const {
    if (!m_tempImageFilePath.isEmpty()) {
        return PictureDecoder::readFile(m_tempImageFilePath, PictureDecoder::Links::Refuse);
    }
    if (!m_regularFilePath.isEmpty()) {
        return PictureDecoder::readFile(m_regularFilePath, PictureDecoder::Links::Refuse);
    }
    return m_regularFileBytes;
}

QImage PVRegularFileWrapperContainer::dwgImage() const {
    const std::lock_guard<std::mutex> lock(m_dwgImageMutex);
    return m_dwgImage;
}

}  // namespace quillon
