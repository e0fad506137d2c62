/*
 * Tests GridCollage's lattice of rectangular cells: how the row and column counts follow the
 * canvas, the cell aspect and the requested rows, and how cells are keyed by row and column. It
 * also covers where each tile is drawn, which cell a point hits, and how setters and counting keep
 * every value within the limits. Counting settles the lattice, which hit testing and drawing then
 * read. A row count change clears the placed pictures and, like a cell size change, marks the
 * design as needing generation.
 */
#include "mosaic/gridcollage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillon {
namespace {

using Grid = GridCollage;

// Canvas size and cell aspect in, expected rows and columns out.
struct LatticeCase {
    qint64 width, height;
    double cellWByH;
    qint64 rows, columns;
};

class Lattice : public ::testing::TestWithParam<LatticeCase> {};

TEST_P(Lattice, CountsFollowTheCanvasAndTheCellAspect) {
    const auto& k = GetParam();
    Grid grid;
    grid.setWidth(k.width);
    grid.setHeight(k.height);
    grid.setCellWByH(k.cellWByH);
    // Counting afresh rather than keeping the previous number of cells. For 7200 x 5400 with
    // square cells, 67 rows are 5400 / 67 ≈ 80.6 px high, and 7200 / 80.6 ≈ 89.3 is rounded up to
    // 90 columns.
    grid.autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(false);
    EXPECT_EQ(grid.rowCount(), k.rows);
    EXPECT_EQ(grid.columnCount(), k.columns);
}

// Each case holds about six thousand cells: 67 x 90 = 6030, 90 x 68 = 6120 twice, and 48 x 128 =
// 6144; in the last, 112.5 px rows of 56.25 px cells fill the 7200 px exactly.
INSTANTIATE_TEST_SUITE_P(Canvases, Lattice,
                         ::testing::Values(LatticeCase{7200, 5400, 1.0, 67, 90},
                                           LatticeCase{5400, 7200, 1.0, 90, 68},
                                           LatticeCase{7200, 5400, 16.0 / 9.0, 90, 68},
                                           LatticeCase{7200, 5400, 0.5, 48, 128}));

TEST(GridCollage, NewGridHasAboutSixThousandSquareCells) {
    const Grid grid;
    EXPECT_EQ(grid.collageType(), "grid");
    EXPECT_EQ(grid.cellWByH(), 1.0);
    // 67 x 90 = 6030 cells, the same counts as the 7200 x 5400 square-cell Lattice case.
    EXPECT_EQ(grid.rowCount(), 67);
    EXPECT_EQ(grid.columnCount(), 90);
    EXPECT_EQ(grid.numberOfCellsForDisplay(), 67 * 90);
    EXPECT_EQ(grid.rowCountBinding(), 67);
    EXPECT_EQ(grid.columnCountBinding(), 90);
    EXPECT_TRUE(grid.isLastColumnPartial());
    EXPECT_EQ(grid.indexOfSelectedCellSize(), 0);
    EXPECT_TRUE(grid.keysForValuesToObserveForUndo().contains("cellSpacing"));
    // A new position is empty, the value used elsewhere to clear a cell.
    EXPECT_TRUE(grid.getBrandNewPosition().isEmpty());
}

TEST(GridCollage, KeepingTheNumberOfCellsTakesTheFewestRowsThatReachIt) {
    Grid grid;
    const qint64 before = grid.numberOfCellsForDisplay();
    grid.setWidth(5400);
    grid.setHeight(7200);
    // Keeping the count on a portrait canvas must reach the previous 6030 cells, and one row fewer
    // must fall short, so the rows chosen are the fewest that reach it.
    grid.autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(true);
    EXPECT_GE(grid.numberOfCellsForDisplay(), before);

    Grid fewer;
    fewer.setWidth(5400);
    fewer.setHeight(7200);
    fewer.changeRowCount(grid.rowCount() - 1);
    EXPECT_LT(fewer.numberOfCellsForDisplay(), before);
}

// Back and forth between the orientations gives the lattice it started from, however often.
TEST(GridCollage, SwitchingTheOrientationTwiceGivesTheLatticeBack) {
    struct Case {
        qint64 rows;
        double cellWByH;
    };
    // Three round trips per case catch any drift from recounting on each switch.
    for (const Case c : {Case{40, 1.0}, Case{67, 1.0}, Case{400, 1.0}, Case{55, 0.75}}) {
        SCOPED_TRACE(::testing::Message() << c.rows << " rows, aspect " << c.cellWByH);
        Grid grid;
        grid.setCellWByH(c.cellWByH);
        grid.changeRowCount(c.rows);
        const qint64 rows = grid.rowCount();
        const qint64 columns = grid.columnCount();
        grid.setOrientation(1);
        const qint64 portraitRows = grid.rowCount();
        const qint64 portraitColumns = grid.columnCount();
        for (int turn = 0; turn < 3; ++turn) {
            grid.setOrientation(0);
            EXPECT_EQ(grid.rowCount(), rows);
            EXPECT_EQ(grid.columnCount(), columns);
            grid.setOrientation(1);
            EXPECT_EQ(grid.rowCount(), portraitRows);
            EXPECT_EQ(grid.columnCount(), portraitColumns);
        }
    }
    // A lattice changed in between is counted afresh for its own cells.
    Grid grid;
    grid.changeRowCount(40);
    grid.setOrientation(1);
    // Changing rows while in portrait means the switch back cannot reuse the landscape lattice. It
    // is counted afresh to keep at least the portrait's cells, which gives a row count other than
    // 40.
    grid.changeRowCount(80);
    const qint64 cells = grid.numberOfCellsForDisplay();
    grid.setOrientation(0);
    EXPECT_GE(grid.numberOfCellsForDisplay(), cells);
    EXPECT_NE(grid.rowCount(), 40);
}

TEST(GridCollage, SliverColumnsAreDroppedAndCutColumnsReported) {
    struct Case {
        qint64 width;
        qint64 columns;
        bool partial;
    };
    // One row of 15000 px square cells: 45001 px leaves 1/15000 of a cell, 45003 px 3/15000.
    for (const Case& k : {Case{45000, 3, false}, Case{45001, 3, false}, Case{45003, 4, true}}) {
        Grid grid;
        grid.setHeight(15000);
        grid.setWidth(k.width);
        grid.changeRowCount(1);
        // So the cut-off lies between 1/15000 and 3/15000 of a cell: the smaller sliver is dropped
        // and not reported, while 3/15000 already adds a fourth column reported as partial.
        EXPECT_EQ(grid.columnCount(), k.columns) << k.width;
        EXPECT_EQ(grid.isLastColumnPartial(), k.partial) << k.width;
    }
}

TEST(GridCollage, ChangingTheRowCountRecountsAndRequiresGeneration) {
    Grid grid;
    grid.setNeedsMosaicReGeneration(false);
    grid.picturePositionsDictionary()[0] = Position("A");
    grid.setSelectedImagePosition(0);

    grid.changeRowCount(0);  // ignored entirely
    EXPECT_EQ(grid.rowCount(), 67);
    EXPECT_EQ(grid.selectedImagePosition(), 0);
    EXPECT_FALSE(grid.needsMosaicReGeneration());

    grid.changeRowCount(30);
    EXPECT_EQ(grid.rowCount(), 30);
    // 40 columns for 30 rows, as 7200 / (5400 / 30) = 40 on the 7200 x 5400 canvas of the Lattice
    // cases.
    EXPECT_EQ(grid.columnCount(), 40);
    EXPECT_EQ(grid.selectedImagePosition(), -1);
    EXPECT_TRUE(grid.needsMosaicReGeneration());
    EXPECT_TRUE(grid.picturePositionsDictionary().empty());
}

TEST(GridCollage, CellSizePresetsSetTheAspectAndStartAfresh) {
    Grid grid;
    for (qint64 i = 0; i < qint64(Grid::kCellSizePresets.size()); ++i) {
        grid.changeCellSize(i);
        EXPECT_EQ(grid.indexOfSelectedCellSize(), i);
    }
    // Preset 5 gives 90 x 68, the counts of the 16:9 Lattice case, and leaves the 16:9 aspect that
    // the unknown index 42 below keeps.
    grid.changeCellSize(5);
    EXPECT_EQ(grid.rowCount(), 90);
    EXPECT_EQ(grid.columnCount(), 68);

    grid.changeRowCount(20);
    grid.setNeedsMosaicReGeneration(false);
    grid.changeCellSize(42);  // unknown: the aspect stays, the lattice is still set up again
    EXPECT_DOUBLE_EQ(grid.cellWByH(), 16.0 / 9.0);
    EXPECT_EQ(grid.rowCount(), 90);
    EXPECT_TRUE(grid.needsMosaicReGeneration());

    // 1.7 matches no preset, so the selected preset index falls back to 0.
    grid.setCellWByH(1.7);
    EXPECT_EQ(grid.indexOfSelectedCellSize(), 0);
}

TEST(GridCollage, KeysEncodeRowAndColumn) {
    struct Case {
        qint64 key, row, column;
    };
    // Keys are row * 1000000 + column, so 3000007 is row 3, column 7. Key -1 decodes to row 0,
    // column -1 and is not encoded back, since no cell has a negative column.
    for (const Case& k :
         {Case{3000007, 3, 7}, Case{0, 0, 0}, Case{-1, 0, -1}, Case{1999019999, 1999, 19999}}) {
        EXPECT_EQ(Grid::getRowCountIndexFromDictPosIndex(k.key), k.row) << k.key;
        EXPECT_EQ(Grid::getColCountIndexFromDictPosIndex(k.key), k.column) << k.key;
        if (k.column >= 0) {
            EXPECT_EQ(Grid::getDictPosIndexFromRowCountIndex(k.row, k.column), k.key);
        }
    }
    const Grid grid;
    // Valid indices run from 0 to one less than each count: 66 and 89 for the new 67 x 90 grid.
    EXPECT_FALSE(grid.isValidPosRowIndex(0, -1));
    EXPECT_TRUE(grid.isValidPosRowIndex(66, 89));
    EXPECT_FALSE(grid.isValidPosRowIndex(67, 0));
    EXPECT_FALSE(grid.isValidPosRowIndex(0, 90));
}

// 1000 px high, 10 rows of cells 200 x 100.
class GridRects : public ::testing::Test {
protected:
    // 1000 / 10 rows gives cells 100 px high and, at aspect 2, 200 px wide; 1900 / 200 = 9.5 gives
    // 10 columns.
    void SetUp() override {
        grid.setWidth(1900);
        grid.setHeight(1000);
        grid.setCellWByH(2.0);
        grid.changeRowCount(10);
    }
    Grid grid;
};

TEST_F(GridRects, SpacingInsetsEachTileAndKeepsItsAspect) {
    grid.setCellSpacing(0.1);
    EXPECT_DOUBLE_EQ(grid.getCellSpacingWidthForCollageWidth(1900, 1000), 5.0);

    // Row 2, column 3 starts at (600, 200) from the top. An inset of 10 horizontally and 5
    // vertically keeps the 2:1 aspect, giving 180 x 90, which is enlarged by 2.5 % without moving
    // its corner. On export the size is rounded up on its own, so 195 stays 195 and 97.5 becomes
    // 98.
    const QRectF screen = grid.getDrawRectForRow(2, 3, 10.0, 1900, 1000, false);
    EXPECT_DOUBLE_EQ(screen.x(), 610.0);
    EXPECT_DOUBLE_EQ(screen.y(), 205.0);
    EXPECT_DOUBLE_EQ(screen.width(), 180.0 * 1.025);
    EXPECT_DOUBLE_EQ(screen.height(), 90.0 * 1.025);

    // Export snaps outwards: (202.5, 101.25, 195, 97.5) -> (202, 101, 195, 98).
    EXPECT_EQ(grid.getDrawRectForRow(1, 1, 2.5, 1900, 1000, true), QRectF(202, 101, 195, 98));
}

TEST_F(GridRects, HitTestFindsTheFirstFilledCellRowByRow) {
    EXPECT_EQ(grid.ptLiesIn(QPointF(10, 990), 1900, 1000), -1);  // no cells
    auto& cells = grid.picturePositionsDictionary();
    cells[Grid::getDictPosIndexFromRowCountIndex(0, 0)] = Position("A");
    cells[Grid::getDictPosIndexFromRowCountIndex(0, 1)] = Position("B");
    cells[Grid::getDictPosIndexFromRowCountIndex(1, 0)] = Position("C");
    EXPECT_EQ(grid.ptLiesIn(QPointF(10, 990), 1900, 1000), -1);  // generation pending
    grid.setNeedsMosaicReGeneration(false);

    // Row 0 is the top band, 900..1000 in drawing coordinates.
    EXPECT_EQ(grid.ptLiesIn(QPointF(10, 990), 1900, 1000), 0);
    EXPECT_EQ(grid.ptLiesIn(QPointF(250, 950), 1900, 1000), 1);
    // Key 1000000 is row 1, column 0, the band 800..900.
    EXPECT_EQ(grid.ptLiesIn(QPointF(10, 850), 1900, 1000), 1000000);
    EXPECT_EQ(grid.ptLiesIn(QPointF(0, 900), 1900, 1000), 0);  // edges count
    // x 450 falls in column 2, which holds no picture.
    EXPECT_EQ(grid.ptLiesIn(QPointF(450, 950), 1900, 1000), -1);

    // The 2.5 % enlargements overlap the next cell: the cell met first wins.
    EXPECT_EQ(grid.ptLiesIn(QPointF(203, 950), 1900, 1000), 0);
    // y 901 also lies in row 1's enlarged rectangle, which takes over once cell 0 is emptied.
    EXPECT_EQ(grid.ptLiesIn(QPointF(10, 901), 1900, 1000), 0);
    cells[0] = Position();  // an empty cell is passed over
    EXPECT_EQ(grid.ptLiesIn(QPointF(203, 950), 1900, 1000), 1);
    EXPECT_EQ(grid.ptLiesIn(QPointF(10, 901), 1900, 1000), 1000000);

    // Keys outside the lattice are never hit.
    cells.clear();
    cells[Grid::getDictPosIndexFromRowCountIndex(0, 12)] = Position("A");
    cells[-1] = Position("B");
    // x 2410 is where column 12 would lie (12 x 200 + 10), beyond the 10 columns, and -1 is no
    // cell, so neither key is hit.
    EXPECT_EQ(grid.ptLiesIn(QPointF(2410, 950), 1900, 1000), -1);
    EXPECT_EQ(grid.ptLiesIn(QPointF(-100, 950), 1900, 1000), -1);
}

TEST(GridLimits, SettersKeepAspectAndCountsInRange) {
    const double inf = std::numeric_limits<double>::infinity();
    // Non-finite aspects, even -inf, reset to 1.0, while finite ones, zero and negative included,
    // are clamped into [kMinCellWByH, kMaxCellWByH].
    const std::pair<double, double> aspects[] = {{0.0, Grid::kMinCellWByH},
                                                 {-2.0, Grid::kMinCellWByH},
                                                 {1e-9, Grid::kMinCellWByH},
                                                 {1e9, Grid::kMaxCellWByH},
                                                 {std::nan(""), 1.0},
                                                 {inf, 1.0},
                                                 {-inf, 1.0},
                                                 {0.75, 0.75}};
    Grid grid;
    for (auto [given, kept] : aspects) {
        grid.setCellWByH(given);
        EXPECT_EQ(grid.cellWByH(), kept) << given;
    }

    const std::pair<qint64, qint64> rows[] = {
        {0, 1}, {-5, 1}, {std::numeric_limits<qint64>::max(), Grid::kMaxRowCount}, {250, 250}};
    for (auto [given, kept] : rows) {
        grid.setRowCount(given);
        EXPECT_EQ(grid.rowCount(), kept) << given;
    }
    // With 250 rows the cell cap binds before the column bound.
    const std::pair<qint64, qint64> columns[] = {
        {0, 1}, {-5, 1}, {Grid::kKeyRowFactor, Grid::kMaxReadableCellCount / 250}, {250, 250}};
    for (auto [given, kept] : columns) {
        grid.setColumnCount(given);
        EXPECT_EQ(grid.columnCount(), kept) << given;
    }
    // With one row the cell cap no longer binds, so kMaxColumnCount is what stops the columns.
    grid.setRowCount(1);
    grid.setColumnCount(Grid::kKeyRowFactor);
    EXPECT_EQ(grid.columnCount(), Grid::kMaxColumnCount);
}

// Whatever the canvas, aspect or requested rows, the lattice stays within bounds, so that no two
// cells share a key.
struct ExtremeCase {
    const char* name;
    qint64 width, height;
    double cellWByH;
    qint64 requestedRows;  // 0: set up afresh
};

class ExtremeLattice : public ::testing::TestWithParam<ExtremeCase> {};

TEST_P(ExtremeLattice, StaysWithinTheLimits) {
    const auto& k = GetParam();
    Grid grid;
    grid.setWidth(k.width);
    grid.setHeight(k.height);
    grid.setCellWByH(k.cellWByH);
    if (k.requestedRows > 0) {
        grid.changeRowCount(k.requestedRows);
    } else {
        grid.autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(false);
    }
    EXPECT_GE(grid.rowCount(), Grid::kMinRowCount);
    EXPECT_LE(grid.rowCount(), Grid::kMaxRowCount);
    EXPECT_GE(grid.columnCount(), Grid::kMinColumnCount);
    EXPECT_LE(grid.columnCount(), Grid::kMaxColumnCount);
    EXPECT_LE(grid.rowCount() * grid.columnCount(), Grid::kMaxReadableCellCount);
    // The last cell's key must decode back to its own row and column. If columns reached 1000000,
    // row 0's column 1000000 would share a key with row 1, column 0.
    const qint64 last =
        Grid::getDictPosIndexFromRowCountIndex(grid.rowCount() - 1, grid.columnCount() - 1);
    EXPECT_EQ(Grid::getRowCountIndexFromDictPosIndex(last), grid.rowCount() - 1);
    EXPECT_EQ(Grid::getColCountIndexFromDictPosIndex(last), grid.columnCount() - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Canvases, ExtremeLattice,
    ::testing::Values(ExtremeCase{"HugeRowRequest", 7200, 5400, 1.0, 1000000000000},
                      ExtremeCase{"ThinCellsManyRows", 7200, 5400, 1.0 / 16.0, 2000},
                      // 2000 rows of half-width cells would be 8 million cells: more than a
                      // project file may hold, so the design could never be opened again.
                      ExtremeCase{"LargestPrintHalfWidthCells", 48000, 48000, 0.5, 2000},
                      ExtremeCase{"VeryWideCanvas", 1000000000, 10, 1.0, 0},
                      ExtremeCase{"VeryTallCanvas", 10, 1000000000, 1.0, 0},
                      ExtremeCase{"ZeroHeight", 7200, 0, 1.0, 0},
                      ExtremeCase{"ZeroCanvas", 0, 0, 1.0, 0},
                      ExtremeCase{"NegativeWidth", -7200, 5400, 1.0, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GridLimits, TooManyCellsLowerTheRowsThenCapTheColumns) {
    Grid grid;
    // At 1/16 aspect on 7200 x 5400, 2000 rows are 2.7 px high and 0.16875 px wide, so 7200 /
    // 0.16875 ≈ 42667 columns.
    grid.setCellWByH(1.0 / 16.0);
    grid.changeRowCount(2000);  // would need 42667 columns of 7200 px
    EXPECT_LT(grid.rowCount(), 2000);
    EXPECT_LE(grid.columnCount(), Grid::kMaxColumnCount);
    // The cell budget binds before the column bound here, and the rows stop just below it.
    const qint64 cells = grid.rowCount() * grid.columnCount();
    EXPECT_LE(cells, Grid::kMaxReadableCellCount);
    // Above 99 % shows the rows were lowered only as far as needed, not stepped down coarsely.
    EXPECT_GT(cells, Grid::kMaxReadableCellCount * 99 / 100);

    // The widest and flattest canvas there is, with the thinnest cells: two rows would need
    // more columns than the bound, so one row of 12000 columns it is.
    grid.setWidth(Grid::kMaxWidth);
    grid.setHeight(Grid::kMinHeight);
    grid.changeRowCount(Grid::kMaxRowCount);
    EXPECT_EQ(grid.rowCount(), 1);
    // One row kMinHeight high, of cells kMinHeight / 16 wide, counted with integer division.
    EXPECT_EQ(grid.columnCount(), Grid::kMaxWidth / (Grid::kMinHeight / 16));
}

}  // namespace
}  // namespace quillon
