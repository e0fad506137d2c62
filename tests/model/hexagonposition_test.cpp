/*
 * Checks the static geometry of HexagonPosition for flat and pointed hexagons, circles and
 * diamonds. It covers the vertices of one cell from its first vertex and side length, the size of
 * a lattice of rows and columns, cell rects and vertices within a Lattice centred in its area,
 * polygons moved inward by spacing and stroke, and the rounded outlines built from them. A Lattice
 * is built from side length, area width, area height, row count, column count and shape. Cells use
 * doubled coordinates, where a row and column of the same parity name a cell. Shapes without
 * geometry and non-finite sizes must throw ProgrammerError.
 */
#include "model/hexagonposition.h"

#include "base/programmererror.h"
#include "model/shapeoutlines.h"

#include <gtest/gtest.h>

#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <limits>
#include <string>

namespace quillon {
namespace {

using Hex = HexagonPosition;

constexpr double kSqrt3 = 1.7320508075688772;
constexpr double kSqrt2 = 1.4142135623730951;

// The vertex counts must match before the coordinates are compared one by one, each axis within
// tolerance and labelled with its index.
void expectPoints(const QList<QPointF>& actual, const QList<QPointF>& expected, double tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x(), expected[i].x(), tolerance) << "vertex " << i;
        EXPECT_NEAR(actual[i].y(), expected[i].y(), tolerance) << "vertex " << i;
    }
}

void expectRect(const QRectF& actual, const QRectF& expected, double tolerance) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

// Twice the signed area: positive for a counter-clockwise list with y up.
double signedArea2(const QList<QPointF>& p) {
    double sum = 0.0;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QPointF& a = p[i];
        const QPointF& b = p[(i + 1) % p.size()];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return sum;
}

// ---- One cell from its first vertex -------------------------------------------------------

struct ShapeCase {
    qint64 shape;
    QList<QPointF> vertices;  // s = 10, first vertex (0, 0)
    // The bounding rect of those vertices.
    QRectF bounds;
};

class CellShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(CellShape, VerticesRunCounterClockwiseFromALowestVertex) {
    const ShapeCase& k = GetParam();
    // Besides exact vertices, the list must wind counter-clockwise and start at a vertex whose y
    // is no greater than any other's.
    const QList<QPointF> vertices = Hex::getBoundingVerticesSideLength(10.0, 0.0, 0.0, k.shape);
    expectPoints(vertices, k.vertices, 1e-12);
    EXPECT_GT(signedArea2(vertices), 0.0);
    for (const QPointF& p : vertices) EXPECT_GE(p.y(), vertices.front().y());
    expectRect(QPolygonF(vertices).boundingRect(), k.bounds, 1e-12);
}

// With side 10 the flat hexagon is 20 wide and 10 sqrt(3) high; the pointed one is 10 sqrt(3) wide
// and 20 high. The diamond's diagonals are 10 sqrt(2), and the circle's square has side 10
// sqrt(3), so it starts at 5 - 5 sqrt(3).
INSTANTIATE_TEST_SUITE_P(
    Shapes, CellShape,
    ::testing::Values(
        ShapeCase{Hex::HexShapeFlatHexagon,
                  {{0, 0},
                   {10, 0},
                   {15, 8.660254037844386},
                   {10, 17.32050807568877},
                   {0, 17.32050807568877},
                   {-5, 8.660254037844386}},
                  {-5, 0, 20, 17.32050807568877}},
        ShapeCase{Hex::HexShapePointedHexagon,
                  {{0, 0},
                   {8.660254037844386, 5},
                   {8.660254037844386, 15},
                   {0, 20},
                   {-8.660254037844386, 15},
                   {-8.660254037844386, 5}},
                  {-8.660254037844386, 0, 17.32050807568877, 20}},
        // The circle's square, centred at x = 5 like the flat hexagon of the same first vertex.
        ShapeCase{Hex::HexShapeCircle,
                  {{-3.6602540378443855, 0},
                   {13.660254037844386, 0},
                   {13.660254037844386, 17.32050807568877},
                   {-3.6602540378443855, 17.32050807568877}},
                  {-3.6602540378443855, 0, 17.32050807568877, 17.32050807568877}},
        ShapeCase{Hex::HexShapeDiamond,
                  {{0, 0},
                   {7.0710678118654755, 7.0710678118654755},
                   {0, 14.142135623730951},
                   {-7.0710678118654755, 7.0710678118654755}},
                  {-7.0710678118654755, 0, 14.142135623730951, 14.142135623730951}}));

