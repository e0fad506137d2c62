/*
 * Computes where each cell of a hexagon, circle or diamond lattice sits in a drawing area, and the
 * inset outlines that tiles are drawn in; triangles get only block sizes. A lattice call centres
 * the whole block of cells by halving the area left over, places the cell's first vertex from its
 * row and column, and passes that point to the per-shape vertex builder. The spacing and stroke
 * insets move those vertices inward, and the rectangles and paths are all derived from the
 * resulting lists. Each function that takes a Lattice checks for finite sizes and a shape from 0
 * to 3 before it computes anything.
 */
#include "model/hexagonposition.h"

#include "base/programmererror.h"
#include "model/pictureplacement.h"
#include "model/shapeoutlines.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace quillon {

namespace {

// The constants as the lattice has always used them, so that cells land on the same pixels.
constexpr double kSqrt3 = 1.7320508075688772;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kHalfSqrt3 = 0.8660254037844386;
constexpr double kHalfSqrt2 = 0.7071067811865475;

// Shape 4 gets its own message because the size functions accept it while the vertex functions
// reject it; any other code reports the number it got.
[[noreturn]] void unknownShape(qint64 shape) {
    if (shape == HexagonPosition::HexShapeTriangle) throw ProgrammerError("Needs implementation");
    throw ProgrammerError("no hexagon cell shape " + std::to_string(shape));
}

// The vertex switches send any unlisted code to the diamond branch, so this check must run first
// or shape 4 and unknown codes would silently draw diamonds.
void requireCellGeometry(qint64 shape) {
    if (shape < HexagonPosition::HexShapeFlatHexagon || shape > HexagonPosition::HexShapeDiamond) {
        unknownShape(shape);
    }
}

// A NaN or infinite size would spread into every vertex with no error, so it is stopped here;
// counts and shape are integers and need no check.
void requireFinite(const HexagonPosition::Lattice& lattice) {
    if (!std::isfinite(lattice.sideLength) || !std::isfinite(lattice.width) ||
        !std::isfinite(lattice.height)) {
        throw ProgrammerError("hexagon lattice with a size that is not a finite number");
    }
}

QRectF boundingRect(const QList<QPointF>& points) {
    return PicturePlacement::getBoundingRectOfPts(
        std::vector<QPointF>(points.begin(), points.end()));
}

// The outline of a vertex list: the inscribed circle of its square for the circle shape, else
// the polygon rounded by radius.
QPainterPath outlineOf(const QList<QPointF>& vertices, qint64 shape, double radius) {
    // For the circle the list is the enclosing square from the vertex builder, so the ellipse is a
    // circle of diameter √3·s, and radius is ignored.
    if (shape == HexagonPosition::HexShapeCircle) {
        QPainterPath circle;
        circle.addEllipse(boundingRect(vertices));
        return circle;
    }
    return getBezierPathFromPts(vertices, radius);
}

}  // namespace

// Flat rows step by half a cell height, so n rows reach (n − 1)·√3s/2 + √3s = (n + 1)·√3s/2. With
// s = 10 and n = 2: flat ≈ 25.98, pointed (7·10)/2 = 35, diamond ≈ 21.21, triangle ≈ 17.32.
double HexagonPosition::heightOfShapesForRowCount(qint64 n, double sideLength, qint64 shape) {
    const double rows = double(n);
    switch (shape) {
        case HexShapeFlatHexagon:
        case HexShapeCircle:
            return (rows + 1.0) * sideLength * kSqrt3 / 2.0;
        case HexShapePointedHexagon:
            return (3.0 * rows + 1.0) * sideLength / 2.0;
        case HexShapeDiamond:
            return (rows + 1.0) * sideLength * kSqrt2 / 2.0;
        case HexShapeTriangle:
            return rows * sideLength * kSqrt3 / 2.0;
        default:
            unknownShape(shape);
    }
}

// A flat cell reaches 0.5s left and 1.5s right of its first vertex and columns step by 1.5s, so n
// columns span 1.5s·n + 0.5s; s = 10 and n = 2 give 35.
double HexagonPosition::widthOfShapesForColumnCount(qint64 n, double sideLength, qint64 shape) {
    const double columns = double(n);
    switch (shape) {
        case HexShapeFlatHexagon:
        case HexShapeCircle:
            return (1.5 * columns + 0.5) * sideLength;
        case HexShapePointedHexagon:
            return (columns + 1.0) * sideLength * kSqrt3 / 2.0;
        case HexShapeDiamond:
            return (columns + 1.0) * sideLength * kSqrt2 / 2.0;
        case HexShapeTriangle:
            return (columns + 1.0) * sideLength / 2.0;
        default:
            unknownShape(shape);
    }
}

