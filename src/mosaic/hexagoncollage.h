#pragma once

#include "model/fixedgridcollage.h"
#include "model/hexagonposition.h"
#include "model/imagergbinfo.h"
#include "model/panzoompos.h"
#include "model/position.h"

#include <QPointF>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillon {

// The layout engine for tiles that are hexagons, circles or diamonds.
//
// The lattice uses doubled coordinates: place (r, c) is a cell of shapes 0..3 only when r and
// c have the same parity. Whole cells have 0 <= r < rowCount and 0 <= c < columnCount; the
// partial cells around them (rows and columns -2 and -1, rowCount and rowCount + 1, and the
// same for columns) are the places whose cell still covers some of the canvas. Rows grow
// upwards, like drawing coordinates, and the lattice is centred in the drawing area. The side
// length fits the column count to the width or the row count to the height, whichever the
// canvas's aspect makes the binding one (filledRowComplete).
//
// The engine holds only the shapes 0..3: shape 4 has no cell geometry, so a project file that
// names it is refused like any other unreadable file.
class HexagonCollage : public FixedGridCollage {
public:
    using HexShape = HexagonPosition::HexShape;

    // Cell key = (row + kKeyIndexOffset) x kKeyRowFactor + (column + kKeyIndexOffset).
    static constexpr qint64 kKeyRowFactor = 1000000;
    // The edge places start at row and column -2: the offset makes every key non-negative.
    static constexpr qint64 kKeyIndexOffset = 2;
    // A new lattice, or one set up afresh, has at least about this many whole cells.
    static constexpr qint64 kDefaultNumberOfCells = 5400;
    // Counts of the first growth step, and the least counts that shrinking leaves.
    static constexpr qint64 kInitialCount = 8;
    // Column bound: far below kKeyRowFactor - kKeyIndexOffset, so that no column index, edge
    // places included, spills into the row part of a key and makes two cells share one. It
    // still lets the longest canvas hold a lattice of kMaxReadableCellCount places.
    static constexpr qint64 kMaxColumnCount = 200000;
    // Row bound: the same as for columns, so that a lattice fits the canvas either way round.
    static constexpr qint64 kMaxRowCount = 200000;
    // A partial cell must cover more than this area of the canvas (square pixels).
    static constexpr double kMinCoveredArea = 1e-8;

    // A "hexagon" collage of flat hexagons with about kDefaultNumberOfCells whole cells.
    HexagonCollage();

    // ---- Shape --------------------------------------------------------------------------------

    // Whether the engine can hold a shape code: 0..3.
    static bool isSupportedShape(qint64 shape);
    // The cell shape of the whole lattice. Setting another shape requires a new generation but
    // recounts nothing (set it on a fresh engine, then run the automatic setup). A code the
    // engine cannot hold is a programmer error.
    qint64 shape() const { return m_shape; }
    void setShape(qint64 shape);
    // The picture-outline code that draws the cell shape in a rectangle (crop sheet): 3, 4, 0, 2
    // for shapes 0..3.
    qint64 shapeEquivalent() const;
    // Width over height of one cell.
    double getWidthOverHeightOfShape() const;

    // ---- Lattice sizes ------------------------------------------------------------------------

    static double heightOfShapesForRowCount(qint64 n, double sideLength, qint64 shape) {
        return HexagonPosition::heightOfShapesForRowCount(n, sideLength, shape);
    }
    static double widthOfShapesForColumnCount(qint64 n, double sideLength, qint64 shape) {
        return HexagonPosition::widthOfShapesForColumnCount(n, sideLength, shape);
    }

    // True when the column count fits the lattice to the width, false when the row count fits
    // it to the height. Always decided on the collage's own size; false for a canvas without
    // area.
    bool filledRowComplete() const;
    // Side length of the cells for a drawing area of width x height (same aspect as the
    // canvas): positive, or 0.0 when there is nothing to draw (an area without a positive finite
    // size).
    double sideLengthWidth(double width, double height) const;
    // The side length with which columns (rows) fill width (height) exactly; 0.0 for fewer than
    // one column (row) or a size that is not positive.
    double sideLengthWhenFilledRowCompleteWidth(double width, qint64 columnCount) const;
    double sideLengthWhenNotFilledRowCompleteHeight(double height, qint64 rowCount) const;
    // The distance by which every cell outline is moved inward: cellSpacing x side length.
    double getCellSpacingWidthForCollageWidth(double width, double height) const;
    // The lattice as a drawing area of width x height shows it, for HexagonPosition's geometry.
    HexagonPosition::Lattice latticeFor(double width, double height) const;