TEST(HexagonPosition, LatticeSizesPerShape) {
    struct Case {
        qint64 shape;
        double height, width;  // of 3 rows and 3 columns with s = 2
    };
    // Flat hexagon of side 2: three columns span 10, one cell of 4 plus two column steps of 3, and
    // three rows span 4 sqrt(3), one cell of 2 sqrt(3) plus two half-cell steps. The pointed
    // hexagon swaps the two sizes, circles take the flat hexagon's box, and triangles have sizes
    // even though they have no vertices.
    const Case cases[] = {{Hex::HexShapeFlatHexagon, 4 * kSqrt3, 10},
                          {Hex::HexShapePointedHexagon, 10, 4 * kSqrt3},
                          {Hex::HexShapeCircle, 4 * kSqrt3, 10},
                          {Hex::HexShapeDiamond, 4 * kSqrt2, 4 * kSqrt2},
                          {Hex::HexShapeTriangle, 3 * kSqrt3, 4}};
    for (const Case& k : cases) {
        EXPECT_NEAR(Hex::heightOfShapesForRowCount(3, 2.0, k.shape), k.height, 1e-12) << k.shape;
        EXPECT_NEAR(Hex::widthOfShapesForColumnCount(3, 2.0, k.shape), k.width, 1e-12) << k.shape;
    }
    // Shape 5 is none of the known shapes and must throw.
    EXPECT_THROW(Hex::heightOfShapesForRowCount(3, 2.0, 5), ProgrammerError);
}

// ---- Cells of a lattice ---------------------------------------------------------------------

// Whole cells of a 5 x 6 lattice fill the lattice box centred in the area, and neighbouring
// cells share an edge.
class LatticeShape : public ::testing::TestWithParam<qint64> {};

