#pragma once

#include "base/result.h"
#include "model/cellmap.h"
#include "model/imagergbinfo.h"
#include "model/panzoompos.h"
#include "model/position.h"
#include "mosaic/generationinput.h"
#include "mosaic/generationoutput.h"
#include "mosaic/pictureanalysis.h"
#include "mosaic/tileplacement.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <map>
#include <vector>

namespace quillon {

class GridCollage;

// What a generation of the grid engine reads: the common snapshot and the cell aspect.
struct GridGenerationInput : GenerationInput {
    double cellWByH = 1.0;
};

// What a generation makes, keyed by the grid's cell keys.
using GridGenerationOutput = GenerationOutput;

// The measured inputs of tile placement (the main pass and the use-all pass).
struct GridPlacementInput {
    QStringList images;
    // Statistics per tile id and per cell key; a missing record reads as all zeros.
    std::map<QString, ImageRGBInfo> imageAnalysisDict;
    CellMap<ImageRGBInfo> backgroundImageAnalysisDict;
    // Every cell key of the lattice exactly once, in the order the cells are to be filled.
    std::vector<qint64> cellArrayByImportance;
    qint64 rowCount = 0;
    qint64 columnCount = 0;
    qint64 duplicateSpacing = 0;
    bool allowCellMirroring = true;
    bool useAllPictures = false;
};

// Snapshot of collage for generateMosaicLayout. Runs on the GUI thread: it loads the screen-size
// tile pictures through the collage's picture source (and so fills its cache). Empty ids are
// left out of the tile list.
GridGenerationInput makeGridGenerationInput(const GridCollage& collage);

// Chooses a tile for every cell of the lattice: the cells are ranked (cells crossed by strong
// edges of the main picture first, then rings around them), the main picture is measured under
// every cell and every tile as a whole, and each cell in rank order takes the tile closest in
// colour that the same tile does not already show within duplicateSpacing cells, mirrored when
// that matches better and mirroring is allowed; with useAllPictures, tiles still unused then
// replace repeated ones. The result depends on the input alone, whatever threadCount (values
// below 1 count as 1) threads do the analyses.
//
// The preconditions, tested in this order, end the run with an Error and nothing else:
// no main picture; no rows or no columns; fewer distinct tile pictures than
// min((2 duplicateSpacing + 1)^2, cells); useAllPictures with fewer cells than distinct tile
// pictures. Each distinct tile picture is measured once, and the placement walks the distinct
// pictures, so an id that stands twice in the list counts once everywhere.
//
// progress (may be null) hears 5; after each edge pass 5, 7, 10, 12, 15, 17 (with edge
// analysis); 20..30 over the cells measured; 30..40 over the distinct tiles measured; 40..90 over
// the cells placed; 90..100 over the unused pictures brought in; redraw true from the placement on.
// A value equal to the one before within the same step is not repeated. It is called on the calling
// thread only: while the analyses run on other threads, their values come in batches, but every one
// of them and in order.
//
// An aspect that is not a positive number, or counts beyond GridCollage's bounds, are
// programmer errors.
Result<GridGenerationOutput> generateMosaicLayout(const GridGenerationInput& input,
                                                  PVUpdateProgress* progress, int threadCount);
// The same, reporting to a function.
Result<GridGenerationOutput> generateMosaicLayout(const GridGenerationInput& input,
                                                  const GenerationProgress& progress,
                                                  int threadCount);

// The placement alone (the main pass and the use-all pass), on measured statistics; the
// preconditions are the caller's. A cell for which no picture passes the spacing rule (only
// possible when the list holds fewer distinct pictures than the preconditions demand) takes the
// picture nearest to it in gray level regardless of the rule, so no cell stays empty. Reports
// progress 40..100 as generateMosaicLayout does. Returns the cell records by key.
CellMap<Position> placeGridTiles(const GridPlacementInput& input, PVUpdateProgress* progress);

// Installs a generation on the GUI thread: clears the selections and replaces the cells, the
// importance order and both analysis maps. Leaves needsMosaicReGeneration to the caller.
void installGeneration(GridCollage& collage, GridGenerationOutput&& output);

}  // namespace quillon
