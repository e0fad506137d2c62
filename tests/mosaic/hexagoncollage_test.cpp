/*
 * Tests the hexagon collage engine: its four supported cell shapes, how row and column counts are
 * fitted to a canvas and grown or shrunk, the bounds that keep every cell key distinct, which
 * lattice places count as whole, partial or no cells, the hit test, and reading and writing the
 * project dictionary. The helpers `engine`, `smallMosaic` and `fill` build collages in a fixed
 * order: canvas size and shape first, then counts, then cells. `referencePtLiesIn` is a
 * brute-force hit test that `ptLiesIn` is compared against. Every refused project must fail with
 * `kCorrupt` and leave the target collage as it was.
 */
#include "mosaic/hexagoncollage.h"

#include "base/programmererror.h"
#include "base/wtjson.h"
#include "model/uniformdistances.h"
#include "model/valuecodecs.h"
#include "mosaic/collagefactory.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QPainterPath>
#include <QString>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>

namespace quillon {
namespace {

using Hex = HexagonCollage;
using Shape = HexagonPosition::HexShape;

// The only error message expected whenever a damaged project dictionary or text is refused.
const QString kCorrupt = "This file is corrupt and can't be opened.";

// An engine of the shape, set up afresh for its canvas.
std::unique_ptr<Hex> engine(qint64 shape, qint64 width = 7200, qint64 height = 5400) {
    // Counts are derived from canvas size and shape, so they are set up only after both are set.
    // With `false` the counts are fitted afresh rather than kept from the current lattice, and the
    // automatic-setup test checks that the result reaches `kDefaultNumberOfCells`.
    auto hex = std::make_unique<Hex>();
    hex->setWidth(width);
    hex->setHeight(height);
    hex->setShape(shape);
    hex->autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(false);
    return hex;
}

// ---- Shapes -----------------------------------------------------------------------------------

TEST(HexagonCollage, NewEngineHasFlatHexagonsAndAboutFiftyFourHundredWholeCells) {
    // A default engine has no canvas passed to it, yet its counts match a 7200 x 5400 canvas, the
    // size used for the side length below.
    const Hex hex;
    EXPECT_EQ(hex.collageType(), "hexagon");
    EXPECT_EQ(hex.shape(), Shape::HexShapeFlatHexagon);
    // 118 x 92 places with half of them of matching parity give 118 * 92 / 2 = 5428 whole cells.
    EXPECT_EQ(hex.rowCount(), 118);
    EXPECT_EQ(hex.columnCount(), 92);
    EXPECT_EQ(hex.numberOfCellsForDisplay(), 5428);
    EXPECT_NEAR(hex.sideLengthWidth(7200, 5400), 51.99, 0.005);
    EXPECT_TRUE(hex.needsMosaicReGeneration());
    EXPECT_TRUE(hex.getBrandNewPosition().isEmpty());
    // Bindings and the selected size index start at zero, separate from the real counts.
    EXPECT_EQ(hex.rowCountBinding(), 0);
    EXPECT_EQ(hex.columnCountBinding(), 0);
    EXPECT_EQ(hex.indexOfSelectedCellSize(), 0);
}

TEST(HexagonCollage, ShapeConstants) {
    struct Case {
        qint64 shape, equivalent;
        double widthOverHeight;
        bool filledRowCompleteOn4By3;
    };
    // Each row gives shape code, its equivalent code, width over height of one cell, and whether a
    // 4:3 canvas is fitted by its width. The first two ratios are 2/sqrt(3) and sqrt(3)/2.
    const Case cases[] = {{0, 3, 1.1547005383792517, true},
                          {1, 4, 0.8660254037844386, false},
                          {2, 0, 1.0, true},
                          {3, 2, 1.0, false}};
    Hex hex;
    for (const Case& k : cases) {
        hex.setShape(k.shape);
        EXPECT_EQ(hex.shapeEquivalent(), k.equivalent) << k.shape;
        // The ratios are compared exactly, so they must be computed to the same double as the
        // table.
        EXPECT_EQ(hex.getWidthOverHeightOfShape(), k.widthOverHeight) << k.shape;
        EXPECT_EQ(hex.filledRowComplete(), k.filledRowCompleteOn4By3) << k.shape;
    }
    // Shape 4 has no cell geometry, and other codes mean nothing: the engine holds neither.
    for (const qint64 shape : {4, 5, -1}) {
        // Rejection is checked both by the static predicate and by the setter throwing.
        EXPECT_FALSE(Hex::isSupportedShape(shape));
        EXPECT_THROW(hex.setShape(shape), ProgrammerError) << shape;
    }
    // Each failed setShape leaves the last accepted shape, 3, in place.
    EXPECT_EQ(hex.shape(), 3);
}

// ---- Counts -----------------------------------------------------------------------------------

struct SetupCase {
    // A canvas of the given size for the given shape code.
    qint64 shape, width, height;
};

class HexagonAutomaticSetup : public ::testing::TestWithParam<SetupCase> {};

// The driven count fits the lattice to its side of the canvas, the other count is the least
// that covers the other side, and the whole cells reach the target.
TEST_P(HexagonAutomaticSetup, FitsOneSideCoversTheOtherAndReachesTheTarget) {
    const auto& k = GetParam();
    const std::unique_ptr<Hex> made = engine(k.shape, k.width, k.height);
    const Hex& hex = *made;
    // Counts and side length are read back from the engine and checked against the static size
    // helpers with the same side length.
    const double w = double(k.width), h = double(k.height);
    const double s = hex.sideLengthWidth(w, h);
    const qint64 rows = hex.rowCount(), columns = hex.columnCount();
    EXPECT_GE(hex.numberOfCellsForDisplay(), Hex::kDefaultNumberOfCells);
    // When filledRowComplete, columns drive: their total width equals the canvas width, and rows
    // are the least count whose height reaches the canvas height.
    if (hex.filledRowComplete()) {
        EXPECT_NEAR(Hex::widthOfShapesForColumnCount(columns, s, k.shape), w, 1e-6);
        // Together with the next check this brackets the height: rows alone fall short, rows + 1
        // covers it.
        EXPECT_LE(h, Hex::heightOfShapesForRowCount(rows + 1, s, k.shape));
        EXPECT_GT(h, Hex::heightOfShapesForRowCount(rows, s, k.shape));
    } else {
        // Otherwise rows drive: their height equals the canvas height and columns are the least
        // count that covers the width.
        EXPECT_NEAR(Hex::heightOfShapesForRowCount(rows, s, k.shape), h, 1e-6);
        EXPECT_LE(w, Hex::widthOfShapesForColumnCount(columns + 1, s, k.shape));
        EXPECT_GT(w, Hex::widthOfShapesForColumnCount(columns, s, k.shape));
    }
}

// Includes portrait and square canvases and a 1:3 strip, so both branches run for several shapes.
INSTANTIATE_TEST_SUITE_P(Canvases, HexagonAutomaticSetup,
                         ::testing::Values(SetupCase{0, 7200, 5400}, SetupCase{1, 7200, 5400},
                                           SetupCase{2, 5400, 7200}, SetupCase{3, 7200, 5400},
                                           SetupCase{1, 3000, 9000}, SetupCase{3, 4000, 4000}));

// Diamonds fill the 7200 x 5400 height with 90 rows and 120 columns, and 90 * 120 / 2 = 5400 whole
// cells exactly.
TEST(HexagonCollage, DiamondsOnTheDefaultCanvasGiveExactly5400Cells) {
    const std::unique_ptr<Hex> made = engine(Shape::HexShapeDiamond);
    const Hex& hex = *made;
    EXPECT_EQ(hex.rowCount(), 90);
    EXPECT_EQ(hex.columnCount(), 120);
    EXPECT_EQ(hex.numberOfCellsForDisplay(), 5400);
    // Circles fit the default canvas with the same 118 rows as flat hexagons.
    EXPECT_EQ(engine(Shape::HexShapeCircle)->rowCount(), 118);
}

TEST(HexagonCollage, WholeCellsCountSameParityPlaces) {
    struct Case {
        qint64 rows, columns, whole;
    };
    const Hex hex;
    for (const Case& k : {Case{1, 1, 1}, Case{1, 2, 1}, Case{2, 2, 2}, Case{3, 3, 5}, Case{3, 4, 6},
                          Case{118, 92, 5428}, Case{0, 5, 0}, Case{5, 0, 0}}) {
        // Whole cells are places whose row and column have the same parity: 3 x 3 has 5 of them, 3
        // x 4 has 6, and any zero count has none.
        EXPECT_EQ(hex.possibleNumberOfFullPosForRowCount(k.rows, k.columns), k.whole)
            << k.rows << " x " << k.columns;
    }
}

TEST(HexagonCollage, FirstGrowthStepStartsFromEightByEight) {
    Hex hex;
    // Set to a lattice of one row and one column before set-up, so the previous count is a single
    // whole cell.
    hex.setRowCount(1);
    hex.setColumnCount(1);
    // Keeping one whole cell: a single step from nothing. Columns drive (7200 x 5400 is
    // narrower than the flat-hexagon threshold), so they stay at 8 while rows fill the height.
    hex.autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(true);
    // The driven count starts its growth from eight; the other count is the least that covers the
    // canvas.
    EXPECT_EQ(hex.columnCount(), 8);
    EXPECT_EQ(hex.rowCount(), 9);
}

TEST(HexagonCollage, GrowingAndShrinkingChangeTheDrivenCountAndDropTheCells) {
    Hex hex;
    // Puts one picture in the dictionary and marks the mosaic generated, so the checks can see
    // growing and shrinking undo both.
    const auto fill = [&] {
        // Row 0, column 0 is always a whole cell.
        hex.picturePositionsDictionary()[Hex::getDictPosIndexFromRowCountIndex(0, 0)] =
            Position("a");
        hex.setNeedsMosaicReGeneration(false);
    };
    fill();
    // Default flat hexagons on 7200 x 5400 are column-driven, so growth adds one column.
    ASSERT_TRUE(hex.increasePossiblePosCount());
    EXPECT_EQ(hex.columnCount(), 93);
    EXPECT_GE(hex.rowCount(), 118);  // the other count never shrinks when growing
    // Any change of count empties the placed pictures and marks the mosaic for regeneration.
    EXPECT_TRUE(hex.picturePositionsDictionary().empty());
    EXPECT_TRUE(hex.needsMosaicReGeneration());

    fill();
    // Shrinking takes the driven count back to 92 and the covering row count back to 118.
    ASSERT_TRUE(hex.decreasePosCountIfPossible());
    EXPECT_EQ(hex.columnCount(), 92);
    EXPECT_EQ(hex.rowCount(), 118);
    EXPECT_TRUE(hex.picturePositionsDictionary().empty());

    // At eight rows or columns nothing at all happens.
    for (auto [rows, columns] : {std::pair{8, 40}, std::pair{40, 8}}) {
        // Eight rows or eight columns each block shrinking, whichever count drives.
        hex.setRowCount(rows);
        hex.setColumnCount(columns);
        fill();
        EXPECT_FALSE(hex.decreasePosCountIfPossible());
        EXPECT_EQ(hex.rowCount(), rows);
        EXPECT_EQ(hex.columnCount(), columns);
        // A refused shrink keeps the pictures and the generated state too.
        EXPECT_FALSE(hex.picturePositionsDictionary().empty());
        EXPECT_FALSE(hex.needsMosaicReGeneration());
    }
}

TEST(HexagonCollage, TurningTheCanvasKeepsAtLeastAsManyWholeCells) {
    // Shapes 0, 1 and 3 only.
    for (const qint64 shape : {0, 1, 3}) {
        const std::unique_ptr<Hex> made = engine(shape);
        Hex& hex = *made;
        // Seven growth steps move the lattice away from the default counts before turning.
        for (int i = 0; i < 7; ++i) hex.increasePossiblePosCount();
        const qint64 before = hex.numberOfCellsForDisplay();
        const qint64 rows = hex.rowCount();
        const qint64 columns = hex.columnCount();
        // Orientation 1 swaps the canvas to 5400 x 7200.
        hex.setOrientation(1);
        EXPECT_EQ(hex.width(), 5400);
        EXPECT_GE(hex.numberOfCellsForDisplay(), before) << shape;
        // The turned lattice has fewer than 10% more whole cells, so turning does not grow the
        // mosaic much.
        EXPECT_LT(hex.numberOfCellsForDisplay(), before * 11 / 10) << shape;
        // And turning it back gives the lattice it started from.
        hex.setOrientation(0);
        // Turning back restores the exact counts, not merely a similar cell total.
        EXPECT_EQ(hex.rowCount(), rows) << shape;
        EXPECT_EQ(hex.columnCount(), columns) << shape;
    }
}

// ---- Limits -----------------------------------------------------------------------------------

// Whatever the canvas, the lattice stays within its bounds (so no two cells share a key), has a
// finite side length, positive when the canvas has an area, and set-up ends.
struct ExtremeCase {
    // Names the test instance; the canvas may be degenerate, zero or negative.
    const char* name;
    qint64 width, height;
};

class HexagonExtremeLattice : public ::testing::TestWithParam<ExtremeCase> {};

TEST_P(HexagonExtremeLattice, StaysWithinTheLimits) {
    const auto& k = GetParam();
    // Every supported shape runs on each extreme canvas.
    for (const qint64 shape : {0, 1, 2, 3}) {
        const std::unique_ptr<Hex> made = engine(shape, k.width, k.height);
        Hex& hex = *made;
        // Grow, shrink and grow again three times to push the counts against their bounds.
        for (int i = 0; i < 3; ++i) {
            hex.increasePossiblePosCount();
            hex.decreasePosCountIfPossible();
            hex.increasePossiblePosCount();
        }
        SCOPED_TRACE(shape);
        EXPECT_GE(hex.rowCount(), Hex::kMinRowCount);
        EXPECT_LE(hex.rowCount(), Hex::kMaxRowCount);
        EXPECT_GE(hex.columnCount(), Hex::kMinColumnCount);
        EXPECT_LE(hex.columnCount(), Hex::kMaxColumnCount);
        // The product cap holds even when both counts are within their own bounds.
        EXPECT_LE(hex.rowCount() * hex.columnCount(), Hex::kMaxReadableCellCount);
        const double s = hex.sideLengthWidth(double(k.width), double(k.height));
        EXPECT_TRUE(std::isfinite(s));
        // The side length is positive exactly when both canvas sides are positive.
        EXPECT_EQ(s > 0.0, k.width > 0 && k.height > 0);

        // The largest place in the ring, row rowCount + 1 and column columnCount + 1, still
        // decodes to itself, so no column spills into the next row's keys.
        const qint64 last =
            Hex::getDictPosIndexFromRowCountIndex(hex.rowCount() + 1, hex.columnCount() + 1);
        EXPECT_EQ(Hex::getRowCountIndexFromDictPosIndex(last), hex.rowCount() + 1);
        EXPECT_EQ(Hex::getColCountIndexFromDictPosIndex(last), hex.columnCount() + 1);
    }
}

// The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Canvases, HexagonExtremeLattice,
                         ::testing::Values(ExtremeCase{"LongestPrint", 48000, 64},
                                           ExtremeCase{"TallestPrint", 64, 48000},
                                           ExtremeCase{"VeryWideCanvas", 1000000000, 10},
                                           ExtremeCase{"VeryTallCanvas", 10, 1000000000},
                                           ExtremeCase{"ZeroHeight", 7200, 0},
                                           ExtremeCase{"ZeroCanvas", 0, 0},
                                           ExtremeCase{"NegativeWidth", -7200, 5400}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HexagonLimits, GrowthStopsAtTheCellCapAndKeepsTheCells) {
    // Rows drive on the widest and flattest canvas, and every row adds hundreds of columns.
    const std::unique_ptr<Hex> made = engine(0, Hex::kMaxWidth, Hex::kMinHeight);
    Hex& hex = *made;
    // The count of 1000 stops the loop if growth never refuses.
    int grown = 0;
    while (hex.increasePossiblePosCount() && grown < 1000) ++grown;
    // Growth must refuse well before 1000 steps.
    EXPECT_LT(grown, 1000);
    const qint64 cells = hex.rowCount() * hex.columnCount();
    EXPECT_LE(cells, Hex::kMaxReadableCellCount);
    // The cap is nearly reached, within 10%, since each growth step adds a whole row of hundreds
    // of columns.
    EXPECT_GT(cells, Hex::kMaxReadableCellCount * 9 / 10);

    // A placed picture shows that a refused growth leaves the dictionary untouched.
    hex.picturePositionsDictionary()[Hex::getDictPosIndexFromRowCountIndex(0, 0)] = Position("a");
    EXPECT_FALSE(hex.increasePossiblePosCount());
    EXPECT_EQ(hex.picturePositionsDictionary().size(), 1u);
}

TEST(HexagonLimits, SettersKeepCountsInRange) {
    Hex hex;
    // Ten columns keep the cell cap from affecting the row checks.
    hex.setColumnCount(10);
    // Pairs of value given and value kept: zero and negative rise to the minimum, the largest
    // qint64 falls to the maximum, 250 stays.
    const std::pair<qint64, qint64> rows[] = {
        {0, Hex::kMinRowCount},
        {-5, Hex::kMinRowCount},
        {std::numeric_limits<qint64>::max(), Hex::kMaxRowCount},
        {250, 250}};
    // The loop leaves 250 rows for the column checks that follow.
    for (auto [given, kept] : rows) {
        hex.setRowCount(given);
        EXPECT_EQ(hex.rowCount(), kept) << given;
    }
    // With 250 rows the cell cap binds before the column bound.
    const std::pair<qint64, qint64> columns[] = {
        {0, Hex::kMinColumnCount},
        {Hex::kKeyRowFactor, Hex::kMaxReadableCellCount / 250},
        {250, 250}};
    for (auto [given, kept] : columns) {
        hex.setColumnCount(given);
        EXPECT_EQ(hex.columnCount(), kept) << given;
    }
    // With one row the cap no longer binds, so kKeyRowFactor columns fall to kMaxColumnCount.
    hex.setRowCount(1);
    hex.setColumnCount(Hex::kKeyRowFactor);
    EXPECT_EQ(hex.columnCount(), Hex::kMaxColumnCount);
    // No area, or an area that is not a number: nothing to draw, and no cell is hit.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (auto [w, h] : {std::pair{0.0, 100.0}, std::pair{nan, 100.0}, std::pair{100.0, inf},
                        std::pair{-100.0, 100.0}}) {
        // A zero, negative, NaN or infinite side gives a zero side length and zero spacing.
        EXPECT_EQ(hex.sideLengthWidth(w, h), 0.0) << w << " x " << h;
        EXPECT_EQ(hex.getCellSpacingWidthForCollageWidth(w, h), 0.0);
    }
}

