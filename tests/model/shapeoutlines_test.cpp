/*
 * Checks the outline helpers against exact geometry: the picture outline for each shape code,
 * rounded polygons built from point lists, one rounded corner appended to a path, the resize
 * cursor per code and the dash pattern on a painter. piecesOf takes a path apart into its start
 * point, the end points of its line elements and its cubic curves, each rebuilt with its own
 * starting point, so tests can compare corners and control points directly. Curves are judged by
 * sampling them with Cubic::at against the expected circle. Dashes are judged by rendering into an
 * image and counting pixel runs along a row.
 */
#include "model/shapeoutlines.h"

#include "base/programmererror.h"

#include <QImage>
#include <QPainter>
#include <QPen>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quillon {
namespace {

// Default absolute tolerance for expectNear; bounds and circle checks pass their own looser ones.
constexpr double Tolerance = 1e-9;

struct Cubic {
    QPointF from, c1, c2, to;
    // Bernstein form with weights s³, 3s²t, 3st² and t³, which sum to 1; at t = 0.5 they are 1/8,
    // 3/8, 3/8, 1/8, and at(0) is from while at(1) is to.
    QPointF at(double t) const {
        const double s = 1 - t;
        return from * (s * s * s) + c1 * (3 * s * s * t) + c2 * (3 * s * t * t) + to * (t * t * t);
    }
};

// The path read back as its start, the corner points of its straight pieces and its curves.
struct Pieces {
    // Only the last move is kept, so a path with several subpaths reports the start of its last
    // one.
    QPointF start;
    std::vector<QPointF> lineEnds;
    std::vector<Cubic> cubics;
};

Pieces piecesOf(const QPainterPath& path) {
    Pieces pieces;
    // End point of the previous element, needed because a curve element does not carry its own
    // starting point.
    QPointF current;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // QPainterPath stores a curve as three elements: the curve element holding the first
        // control point, then two data elements holding the second control point and the end
        // point.
        if (e.isMoveTo()) {
            pieces.start = e;
        } else if (e.isLineTo()) {
            pieces.lineEnds.push_back(e);
        } else if (e.isCurveTo()) {
            pieces.cubics.push_back({current, e, path.elementAt(i + 1), path.elementAt(i + 2)});
            // Together with the loop's ++i this steps past both data elements, so they are never
            // read as line ends.
            i += 2;
            current = pieces.cubics.back().to;
            // Skips the update below, which would otherwise set current to the first control point
            // instead of the curve's end.
            continue;
        }
        current = e;
    }
    return pieces;
}

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

void expectNear(QPointF actual, QPointF expected, double tolerance = Tolerance) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << "y " << actual.y();
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << "x " << actual.x();
}

// Every point of the curve lies on the circle (within what four cubics per circle can do).
void expectOnCircle(const Cubic& cubic, QPointF centre, double radius) {
    // Samples 17 points, t = 0, 1/16, ..., 1; the allowed error grows with the radius, e.g. 0.003
    // for radius 10.
    for (int k = 0; k <= 16; ++k) {
        EXPECT_NEAR(distance(cubic.at(k / 16.0), centre), radius, radius * 3e-4) << "t " << k;
    }
}

struct OutlineCase {
    int shape;
    std::vector<QPointF> vertices;  // for the rect (10, 20, 80, 40)
};

class PolygonOutline : public ::testing::TestWithParam<OutlineCase> {};

// Polygonal codes must give only straight lines, start halfway along the first edge, visit the
// vertices from the second one round to the first, and close back to the start.
TEST_P(PolygonOutline, RunsThroughTheVerticesInOrderWithSharpCorners) {
    const QRectF rect(10, 20, 80, 40);
    const OutlineCase& c = GetParam();
    const QPainterPath path = getPictureEnclosingPathForDrawingRect(rect, c.shape);
    const Pieces pieces = piecesOf(path);
    EXPECT_TRUE(pieces.cubics.empty());
    // For code 2 the start is midway between (50, 20) and (90, 40), at (70, 30).
    expectNear(pieces.start, (c.vertices[0] + c.vertices[1]) / 2);
    // Corners p1 .. p(n-1), then p0, then the closing line back to the start.
    ASSERT_EQ(pieces.lineEnds.size(), c.vertices.size() + 1);
    for (size_t i = 0; i < c.vertices.size(); ++i) {
        // The index wraps, so four vertices give line ends v1, v2, v3 and v0, followed by the
        // closing line.
        expectNear(pieces.lineEnds[i], c.vertices[(i + 1) % c.vertices.size()]);
    }
    expectNear(pieces.lineEnds.back(), pieces.start);
    EXPECT_TRUE(path.contains(rect.center()));
    // Points just inside the corners must fall outside every shape here; for code 4 the edge from
    // (10, 30) to (50, 20) is at y = 29.75 where x = 11, well past y = 21.
    EXPECT_FALSE(path.contains(rect.topLeft() + QPointF(1, 1)));
    EXPECT_FALSE(path.contains(rect.bottomRight() - QPointF(1, 1)));
}

