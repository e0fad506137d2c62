#pragma once

#include "model/fixedgridcollage.h"
#include "model/imagergbinfo.h"
#include "model/panzoompos.h"
#include "model/position.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QtGlobal>

#include <array>
#include <memory>
#include <optional>

namespace quillon {

// The layout engine for rectangular tiles. Cell (r, c) has row r from 0 at the top of the
// mosaic and column c from 0 at the left; the last column may be cut by the right edge. Cell
// heights follow from the canvas height and the row count, widths from the cell aspect.
class GridCollage : public FixedGridCollage {
public:
    // Cell key = row x kKeyRowFactor + column.
    static constexpr qint64 kKeyRowFactor = 1000000;
    // A new lattice, or one set up afresh, has at least about this many cells.
    static constexpr qint64 kDefaultNumberOfCells = 6000;
    // Row count of the first try when counting rows up to a number of cells.
    static constexpr qint64 kInitialRowCount = 10;

    // Cell aspect bounds: beyond them cells degenerate into slivers that no tile can fill.
    static constexpr double kMinCellWByH = 1.0 / 16.0;
    static constexpr double kMaxCellWByH = 16.0;
    // Row bound: few enough that every cell keeps a drawable height and generation stays
    // within memory.
    static constexpr qint64 kMaxRowCount = 2000;
    // Column bound: far below kKeyRowFactor, so column indexes can never spill into the row
    // part of a key and make two cells share one.
    static constexpr qint64 kMaxColumnCount = 20000;

    // Cell aspects offered by the window, by the index it passes to changeCellSize.
    static constexpr std::array<double, 9> kCellSizePresets = {
        1.0, 4.0 / 3.0, 0.75, 1.5, 2.0 / 3.0, 16.0 / 9.0, 0.5625, 2.0, 0.5};

    // A "grid" collage with square cells and about kDefaultNumberOfCells of them.
    GridCollage();

    // Cell width / cell height, kept in kMinCellWByH..kMaxCellWByH; a value that is not
    // finite becomes 1.0. Setting it does not recount the lattice.
    double cellWByH() const { return m_cellWByH; }
    void setCellWByH(double cellWByH);

    qint64 maxRowCount() const override { return kMaxRowCount; }
    qint64 maxColumnCount() const override { return kMaxColumnCount; }

    // Chooses a preset aspect (an index outside the presets keeps the aspect), then requires a
    // new generation and sets the lattice up afresh.
    void changeCellSize(qint64 index);
    // Index of the preset equal to cellWByH (within 1e-6), 0 when none is.
    qint64 indexOfSelectedCellSize() const override;

    // Starts at kInitialRowCount rows and adds rows until the lattice has at least the
    // previous number of cells (keep) or kDefaultNumberOfCells, or no more rows fit.
    void autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(bool keep) override;
    // Columns for the current rows and canvas: enough to cover the width, dropping a last
    // column that would show less than a ten-thousandth of a cell. When more than
    // kMaxColumnCount would be needed the row count is lowered until they fit (capped at one
    // row); when not even one column would show, rows are added while they may.
    void setColumnCountAsPerRowCount();
    // True when the last column is cut by the right edge of the canvas.
    bool isLastColumnPartial() const;
    // Sets the row count chosen in the window (n < 1 is ignored, answering false; above
    // kMaxRowCount it is bounded), recounts the columns and requires a new generation.
    bool changeRowCount(qint64 rows) override;

    // Inset of each tile from its cell's sides for a width x height canvas.
    double getCellSpacingWidthForCollageWidth(double width, double height) const;
    // The tile rectangle of a cell in drawing coordinates (y grows upwards: pass drawing row
    // rowCount - 1 - r for cell row r). On screen (actual false) it is enlarged by 2.5 % to the
    // right and upwards so that neighbours overlap slightly; for export it is snapped outwards
    // to whole pixels.
    QRectF getDrawRectForRow(qint64 drawingRow, qint64 column, double cellSpacingWidth,
                             double width, double height, bool actual) const;
    bool isValidPosRowIndex(qint64 row, qint64 column) const;

    static qint64 getDictPosIndexFromRowCountIndex(qint64 row, qint64 column);
    // Row and column of a key (the row by truncating division); -1 decodes to (0, -1).
    static qint64 getRowCountIndexFromDictPosIndex(qint64 key);
    static qint64 getColCountIndexFromDictPosIndex(qint64 key);