// ---- Cells and keys ---------------------------------------------------------------------------

TEST(HexagonCollage, KeysShiftRowAndColumnByTwo) {
    // A row and column with the key expected for them; every key must decode back to both.
    struct Case {
        qint64 row, column, key;
    };
    for (const Case& k : {Case{-2, -2, 0}, Case{0, 0, 2000002}, Case{1, 3, 3000005},
                          Case{-1, 93, 1000095}, Case{119, -2, 121000000}}) {
        // Keys shift row and column by two so the ring at -2 maps to key 0: (1, 3) gives 3000005
        // and (0, 0) gives 2000002.
        EXPECT_EQ(Hex::getDictPosIndexFromRowCountIndex(k.row, k.column), k.key);
        EXPECT_EQ(Hex::getRowCountIndexFromDictPosIndex(k.key), k.row);
        EXPECT_EQ(Hex::getColCountIndexFromDictPosIndex(k.key), k.column);
    }
}

// A place on the default canvas with whether it is a cell and whether it is a whole one.
struct PlaceCase {
    qint64 shape, row, column;
    bool cell, whole;
};

class HexagonPlaces : public ::testing::TestWithParam<PlaceCase> {};

// Default canvas: flat hexagons 118 x 92 fill the width exactly and leave about 21 px above and
// below; diamonds 90 x 120 fill the height exactly.
TEST_P(HexagonPlaces, AreCellsByParityRingAndCoverage) {
    const auto& k = GetParam();
    const std::unique_ptr<Hex> made = engine(k.shape);
    const Hex& hex = *made;
    // isValidPosRowIndex needs matching parity, a place within the ring from -2 to count + 1, and
    // enough coverage of the canvas.
    EXPECT_EQ(hex.isValidPosRowIndex(k.row, k.column), k.cell);
    EXPECT_EQ(hex.isValidFullPosRowIndex(k.row, k.column), k.whole);
    // For a cell, being partial is exactly being not whole; non-cells are not asked.
    if (k.cell) {
        EXPECT_EQ(hex.isPartialEdgePosRowIndex(k.row, k.column), !k.whole);
    }
}