TEST_P(LatticeShape, WholeCellsFillTheCentredBoxAndNeighboursShareEdges) {
    const qint64 shape = GetParam();
    // Side 7 in a 300 x 200 area, with 5 rows and 6 columns.
    const Hex::Lattice lattice{7.0, 300.0, 200.0, 5, 6, shape};
    const double boxWidth = Hex::widthOfShapesForColumnCount(6, 7.0, shape);
    const double boxHeight = Hex::heightOfShapesForRowCount(5, 7.0, shape);
    QRectF united;
    // Only places whose row and column share parity are cells, so c starts at r % 2 and steps by
    // 2.
    for (qint64 r = 0; r < 5; ++r) {
        for (qint64 c = r % 2; c < 6; c += 2) {
            united = united.united(Hex::getPositionRectSideLength(lattice, r, c));
        }
    }
    // Circles are as high as the flat hexagons in their places, and narrower by 2s - sqrt(3)s.
    const double narrower = shape == Hex::HexShapeCircle ? (2.0 - kSqrt3) * 7.0 : 0.0;
    // The union must be the lattice box centred in the area, so for example x starts at (300 -
    // boxWidth) / 2.
    expectRect(united,
               QRectF((300.0 - boxWidth + narrower) / 2, (200.0 - boxHeight) / 2,
                      boxWidth - narrower, boxHeight),
               1e-9);

    if (shape == Hex::HexShapeCircle) return;  // circles touch at one point only
    // The edge neighbours of (2, 2) in the doubled-coordinate lattice.
    const std::pair<qint64, qint64> neighbours[] = {{3, 3}, {1, 1}, {3, 1}, {1, 3}};
    // Each edge neighbour must share exactly two vertices, one whole edge, with cell (2, 2).
    const QList<QPointF> centre = Hex::getBoundingVerticesSideLength(lattice, 2, 2);
    for (auto [r, c] : neighbours) {
        int shared = 0;
        for (const QPointF& p : Hex::getBoundingVerticesSideLength(lattice, r, c)) {
            for (const QPointF& q : centre) {
                if (std::hypot(p.x() - q.x(), p.y() - q.y()) < 1e-9) ++shared;
            }
        }
        EXPECT_EQ(shared, 2) << r << "," << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, LatticeShape,
                         ::testing::Values(Hex::HexShapeFlatHexagon, Hex::HexShapePointedHexagon,
                                           Hex::HexShapeCircle, Hex::HexShapeDiamond));

TEST(HexagonPosition, EdgePlacesLieOutsideTheBoxUnclipped) {
    // A place outside the row and column counts still gets a full-size rect, shifted from place
    // (0, 0) by whole steps.
    const Hex::Lattice lattice{10.0, 200.0, 200.0, 4, 4, Hex::HexShapeFlatHexagon};
    const QRectF corner = Hex::getPositionRectSideLength(lattice, -2, -2);
    const QRectF first = Hex::getPositionRectSideLength(lattice, 0, 0);
    EXPECT_NEAR(corner.x(), first.x() - 30.0, 1e-9);                   // two column steps
    EXPECT_NEAR(corner.y(), first.y() - 2 * kSqrt3 / 2 * 10.0, 1e-9);  // two row steps
    EXPECT_NEAR(corner.width(), 20.0, 1e-9);
}

// ---- Insets and outlines --------------------------------------------------------------------

TEST(HexagonPosition, MovingInwardShiftsEveryEdgeByTheDistance) {
    // A square of side 10 becomes, within single precision, the square of side 8.
    const QList<QPointF> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    expectPoints(Hex::getVerticesMovedInsideBy(1.0, square), {{1, 1}, {9, 1}, {9, 9}, {1, 9}},
                 1e-5);
    // A negative distance moves each edge outward instead, by the same amount.
    expectPoints(Hex::getVerticesMovedInsideBy(-1.0, square),
                 {{-1, -1}, {11, -1}, {11, 11}, {-1, 11}}, 1e-5);

    // A flat hexagon: top and bottom move by d, the side corners by d / sin(60 degrees).
    const QList<QPointF> hexagon =
        Hex::getBoundingVerticesSideLength(10.0, 0.0, 0.0, Hex::HexShapeFlatHexagon);
    // The side corners move in x by 1 / sin(60°) = 2 / sqrt(3), so the width loses 4 / sqrt(3) and
    // the height loses 2.
    const QRectF inset = QPolygonF(Hex::getVerticesMovedInsideBy(1.0, hexagon)).boundingRect();
    expectRect(inset, QRectF(-5 + 2 / kSqrt3, 1, 20 - 4 / kSqrt3, 10 * kSqrt3 - 2), 1e-5);
}

TEST(HexagonPosition, CornersWithoutAnAngleStayFinite) {
    // None of these has a proper angle at every corner. The result must keep the point count, even
    // for one point and an empty list, and hold no NaN or infinity.
    const QList<QPointF> degenerate[] = {{{0, 0}, {0, 0}, {10, 0}, {10, 10}},  // a zero-length edge
                                         {{0, 0}, {5, 0}, {10, 0}, {5, 5}},    // a straight corner
                                         {{0, 0}, {10, 0}},                    // folded corners
                                         {{3, 4}},
                                         {}};
    for (const QList<QPointF>& points : degenerate) {
        const QList<QPointF> moved = Hex::getVerticesMovedInsideBy(1.0, points);
        ASSERT_EQ(moved.size(), points.size());
        for (const QPointF& p : moved) {
            EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y())) << points.size();
        }
    }
    // A cell of side 0 (nothing to draw) gives finite, unmoved vertices.
    const Hex::Lattice empty{0.0, 100.0, 100.0, 4, 4, Hex::HexShapeFlatHexagon};
    // Each vertex collapses onto the centre (50, 50) of the 100 x 100 area.
    for (const QPointF& p : Hex::getPictureContainingVerticesSpacingWidth(1, 1, empty, 0, 0)) {
        EXPECT_EQ(p, QPointF(50, 50));
    }
}

TEST(HexagonPosition, PictureListIsInsetBySpacingThenStroke) {
    // Diamond lattice of side 20; the picture rect uses spacing 1 and stroke width 2.
    const Hex::Lattice lattice{20.0, 400.0, 300.0, 6, 6, Hex::HexShapeDiamond};
    const QRectF cell = Hex::getPositionRectSideLength(lattice, 2, 4);
    // Each edge of the diamond moves by 3, so each corner by 3 sqrt(2).
    const QRectF picture = Hex::getPictureContainingRectSpacingWidth(1.0, 2.0, lattice, 2, 4);
    expectRect(picture, cell.adjusted(3 * kSqrt2, 3 * kSqrt2, -3 * kSqrt2, -3 * kSqrt2), 1e-4);
    // Drawing vertices inset by 3 must equal picture vertices inset by spacing 1 plus stroke 2.
    expectPoints(Hex::getDrawVerticesSpacingWidth(3.0, lattice, 2, 4),
                 Hex::getPictureContainingVerticesSpacingWidth(1.0, 2.0, lattice, 2, 4), 1e-4);
}