    // Key of the first filled cell, row by row, whose screen rectangle (edges included)
    // contains pt; -1 when none, when there are no cells or while a generation is pending.
    qint64 ptLiesIn(const QPointF& pt, double width, double height) const override;
    Position getBrandNewPosition() const override;
    qint64 numberOfCellsForDisplay() const override;

    // ---- Drawing ------------------------------------------------------------------------

    // The tiles, grouped by picture so that each picture is fetched once per call, skipping
    // cells outside the band before fetching. Each tile is clipped to its cell, mirrored when
    // its cell says so, placed by its picture's crop or face, and tinted towards its cell's
    // colour by how badly it matches. On screen the selected cell gets a white and blue frame
    // and, during a drag, its picture follows the mouse at alpha 0.7. Nothing is drawn while
    // a generation is pending. Const: bands may be drawn on several threads at once.
    void drawYourPicturePatternOnCurrentContext(QPainter& painter, double width, double height,
                                                double yFrag, double heightOfFragment, bool actual,
                                                qint64 initialProgress, qint64 taskProgress,
                                                PVUpdateProgress* updater,
                                                RenderPictureCache* pictureCache) const override;
    // The cell lattice in the complement of the background colour, 1 unit wide; on screen
    // only (nothing for export).
    void drawCellGrid(QPainter& painter, double width, double height, bool actual) const override;

    // ---- Generation and arrangement -----------------------------------------------------

    // A snapshot for generateMosaicLayout (makeGridGenerationInput).
    std::unique_ptr<GenerationTask> makeGenerationTask() const override;

    // The picture arrangement: four comment lines, then "R<row>/C<column>,<path>,<file name>"
    // for every cell with a record, rows from the top and columns from the left, counted from
    // 1. A path or name holding a comma, a double quote or a line break is quoted as CSV
    // (RFC 4180) does. While a generation is pending, or for a mosaic without recorded paths,
    // a one-line explanation instead.
    QString getCommaSeparatedArrangement() const override;

    // ---- Project dictionary -------------------------------------------------------------

    // Adds "cwbh", the cell aspect.
    void addMyPropertiesTo(JsonObject& dictionary, bool actual, CellMaps cellMaps) const override;
    // Then sets the cell aspect when "cwbh" is present (a missing one keeps the current aspect).
    Status setMyPropertiesFrom(const JsonObject& dictionary) override;
    void setMyPropertiesFromCollage(const Collage& other) override;

    // Read-only copies of the counts for the window's bindings.
    qint64 rowCountBinding() const override { return rowCount(); }
    qint64 columnCountBinding() const override { return columnCount(); }

protected:
    // Keys decode to a row in 0..rows - 1 and a column in 0..columns - 1.
    bool isValidCellKeyForLattice(qint64 key, qint64 rows, qint64 columns) const override;
    // "cwbh", when present, a finite number within kMinCellWByH..kMaxCellWByH.
    bool canReadMyPropertiesFrom(const JsonObject& dictionary) const override;

    // A whole-tile sample cut to the cell aspect, as generation measures tiles.
    ImageRGBInfo sampleTilePicture(const QImage& picture, const std::optional<QRectF>& face,
                                   const std::optional<PanZoomPos>& panZoom) const override;
    // Tile rectangles by getDrawRectForRow, and the cells meeting an area by the rows' and
    // columns' arithmetic.
    std::optional<TileGeometry> tileGeometry(double width, double height,
                                             bool actual) const override;

    // The cell aspect, in a plain rectangle.
    double tileWidthToHeight() const override { return m_cellWByH; }
    qint64 tileOutlineShape() const override { return -1; }

private:
    // On screen, where pictureCache holds the mosaic reduced to blocks of a few pixels a cell
    // (ReducedMosaic) for this lattice and the cells take fewer device pixels than a block has:
    // draws the tiles from it and answers true. Otherwise draws nothing and answers false.
    bool drawReducedMosaic(QPainter& painter, double width, double height,
                           const RenderPictureCache& pictureCache) const;

    // Columns needed for the given rows before any bound: 0 when none would show, and
    // kMaxColumnCount + 1 for anything beyond the bound.
    qint64 columnsForRows(qint64 rows) const;
    // Sets rows (bounded) and the columns they need, as setColumnCountAsPerRowCount says.
    void setRowsAndColumnsForRows(qint64 rows);

    double m_cellWByH = 1.0;
};

}  // namespace quillon
