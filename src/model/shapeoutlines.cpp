/*
 * Builds picture outlines as painter paths and rounds polygon corners with circular arcs made of
 * cubic Béziers; it also switches the pen between dashed and solid and picks resize cursors.
 * getPictureEnclosingPathForDrawingRect builds its polygons through getBezierPathFromPts with
 * radius 0, which calls appendArcFromPoint once per corner, each call continuing from the path's
 * current point.
 */
#include "model/shapeoutlines.h"

#include "base/programmererror.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace quillon {

namespace {

// The z part of the 2D cross product: its sign gives the direction of turning, and for unit
// vectors its magnitude is the sine of the angle between them.
double cross(QPointF a, QPointF b) { return a.x() * b.y() - a.y() * b.x(); }

double length(QPointF v) { return std::hypot(v.x(), v.y()); }

// v turned by angle radians, counter-clockwise when y grows upwards.
QPointF rotated(QPointF v, double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return {v.x() * c - v.y() * s, v.x() * s + v.y() * c};
}

// A quarter turn in the same sense as rotated with a positive angle.
QPointF quarterTurn(QPointF v) { return {-v.y(), v.x()}; }

// With radius 0, every corner becomes a plain line, so the polygon is sharp.
QPainterPath polygon(const QList<QPointF>& points) { return getBezierPathFromPts(points, 0.0); }

}  // namespace

QPainterPath getPictureEnclosingPathForDrawingRect(const QRectF& rect, int shape) {
    const double x = rect.x();
    const double y = rect.y();
    const double w = rect.width();
    const double h = rect.height();
    QPainterPath path;
    switch (shape) {
        case -1:
        case 1:
            path.addRect(rect);
            return path;
        case 0:
            path.addEllipse(rect);
            return path;
        case 2:
            // A diamond through the midpoints of the four sides.
            return polygon(
                {{x + w / 2, y}, {x + w, y + h / 2}, {x + w / 2, y + h}, {x, y + h / 2}});
        case 3:
            return polygon({{x + w / 4, y},
                            {x + 3 * w / 4, y},
                            {x + w, y + h / 2},
                            {x + 3 * w / 4, y + h},
                            {x + w / 4, y + h},
                            {x, y + h / 2}});
        case 4:
            return polygon({{x + w / 2, y},
                            {x + w, y + h / 4},
                            {x + w, y + 3 * h / 4},
                            {x + w / 2, y + h},
                            {x, y + 3 * h / 4},
                            {x, y + h / 4}});
        default:
            throw ProgrammerError("no picture outline for shape code " + std::to_string(shape));
    }
}

// Each call continues the single subpath from the end of the previous arc.
QPainterPath getBezierPathFromPts(const QList<QPointF>& points, double radius) {
    const qsizetype n = points.size();
    if (n < 2) throw ProgrammerError("a rounded polygon needs at least two points");
    QPainterPath path;
    path.moveTo((points[0] + points[1]) / 2);
    // Starting mid-edge lets every corner, p0 included, be rounded by the same step.
    for (qsizetype i = 1; i <= n; ++i) {
        // i runs 1..n, so the corners are p1 .. p(n-1) and finally p0 (for i = n, its neighbour is
        // points[1]). For example, n = 3 rounds p1, p2, then p0, and closeSubpath joins back to
        // the mid-edge start.
        appendArcFromPoint(path, points[i % n], points[(i + 1) % n], radius);
    }
    path.closeSubpath();
    return path;
}