// Flat-hexagon places 0 to 13 probe parity, the ring, the corners and each margin; the last four
// probe diamonds, whose lattice fills the height.
INSTANTIATE_TEST_SUITE_P(
    DefaultCanvas, HexagonPlaces,
    ::testing::Values(PlaceCase{0, 0, 0, true, true}, PlaceCase{0, 117, 91, true, true},
                      PlaceCase{0, 0, 1, false, false},     // mixed parity
                      PlaceCase{0, -1, 0, false, false},    // mixed parity, first ring
                      PlaceCase{0, -1, 1, true, false},     // first ring
                      PlaceCase{0, 2, 92, true, false},     // first ring
                      PlaceCase{0, -1, -1, true, false},    // corner reaching the canvas
                      PlaceCase{0, -2, -2, false, false},   // corner wholly left of it
                      PlaceCase{0, -2, 0, true, false},     // reaches into the lower margin
                      PlaceCase{0, 0, -2, false, false},    // wholly left of the canvas
                      PlaceCase{0, 118, 92, true, false},   // half a side inside the right edge
                      PlaceCase{0, 119, 93, false, false},  // beyond the right edge
                      PlaceCase{0, 120, 0, false, false},   // beyond rowCount + 1
                      PlaceCase{0, 0, -3, false, false},    // beyond column -2
                      PlaceCase{3, -1, 1, true, false},     // first ring
                      PlaceCase{3, -2, 0, false, false},    // touches the bottom edge only
                      PlaceCase{3, 91, 1, false, false},    // touches the top edge only
                      PlaceCase{3, 0, -2, true, false}));   // the lattice is centred in x

