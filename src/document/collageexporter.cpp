#include "document/collageexporter.h"

#include "document/stripjpegencoder.h"
#include "model/collage.h"
#include "model/collagerenderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QSaveFile>
#include <QSize>

#include <algorithm>

namespace quillon {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("CollageExporter", text); }

// A one-piece render is drawn as this many bands, whatever the number of threads, so that the
// pixels do not depend on it.
constexpr int kRenderBands = 64;

// Largest side any of the encoders takes.
constexpr qint64 kMaximumSide = 65500;

}  // namespace

unsigned tiffCompressionCode(qint64 tiffCompression) {
    switch (tiffCompression) {
        case 0:
            return 1;
        case 2:
            return 32773;
        default:
            return 5;
    }
}

Status checkExportSize(ExportType type, qint64 width, qint64 height) {
    if (type == ExportType::Jpeg) return {};
    if (width <= kMaximumPngTiffSide && height <= kMaximumPngTiffSide) return {};
    return Error{QString(),
                 tr("Please export as a JPEG image.\n\nYou can export a PNG or a TIFF image of a "
                    "maximum size of %1 X %2 pixels. You're trying to export an image of size %3 "
                    "X %4 pixels.\n\nPlease export as a JPEG image.")
                     .arg(kMaximumPngTiffSide)
                     .arg(kMaximumPngTiffSide)
                     .arg(width)
                     .arg(height)};
}

Error exportSaveError(const QString& path) {
    return Error{QString(), tr("An error occured while saving to %1\n\nPlease save to a different "
                               "file location.")
                                .arg(QDir::toNativeSeparators(path))};
}

PictureMetadata exportMetadata(const Collage& collage) {
    return PictureMetadata{collage.resolution(), QString::fromLatin1(kExportSoftwareText),
                           QString::fromLatin1(kExportDescriptionText)};
}

Result<QByteArray> exportCollage(const Collage& collage, ExportType type, double jpegQuality,
                                 unsigned tiffCompressionCode, int threadCount,
                                 PVUpdateProgress* updater, qint64 maximumOnePieceJpegPixels) {
    const qint64 width = collage.width();
    const qint64 height = collage.height();
    if (Status fits = checkExportSize(type, width, height); !fits.ok()) return fits.error();
    if (width < 1 || height < 1 || width > kMaximumSide || height > kMaximumSide) {
        return Error{QString(),
                     tr("A picture of %1 x %2 pixels cannot be exported.").arg(width).arg(height)};
    }
    const PictureMetadata metadata = exportMetadata(collage);
    threadCount = std::max(1, threadCount);
    if (type == ExportType::Jpeg && width * height > maximumOnePieceJpegPixels) {
        return StripJpegEncoder::jpegData(collage, jpegQuality, metadata, threadCount, updater,
                                          maximumOnePieceJpegPixels);
    }

    const QImage picture = renderCollage(collage, QSize(int(width), int(height)), true,
                                         kRenderBands, threadCount, updater, 5, 90);
    if (picture.isNull()) {
        return Error{QString(), tr("There is not enough memory to draw a picture of %1 x %2 "
                                   "pixels.")
                                    .arg(width)
                                    .arg(height)};
    }
    switch (type) {
        case ExportType::Jpeg:
            return PictureEncoder::encodeJpeg(picture,
                                              PictureEncoder::jpegQualityPercent(jpegQuality),
                                              collage.backgroundColor(), metadata, threadCount);
        case ExportType::Png:
            return PictureEncoder::encodePng(picture, metadata);
        case ExportType::Tiff:
            return PictureEncoder::encodeTiff(picture, metadata, tiffCompressionCode);
    }
    throw ProgrammerError("unknown export type");
}

Status exportCollageToFile(const Collage& collage, ExportType type, double jpegQuality,
                           unsigned tiffCompressionCode, int threadCount, PVUpdateProgress* updater,
                           const QString& path) {
    if (Status fits = checkExportSize(type, collage.width(), collage.height()); !fits.ok()) {
        return fits;
    }
    const Result<QByteArray> bytes =
        exportCollage(collage, type, jpegQuality, tiffCompressionCode, threadCount, updater);
    if (!bytes.ok()) return exportSaveError(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.value()) != bytes.value().size() ||
        !file.commit()) {
        return exportSaveError(path);
    }
    return {};
}

}  // namespace quillon
