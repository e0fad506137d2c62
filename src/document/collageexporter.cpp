/*
 * Turns a collage into a JPEG, PNG or TIFF picture, either in memory or in a file. writeCollage
 * does the work: it settles the size and refuses sizes the encoders cannot take. It then sends a
 * JPEG to the strip encoder, and a PNG or TIFF to a banded render whose stages the picture encoder
 * pulls row by row. exportCollage points writeCollage at an in-memory buffer, and
 * exportCollageToFile points it at an AtomicFile that is committed only after a complete write.
 * The small helpers supply the suffixes, file path, metadata, alpha decision and error messages
 * these use.
 */
#include "document/collageexporter.h"

#include "document/atomicfile.h"
#include "document/stripjpegencoder.h"
#include "model/bandedcollagerender.h"
#include "model/collage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSize>

#include <algorithm>
#include <climits>

namespace quillon {

namespace {

// Translations are looked up under the "CollageExporter" context.
QString tr(const char* text) { return QCoreApplication::translate("CollageExporter", text); }

// Largest side any of the encoders takes.
constexpr qint64 kMaximumSide = 65500;

}  // namespace

// Setting 0 gives 1 and setting 2 gives 32773; setting 1 and every other value, such as -3 or 7,
// fall to 5.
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
    // Both sides must be within the limit: 15000 x 15000 passes, while 15000 x 15001 is refused
    // and the message names both sizes.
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

QStringList exportFileSuffixes(ExportType type) {
    switch (type) {
        case ExportType::Jpeg:
            return {QStringLiteral("jpg"), QStringLiteral("jpeg")};
        case ExportType::Png:
            return {QStringLiteral("png")};
        case ExportType::Tiff:
            return {QStringLiteral("tiff"), QStringLiteral("tif")};
    }
    // Reached only for a value outside the three enumerators, such as one cast from an integer.
    throw ProgrammerError("unknown export type");
}

QString exportFilePath(const QString& chosen, ExportType type) {
    const QStringList suffixes = exportFileSuffixes(type);
    // The suffix is compared without case: "mosaic.JPEG" as Jpeg is kept, "mosaic.png" as Jpeg
    // becomes "mosaic.png.jpg", and "mosaic" becomes "mosaic.jpg".
    if (suffixes.contains(QFileInfo(chosen).suffix(), Qt::CaseInsensitive)) return chosen;
    return chosen + QLatin1Char('.') + suffixes.first();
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

bool exportKeepsAlpha(const Collage& collage) {
    const QImage& main = collage.mainImage();
    // Only a main picture that has an alpha channel is scanned, and the first pixel with alpha
    // below 255 decides at once.
    if (!main.isNull() && main.hasAlphaChannel()) {
        // A few rows at a time: the main picture may be large.
        constexpr int kRows = 256;
        for (int top = 0; top < main.height(); top += kRows) {
            // Copying 256 rows at a time bounds the memory: at 10000 pixels wide, each ARGB32 copy
            // is about 10 MB rather than the whole picture.
            const QImage rows =
                main.copy(0, top, main.width(), std::min(kRows, main.height() - top))
                    .convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < rows.height(); ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(rows.constScanLine(y));
                for (int x = 0; x < rows.width(); ++x) {
                    if (qAlpha(row[x]) != 255) return true;
                }
            }
        }
    }
    // With no transparent main pixel, the background decides. A colour background needs alpha only
    // when the colour is not opaque. A main-picture background needs alpha only when there is no
    // main picture. Any other background kind is taken to need it.
    switch (collage.backgroundIs()) {
        case Collage::kBackgroundIsColor:
            return collage.backgroundColor().alpha() != 255;
        case Collage::kBackgroundIsMainImage:
            return main.isNull();
        default:
            return true;
    }
}

Status writeCollage(const Collage& collage, const ExportRequest& request, int threadCount,
                    PVUpdateProgress* updater, QIODevice& out, int stageRows,
                    RenderFigures* figures) {
    // Sides are clamped into 0..INT_MAX so that a qint64 side too large for int cannot wrap into a
    // negative QSize.
    const QSize size = request.size.isEmpty()
                           ? QSize(int(std::clamp<qint64>(collage.width(), 0, INT_MAX)),
                                   int(std::clamp<qint64>(collage.height(), 0, INT_MAX)))
                           : request.size;
    // The PNG/TIFF limit is checked first, so its own message wins over the general refusal below.
    if (Status fits = checkExportSize(request.type, size.width(), size.height()); !fits.ok()) {
        return fits;
    }
    // An empty size (a side of zero or less) or a side over 65500 is refused for every type,
    // including a JPEG that passed the check above.
    if (size.isEmpty() || size.width() > kMaximumSide || size.height() > kMaximumSide) {
        return Error{QString(), tr("A picture of %1 x %2 pixels cannot be exported.")
                                    .arg(size.width())
                                    .arg(size.height())};
    }
    const PictureMetadata metadata = exportMetadata(collage);
    // A thread count of zero or less becomes 1.
    threadCount = std::max(1, threadCount);
    if (request.type == ExportType::Jpeg) {
        return StripJpegEncoder::writeJpeg(out, collage, size, request.jpegQuality, metadata,
                                           threadCount, updater, stageRows, figures);
    }

    const bool alpha = exportKeepsAlpha(collage);
    BandedCollageRender render(collage, size, threadCount, updater, 5, 90, stageRows);
    // The encoder asks for each band by its top row y, and the render draws that stage when it is
    // asked.
    const PictureBandSource bands = [&render](int y) { return render.stage(y); };
    const Status written = request.type == ExportType::Png
                               ? PictureEncoder::writePng(out, size, bands, alpha, metadata)
                               : PictureEncoder::writeTiff(out, size, bands, alpha, metadata,
                                                           request.tiffCompressionCode);
    // Figures are handed out even when encoding failed.
    if (figures) *figures = render.figures();
    return written;
}

Result<QByteArray> exportCollage(const Collage& collage, const ExportRequest& request,
                                 int threadCount, PVUpdateProgress* updater, int stageRows,
                                 RenderFigures* figures) {
    // The buffer grows bytes as it is written; on failure the partial bytes are dropped and only
    // the error is returned.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    const Status written =
        writeCollage(collage, request, threadCount, updater, buffer, stageRows, figures);
    buffer.close();
    if (!written.ok()) return written.error();
    return bytes;
}

Status exportCollageToFile(const Collage& collage, const ExportRequest& request, int threadCount,
                           PVUpdateProgress* updater, const QString& path, RenderFigures* figures,
                           QString* cause) {
    // This size serves only the early check, so a refused PNG or TIFF returns its own message
    // before any file is made; writeCollage works out the size again.
    const QSize size =
        request.size.isEmpty() ? QSize(int(collage.width()), int(collage.height())) : request.size;
    if (Status fits = checkExportSize(request.type, size.width(), size.height()); !fits.ok()) {
        return fits;
    }
    // Dropping the file unfinished (a failure, or a throw out of the progress receiver) removes
    // it.
    AtomicFile file(path);
    // Every later failure records the system's reason in cause and returns the general
    // exportSaveError message.
    const auto failed = [&](const QString& why) {
        if (cause) *cause = why;
        return exportSaveError(path);
    };
    if (!file.open()) return failed(file.errorString());
    // Passing 0 stage rows lets the renderer choose how many rows to draw at a time.
    const Status written = writeCollage(collage, request, threadCount, updater, file, 0, figures);
    if (!written.ok()) return failed(written.error().message);
    // Only a successful commit makes the export appear at path; a failing commit reports the
    // file's own error string.
    if (!file.commit()) return failed(file.errorString());
    return {};
}

}  // namespace quillon
