#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

namespace quillon {

// The arithmetic of the canvas: how a collage of collageSize pixels is fitted into a view of
// viewSize, magnified by zoom (1.0 = the whole collage fits) around visibleCenter (unit
// coordinates of the zoomed collage, (0.5, 0.5) = centred), and how view points and collage
// drawing points map onto each other.
//
// Two coordinate systems meet here. The view's own has its origin at the top left and y growing
// downwards (as widgets report points). The zoomed collage's drawing coordinates have their
// origin at the lower left of the zoomed collage and y growing upwards, as the collage draws and
// takes mouse points; the zoomed collage is zoomedSize() large. Unit rectangles (visiblePart)
// are fractions of the zoomed collage in drawing orientation.
class CanvasTransform {
public:
    CanvasTransform(QSizeF viewSize, QSizeF collageSize, double zoom = 1.0,
                    QPointF visibleCenter = QPointF(0.5, 0.5));

    // The largest rectangle of the collage's aspect centred in a view of viewSize; empty when
    // either has no area. The same in both orientations, since it is centred.
    static QRectF getClipRectFromBounds(QSizeF viewSize, QSizeF collageSize);

    QSizeF viewSize() const { return m_viewSize; }
    QSizeF collageSize() const { return m_collageSize; }
    double zoom() const { return m_zoom; }
    QPointF visibleCenter() const { return m_visibleCenter; }

    // Nothing to draw: the view or the collage has no area, the zoom is not positive, or the
    // zoom or the centre is not a finite number.
    bool isEmpty() const;

    QRectF clipRect() const { return m_clipRect; }
    // The zoomed collage's size: zoom times the fitted rectangle's.
    QSizeF zoomedSize() const;
    // Where the view's lower left corner lies in the zoomed collage's drawing coordinates.
    QPointF viewOrigin() const;
    // The part of the zoomed collage the view shows, as fractions of it (drawing orientation);
    // empty when nothing shows.
    QRectF visiblePart() const;

    // A view point as a drawing point of the zoomed collage, and back.
    QPointF collagePointAt(QPointF viewPoint) const;
    QPointF viewPointAt(QPointF collagePoint) const;
    // Maps drawing coordinates of the zoomed collage onto view coordinates.
    QTransform drawingToView() const;
    // The zoomed collage's rectangle in view coordinates.
    QRectF collageRectInView() const;

    bool operator==(const CanvasTransform& other) const;

private:
    QSizeF m_viewSize;
    QSizeF m_collageSize;
    double m_zoom;
    QPointF m_visibleCenter;
    QRectF m_clipRect;
};

}  // namespace quillon