// 2000 x 901 is wide enough that flat hexagons become row-driven.
TEST(HexagonCollage, ARoundingSliverOfCanvasMakesNoCell) {
    // On 2000 x 901 the flat hexagons fill the height; row -2 reaches into the canvas only by
    // rounding.
    const std::unique_ptr<Hex> made = engine(Shape::HexShapeFlatHexagon, 2000, 901);
    const Hex& hex = *made;
    ASSERT_FALSE(hex.filledRowComplete());
    const QRectF below =
        HexagonPosition::getPositionRectSideLength(hex.latticeFor(2000, 901), -2, 0);
    // Row -2's rectangle does reach above y = 0, so only its covered area decides.
    ASSERT_GT(below.bottom(), 0.0);
    // Bottom times width bounds the covered area from above, and that bound is still below
    // kMinCoveredArea.
    ASSERT_LT(below.bottom() * below.width(), Hex::kMinCoveredArea);
    // Such a sliver is not a cell, while a true first-ring place is.
    EXPECT_FALSE(hex.isValidPosRowIndex(-2, 0));
    EXPECT_TRUE(hex.isValidPosRowIndex(-1, 1));
}

TEST(HexagonCollage, PartialCellsAreFilledButNotShown) {
    const Hex hex;
    // Lists every cell, whole and partial, as keys.
    const std::vector<qint64> keys = hex.cellKeysInLatticeOrder();
    // One key per place the filler may fill.
    EXPECT_EQ(qint64(keys.size()), hex.maxPossibleNumberOfPositionsToFill());
    // Keys come in ascending order with no repeats.
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
    qint64 whole = 0;
    for (const qint64 key : keys) {
        whole += hex.isValidFullPosRowIndex(Hex::getRowCountIndexFromDictPosIndex(key),
                                            Hex::getColCountIndexFromDictPosIndex(key));
    }
    EXPECT_EQ(whole, hex.numberOfCellsForDisplay());
    // Partial edge cells add more than 100 places beyond the whole ones that are counted for
    // display.
    EXPECT_GT(hex.maxPossibleNumberOfPositionsToFill(), hex.numberOfCellsForDisplay() + 100);
}

