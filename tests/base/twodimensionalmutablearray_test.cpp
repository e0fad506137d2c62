/*
 * Checks the integer and double two-dimensional arrays. New cells read zero, and setValue takes
 * the value first, then row and column, and changes only that cell. Any index outside [0, rows) ×
 * [0, columns) throws ProgrammerError on both read and write. Negative sizes are reported back as
 * given.
 */
#include "base/twodimensionalmutablearray.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(TwoDimensionalMutableArray, StartsAtZeroAndWritesOneCellOnly) {
    TwoDimensionalIntegerMutableArray ints(3, 4);
    TwoDimensionalDoubleMutableArray doubles(3, 4);
    EXPECT_EQ(ints.rowCount(), 3);
    EXPECT_EQ(ints.columnCount(), 4);
    for (qint64 r = 0; r < 3; ++r) {
        for (qint64 c = 0; c < 4; ++c) {
            EXPECT_EQ(ints.getValue(r, c), 0);
            EXPECT_EQ(doubles.getValue(r, c), 0.0);
        }
    }
    // The arguments are value, row 1, column 2. Cell (2, 1) is read afterwards to catch swapped
    // indices.
    ints.setValue(-1, 1, 2);
    doubles.setValue(255.0, 1, 2);
    EXPECT_EQ(ints.getValue(1, 2), -1);
    EXPECT_EQ(ints.getValue(2, 1), 0);
    EXPECT_EQ(doubles.getValue(1, 2), 255.0);
    EXPECT_EQ(doubles.getValue(2, 1), 0.0);
}

struct OutsideCase {
    qint64 rows, columns, row, column;
};

class ArrayIndexOutside : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(ArrayIndexOutside, StopsTheCallerInsteadOfTouchingMemory) {
    const OutsideCase c = GetParam();
    TwoDimensionalIntegerMutableArray a(c.rows, c.columns);
    EXPECT_THROW(a.getValue(c.row, c.column), ProgrammerError);
    EXPECT_THROW(a.setValue(7, c.row, c.column), ProgrammerError);
}

// With 4 columns, row 1 column 4 would land at flat offset 1 × 4 + 4 = 8, which is row 2 column 0.
// Each index must therefore be checked on its own and not only the flat offset. With zero rows or
// negative sizes there are no cells, so even (0, 0) is outside.
INSTANTIATE_TEST_SUITE_P(
    Indexes, ArrayIndexOutside,
    ::testing::Values(OutsideCase{3, 4, 3, 0}, OutsideCase{3, 4, 0, 4}, OutsideCase{3, 4, -1, 0},
                      OutsideCase{3, 4, 0, -1}, OutsideCase{3, 4, 1, 4},  // would alias [2][0]
                      OutsideCase{0, 5, 0, 0}, OutsideCase{-2, -2, 0, 0}));

TEST(TwoDimensionalMutableArray, NonPositiveSizesKeepTheirCountsButHoldNothing) {
    TwoDimensionalDoubleMutableArray a(-2, 5);
    // The count stays -2 as passed, although the array holds no cells.
    EXPECT_EQ(a.rowCount(), -2);
    EXPECT_EQ(a.columnCount(), 5);
}

}  // namespace
}  // namespace quillon
