#include "mosaic/reducedmosaic.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillon {
namespace {

// The block side a canvas asks for: larger than the cells on the device, so that the picture is
// only ever scaled down; none where tiles are large enough to be drawn one by one, or where the
// blocks of a huge mosaic would pass the picture's memory.
TEST(ReducedMosaic, CellSideForCellsOnTheDevice) {
    struct Case {
        double deviceW;
        double deviceH;
        qint64 cells;
        int side;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : {Case{0.4, 0.3, 4'000'000, 1}, Case{0.99, 0.5, 100, 1},
                          Case{1.0, 0.8, 100, 2}, Case{1.07, 1.07, 213'600, 2},
                          Case{0.5, 3.9, 213'600, 4}, Case{4.3, 4.3, 213'600, 8},
                          Case{7.99, 7.0, 213'600, 8}, Case{8.0, 8.0, 100, 0},
                          Case{40.0, 40.0, 100, 0}, Case{4.3, 4.3, 4'000'000, 0},
                          Case{1.5, 1.5, 4'000'000, 2}, Case{nan, 1.0, 100, 0},
                          Case{std::numeric_limits<double>::infinity(), 1.0, 100, 0}}) {
        EXPECT_EQ(ReducedMosaic::cellSideFor(c.deviceW, c.deviceH, c.cells), c.side)
            << c.deviceW << " x " << c.deviceH << ", " << c.cells << " cells";
    }
}

}  // namespace
}  // namespace quillon