    // ---- Counts ----------------------------------------------------------------------------

    qint64 maxRowCount() const override { return kMaxRowCount; }
    qint64 maxColumnCount() const override { return kMaxColumnCount; }

    // Grows the lattice from nothing until it has the previous number of whole cells (keep) or
    // kDefaultNumberOfCells, or until it cannot grow; requires a new generation.
    void autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(bool keep) override;
    // One more column (filledRowComplete) or row, the other count then grown to fill the
    // canvas; requires a new generation. False, changing nothing, when the lattice would leave
    // its bounds or the canvas has no area.
    bool increasePossiblePosCount();
    // One column (or row) fewer, the other count the least from kInitialCount that still fills
    // the canvas; requires a new generation. False, changing nothing, unless both counts are
    // above kInitialCount and the canvas has area.
    bool decreasePosCountIfPossible();

    // ---- Cells -------------------------------------------------------------------------------

    // Whole cells of the current lattice, and of a rows x columns one of the same shape.
    qint64 possibleNumberOfFullPos() const;
    qint64 possibleNumberOfFullPosForRowCount(qint64 rows, qint64 columns) const;
    // Whole and partial cells: everything generation fills.
    qint64 maxPossibleNumberOfPositionsToFill() const;
    // The whole cells only.
    qint64 numberOfCellsForDisplay() const override;

    bool isValidFullPosRowIndex(qint64 row, qint64 column) const;
    // A whole cell, or a partial cell whose outline covers more than kMinCoveredArea of the
    // collage's own canvas.
    bool isValidPosRowIndex(qint64 row, qint64 column) const;
    // Not a whole cell; meaningful only for places known to be cells.
    bool isPartialEdgePosRowIndex(qint64 row, qint64 column) const;
    // The keys of every cell, whole and partial, in lattice order: rows from -2 upwards and
    // within a row columns from -2. That is ascending key order, the order of the cell map.
    std::vector<qint64> cellKeysInLatticeOrder() const;

    static qint64 getDictPosIndexFromRowCountIndex(qint64 row, qint64 column);
    static qint64 getRowCountIndexFromDictPosIndex(qint64 key);
    static qint64 getColCountIndexFromDictPosIndex(qint64 key);

    // The key of the place across edge i of cell key's vertex list (from vertex i to vertex
    // i + 1, the last to the first) for the shapes whose cells share edges (0, 1 and 3); -1 for
    // the circle, an edge the shape does not have, or a place beyond the keys' range. The place
    // need not be a cell.
    qint64 placeAcrossEdge(qint64 key, int edge) const;

    // Key of the first filled cell in lattice order whose picture outline (inset by the
    // spacing) contains pt; -1 when none, without cells, while a generation is pending, or
    // when the area has nothing to draw. Gaps between cells and empty cells never match.
    qint64 ptLiesIn(const QPointF& pt, double width, double height) const override;
    Position getBrandNewPosition() const override;

    // Whether key names a cell, whole or partial, of the current lattice.
    bool isCellKey(qint64 key) const override;

    // ---- Drawing and editing (hexagondrawing.cpp) ------------------------------------------

    // The tiles, grouped by picture so that each picture is fetched once per call, skipping
    // cells outside the band before fetching. Each tile fills the bounding box of its cell's
    // picture outline, cut to that outline, mirrored when its cell says so, placed by its
    // picture's crop or face, and tinted towards its cell's colour by how badly it matches (the
    // tint too inside the outline only, and also where the picture is missing). Outlines are
    // anti-aliased; where hexagons or diamonds without spacing share an edge, the tile drawn
    // first covers it and the later one blends over it, so that no background shows between
    // them (on painters that scale and move an image; others clip by the outline). On screen the
    // selected cell gets a white and blue border along its outline and, during a drag, its
    // picture follows the mouse as a rectangle at alpha 0.7. Nothing is drawn without cells or
    // while a generation is pending.
    void drawYourPicturePatternOnCurrentContext(QPainter& painter, double width, double height,
                                                double yFrag, double heightOfFragment, bool actual,
                                                qint64 initialProgress, qint64 taskProgress,
                                                PVUpdateProgress* updater,
                                                RenderPictureCache* pictureCache) const override;
    // The outline of every cell, whole and partial, in the complement of the background colour,
    // 1 unit wide; on screen only.
    void drawCellGrid(QPainter& painter, double width, double height, bool actual) const override;