// For the rect (10, 20, 80, 40): code 2 uses the four edge midpoints, code 3 puts its top and
// bottom vertices a quarter of the width in from the sides (30 and 70), code 4 puts its side
// vertices a quarter of the height in from top and bottom (30 and 50).
INSTANTIATE_TEST_SUITE_P(
    Shapes, PolygonOutline,
    ::testing::Values(OutlineCase{2, {{50, 20}, {90, 40}, {50, 60}, {10, 40}}},
                      OutlineCase{3, {{30, 20}, {70, 20}, {90, 40}, {70, 60}, {30, 60}, {10, 40}}},
                      OutlineCase{4,
                                  {{50, 20}, {90, 30}, {90, 50}, {50, 60}, {10, 50}, {10, 30}}}));

TEST(PictureOutline, RectangleCodesGiveTheSameRectangleAndZeroTheInscribedOval) {
    const QRectF rect(10, 20, 80, 40);
    const QPainterPath minusOne = getPictureEnclosingPathForDrawingRect(rect, -1);
    // Codes -1 and 1 must build equal paths, element by element.
    EXPECT_EQ(minusOne, getPictureEnclosingPathForDrawingRect(rect, 1));
    EXPECT_EQ(minusOne.boundingRect(), rect);
    EXPECT_TRUE(minusOne.contains(rect.topLeft() + QPointF(1, 1)));

    const QPainterPath oval = getPictureEnclosingPathForDrawingRect(rect, 0);
    const QRectF bounds = oval.boundingRect();
    EXPECT_NEAR(bounds.left(), 10, 1e-6);
    EXPECT_NEAR(bounds.right(), 90, 1e-6);
    EXPECT_NEAR(bounds.top(), 20, 1e-6);
    EXPECT_NEAR(bounds.bottom(), 60, 1e-6);
    EXPECT_TRUE(oval.contains(rect.center()));
    // (13, 23) is outside the inscribed ellipse: ((13 - 50) / 40)² + ((23 - 40) / 20)² ≈ 0.86 +
    // 0.72 = 1.58, more than 1.
    EXPECT_FALSE(oval.contains(rect.topLeft() + QPointF(3, 3)));
}

TEST(PictureOutline, CodesOutsideTheTableThrow) {
    // The codes -1 to 4 are accepted above, so -2 and everything from 5 up must throw.
    for (int shape : {-2, 5, 6, 7, 8, 9, 1000}) {
        EXPECT_THROW(getPictureEnclosingPathForDrawingRect(QRectF(0, 0, 10, 10), shape),
                     ProgrammerError)
            << shape;
    }
}