// ---- Hit test ---------------------------------------------------------------------------------

// The hit test as the lattice defines it: every place in lattice order, the first filled cell
// whose picture outline contains the point.
qint64 referencePtLiesIn(const Hex& hex, QPointF pt, double w, double h) {
    // Nothing can be hit before generation or with no pictures, matching ptLiesIn.
    if (hex.picturePositionsDictionary().empty() || hex.needsMosaicReGeneration()) return -1;
    const HexagonPosition::Lattice lattice = hex.latticeFor(w, h);
    const double spacing = hex.getCellSpacingWidthForCollageWidth(w, h);
    // Rows and then columns in ascending order give ascending keys, so the first hit is the lowest
    // key.
    for (qint64 r = -2; r <= hex.rowCount() + 1; ++r) {
        for (qint64 c = -2; c <= hex.columnCount() + 1; ++c) {
            // Mixed-parity places and places without enough coverage are skipped.
            if (!hex.isValidPosRowIndex(r, c)) continue;
            const qint64 key = Hex::getDictPosIndexFromRowCountIndex(r, c);
            const auto it = hex.picturePositionsDictionary().find(key);
            // A place with no entry or an empty position is skipped even if the point lies in its
            // outline.
            if (it == hex.picturePositionsDictionary().end() || it->second.isEmpty()) continue;
            // The outline is shrunk by the cell spacing, so points in the gaps hit nothing.
            if (HexagonPosition::getPictureContainingBezierPathSpacingWidth(spacing, 0, 0, lattice,
                                                                            r, c)
                    .contains(pt)) {
                // Overlapping outlines resolve to the first place in lattice order.
                return key;
            }
        }
    }
    // -1 means no filled cell contains the point.
    return -1;
}

// A 600 x 400 canvas with a small lattice, every other cell filled.
std::unique_ptr<Hex> smallMosaic(qint64 shape, double spacing) {
    // A lattice of set counts instead of fitted ones, so each cell is large enough for random
    // points to hit.
    auto made = std::make_unique<Hex>();
    Hex& hex = *made;
    hex.setWidth(600);
    hex.setHeight(400);
    hex.setShape(shape);
    // Counts are set after the shape, so set-up for the shape cannot replace them.
    hex.setRowCount(9);
    hex.setColumnCount(12);
    // A spacing of 0.2 leaves visible gaps between outlines.
    hex.setCellSpacing(spacing);
    // Counts places in lattice order; a place with n % 3 == 2 gets an empty picture, leaving every
    // third cell empty.
    int n = 0;
    for (const qint64 key : hex.cellKeysInLatticeOrder()) {
        // Every third cell stays empty.
        hex.picturePositionsDictionary()[key].setPicture(n++ % 3 == 2 ? QString() : "p");
    }
    // Marked generated so the hit test does not return -1 at once.
    hex.setNeedsMosaicReGeneration(false);
    return made;
}

TEST(HexagonCollage, ThePlaceAcrossAnEdgeSharesThatEdge) {
    // Circles have no shared edges; they are checked apart at the end.
    for (const qint64 shape : {0, 1, 3}) {
        const std::unique_ptr<Hex> hex = engine(shape, 600, 400);
        const HexagonPosition::Lattice lattice = hex->latticeFor(600, 400);
        // Walks every cell, whole and partial, of a 600 x 400 lattice.
        for (const qint64 key : hex->cellKeysInLatticeOrder()) {
            const QList<QPointF> cell = HexagonPosition::getBoundingVerticesSideLength(
                lattice, Hex::getRowCountIndexFromDictPosIndex(key),
                Hex::getColCountIndexFromDictPosIndex(key));
            // Edge i runs from vertex i to vertex i + 1, wrapping at the last.
            for (int edge = 0; edge < int(cell.size()); ++edge) {
                // The place across an edge may be outside the lattice, but its key must be in
                // range.
                const qint64 across = hex->placeAcrossEdge(key, edge);
                if (across < 0) continue;  // beyond the keys' range
                const QList<QPointF> other = HexagonPosition::getBoundingVerticesSideLength(
                    lattice, Hex::getRowCountIndexFromDictPosIndex(across),
                    Hex::getColCountIndexFromDictPosIndex(across));
                // Matches a vertex to one of the other cell's vertices within 1e-9.
                const auto holds = [&](QPointF p) {
                    return std::any_of(other.begin(), other.end(), [&](QPointF q) {
                        return std::hypot(p.x() - q.x(), p.y() - q.y()) < 1e-9;
                    });
                };
                // Both ends of the edge must be vertices of the place across it.
                ASSERT_TRUE(holds(cell[edge]) && holds(cell[(edge + 1) % cell.size()]))
                    << "shape " << shape << " key " << key << " edge " << edge;
            }
        }
        // Across edge 0 of row -2 lies a row below the keys' range.
        EXPECT_EQ(hex->placeAcrossEdge(Hex::getDictPosIndexFromRowCountIndex(-2, 4), 0), -1);
        // Edge 6 is not an edge of any shape, so it has no place across it.
        EXPECT_EQ(hex->placeAcrossEdge(Hex::getDictPosIndexFromRowCountIndex(4, 4), 6), -1);
    }
    // Circles have no edges to share, so every edge answers -1.
    EXPECT_EQ(engine(Shape::HexShapeCircle, 600, 400)
                  ->placeAcrossEdge(Hex::getDictPosIndexFromRowCountIndex(4, 4), 0),
              -1);
}

