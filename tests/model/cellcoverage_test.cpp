#include "model/cellcoverage.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace quillon {
namespace {

using Edge = CellCoverage::Edge;

std::vector<int> row(const CellCoverage& coverage, int y, int x, int count) {
    std::vector<uchar> bytes(std::size_t(count), 77);
    coverage.coverRow(y, x, count, bytes.data());
    return std::vector<int>(bytes.begin(), bytes.end());
}

// The square from x = 2.5 to 7.5 and y = 1 to 5, drawn clockwise and counter-clockwise.
const QList<QPointF> kSquare = {{2.5, 1.0}, {7.5, 1.0}, {7.5, 5.0}, {2.5, 5.0}};
const QList<QPointF> kSquareReversed = {{2.5, 5.0}, {7.5, 5.0}, {7.5, 1.0}, {2.5, 1.0}};

TEST(CellCoverage, SmoothEdgesFilterAcrossOnePixel) {
    for (const auto& square : {kSquare, kSquareReversed}) {
        const CellCoverage coverage = CellCoverage::polygon(square);
        // Pixel centres at 2.5 and 7.5 lie on the edges: half covered.
        EXPECT_EQ(row(coverage, 2, 0, 10),
                  (std::vector<int>{0, 0, 128, 255, 255, 255, 255, 128, 0, 0}));
        EXPECT_EQ(row(coverage, 0, 0, 10), std::vector<int>(10, 0));
        EXPECT_EQ(row(coverage, 5, 0, 10), std::vector<int>(10, 0));
        // Only the pixels asked for are written, from x on.
        EXPECT_EQ(row(coverage, 2, 6, 3), (std::vector<int>{255, 128, 0}));
    }
}

TEST(CellCoverage, CoveringEdgesReachBeyondTheOutlineWholly) {
    // The left edge (from the last vertex to the first) and the bottom edge cover.
    const CellCoverage coverage =
        CellCoverage::polygon(kSquare, {Edge::Smooth, Edge::Smooth, Edge::Smooth, Edge::Covering});
    // Centres 1.25 or less left of x = 2.5 are covered wholly: 1.5 yes, 0.5 no.
    EXPECT_EQ(row(coverage, 2, 0, 10),
              (std::vector<int>{0, 255, 255, 255, 255, 255, 255, 128, 0, 0}));
    const CellCoverage below =
        CellCoverage::polygon(kSquare, {Edge::Covering, Edge::Smooth, Edge::Smooth, Edge::Smooth});
    EXPECT_EQ(row(below, 0, 2, 3), (std::vector<int>{128, 255, 255}));  // centre 0.5 lies 0.5 out
    EXPECT_EQ(row(below, -1, 2, 3), (std::vector<int>{0, 0, 0}));       // centre -0.5 lies 1.5 out
}

TEST(CellCoverage, EllipseIsWholeInsideAndSmoothAtItsEdge) {
    const CellCoverage circle = CellCoverage::ellipse(QRectF(5.0, 5.0, 10.0, 10.0));
    const std::vector<int> middle = row(circle, 9, 0, 20);
    EXPECT_EQ(middle[9], 255);
    EXPECT_EQ(middle[10], 255);
    // Centre (5.5, 9.5) lies 0.47 inside the circle, (4.5, 9.5) 0.52 outside.
    EXPECT_NEAR(middle[5], 248, 1);
    EXPECT_EQ(middle[4], 0);
    EXPECT_EQ(middle[3], 0);
    EXPECT_EQ(row(circle, 3, 0, 20), std::vector<int>(20, 0));
    // A point on the circle's edge, off the axes, is half covered.
    EXPECT_NEAR(row(circle, 13, 0, 20)[13], 128, 40);
}

TEST(CellCoverage, OutlinesWithoutAreaCoverNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const CellCoverage& coverage :
         {CellCoverage::polygon({{1, 1}, {9, 9}}), CellCoverage::polygon({{1, 1}, {5, 5}, {9, 9}}),
          CellCoverage::polygon({{1, 1}, {9, 1}, {nan, 9}}),
          CellCoverage::ellipse(QRectF(2, 2, 0, 8)), CellCoverage::ellipse(QRectF(nan, 2, 5, 8))}) {
        EXPECT_EQ(row(coverage, 3, 0, 12), std::vector<int>(12, 0));
    }
}

}  // namespace
}  // namespace quillon