TEST(RoundedPolygon, SquareStartsMidEdgeAndHasFourEqualRoundedCorners) {
    // The same square listed in both turning directions; the rounding must come out alike.
    const QList<QPointF> anticlockwise{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const QList<QPointF> clockwise{{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    for (const QList<QPointF>& square : {anticlockwise, clockwise}) {
        const QPainterPath path = getBezierPathFromPts(square, 10);
        const Pieces pieces = piecesOf(path);
        expectNear(pieces.start, (square[0] + square[1]) / 2);
        const QRectF bounds = path.boundingRect();
        EXPECT_NEAR(bounds.left(), 0, 1e-6);
        EXPECT_NEAR(bounds.top(), 0, 1e-6);
        EXPECT_NEAR(bounds.right(), 100, 1e-6);
        EXPECT_NEAR(bounds.bottom(), 100, 1e-6);
        // Corners p1, p2, p3, p0 in turn, each a quarter circle tangent to both of its edges.
        ASSERT_EQ(pieces.cubics.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            const QPointF corner = square[(i + 1) % 4];
            const QPointF before = square[i];
            const QPointF after = square[(i + 2) % 4];
            // Each edge is 100 long, so a tenth of an edge vector is 10, the radius; for corner
            // (100, 0) between (0, 0) and (100, 100) the arc runs from (90, 0) to (100, 10) about
            // (90, 10).
            const QPointF centre = corner + (before - corner) / 10 + (after - corner) / 10;
            const Cubic& arc = pieces.cubics[i];
            expectNear(arc.from, corner + (before - corner) / 10);
            expectNear(arc.to, corner + (after - corner) / 10);
            expectOnCircle(arc, centre, 10);
        }
        EXPECT_TRUE(path.contains(QPointF(50, 50)));
        // (1, 1) is about 12.7 from the corner centre (10, 10), beyond the radius, so the rounded
        // corner leaves it out.
        EXPECT_FALSE(path.contains(QPointF(1, 1)));
    }
}

TEST(RoundedPolygon, FewerThanTwoPointsIsAProgrammerError) {
    EXPECT_THROW(getBezierPathFromPts({}, 5), ProgrammerError);
    EXPECT_THROW(getBezierPathFromPts({{1, 1}}, 5), ProgrammerError);
}

struct ArcCase {
    const char* name;
    QPointF p0, p1, p2;
    double radius;
    // Expected tangent point on each segment and the centre of the circle of the given radius.
    QPointF tangentStart, tangentEnd, centre;
};

class ArcFromPoint : public ::testing::TestWithParam<ArcCase> {};

TEST_P(ArcFromPoint, TouchesBothSegmentsTangentially) {
    const ArcCase& c = GetParam();
    QPainterPath path;
    path.moveTo(c.p0);
    // From the current point p0 the call must add one line to the first tangent point, then curves
    // ending at the second.
    appendArcFromPoint(path, c.p1, c.p2, c.radius);
    const Pieces pieces = piecesOf(path);
    ASSERT_EQ(pieces.lineEnds.size(), 1u);
    expectNear(pieces.lineEnds[0], c.tangentStart);
    ASSERT_FALSE(pieces.cubics.empty());
    expectNear(pieces.cubics.back().to, c.tangentEnd);
    expectNear(path.currentPosition(), c.tangentEnd);
    for (const Cubic& piece : pieces.cubics) expectOnCircle(piece, c.centre, c.radius);
    // Leaves the first segment and joins the second without a kink.
    const QPointF outDirection = pieces.cubics.front().c1 - c.tangentStart;
    // A cubic's direction at its start is c1 - from and at its end to - c2.
    const QPointF inDirection = c.tangentEnd - pieces.cubics.back().c2;
    const auto sameDirection = [](QPointF a, QPointF b) {
        // Parallel when the cross product is tiny against both lengths; the positive dot product
        // rules out pointing the opposite way.
        return std::fabs(a.x() * b.y() - a.y() * b.x()) <
                   1e-9 * std::hypot(a.x(), a.y()) * std::hypot(b.x(), b.y()) &&
               QPointF::dotProduct(a, b) > 0;
    };
    EXPECT_TRUE(sameDirection(outDirection, c.p1 - c.p0));
    EXPECT_TRUE(sameDirection(inDirection, c.p2 - c.p1));
}

const double Root3 = std::sqrt(3.0);

// Cases are named by their name field. In the acute case the second tangent point is 10√3 along
// (1/2, √3/2), i.e. (5√3, 15); in the obtuse case 10/√3 along it, i.e. (5/√3, 5). In the last case
// the edges are only 5 long, yet the tangent points sit 10 from the corner.
INSTANTIATE_TEST_SUITE_P(
    Corners, ArcFromPoint,
    ::testing::Values(
        ArcCase{
            "RightAngleTurningLeft", {100, 0}, {0, 0}, {0, 100}, 10, {10, 0}, {0, 10}, {10, 10}},
        ArcCase{
            "RightAngleTurningRight", {0, 100}, {0, 0}, {100, 0}, 10, {0, 10}, {10, 0}, {10, 10}},
        // A 60 degree corner: the circle touches 10 * sqrt(3) from the corner, its centre 20 away.
        ArcCase{"Acute",
                {100, 0},
                {0, 0},
                {50, 50 * Root3},
                10,
                {10 * Root3, 0},
                {5 * Root3, 15},
                {10 * Root3, 10}},
        // A 120 degree corner: touches 10 / sqrt(3) from the corner.
        ArcCase{"Obtuse",
                {-100, 0},
                {0, 0},
                {50, 50 * Root3},
                10,
                {-10 / Root3, 0},
                {5 / Root3, 5},
                {-10 / Root3, 10}},
        // Tangent points beyond the segments are not clamped to them.
        ArcCase{
            "RadiusLargerThanTheEdges", {5, 0}, {0, 0}, {0, 5}, 10, {10, 0}, {0, 10}, {10, 10}}),
    [](const ::testing::TestParamInfo<ArcCase>& info) { return std::string(info.param.name); });

// None of these has a corner to round, so only a line to p1 is added and the current point ends at
// the corner.
TEST(ArcFromPoint, WithoutACornerToRoundDrawsALineToTheCorner) {
    struct Case {
        QPointF p1, p2;
        double radius;
    } cases[] = {
        {{100, 0}, {100, 100}, 0},             // no radius
        {{100, 0}, {100, 100}, -3},            // negative radius
        {{100, 0}, {100, 100}, std::nan("")},  // no radius at all
        {{100, 0}, {200, 0}, 10},              // straight on
        {{100, 0}, {50, 0}, 10},               // straight back
        {{100, 0}, {100, 0}, 10},              // second segment of length zero
        {{0, 0}, {100, 100}, 10},              // first segment of length zero
    };
    for (const Case& c : cases) {
        QPainterPath path;
        path.moveTo(0, 0);
        appendArcFromPoint(path, c.p1, c.p2, c.radius);
        const Pieces pieces = piecesOf(path);
        EXPECT_TRUE(pieces.cubics.empty()) << c.p1.x() << "," << c.p2.x() << " r " << c.radius;
        expectNear(path.currentPosition(), c.p1);
    }
}

TEST(ArcFromPoint, NeedsACurrentPoint) {
    QPainterPath empty;
    EXPECT_THROW(appendArcFromPoint(empty, {1, 0}, {1, 1}, 1), ProgrammerError);
}

TEST(ResizeCursor, VerticalDiagonalsAndHorizontal) {
    // Codes 2, 3 and 4 pick the vertical and the two diagonal resize cursors; every other code
    // tried gets the horizontal one.
    EXPECT_EQ(cursorFor(2), Qt::SizeVerCursor);
    EXPECT_EQ(cursorFor(3), Qt::SizeBDiagCursor);
    EXPECT_EQ(cursorFor(4), Qt::SizeFDiagCursor);
    for (int code : {1, 0, 5, 15, -1}) EXPECT_EQ(cursorFor(code), Qt::SizeHorCursor) << code;
}

// Runs of painted and unpainted pixels along row y, from x0 to x1 exclusive.
std::vector<int> runLengths(const QImage& image, int y, int x0, int x1) {
    // Alpha above 127 counts as painted; the first run takes the state of pixel x0.
    std::vector<int> runs;
    bool painted = qAlpha(image.pixel(x0, y)) > 127;
    int run = 0;
    for (int x = x0; x < x1; ++x) {
        const bool p = qAlpha(image.pixel(x, y)) > 127;
        if (p != painted) {
            // A run is recorded only when the state flips, so the run still open at x1 is dropped
            // and a row that never changes gives no runs at all.
            runs.push_back(run);
            run = 0;
            painted = p;
        }
        ++run;
    }
    return runs;
}

TEST(Dash, StrokesTwoUnitsOnTwoOffWhateverThePenWidthAndRemovesCleanly) {
    // At pen widths 1 and 3 alike every run between changes on the dashed row must be 2 pixels;
    // after removal the pen is solid again at its own width.
    for (double width : {1.0, 3.0}) {
        QImage image(60, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::FlatCap));
        addDashToContext(painter);
        // y = 10.5 centres the line on pixel row 10, the row sampled; at width 3 rows 9 to 11 are
        // covered.
        painter.drawLine(QPointF(0, 10.5), QPointF(60, 10.5));
        removeDashFromContext(painter);
        EXPECT_EQ(painter.pen().style(), Qt::SolidLine);
        EXPECT_EQ(painter.pen().widthF(), width);
        painter.drawLine(QPointF(0, 16.5), QPointF(60, 16.5));
        painter.end();

        for (int run : runLengths(image, 10, 0, 60)) EXPECT_EQ(run, 2) << "pen width " << width;
        // Row 16 never changes state, so the undashed line is continuous across all 60 pixels.
        EXPECT_TRUE(runLengths(image, 16, 0, 60).empty()) << "pen width " << width;
    }
}

TEST(Dash, LeavesAnInvisiblePenInvisible) {
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    addDashToContext(painter);
    EXPECT_EQ(painter.pen().style(), Qt::NoPen);
    removeDashFromContext(painter);
    EXPECT_EQ(painter.pen().style(), Qt::NoPen);
}

}  // namespace
}  // namespace quillon
