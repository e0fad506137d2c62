#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <Qt>

class QPainter;

namespace quillon {

// The outline of a picture drawn into rect for an outline code: -1 and 1 the rectangle, 0 the
// inscribed oval, 2 a diamond, 3 a hexagon with horizontal top and bottom, 4 a hexagon with
// vertical sides. Any other code throws ProgrammerError: callers pass only these.
QPainterPath getPictureEnclosingPathForDrawingRect(const QRectF& rect, int shape);

// A closed polygon through points (at least two) whose every corner is rounded with radius;
// radius 0 keeps the corners sharp. The path starts at the midpoint of the first edge.
QPainterPath getBezierPathFromPts(const QList<QPointF>& points, double radius);

// From the path's current point, a line to where the circle of radius, tangent to the segments
// current -> p1 and p1 -> p2, touches the first segment, then that circle's shorter arc to where
// it touches the second. Without a corner to round (radius 0 or below, collinear or coincident
// points) a plain line to p1. Throws ProgrammerError on a path with no current point.
void appendArcFromPoint(QPainterPath& path, QPointF p1, QPointF p2, double radius);

// The resize cursor for a handle direction: 2 vertical, 3 and 4 the two diagonals, anything else
// horizontal.
Qt::CursorShape cursorFor(int code);

// Dashes the painter's pen 2 units on, 2 off from phase 0 / makes it solid again.
void addDashToContext(QPainter& painter);
void removeDashFromContext(QPainter& painter);

}  // namespace quillon
