#pragma once

#include "base/result.h"
#include "document/pictureencoder.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QIODevice;

namespace quillon {

class Collage;
class PVUpdateProgress;
struct RenderFigures;

// The picture types a collage is exported as.
enum class ExportType { Jpeg, Png, Tiff };

// PNG and TIFF exports are refused above this many pixels on a side; JPEG has no such limit.
inline constexpr qint64 kMaximumPngTiffSide = 15000;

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

// The file name extensions of a picture type, the usual one first: "jpg" and "jpeg", "png",
// "tiff" and "tif".
[[nodiscard]] QStringList exportFileSuffixes(ExportType type);
// The file an export of type writes for the path chosen: the path itself when its extension is
// one of the type's (in any case), else the path with the type's usual extension added.
[[nodiscard]] QString exportFilePath(const QString& chosen, ExportType type);

// What the user is told when an export could not be encoded or written to path.
[[nodiscard]] Error exportSaveError(const QString& path);

// The collage's resolution and the credit texts.
[[nodiscard]] PictureMetadata exportMetadata(const Collage& collage);

// What to export: the picture type, its options and its size.
struct ExportRequest {
    ExportType type = ExportType::Jpeg;
    // JPEG quality 0..1.
    double jpegQuality = 0.96;
    // TIFF compression code (see tiffCompressionCode).
    unsigned tiffCompressionCode = 5;
    // Pixels; empty for the collage's own width and height. The collage is drawn to fill it.
    QSize size;
};

// Whether an export of the collage as PNG or TIFF needs an alpha channel: unless the background
// is an opaque colour, or an opaque main picture, and the main picture (when there is one) has no
// transparent pixel, parts of the picture may show through. Decided before drawing, since the
// picture is written as it is drawn.
[[nodiscard]] bool exportKeepsAlpha(const Collage& collage);

// The collage drawn at the request's size and encoded as its type, written to out as it is drawn
// (see BandedCollageRender and PictureEncoder): a JPEG of the quality laid over the collage's
// background colour, or a PNG or TIFF keeping transparency (exportKeepsAlpha), the TIFF
// compressed by the TIFF code; all with exportMetadata. The memory it takes does not grow with
// the size: a few stages of rows and the tile pictures of the rows still to come. PNG and TIFF
// sizes are checked (checkExportSize) before any work. threadCount threads (at least 1) draw and
// encode; the bytes do not depend on it. Progress goes to updater (may be null) from 5 over 90
// while drawing; a throw out of it ends the export and passes on. stageRows below 1 chooses the
// rows drawn at a time; figures, when given, hears what the drawing took. The collage must not
// change meanwhile. Out is written from its current position; TIFF needs it seekable.
[[nodiscard]] Status writeCollage(const Collage& collage, const ExportRequest& request,
                                  int threadCount, PVUpdateProgress* updater, QIODevice& out,
                                  int stageRows = 0, RenderFigures* figures = nullptr);

// writeCollage into memory.
[[nodiscard]] Result<QByteArray> exportCollage(const Collage& collage, const ExportRequest& request,
                                               int threadCount, PVUpdateProgress* updater,
                                               int stageRows = 0, RenderFigures* figures = nullptr);

// writeCollage to the file at path, atomically: the picture is written into a new file beside
// it, which replaces the file at path only once complete. On any failure (or a throw out of
// updater, such as a cancelled job) nothing is left of it, and a file already at path stays as
// it was. A size refusal keeps its own message; any other failure gives exportSaveError(path),
// and cause (when given) hears why in the system's words (the file's error, or the encoder's
// message).
[[nodiscard]] Status exportCollageToFile(const Collage& collage, const ExportRequest& request,
                                         int threadCount, PVUpdateProgress* updater,
                                         const QString& path, RenderFigures* figures = nullptr,
                                         QString* cause = nullptr);

}  // namespace quillon
