#pragma once

#include "base/result.h"
#include "document/pictureencoder.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace quillon {

class Collage;
class PVUpdateProgress;

// The picture types a collage is exported as.
enum class ExportType { Jpeg, Png, Tiff };

// PNG and TIFF exports are refused above this many pixels on a side; JPEG has no such limit.
inline constexpr qint64 kMaximumPngTiffSide = 15000;
// JPEGs with more pixels than this go through StripJpegEncoder; smaller ones, and every PNG and
// TIFF, are rendered as one bitmap.
inline constexpr qint64 kMaximumOnePieceJpegPixels = 144'000'000;

// The credit texts every exported picture carries.
inline constexpr const char* kExportSoftwareText = "Quillon from https://quillon.app";
inline constexpr const char* kExportDescriptionText =
    "Mosaic created using Quillon software from https://quillon.app";

// The TIFF compression code of the TIFF compression setting: 0 none (1), 1 LZW (5), 2 PackBits
// (32773); any other setting LZW.
[[nodiscard]] unsigned tiffCompressionCode(qint64 tiffCompression);

// The refusal of a PNG or TIFF larger than kMaximumPngTiffSide on a side, naming the size; any
// JPEG, and PNGs and TIFFs within the limit, pass.
[[nodiscard]] Status checkExportSize(ExportType type, qint64 width, qint64 height);

// What the user is told when an export could not be encoded or written to path.
[[nodiscard]] Error exportSaveError(const QString& path);

// The collage's resolution and the credit texts.
[[nodiscard]] PictureMetadata exportMetadata(const Collage& collage);

// The collage at its full size (width x height pixels) encoded as type: a JPEG of the quality
// 0..1 laid over the collage's background colour, or a PNG or TIFF keeping transparency, the TIFF
// compressed by the TIFF code (see tiffCompressionCode); all with exportMetadata. PNG and TIFF
// sizes are checked (checkExportSize) before any work. A JPEG of more than
// maximumOnePieceJpegPixels pixels goes through StripJpegEncoder. threadCount threads (at least 1)
// draw and encode; the bytes do not depend on it. Progress goes to updater (may be null) from 5
// over 90 while drawing. The collage must not change meanwhile.
[[nodiscard]] Result<QByteArray> exportCollage(
    const Collage& collage, ExportType type, double jpegQuality, unsigned tiffCompressionCode,
    int threadCount, PVUpdateProgress* updater,
    qint64 maximumOnePieceJpegPixels = kMaximumOnePieceJpegPixels);

// exportCollage written to the file at path, atomically: the file appears whole or not at all,
// and a file already there is replaced only by a complete one. A size refusal keeps its own
// message; any other failure gives exportSaveError(path).
[[nodiscard]] Status exportCollageToFile(const Collage& collage, ExportType type,
                                         double jpegQuality, unsigned tiffCompressionCode,
                                         int threadCount, PVUpdateProgress* updater,
                                         const QString& path);

}  // namespace quillon