TEST(HexagonHitTest, AgreesWithAVisitOfEveryCell) {
    // Fixed seed: the 800 points are the same on every run.
    std::mt19937 rng(7);
    // Points reach 30 px past each side of the 600 x 400 canvas, so misses outside it are tested
    // too.
    std::uniform_real_distribution<double> x(-30.0, 630.0), y(-30.0, 430.0);
    for (const qint64 shape : {0, 1, 2, 3}) {
        for (const double spacing : {0.0, 0.2}) {
            const std::unique_ptr<Hex> made = smallMosaic(shape, spacing);
            const Hex& hex = *made;
            int hits = 0;
            for (int i = 0; i < 800; ++i) {
                const QPointF pt(x(rng), y(rng));
                // The hit test under test, compared point by point with the reference walk.
                const qint64 key = hex.ptLiesIn(pt, 600, 400);
                // The trace gives shape, spacing and the point, so a mismatch can be repeated.
                ASSERT_EQ(key, referencePtLiesIn(hex, pt, 600, 400))
                    << shape << " " << spacing << " " << pt.x() << "," << pt.y();
                hits += key >= 0;
                // The same cells at half the scale.
                ASSERT_EQ(hex.ptLiesIn(pt / 2, 300, 200), key);
            }
            // More than 100 hits out of 800 shows the points mostly land in filled cells and not
            // only in gaps or margins.
            EXPECT_GT(hits, 100) << shape;
        }
    }
}

TEST(HexagonHitTest, FindsFilledCellsOnlyAndNeverTheGaps) {
    const std::unique_ptr<Hex> made = smallMosaic(Shape::HexShapeFlatHexagon, 0.2);
    Hex& hex = *made;
    // The lattice of the 600 x 400 canvas, used to find cell centres.
    const HexagonPosition::Lattice lattice = hex.latticeFor(600, 400);
    const auto centreOf = [&](qint64 r, qint64 c) {
        return HexagonPosition::getPositionRectSideLength(lattice, r, c).center();
    };
    // Row 2, column 4 has matching parity and is well inside the canvas.
    const qint64 key = Hex::getDictPosIndexFromRowCountIndex(2, 4);
    // Set again so the cell is filled whatever smallMosaic gave it.
    hex.picturePositionsDictionary()[key] = Position("p");
    EXPECT_EQ(hex.ptLiesIn(centreOf(2, 4), 600, 400), key);
    // The midpoint of the edge shared with (3, 5) lies in the spacing gap.
    EXPECT_EQ(hex.ptLiesIn((centreOf(2, 4) + centreOf(3, 5)) / 2, 600, 400), -1);
    // A partial cell is hit like a whole one.
    const qint64 partial = Hex::getDictPosIndexFromRowCountIndex(-1, 1);
    hex.picturePositionsDictionary()[partial] = Position("p");
    // Row -1, column 1 is a first-ring partial cell, filled here like a whole one.
    EXPECT_EQ(hex.ptLiesIn(centreOf(-1, 1), 600, 400), partial);

    // An empty Position counts as unfilled, so its centre hits nothing.
    hex.picturePositionsDictionary()[key] = Position();
    EXPECT_EQ(hex.ptLiesIn(centreOf(2, 4), 600, 400), -1);
    hex.picturePositionsDictionary()[key] = Position("p");
    // With regeneration pending, even a filled centre gives -1.
    hex.setNeedsMosaicReGeneration(true);
    EXPECT_EQ(hex.ptLiesIn(centreOf(2, 4), 600, 400), -1);
    hex.setNeedsMosaicReGeneration(false);
    // A NaN or huge point and a NaN canvas width each give -1.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(hex.ptLiesIn(QPointF(nan, 10), 600, 400), -1);
    EXPECT_EQ(hex.ptLiesIn(QPointF(1e300, -1e300), 600, 400), -1);
    EXPECT_EQ(hex.ptLiesIn(centreOf(2, 4), nan, 400), -1);
    // An empty dictionary gives -1 too, with the mosaic still marked generated.
    hex.picturePositionsDictionary().clear();
    EXPECT_EQ(hex.ptLiesIn(centreOf(2, 4), 600, 400), -1);
}

// ---- Project dictionary -----------------------------------------------------------------------

// A finished 2000 x 1000 design of diamonds: every cell filled, whole and partial. The small one
// has 12 x 16 places instead of about 90 x 190.
void fill(Hex& hex, bool small = false) {
    // A 2000 x 1000 canvas of diamonds is row-driven.
    hex.setWidth(2000);
    hex.setHeight(1000);
    hex.setShape(Shape::HexShapeDiamond);
    // Fitted counts first; the small variant then replaces them with 8 rows and 12 columns.
    hex.autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(false);
    // 8 rows span indices -2 to 9 and 12 columns -2 to 13, which gives the 12 x 16 places.
    if (small) {
        hex.setRowCount(8);
        hex.setColumnCount(12);
    }
    // Two image names that the positions refer to.
    hex.setImages({"a", "b"});
    hex.setCellSpacing(0.05);
    // Fills every whole and partial cell with picture "a".
    for (const qint64 key : hex.cellKeysInLatticeOrder()) {
        hex.picturePositionsDictionary()[key] = Position("a");
    }
    // A cell that only its coverage of the canvas makes one.
    ASSERT_TRUE(hex.isValidPosRowIndex(0, -2));
    // A partial cell with mirroring, distance data, a statistics entry and the selection, so all
    // these parts of the dictionary hold something to write.
    Position cell("b");
    cell.setMirror(true);
    // uniformDistances(7.5) sets the distances stored with the cell.
    cell.setImageRiersemmaDiffWithCell(uniformDistances(7.5));
    // Row -1, column 1 lies in the first ring, so it is a partial cell.
    const qint64 partial = Hex::getDictPosIndexFromRowCountIndex(-1, 1);
    hex.picturePositionsDictionary()[partial] = cell;
    ImageRGBInfo info;
    info.g = 0.5;
    // Statistics use the same key as the cell they describe.
    hex.backgroundImageAnalysisDict()[partial] = info;
    hex.setNeedsMosaicReGeneration(false);
    // The selection also points at the partial cell.
    hex.setSelectedImagePosition(partial);
}

