#pragma once

#include "model/collage.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quillon {

// A collage whose cells form a lattice of rows and columns with a spacing between the cells;
// the base of both layout engines. The counts must follow the output size: whatever changes
// the size or the orientation calls autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(true)
// afterwards, which discards nothing itself (the caller requires a new generation).
class FixedGridCollage : public Collage {
public:
    static constexpr double kMinCellSpacing = 0.0;
    static constexpr double kMaxCellSpacing = 0.2;
    // The most cells a lattice may have, whether set up by the window or described by a project
    // file. Generation and reading walk every cell: this keeps a hostile or damaged file from
    // making them run for hours, and keeps every design the program makes readable again.
    static constexpr qint64 kMaxReadableCellCount = 4'000'000;

    // Colorization alpha of a tile whose whole-region distance to its cell is diff0:
    // min(kMaxColorizationAlpha, diff0 / kBlackWhiteDistance * colorizationLevel * 4).
    static constexpr double kBlackWhiteDistance = 767.833315;
    static constexpr double kMaxColorizationAlpha = 0.75;
    static double colorizationAlpha(double diff0, double colorizationLevel);

    // Every lattice has at least one row and one column; the engines give the most
    // (maxRowCount, maxColumnCount).
    static constexpr qint64 kMinRowCount = 1;
    static constexpr qint64 kMinColumnCount = 1;

    // The counts, kept in kMinRowCount..maxRowCount() and kMinColumnCount..maxColumnCount(),
    // and low enough that the lattice has at most kMaxReadableCellCount cells (given the other
    // count as it stands). The cells belong to the lattice they were made for: a change of
    // either count requires a new generation. Neither setter recomputes the other count; the
    // engines' commands (changeRowCount, the automatic setup) set both.
    qint64 rowCount() const { return m_rowCount; }
    void setRowCount(qint64 rows);
    qint64 columnCount() const { return m_columnCount; }
    void setColumnCount(qint64 columns);
    // The most rows and columns the engine's lattice may have; the base allows the cell cap.
    virtual qint64 maxRowCount() const { return kMaxReadableCellCount; }
    virtual qint64 maxColumnCount() const { return kMaxReadableCellCount; }

    // Spacing between neighbouring cells relative to the cell's shorter side, kept in
    // kMinCellSpacing..kMaxCellSpacing (a NaN becomes kMinCellSpacing, the default). Observed
    // for undo.
    double cellSpacing() const { return m_cellSpacing; }
    void setCellSpacing(double spacing);
    double minCellSpacing() const { return kMinCellSpacing; }
    double maxCellSpacing() const { return kMaxCellSpacing; }

    QStringList keysForValuesToObserveForUndo() const override;

    // Adds "grc", "gcc" and "cllspa".
    void addMyPropertiesTo(JsonObject& dictionary, bool actual, CellMaps cellMaps) const override;
    // Then sets the counts that are present and the spacing, clamped to its range.
    Status setMyPropertiesFrom(const JsonObject& dictionary) override;
    // Then the counts and the spacing.
    void setMyPropertiesFromCollage(const Collage& other) override;

    // Swaps width and height only when the collage is the other way round; then the lattice is
    // recounted for about the same number of cells and a new generation is required. Already
    // in that orientation (or square, or another value): only the selections are cleared.
    void setOrientation(qint64 orientation) override;
    // The size change, then a new generation and a recount for about the same number of cells.
    bool setCollageSizeTo(const PVCollageSize& size) override;
    // Also copies the cell spacing of another fixed-grid collage.
    void copyCommonSettings(const Collage& other) override;

    // ---- Editing, the same for every lattice --------------------------------------------------

