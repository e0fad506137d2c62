#pragma once

#include "base/result.h"
#include "model/imagergbinfo.h"
#include "model/panzoompos.h"
#include "mosaic/generationinput.h"
#include "mosaic/generationoutput.h"
#include "mosaic/pictureanalysis.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <map>
#include <optional>
#include <vector>

namespace quillon {

class HexagonCollage;

// What a generation of the hexagon engine reads: the common snapshot and the lattice's shape
// and cells.
struct HexagonGenerationInput : GenerationInput {
    // Cell shape, 0..3.
    qint64 shape = 0;
    // Whether the column count fits the lattice to the width of any drawing area (else the row
    // count fits it to the height): decided once on the collage's own canvas.
    bool filledRowComplete = false;
    // The key of every cell, whole and partial, in lattice order (ascending keys).
    std::vector<qint64> cellKeys;
};

// A generation of the hexagon engine makes the same records as the grid's, keyed by the
// hexagon cell keys; partial cells included.
using HexagonGenerationOutput = GenerationOutput;

// Snapshot of collage for generateHexagonMosaicLayout. Runs on the GUI thread: it loads the
// screen-size tile pictures through the collage's picture source. Empty ids are left out.
HexagonGenerationInput makeHexagonGenerationInput(const HexagonCollage& collage);

// Chooses a tile for every cell, whole and partial, as the grid engine's generation does, with
// the hexagon lattice's own rules: cells are measured through their outline (pixels of the
// bounding box outside the cell shape are not read), cells touched by strong edges come first
// and rings of lattice neighbours follow, the duplicate-spacing rule counts the cells between
// two cells along the lattice, four candidates are compared by their quadrants only, and the
// use-all pass brings every picture that no whole cell shows into the repeated whole cell that
// suits it best, without a spacing test. The result depends on the input alone, whatever
// threadCount (values below 1 count as 1).
//
// The preconditions, tested in this order, end the run with an Error and nothing else: no main
// picture; no rows or no columns; fewer distinct tile pictures than the cells within the
// spacing (3d(d + 1) + 1 for hexagons and circles, (2d + 1)^2 for diamonds; at most the number
// of cells); useAllPictures with fewer whole cells than distinct tile pictures.
//
// progress (may be null) hears 5; 5, 7, 10, 12, 15, 17 after the edge passes (with edge
// analysis); 20..30 once per lattice row measured; 30..40 over the distinct tiles; 40..90 over the
// cells placed; 90..100 over the unused pictures brought in; redraw true from the placement on.
// Repeats of a value within a step are dropped; every call comes on the calling thread.
//
// A shape outside 0..3 is a programmer error ("Needs implementation" for 4), as are counts
// whose keys would collide, or cell keys outside the lattice.
Result<HexagonGenerationOutput> generateHexagonMosaicLayout(const HexagonGenerationInput& input,
                                                            PVUpdateProgress* progress,
                                                            int threadCount);
// The same, reporting to a function.
Result<HexagonGenerationOutput> generateHexagonMosaicLayout(const HexagonGenerationInput& input,
                                                            const GenerationProgress& progress,
                                                            int threadCount);

// Installs a generation on the GUI thread: clears the selections and replaces the cells, the
// importance order and both analysis maps. Leaves needsMosaicReGeneration to the caller.
void installHexagonGeneration(HexagonCollage& collage, HexagonGenerationOutput&& output);

// The number of cells strictly between the places (r1, c1) and (r2, c2) of a lattice of shape
// (0..3) along the lattice: 0 for neighbours, -1 for the cell with itself or when a place is no
// cell (row and column of different parity). Shape 4 is a programmer error
// ("Needs implementation").
qint64 findSpacingBetweenRow1(qint64 shape, qint64 r1, qint64 c1, qint64 r2, qint64 c2);

// The number of tile pictures a duplicate spacing asks for on an unbounded lattice of shape:
// the cells within that spacing of a cell, the cell included.
qint64 hexagonTilePicturesNeeded(qint64 shape, qint64 duplicateSpacing);

// Width over height of the window that a cell of shape shows of a tile picture.
double hexagonCellAspect(qint64 shape);

// Colour statistics of bitmap under a cell shape. With center false, boundingVertices is the
// cell's vertex list with y counted upwards from the bottom of the bitmap (an empty list reads
// nothing). With center true the list is ignored and the cell is fitted into the window of the
// cell's aspect that a tile shows: the crop window when panZoom is given, else the centred
// window moved to keep the face in view (faceRect in unit coordinates with the origin at the
// lower left; an empty rectangle is no face). The circle's square then stands on the window's
// bottom edge with the side sqrt(3) x the window height, so it samples more than the window.
// The vertices are flipped to bitmap rows, and the region is their bounding box rounded outwards
// (origin down, size up), of which only the pixels whose corner point (x, y) the shape contains
// are read: the polygon through the vertices, or the oval in their box for the circle. Parts are
// split as the grid sampler splits them, with the same values for parts without pixels. A cell
// (center false) whose shape holds no such point, one smaller than a pixel, reads the pixel that
// the centre of its box lies on.
ImageRGBInfo getAverageColorForImage(const QImage& bitmap, qint64 shape,
                                     const QList<QPointF>& boundingVertices, bool center,
                                     const std::optional<QRectF>& faceRect,
                                     const std::optional<PanZoomPos>& panZoom);

}  // namespace quillon