QByteArray saved(const Collage& collage) {
    // Writing the project to text may fail; the test records the failure and carries on.
    Result<QByteArray> text = collage.jsonStringNSData();
    EXPECT_TRUE(text);
    // An empty array stands for a failed write, so comparisons with it then fail too.
    return text ? text.value() : QByteArray();
}

TEST(HexagonProjectDictionary, SaveReopenSaveGivesTheSameText) {
    Hex hex;
    fill(hex);
    // The diamond shape is written as 3 under "hxexsh", and no "hexcirc" entry is written.
    EXPECT_EQ(hex.dictionaryRepresentation(true).at("hxexsh"), JsonValue(qint64(3)));
    EXPECT_EQ(hex.dictionaryRepresentation(true).count("hexcirc"), 0u);
    // The first save is the text that must be reproduced.
    const QByteArray first = saved(hex);
    Result<std::unique_ptr<Collage>> reopened = collageFromJsonData(first);
    ASSERT_TRUE(reopened) << reopened.error().message.toStdString();
    // The factory must build a hexagon collage from the text, not a collage of another kind.
    const auto* copy = dynamic_cast<const Hex*>(reopened.value().get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->shape(), Shape::HexShapeDiamond);
    // Cells compare equal, including the mirrored partial cell.
    EXPECT_EQ(copy->picturePositionsDictionary(), hex.picturePositionsDictionary());
    // The copy saves to byte-identical text.
    EXPECT_EQ(saved(*copy), first);
    // The factory also gives a hexagon collage for its type name.
    EXPECT_EQ(getNewCollageFor("hexagon")->collageType(), "hexagon");
}

TEST(HexagonProjectDictionary, ShapeComesFromHxexshOrTheLegacyCircleFlag) {
    struct Case {
        const char* name;
        JsonObject entries;
        qint64 shape;
    };
    // Absent both entries: shape 0. "hexcirc" true or 1 gives 2, false gives 0, and "hxexsh" wins
    // whenever present.
    const Case cases[] = {{"Neither", {}, 0},
                          {"LegacyCircle", {{"hexcirc", true}}, 2},
                          {"LegacyNotCircle", {{"hexcirc", false}}, 0},
                          {"LegacyAsNumber", {{"hexcirc", 1}}, 2},
                          {"ShapeWins", {{"hexcirc", true}, {"hxexsh", 1}}, 1},
                          {"ShapeAlone", {{"hxexsh", 3}}, 3}};
    for (const Case& k : cases) {
        Hex hex;
        hex.setShape(Shape::HexShapeDiamond);  // a missing shape does not keep this one
        // These small dictionaries must be accepted, so the shape is read without other entries.
        ASSERT_TRUE(hex.setMyPropertiesFrom(k.entries)) << k.name;
        EXPECT_EQ(hex.shape(), k.shape) << k.name;
    }
}

struct Malformed {
    // Names the case after what it damages.
    const char* name;
    // Alters a valid dictionary in one way that makes it unreadable.
    std::function<void(JsonObject&)> damage;
};

class MalformedHexagonDictionary : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedHexagonDictionary, IsRefusedAndTheCollageStaysAsItWas) {
    Hex source;
    fill(source);
    // The false argument gives the dictionary that the damage lambdas edit.
    JsonObject dictionary = source.dictionaryRepresentation(false);
    GetParam().damage(dictionary);

    // The target differs from the source in images, shape and cells, so any partial read would
    // show in its dictionary.
    Hex hex;
    hex.setImages({"kept"});
    hex.setShape(Shape::HexShapePointedHexagon);
    hex.autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(false);
    // Key 2000002 is row 0, column 0.
    hex.picturePositionsDictionary()[2000002] = Position("kept");
    hex.setSelectedImagePosition(2000002);
    // The target's state before reading, to compare after the refusal.
    const JsonObject before = hex.dictionaryRepresentation(false);

    const Status read = hex.setMyPropertiesFrom(dictionary);
    // Every case in kMalformed must be refused.
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, kCorrupt);
    // A refused read leaves every property as it was: reading is all or nothing.
    EXPECT_EQ(hex.dictionaryRepresentation(false), before);
}

// Without cells, statistics and selection: the lattice alone decides.
void clearCells(JsonObject& d) {
    // Empty cells and statistics and no selection, so only the counts can make the read fail.
    d["ppdict"] = JsonObject{};
    d["maimgana"] = JsonObject{};
    // -1 marks no selection.
    d["selectedimagepos"] = -1;
}

// Adds an empty cell entry at the key of row and column, written as decimal text.
void addCell(JsonObject& d, qint64 row, qint64 column) {
    (*d["ppdict"].object())[QString::number(Hex::getDictPosIndexFromRowCountIndex(row, column))] =
        JsonObject{};
}