    // A single press on a filled cell selects it and holds the tile (closed-hand cursor
    // pushed); Control (the Command key on a Mac) on the selected cell deselects it; a press
    // outside every filled cell deselects. Later presses of a multiple click change nothing.
    void mouseDownAtPictureLayer(const QPointF& pt, double width, double height,
                                 Qt::KeyboardModifiers modifiers, int clickCount) override;
    void mouseDraggedAtPictureLayer(const QPointF& pt, double width, double height,
                                    Qt::KeyboardModifiers modifiers) override;
    // Ends the gesture: pops the cursor its press pushed, and a tile dropped on another filled
    // cell trades places with that cell's tile (distances refreshed for both); the selection
    // follows the dropped tile.
    void mouseUpAtPictureLayer(const QPointF& pt, double width, double height,
                               Qt::KeyboardModifiers modifiers) override;

    // The crop sheet's request for the selected cell's picture, with tileWidthToHeight and
    // tileOutlineShape.
    std::optional<CropSheetRequest> cropSelected() const override;
    bool cropSelectedTo(const PanZoomPos& panZoom) override;

    // Whether key names a cell of the current lattice.
    virtual bool isCellKey(qint64 key) const;

    // From one visit of each filled cell (on several threads) when the engine gives its
    // tileGeometry; as the base does otherwise.
    void recordExportStages(RenderPictureCache& cache, QSize canvas, int stageRows, int stageCount,
                            int threadCount) const override;

    // Recomputes the cell's 14 colour distances from its cell record and its tile's record
    // (mirrored when the cell is). A tile record that is missing (tile records are not saved,
    // so none exist after a project is reopened) is sampled from the tile's screen picture as
    // generation samples it, and kept in imageAnalysisDict. Nothing happens without cells,
    // without a cell record, or for an empty cell.
    void updateRiersemmsaDiffForCell(qint64 cellKey) override;

protected:
    FixedGridCollage() = default;

    // Sets both counts at once, as the engines' commands and the project reader do: each kept
    // within its bounds, then the columns lowered until the cells are within the cap. Keeps the
    // cells (the callers decide about them).
    void setLatticeCounts(qint64 rows, qint64 columns);

    // Counts within their bounds, with at most kMaxReadableCellCount cells.
    bool isReadableLatticeSize(qint64 rows, qint64 columns) const;
    // Whether key names a cell of a lattice of rows x columns. The base takes keys as
    // row-major indexes 0..rows x columns - 1; engines with their own key encoding replace it.
    virtual bool isValidCellKeyForLattice(qint64 key, qint64 rows, qint64 columns) const;

    bool canReadMyPropertiesFrom(const JsonObject& dictionary) const override;
    bool isReadableCellKey(qint64 key, const JsonObject& dictionary) const override;

    // The outline by which a tile is cut out pixel by pixel (MaskedTileCanvas), where the
    // painter allows it; without one, or where it does not, the tile is clipped by outlineOf.
    enum class MaskedOutline {
        None,
        // The convex polygon of verticesOf.
        Polygon,
        // The ellipse inscribed in the tile's rectangle.
        Oval,
    };

    // Where the tile drawing puts each cell of an engine's lattice.
    struct TileGeometry {
        // The tile's rectangle in drawing coordinates.
        std::function<QRectF(qint64 key)> rectOf;
        // Optional: the keys of every cell whose tile may meet area (drawing coordinates), as
        // ranges [first, last] in rising order, found by the lattice's arithmetic; the cells
        // outside them are not visited. Without it every cell is.
        std::function<std::vector<std::pair<qint64, qint64>>(const QRectF& area)> keysMeeting;
        // The cell's outline, when the cell is not its rectangle.
        std::function<std::optional<QPainterPath>(qint64 key)> outlineOf;
        // The same outline for cutting tiles out pixel by pixel: its shape, and for a polygon
        // its vertices in drawing coordinates.
        MaskedOutline maskedOutline = MaskedOutline::None;
        std::function<QList<QPointF>(qint64 key)> verticesOf;
        // For cells that share their edges (tile the plane): the cell across edge i of
        // verticesOf (from vertex i to vertex i + 1, the last to the first), or -1 where there is
        // none. Of two tiles that meet, the one drawn first covers the edge and the later one is
        // smooth over it (CellCoverage), so that no background shows between them. Without it
        // every edge is smooth.
        std::function<qint64(qint64 key, int edge)> neighbourAcross;
        // A picture that cannot be had is asked for again at the group's next cell, and its
        // cells are skipped (true); or it is asked once, and its cells are still tinted and
        // framed (false).
        bool retryMissingPicture = true;
    };

