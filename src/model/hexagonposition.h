#pragma once

#include "model/position.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QtGlobal>

namespace quillon {

// The cell record of the hexagon-lattice engine, and the geometry of one lattice cell.
//
// As a record it adds nothing to Position: hexagon cells are stored and read like any other.
// The static functions place a cell of a lattice centred in a drawing area. Coordinates are
// drawing coordinates: y grows upwards, row indexes grow with y and column indexes with x.
// Every vertex list runs counter-clockwise (y up) from a vertex of least y. Only the shapes
// 0..3 have a cell geometry; any other code is a programmer error (ProgrammerError), shape 4
// with the reason "Needs implementation".
class HexagonPosition : public Position {
public:
    using Position::Position;

    // Cell shapes, by the code the project file stores.
    enum HexShape : qint64 {
        HexShapeFlatHexagon = 0,     // horizontal top and bottom edges; 2s wide, sqrt(3)s high
        HexShapePointedHexagon = 1,  // a vertex at top and bottom; sqrt(3)s wide, 2s high
        HexShapeCircle = 2,          // diameter sqrt(3)s, where shape 0's hexagon would be
        HexShapeDiamond = 3,         // a square of side s standing on a corner
        HexShapeTriangle = 4,        // lattice sizes only: no cell geometry
    };

    // One lattice as a drawing area shows it: the side length for that area, the area, the
    // lattice counts and the shape. All numbers must be finite (ProgrammerError otherwise).
    struct Lattice {
        double sideLength = 0.0;
        double width = 0.0;
        double height = 0.0;
        qint64 rowCount = 0;
        qint64 columnCount = 0;
        qint64 shape = HexShapeFlatHexagon;
    };

    // Height of n lattice rows and width of n lattice columns for side length s: the size of
    // the box that the whole cells of an n-row (n-column) lattice fill. Shapes 0..4.
    static double heightOfShapesForRowCount(qint64 n, double sideLength, qint64 shape);
    static double widthOfShapesForColumnCount(qint64 n, double sideLength, qint64 shape);

    // The vertex list of cell (row, column); -1 and -2 (and rowCount, rowCount + 1, ...) give
    // the edge places around the whole cells. Nothing is clipped.
    static QList<QPointF> getBoundingVerticesSideLength(const Lattice& lattice, qint64 row,
                                                        qint64 column);
    // The vertex list of one cell shape from its first vertex. For the circle, the square in
    // which it is inscribed, centred on shape 0's hexagon of the same first vertex.
    static QList<QPointF> getBoundingVerticesSideLength(double sideLength, double firstPointX,
                                                        double firstPointY, qint64 shape);
    // Bounding rectangle of the cell's vertex list.
    static QRectF getPositionRectSideLength(const Lattice& lattice, qint64 row, qint64 column);

    // Every edge of a convex polygon moved inward, parallel to itself, by distance (outward
    // when negative); same number of points, same order. The angle and the bisector length are
    // taken in single precision. A corner without an angle (a zero-length edge, a straight or
    // a folded corner) stays where it is.
    static QList<QPointF> getVerticesMovedInsideBy(double distance, const QList<QPointF>& vertices);

    // The cell's vertices moved inward by the spacing.
    static QList<QPointF> getDrawVerticesSpacingWidth(double spacingWidth, const Lattice& lattice,
                                                      qint64 row, qint64 column);
    // The cell's vertices moved inward by the spacing, then again by the stroke width: the
    // outline that a tile fills.
    static QList<QPointF> getPictureContainingVerticesSpacingWidth(double spacingWidth,
                                                                   double strokeWidth,
                                                                   const Lattice& lattice,
                                                                   qint64 row, qint64 column);
    // Bounding rectangle of the picture list: where the tile's picture is drawn.
    static QRectF getPictureContainingRectSpacingWidth(double spacingWidth, double strokeWidth,
                                                       const Lattice& lattice, qint64 row,
                                                       qint64 column);

    // Outlines: the circle inscribed in the list's square for shape 2, otherwise the polygon of
    // the list with its corners rounded by a radius (0 or less: sharp).
    // The picture outline, rounded by radiusSize - strokeWidth.
    static QPainterPath getPictureContainingBezierPathSpacingWidth(double spacingWidth,
                                                                   double strokeWidth,
                                                                   double radiusSize,
                                                                   const Lattice& lattice,
                                                                   qint64 row, qint64 column);
    // The spacing-inset outline, rounded by radiusSize.
    static QPainterPath getDrawBezierPathSpacingWidth(double spacingWidth, double radiusSize,
                                                      const Lattice& lattice, qint64 row,
                                                      qint64 column);
    // The cell itself, sharp.
    static QPainterPath getOuterBezierPathSideLength(const Lattice& lattice, qint64 row,
                                                     qint64 column);
};

}  // namespace quillon