// The source lattice: 2000 x 1000 diamonds, fitted to the height (rows drive).
const std::vector<Malformed> kMalformed = {
    {"ShapeTriangle", [](JsonObject& d) { d["hxexsh"] = 4; }},
    {"ShapeFive", [](JsonObject& d) { d["hxexsh"] = 5; }},
    {"ShapeNegative", [](JsonObject& d) { d["hxexsh"] = -1; }},
    {"ShapeText", [](JsonObject& d) { d["hxexsh"] = "3"; }},
    {"ShapeNull", [](JsonObject& d) { d["hxexsh"] = nullptr; }},
    {"ShapeBoolean", [](JsonObject& d) { d["hxexsh"] = true; }},
    {"ShapeHuge", [](JsonObject& d) { d["hxexsh"] = 1e308; }},
    {"LegacyFlagText", [](JsonObject& d) { d["hexcirc"] = "yes"; }},
    {"LegacyFlagList", [](JsonObject& d) { d["hexcirc"] = JsonArray{}; }},
    {"RowsZero", [](JsonObject& d) { d["grc"] = 0; }},
    {"RowsAboveTheBound",
     [](JsonObject& d) {
         // Cells are cleared so the ones already there cannot fail first.
         clearCells(d);
         d["grc"] = Hex::kMaxRowCount + 1;
         d["gcc"] = 1;
     }},
    {"ColumnsReachingTheKeyRowFactor",
     [](JsonObject& d) {
         clearCells(d);
         d["grc"] = 1;
         // 999999 columns on one row, far above any column bound.
         d["gcc"] = 999999;
     }},
    {"CellsBeyondTheCap",
     [](JsonObject& d) {
         // 2001 x 2000 places is more than the cell cap allows, though each count is within its
         // bound.
         clearCells(d);
         d["grc"] = 2001;
         d["gcc"] = 2000;
     }},
    {"CellOfMixedParity", [](JsonObject& d) { addCell(d, 0, 1); }},
    {"CellBeyondTheEdgePlaces", [](JsonObject& d) { addCell(d, 0, -3); }},
    {"CellPastRowCountPlusOne", [](JsonObject& d) { addCell(d, d["grc"].toInteger() + 2, 0); }},
    {"CellTouchingTheCanvasOnly", [](JsonObject& d) { addCell(d, -2, 0); }},
    {"CellKeyNegative", [](JsonObject& d) { (*d["ppdict"].object())["-1"] = JsonObject{}; }},
    {"CellKeyColumnPartTooLarge",
     [](JsonObject& d) { (*d["ppdict"].object())["2999999"] = JsonObject{}; }},
    {"StatisticsOfMixedParity",
     [](JsonObject& d) {
         (*d["maimgana"].object())[QString::number(Hex::getDictPosIndexFromRowCountIndex(2, 3))] =
             JsonObject{};
     }},
    {"SelectionOfMixedParity",
     [](JsonObject& d) { d["selectedimagepos"] = Hex::getDictPosIndexFromRowCountIndex(2, 3); }},
    // The same lattice on a canvas that it fills from side to side: column -2 no longer
    // reaches the canvas, so the keys are not this file's.
    {"CanvasChangedUnderTheCells",
     [](JsonObject& d) {
         // Keys that were cells on 2000 x 1000 must be checked against the new canvas too.
         d["w"] = 64;
         d["h"] = 48000;
     }},
};

// Test names come from each case's name.
INSTANTIATE_TEST_SUITE_P(Cases, MalformedHexagonDictionary, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.name); });

// Whatever the damage, reading answers a collage or the corrupt-file error; a collage that was
// read saves to text that reopens to the same text.
TEST(HexagonProjectDictionary, DamagedTextIsReadOrRefusedCleanly) {
    Hex hex;
    fill(hex, true);
    // The small design keeps each of the 800 rounds short.
    const QByteArray original = saved(hex);
    // Values of many kinds: numbers within and beyond the bounds, shape codes, null, booleans,
    // empty lists, objects and strings, and the extreme canvas sides.
    const std::vector<QByteArray> replacements = {"0",  "-1",  "1",    "2",    "3",
                                                  "4",  "1e9", "-2",   "null", "true",
                                                  "[]", "{}",  "\"\"", "64",   "48000"};
    // Fixed seed: the mutations are the same on every run.
    std::mt19937_64 rng(20240612);
    // A random index below n; n is never zero here since the text is not empty.
    const auto below = [&](qsizetype n) { return qsizetype(rng() % std::uint64_t(n)); };
    int accepted = 0;
    for (int round = 0; round < 800; ++round) {
        QByteArray text = original;
        // Mutation starts at a random offset into the text.
        const qsizetype at = below(text.size());
        if (below(2) == 0) {  // a value after some colon becomes another
            // The first colon at or after the offset marks the value to replace.
            const qsizetype colon = text.indexOf(':', at);
            if (colon >= 0) {
                // The value runs to the next comma or closing brace or bracket.
                qsizetype end = colon + 1;
                while (end < text.size() && !QByteArray(",}]").contains(text[end])) ++end;
                text.replace(colon + 1, end - colon - 1,
                             replacements[std::size_t(below(qsizetype(replacements.size())))]);
            }
        } else {  // a digit of some number changes
            // The first occurrence of a random digit from the offset on is replaced by another
            // random digit, which may be the same one.
            const qsizetype digit = text.indexOf(QByteArray::number(below(10)), at);
            // When the digit is not found, the text is tried unchanged.
            if (digit >= 0) text[digit] = char('0' + below(10));
        }
        // Any valid JSON hexagon project must be read whole or refused.
        Result<std::unique_ptr<Collage>> read = collageFromJsonData(text);
        // Each refusal must carry the corrupt-file message and nothing else.
        if (!read) {
            ASSERT_EQ(read.error().message, kCorrupt);
            continue;
        }
        ++accepted;
        // A read collage is saved, reopened and saved again.
        const QByteArray again = saved(*read.value());
        Result<std::unique_ptr<Collage>> reopened = collageFromJsonData(again);
        ASSERT_TRUE(reopened) << again.toStdString();
        // The second save equals the first, so a read project is stable on saving.
        ASSERT_EQ(saved(*reopened.value()), again);
    }
    // At least one and fewer than all rounds are read, so both outcomes are exercised.
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, 800);
}

}  // namespace
}  // namespace quillon