    // The engines' tile drawing: the filled cells (of isCellKey) grouped by picture, so that each
    // picture is fetched once per call, cells outside the band [yFrag, yFrag + heightOfFragment)
    // (from the top) and outside the painter's device skipped before fetching. With
    // geometry.keysMeeting only the cells that may meet the band and the painter's clip are
    // visited at all; the tiles drawn, and their order, are the same. Each tile is cut
    // to its cell (by the masked outline where the painter allows it), mirrored when its cell
    // says so, placed by its picture's crop or face, and tinted towards its cell's colour by
    // colorizationAlpha. On screen the selected cell gets a white and blue frame inside its
    // outline and, during a drag, its picture follows the mouse at alpha 0.7. Nothing is drawn
    // while a generation is pending. Export with an updater reports progress per cell visited.
    void drawTiles(QPainter& painter, double width, double height, double yFrag,
                   double heightOfFragment, bool actual, qint64 initialProgress,
                   qint64 taskProgress, PVUpdateProgress* updater, RenderPictureCache* pictureCache,
                   const TileGeometry& geometry) const;

    // Leaves geometry visiting only the selected cell (or none): once the other cells are drawn
    // some other way, the selected one is still drawn as a tile, for its frame and the tile it
    // holds.
    void visitOnlyTheSelectedCell(TileGeometry& geometry) const;

    // Where the engine puts its tiles on a width x height canvas, for export (actual) or the
    // screen, as drawTiles takes it (without what depends on the band drawn); none for a lattice
    // that draws no tiles. The geometry holds what it needs by value.
    virtual std::optional<TileGeometry> tileGeometry(double width, double height,
                                                     bool actual) const;

    // The colour statistics of a tile picture as the engine's generation samples it for a cell
    // (its screen picture, with its face and crop window when it has them).
    virtual ImageRGBInfo sampleTilePicture(const QImage& picture, const std::optional<QRectF>& face,
                                           const std::optional<PanZoomPos>& panZoom) const = 0;
    // Width over height of the window a cell shows of its tile picture, and the outline shape
    // code that draws the cell in a rectangle (see CropSheetRequest).
    virtual double tileWidthToHeight() const = 0;
    virtual qint64 tileOutlineShape() const = 0;

private:
    // The tile record of a picture: imageAnalysisDict's, or sampled from the screen picture by
    // sampleTilePicture and stored there. None when the picture cannot be had.
    std::optional<ImageRGBInfo> tileRecordFor(const QString& id);

    // The lattice that reading dictionary would leave: its "grc" and "gcc" where present, the
    // current counts elsewhere. None when a present count is not a number, or when the
    // dictionary gives a count and the resulting lattice is not readable.
    std::optional<std::pair<qint64, qint64>> latticeCountsIn(const JsonObject& dictionary) const;

    qint64 m_rowCount = 0;
    qint64 m_columnCount = 0;
    double m_cellSpacing = 0.0;
    // The lattice before and after the last change of orientation, while nothing else changed
    // the lattice since: changing back gives the lattice before again, where a recount for the
    // cells in the lattice after would grow it at every change.
    struct OrientationChange {
        qint64 rowsBefore = 0;
        qint64 columnsBefore = 0;
        qint64 rowsAfter = 0;
        qint64 columnsAfter = 0;
    };
    std::optional<OrientationChange> m_lastOrientationChange;
};

}  // namespace quillon