TEST(HexagonPosition, OutlinesAreCirclesOrPolygonsRoundedByTheRadius) {
    // For circles the outer path is the circle inside the cell's square: it holds the centre but
    // not a point just inside the square's corner, and its bounds equal the square.
    const Hex::Lattice circles{10.0, 200.0, 200.0, 4, 4, Hex::HexShapeCircle};
    const QRectF square = Hex::getPositionRectSideLength(circles, 1, 1);
    const QPainterPath circle = Hex::getOuterBezierPathSideLength(circles, 1, 1);
    EXPECT_TRUE(circle.contains(square.center()));
    EXPECT_FALSE(circle.contains(square.topLeft() + QPointF(1, 1)));
    expectRect(circle.boundingRect(), square, 1e-9);
    // Drawn with spacing 2 and no stroke, the circle shrinks by 2 on each side.
    expectRect(Hex::getDrawBezierPathSpacingWidth(2.0, 0.0, circles, 1, 1).boundingRect(),
               square.adjusted(2, 2, -2, -2), 1e-4);

    // RadiusSize equal to the stroke width keeps the picture outline sharp; a larger one rounds.
    const Hex::Lattice hexagons{10.0, 200.0, 200.0, 4, 4, Hex::HexShapeFlatHexagon};
    const QList<QPointF> list = Hex::getPictureContainingVerticesSpacingWidth(1, 2, hexagons, 1, 1);
    // The rounding radius used is RadiusSize minus the stroke width: 2 - 2 = 0 keeps corners sharp
    // and 5 - 2 = 3 rounds them, while the outer path uses radius 0.
    EXPECT_EQ(Hex::getPictureContainingBezierPathSpacingWidth(1, 2, 2, hexagons, 1, 1),
              getBezierPathFromPts(list, 0.0));
    EXPECT_EQ(Hex::getPictureContainingBezierPathSpacingWidth(1, 2, 5, hexagons, 1, 1),
              getBezierPathFromPts(list, 3.0));
    EXPECT_EQ(Hex::getOuterBezierPathSideLength(hexagons, 1, 1),
              getBezierPathFromPts(Hex::getBoundingVerticesSideLength(hexagons, 1, 1), 0.0));
}

// ---- Refused shapes and values ------------------------------------------------------------

TEST(HexagonPosition, ShapesWithoutGeometryAndNonFiniteSizesAreProgrammerErrors) {
    // Triangle, the unknown 5 and -1 all throw, both for a single cell and for an outer path in a
    // lattice.
    for (const qint64 shape : {qint64(Hex::HexShapeTriangle), qint64(5), qint64(-1)}) {
        EXPECT_THROW(Hex::getBoundingVerticesSideLength(10.0, 0.0, 0.0, shape), ProgrammerError);
        EXPECT_THROW(Hex::getOuterBezierPathSideLength({10.0, 100, 100, 4, 4, shape}, 0, 0),
                     ProgrammerError);
    }
    // The triangle's error message must say that it needs implementation.
    try {
        Hex::getBoundingVerticesSideLength(10.0, 0.0, 0.0, Hex::HexShapeTriangle);
    } catch (const ProgrammerError& e) {
        EXPECT_NE(std::string(e.what()).find("Needs implementation"), std::string::npos);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A NaN side, an infinite width or a negative infinite height each make the rect call throw.
    for (const Hex::Lattice& bad :
         {Hex::Lattice{nan, 100, 100, 4, 4, 0}, Hex::Lattice{10, inf, 100, 4, 4, 0},
          Hex::Lattice{10, 100, -inf, 4, 4, 0}}) {
        EXPECT_THROW(Hex::getPositionRectSideLength(bad, 0, 0), ProgrammerError);
    }
}

TEST(HexagonPosition, IsAPlainCellRecord) {
    // Built from a string, a HexagonPosition serialises exactly like a Position of the same
    // string, and a default one is empty.
    const Hex cell("picture");
    const Position& asPosition = cell;
    EXPECT_EQ(asPosition.getJsonDictionary(), Position("picture").getJsonDictionary());
    EXPECT_TRUE(Hex().isEmpty());
}

}  // namespace
}  // namespace quillon
