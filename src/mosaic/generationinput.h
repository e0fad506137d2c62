#pragma once

#include "base/result.h"
#include "model/panzoompos.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <map>
#include <optional>

namespace quillon {

class FixedGridCollage;

// What a generation of either engine reads of the collage, taken on the GUI thread so that the
// generation itself can run anywhere without touching the collage. The engines add their
// lattice's own values.
struct GenerationInput {
    // The main picture cut to the collage's aspect, long side 1000 pixels; null when the collage
    // has no main picture.
    QImage croppedMainImage;
    // Tile picture ids in user order; the same id may stand more than once.
    QStringList images;
    // Screen-size picture of every id of images.
    std::map<QString, QImage> tileImages;
    // Face rectangle and crop window of the ids that have one.
    std::map<QString, QRectF> faceRects;
    std::map<QString, PanZoomPos> panZooms;
    qint64 duplicateSpacing = 4;
    bool allowCellMirroring = true;
    bool doEdgeAnalysis = true;
    bool useAllPictures = false;
    qint64 rowCount = 0;
    qint64 columnCount = 0;
};

// Fills input from collage. Runs on the GUI thread: it loads the screen-size tile pictures
// through the collage's picture source (and so fills its cache). Empty ids are left out of the
// tile list.
void takeGenerationInput(const FixedGridCollage& collage, GenerationInput& input);

// The distinct ids of a tile list, in the order of their first appearance: a generation measures
// and places each picture once, however often it stands in the list.
QStringList distinctTileIds(const QStringList& images);

// What the preconditions of a generation compare, as the engine counts its lattice.
struct GenerationCounts {
    // Whether the lattice has any cell at all.
    bool hasCells = false;
    // The distinct tile pictures the duplicate spacing asks for, at most the number of cells.
    qint64 picturesNeeded = 0;
    // The cells that must show every picture at least once when useAllPictures is set.
    qint64 cellsToFill = 0;
};

// How the engine words the refusal of useAllPictures: the grid speaks of rows and columns, the
// hexagon lattice of cells.
enum class UseAllWording { RowsAndColumns, Cells };

// The first precondition of a generation that fails, as the alert tells it, tested in this order:
// a main picture; a cell; at least counts.picturesNeeded distinct tile pictures (pictureCount) for
// the duplicate spacing; with useAllPictures, no more pictures than counts.cellsToFill. None when
// every one holds. The texts are translated in the context "MosaicGeneration".
std::optional<Error> checkGenerationPreconditions(const GenerationInput& input, qint64 pictureCount,
                                                  const GenerationCounts& counts,
                                                  UseAllWording wording);

}  // namespace quillon