void appendArcFromPoint(QPainterPath& path, QPointF p1, QPointF p2, double radius) {
    if (path.elementCount() == 0) throw ProgrammerError("arc appended to a path with no start");
    // The incoming segment runs from the current point, so the corner's shape depends on what was
    // appended before.
    const QPointF p0 = path.currentPosition();
    const QPointF toStart = p0 - p1;
    const QPointF toEnd = p2 - p1;
    const double startLength = length(toStart);
    const double endLength = length(toEnd);
    // Written as !(x > 0) so that NaN also falls back to a line.
    if (!(radius > 0.0) || !(startLength > 0.0) || !(endLength > 0.0)) {
        path.lineTo(p1);
        return;
    }
    const QPointF u1 = toStart / startLength;
    const QPointF u2 = toEnd / endLength;
    const double sine = cross(u1, u2);
    // A sine near zero means straight-on or reversing segments, for which no single tangent circle
    // exists.
    if (!(std::fabs(sine) > 1e-12)) {
        path.lineTo(p1);
        return;
    }
    // The corner angle at p1; the circle's centre lies on its bisector.
    const double corner = std::atan2(std::fabs(sine), QPointF::dotProduct(u1, u2));
    // For example, a right angle with radius 10: tan 45° = 1 puts the tangent points 10 from p1,
    // and the centre lies 10 / sin 45° ≈ 14.1 along the bisector.
    const double tangentDistance = radius / std::tan(corner / 2);
    const QPointF start = p1 + u1 * tangentDistance;
    const QPointF end = p1 + u2 * tangentDistance;
    // u1 + u2 is nonzero, because collinear cases were handled above.
    const QPointF bisector = (u1 + u2) / length(u1 + u2);
    const QPointF centre = p1 + bisector * (radius / std::sin(corner / 2));

    path.lineTo(start);

    // The arc in cubic pieces of at most a quarter turn, each with the control-point distance
    // that makes its midpoint lie on the circle.
    const QPointF fromCentre = start - centre;
    // The sign picks the rotation that carries the start radius towards the end radius.
    const double turn = cross(fromCentre, end - centre) > 0 ? 1.0 : -1.0;
    // The arc's sweep is the corner's supplement; for example, a right angle sweeps a quarter turn
    // in one piece, and a 30° corner sweeps 150° in two pieces.
    const double sweep = std::numbers::pi - corner;
    const int pieces =
        std::max(1, static_cast<int>(std::ceil(sweep / (std::numbers::pi / 2) - 1e-9)));
    const double step = sweep / pieces;
    // Relative to the radius: about 0.552 for a quarter turn. The handles point along the
    // tangents, which are quarter turns of the radius vectors.
    const double handle = 4.0 / 3.0 * std::tan(step / 4);
    QPointF v0 = fromCentre;
    for (int i = 1; i <= pieces; ++i) {
        const QPointF v1 = rotated(fromCentre, turn * step * i);
        const QPointF from = centre + v0;
        // The last piece ends exactly at end rather than at the rotated point, so rounding cannot
        // leave a gap before the next segment.
        const QPointF to = i == pieces ? end : centre + v1;
        path.cubicTo(from + quarterTurn(v0) * (turn * handle),
                     to - quarterTurn(v1) * (turn * handle), to);
        v0 = v1;
    }
}

Qt::CursorShape cursorFor(int code) {
    // The standard diagonal resize cursors stand in for the left-right cursor turned by an eighth
    // of a turn: 3 turns it anticlockwise (y up) into "/", 4 clockwise into "\".
    switch (code) {
        case 2:
            return Qt::SizeVerCursor;
        case 3:
            return Qt::SizeBDiagCursor;
        case 4:
            return Qt::SizeFDiagCursor;
        default:
            return Qt::SizeHorCursor;
    }
}

void addDashToContext(QPainter& painter) {
    QPen pen = painter.pen();
    // A pen that draws nothing is left as it is.
    if (pen.style() == Qt::NoPen) return;
    // Qt measures dashes in pen widths; scaling keeps them 2 units long whatever the width.
    const double width = pen.widthF() > 0.0 ? pen.widthF() : 1.0;
    pen.setDashPattern({2.0 / width, 2.0 / width});
    pen.setDashOffset(0.0);
    painter.setPen(pen);
}

void removeDashFromContext(QPainter& painter) {
    QPen pen = painter.pen();
    if (pen.style() == Qt::NoPen) return;
    // Setting the style back to solid drops the custom dash pattern.
    pen.setStyle(Qt::SolidLine);
    pen.setDashOffset(0.0);
    painter.setPen(pen);
}

}  // namespace quillon