QList<QPointF> HexagonPosition::getBoundingVerticesSideLength(const Lattice& lattice, qint64 row,
                                                              qint64 column) {
    requireFinite(lattice);
    requireCellGeometry(lattice.shape);
    const double s = lattice.sideLength;
    // Half the leftover on each side centres the block: width 100 with two flat columns of s = 10
    // (35 wide) gives x0 = 32.5. A negative value means the block is larger than the area.
    const double x0 =
        (lattice.width - widthOfShapesForColumnCount(lattice.columnCount, s, lattice.shape)) / 2.0;
    const double y0 =
        (lattice.height - heightOfShapesForRowCount(lattice.rowCount, s, lattice.shape)) / 2.0;
    const double r = double(row);
    const double c = double(column);
    double x = 0.0;
    double y = 0.0;
    switch (lattice.shape) {
        case HexShapeFlatHexagon:
        case HexShapeCircle:
            // The first vertex is the lower-left corner, 0.5s right of the leftmost point, so
            // column 0 spans exactly from x0: 37.5 in the example, covering 32.5 to 52.5.
            x = x0 + (1.5 * c + 0.5) * s;
            y = y0 + r * kSqrt3 * s / 2.0;
            break;
        case HexShapePointedHexagon:
            // The first vertex is the bottom tip at the cell's centre x, half a width (√3s/2) in
            // from its left side; columns step by half a width and rows by 1.5s.
            x = x0 + (0.5 * c + 0.5) * kSqrt3 * s;
            y = y0 + 1.5 * r * s;
            break;
        default:  // the diamond
            // The diamond's bottom tip likewise sits half a diagonal (√2s/2) in from its left
            // corner, and columns and rows both step by half a diagonal.
            x = x0 + (0.5 * c + 0.5) * kSqrt2 * s;
            y = y0 + r * s * kHalfSqrt2;
            break;
    }
    return getBoundingVerticesSideLength(s, x, y, lattice.shape);
}

QList<QPointF> HexagonPosition::getBoundingVerticesSideLength(double s, double x, double y,
                                                              qint64 shape) {
    requireCellGeometry(shape);
    const double h = kSqrt3 * s;
    switch (shape) {
        case HexShapeFlatHexagon:
            return {{x, y},         {x + s, y}, {x + 1.5 * s, y + kHalfSqrt3 * s},
                    {x + s, y + h}, {x, y + h}, {x - 0.5 * s, y + kHalfSqrt3 * s}};
        case HexShapePointedHexagon:
            return {{x, y},           {x + h / 2.0, y + 0.5 * s}, {x + h / 2.0, y + 1.5 * s},
                    {x, y + 2.0 * s}, {x - h / 2.0, y + 1.5 * s}, {x - h / 2.0, y + 0.5 * s}};
        case HexShapeCircle: {
            // Shifting the square of side h left by (h − s)/2 puts its centre at x + s/2, the
            // centre of a flat hexagon with the same first vertex.
            const double left = x - (h - s) / 2.0;
            return {{left, y}, {left + h, y}, {left + h, y + h}, {left, y + h}};
        }
        default: {  // the diamond
            const double d = kSqrt2 * s / 2.0;
            return {{x, y}, {x + d, y + d}, {x, y + kSqrt2 * s}, {x - d, y + d}};
        }
    }
}

QRectF HexagonPosition::getPositionRectSideLength(const Lattice& lattice, qint64 row,
                                                  qint64 column) {
    return boundingRect(getBoundingVerticesSideLength(lattice, row, column));
}

