/*
 * Copies what a mosaic generation needs out of the collage into a GenerationInput, reduces a tile
 * list to its distinct ids, and checks the generation's preconditions. takeGenerationInput runs
 * first, on the GUI thread. The engines then pass the filled input, the distinct picture count and
 * their lattice counts to checkGenerationPreconditions, which answers the first failing condition
 * as a translated title and message.
 */
#include "mosaic/generationinput.h"

#include "model/fixedgridcollage.h"

#include <QCoreApplication>
#include <QSet>

namespace quillon {

// Appends to input rather than replacing it: the tile list grows, and std::map::emplace leaves any
// id already present untouched, so only a fresh input gives a plain copy of the collage.
void takeGenerationInput(const FixedGridCollage& collage, GenerationInput& input) {
    if (!collage.mainImage().isNull()) input.croppedMainImage = collage.getCroppedMainImage();
    for (const QString& id : collage.images()) {
        if (id.isEmpty()) continue;
        input.images.append(id);
        // A repeated id still goes into images but loads its picture, face and crop only once: for
        // ids a, b, a the list is a, b, a and each map holds two keys.
        if (input.tileImages.count(id)) continue;
        input.tileImages.emplace(id, collage.getNsImage(id, false));
        const auto face = collage.faceRectsDictionary().find(id);
        if (face != collage.faceRectsDictionary().end()) input.faceRects.emplace(id, face->second);
        const auto panZoom = collage.imagePanZoomDictionary().find(id);
        if (panZoom != collage.imagePanZoomDictionary().end()) {
            input.panZooms.emplace(id, panZoom->second);
        }
    }
    input.duplicateSpacing = collage.duplicateSpacing();
    input.allowCellMirroring = collage.allowCellMirroring();
    input.doEdgeAnalysis = collage.doEdgeAnalysis();
    input.useAllPictures = collage.useAllPictures();
    input.rowCount = collage.rowCount();
    input.columnCount = collage.columnCount();
}

QStringList distinctTileIds(const QStringList& images) {
    QStringList distinct;
    QSet<QString> seen;
    for (const QString& id : images) {
        if (seen.contains(id)) continue;
        seen.insert(id);
        distinct.append(id);
    }
    return distinct;
}

namespace {

// One translation context for every alert text below.
QString tr(const char* text) { return QCoreApplication::translate("MosaicGeneration", text); }

}  // namespace

std::optional<Error> checkGenerationPreconditions(const GenerationInput& input, qint64 pictureCount,
                                                  const GenerationCounts& counts,
                                                  UseAllWording wording) {
    if (input.croppedMainImage.isNull()) {
        return Error{tr("No Main Picture"), tr("Please add a Main Picture.")};
    }
    if (!counts.hasCells) {
        return Error{tr("The mosaic has no cells."),
                     tr("Set at least one row and one column, then generate the mosaic again.")};
    }
    // For example, 3 pictures against picturesNeeded 5 fail here, with 5, the duplicate spacing
    // and 3 filled into the message.
    if (pictureCount < counts.picturesNeeded) {
        return Error{tr("Add Tile Pictures or reduce Duplicate Spacing."),
                     tr("Need atleast %1 Tile Pictures for a Duplicate Spacing of %2.\n\nYou have "
                        "added %3 Tile Pictures.")
                         .arg(counts.picturesNeeded)
                         .arg(input.duplicateSpacing)
                         .arg(pictureCount)};
    }
    // With useAllPictures, only more pictures than cells fail: 100 cells and 120 pictures give an
    // error, while 120 cells and 100 pictures pass.
    if (!input.useAllPictures || counts.cellsToFill >= pictureCount) return std::nullopt;
    if (wording == UseAllWording::RowsAndColumns) {
        return Error{
            tr("Increase the number of rows or columns."),
            tr("Your mosaic of %1 rows and %2 columns has %3 positions to fill, while you have "
               "added %4 tile pictures.\n\nIf you're looking to use each tile picture atleast "
               "once, please increase the number of rows or columns.")
                .arg(input.rowCount)
                .arg(input.columnCount)
                .arg(counts.cellsToFill)
                .arg(pictureCount)};
    }
    return Error{tr("Increase the number of cells."),
                 tr("Your mosaic has %1 cells to fill, while you have added %2 tile "
                    "pictures.\n\nIf you're looking to use each tile picture atleast once, "
                    "please increase the number of cells.")
                     .arg(counts.cellsToFill)
                     .arg(pictureCount)};
}

}  // namespace quillon