    // ---- Generation and arrangement -----------------------------------------------------

    // A snapshot for generateHexagonMosaicLayout (makeHexagonGenerationInput).
    std::unique_ptr<GenerationTask> makeGenerationTask() const override;

    // Always the same refusal: a picture arrangement exists for rectangular tiles only.
    QString getCommaSeparatedArrangement() const override;

    // ---- Project dictionary -------------------------------------------------------------

    // Adds "hxexsh", the shape.
    void addMyPropertiesTo(JsonObject& dictionary, bool actual, CellMaps cellMaps) const override;
    // Then sets the shape: "hxexsh" when present, else the circle when the legacy flag
    // "hexcirc" is true, else the flat hexagon.
    Status setMyPropertiesFrom(const JsonObject& dictionary) override;
    void setMyPropertiesFromCollage(const Collage& other) override;

protected:
    // Keys decode to a place from -2 to rows + 1 and from -2 to columns + 1.
    bool isValidCellKeyForLattice(qint64 key, qint64 rows, qint64 columns) const override;
    // "hxexsh", when present, an integer shape the engine holds; "hexcirc", when present, a
    // boolean.
    bool canReadMyPropertiesFrom(const JsonObject& dictionary) const override;
    // Keys name a cell of the lattice the dictionary describes: its counts, shape and canvas
    // where it gives them.
    bool isReadableCellKey(qint64 key, const JsonObject& dictionary) const override;

    // A sample of the tile through the cell shape, as generation measures tiles.
    ImageRGBInfo sampleTilePicture(const QImage& picture, const std::optional<QRectF>& face,
                                   const std::optional<PanZoomPos>& panZoom) const override;
    // The cells' polygons (or ovals) by the lattice's geometry, and the rows of places meeting
    // an area by their heights.
    std::optional<TileGeometry> tileGeometry(double width, double height,
                                             bool actual) const override;

    // The shape's proportions and its outline code.
    double tileWidthToHeight() const override { return getWidthOverHeightOfShape(); }
    qint64 tileOutlineShape() const override { return shapeEquivalent(); }

private:
    // What the cells of a lattice depend on: its counts and shape, and the collage's own canvas
    // (which decides filledRowComplete and which edge places are cells).
    struct Setting {
        qint64 rows = 0;
        qint64 columns = 0;
        qint64 shape = HexagonPosition::HexShapeFlatHexagon;
        qint64 canvasWidth = 0;
        qint64 canvasHeight = 0;
    };
    Setting setting() const;

    // On screen, where cells are at most a couple of device pixels wide: each cell lays its
    // tile's average colour (as generation samples the tile, tinted as drawing tints it) on the
    // pixels its picture rectangle covers, and each pixel shows the mean of what it was given, as
    // far as the outlines cover the plane. False, drawing nothing, where the cells are larger or
    // the painter's transform does more than scale and move.
    bool drawSmallCellsAsColours(QPainter& painter, double width, double height, double yFrag,
                                 double heightOfFragment, RenderPictureCache& pictureCache,
                                 const TileGeometry& geometry) const;
    static bool filledRowCompleteFor(const Setting& lattice);
    static double sideLengthFor(const Setting& lattice, double width, double height);
    static bool isWholeCellOf(const Setting& lattice, qint64 row, qint64 column);
    static bool isCellOf(const Setting& lattice, qint64 row, qint64 column);

    // The counts one growth step from (rows, columns) gives; none when it would leave the
    // bounds.
    std::optional<std::pair<qint64, qint64>> grownCounts(qint64 rows, qint64 columns) const;
    // Whether the canvas has a positive size.
    bool hasCanvasArea() const;

    qint64 m_shape = HexagonPosition::HexShapeFlatHexagon;
};

}  // namespace quillon