QList<QPointF> HexagonPosition::getVerticesMovedInsideBy(double distance,
                                                         const QList<QPointF>& vertices) {
    // Moving by nothing leaves every vertex where it is, as the formula below would.
    if (distance == 0.0) return vertices;
    const qsizetype n = vertices.size();
    QList<QPointF> moved;
    moved.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        // Neighbours wrap around the list; an empty list never enters the loop, and a single point
        // has zero-length edges and is copied.
        const QPointF p0 = vertices[(n - 1 + i) % n];
        const QPointF p1 = vertices[i];
        const QPointF p2 = vertices[(i + 1) % n];
        const double d1 = PicturePlacement::distanceBetweenPt1(p0, p1);
        const double d2 = PicturePlacement::distanceBetweenPt1(p1, p2);
        const double d3 = PicturePlacement::distanceBetweenPt1(p0, p2);
        // A zero-length edge gives no direction to move along; the negated test also sends NaN
        // lengths here.
        if (!(d1 > 0.0) || !(d2 > 0.0)) {
            moved.append(p1);
            continue;
        }
        // Rounding may carry the cosine a hair outside [-1, 1], where acos has no value.
        const double cosine =
            std::clamp((d1 * d1 + d2 * d2 - d3 * d3) / (2.0 * d1 * d2), -1.0, 1.0);
        // The law of cosines gives the angle at p1; w adds the unit vectors towards both
        // neighbours, so it lies along the angle's bisector, inside a convex polygon.
        const float theta = std::acos(float(cosine));
        const QPointF w = (p0 - p1) / d1 + (p2 - p1) / d2;
        const float length = std::sqrt(float(w.x() * w.x() + w.y() * w.y()));
        const float halfSine = std::sin(theta * 0.5f);
        // A straight corner makes w zero and a folded one makes sin(θ/2) zero; neither gives a
        // bisector point, so the vertex stays.
        if (!(length > 0.0f) || !(halfSine > 0.0f)) {
            moved.append(p1);
            continue;
        }
        // Moving distance / sin(θ/2) along the bisector leaves the point at distance from both
        // edges: a 90° corner moved by 1 goes √2 along the diagonal; a 120° hexagon corner moved
        // by 2 goes about 2.31.
        const QPointF inward = p1 + w / double(length) * (distance / double(halfSine));
        moved.append(std::isfinite(inward.x()) && std::isfinite(inward.y()) ? inward : p1);
    }
    return moved;
}

QList<QPointF> HexagonPosition::getDrawVerticesSpacingWidth(double spacingWidth,
                                                            const Lattice& lattice, qint64 row,
                                                            qint64 column) {
    return getVerticesMovedInsideBy(spacingWidth,
                                    getBoundingVerticesSideLength(lattice, row, column));
}

QList<QPointF> HexagonPosition::getPictureContainingVerticesSpacingWidth(
    double spacingWidth, double strokeWidth, const Lattice& lattice, qint64 row, qint64 column) {
    // Two passes, not one by the sum: the picture lies exactly where drawing always put it.
    return getVerticesMovedInsideBy(
        strokeWidth, getDrawVerticesSpacingWidth(spacingWidth, lattice, row, column));
}

QRectF HexagonPosition::getPictureContainingRectSpacingWidth(double spacingWidth,
                                                             double strokeWidth,
                                                             const Lattice& lattice, qint64 row,
                                                             qint64 column) {
    return boundingRect(
        getPictureContainingVerticesSpacingWidth(spacingWidth, strokeWidth, lattice, row, column));
}

QPainterPath HexagonPosition::getPictureContainingBezierPathSpacingWidth(
    double spacingWidth, double strokeWidth, double radiusSize, const Lattice& lattice, qint64 row,
    qint64 column) {
    // The corners were moved in by the stroke as well, so the rounding radius drops by the same
    // amount: radiusSize 8 with stroke 3 rounds by 5.
    return outlineOf(
        getPictureContainingVerticesSpacingWidth(spacingWidth, strokeWidth, lattice, row, column),
        lattice.shape, radiusSize - strokeWidth);
}

QPainterPath HexagonPosition::getDrawBezierPathSpacingWidth(double spacingWidth, double radiusSize,
                                                            const Lattice& lattice, qint64 row,
                                                            qint64 column) {
    return outlineOf(getDrawVerticesSpacingWidth(spacingWidth, lattice, row, column), lattice.shape,
                     radiusSize);
}

QPainterPath HexagonPosition::getOuterBezierPathSideLength(const Lattice& lattice, qint64 row,
                                                           qint64 column) {
    return outlineOf(getBoundingVerticesSideLength(lattice, row, column), lattice.shape, 0.0);
}

}  // namespace quillon
