/*
 * Implements the fitting and mapping declared in the header. The constructor computes the fitted
 * clip rectangle once from the two sizes. zoomedSize scales that rectangle, viewOrigin places the
 * view's lower left corner in the zoomed collage's drawing coordinates, and every mapping between
 * view and drawing points starts from that origin and flips y about the view's height. Equality
 * compares only the four inputs, since the clip rectangle follows from them.
 */
#include "app/core/canvastransform.h"

#include <cmath>

namespace quillon {

namespace {

// NaN fails the greater-than tests, and infinite sides fail isfinite, so both count as having no
// area.
bool hasArea(QSizeF size) {
    return size.width() > 0.0 && size.height() > 0.0 && std::isfinite(size.width()) &&
           std::isfinite(size.height());
}

}  // namespace

CanvasTransform::CanvasTransform(QSizeF viewSize, QSizeF collageSize, double zoom,
                                 QPointF visibleCenter)
    : m_viewSize(viewSize),
      m_collageSize(collageSize),
      m_zoom(zoom),
      m_visibleCenter(visibleCenter),
      m_clipRect(getClipRectFromBounds(viewSize, collageSize)) {}

// For example, a view of 800x600 and a collage of 400x400 give 0.75 > 1.0 as false, so the width
// is 600/400*400 = 600 and the result is (100, 0, 600, 600): bars left and right.
QRectF CanvasTransform::getClipRectFromBounds(QSizeF viewSize, QSizeF collageSize) {
    if (!hasArea(viewSize) || !hasArea(collageSize)) return {};
    const double bw = viewSize.width();
    const double bh = viewSize.height();
    const double w = collageSize.width();
    const double h = collageSize.height();
    if (bh / bw > h / w) {
        const double height = bw / w * h;
        return QRectF(0.0, (bh - height) * 0.5, bw, height);
    }
    const double width = bh / h * w;
    return QRectF((bw - width) * 0.5, 0.0, width, bh);
}

bool CanvasTransform::isEmpty() const {
    // Writing !(m_zoom > 0.0) rather than m_zoom <= 0.0 also catches a NaN zoom.
    return m_clipRect.isEmpty() || !(m_zoom > 0.0) || !std::isfinite(m_zoom) ||
           !std::isfinite(m_visibleCenter.x()) || !std::isfinite(m_visibleCenter.y()) ||
           !hasArea(zoomedSize());
}

QSizeF CanvasTransform::zoomedSize() const {
    return QSizeF(m_zoom * m_clipRect.width(), m_zoom * m_clipRect.height());
}

// With zoom 1 and centre (0.5, 0.5) this gives (-clip.x, -clip.y). For clip (100, 0, 600, 600)
// that is (-100, 0), so the collage starts 100 pixels into the view. At zoom 2 the same view gives
// (200, 300).
QPointF CanvasTransform::viewOrigin() const {
    const QSizeF zoomed = zoomedSize();
    return QPointF(
        m_visibleCenter.x() * zoomed.width() - m_clipRect.width() * 0.5 - m_clipRect.x(),
        m_visibleCenter.y() * zoomed.height() - m_clipRect.height() * 0.5 - m_clipRect.y());
}

// Continuing the zoom 2 example: (200, 300, 800, 600) intersected with (0, 0, 1200, 1200) divides
// to (1/6, 0.25, 2/3, 0.5).
QRectF CanvasTransform::visiblePart() const {
    if (isEmpty()) return {};
    const QSizeF zoomed = zoomedSize();
    const QRectF shown =
        QRectF(viewOrigin(), m_viewSize).intersected(QRectF(QPointF(0.0, 0.0), zoomed));
    if (shown.isEmpty()) return {};
    return QRectF(shown.x() / zoomed.width(), shown.y() / zoomed.height(),
                  shown.width() / zoomed.width(), shown.height() / zoomed.height());
}

QPointF CanvasTransform::collagePointAt(QPointF viewPoint) const {
    const QPointF upward(viewPoint.x(), m_viewSize.height() - viewPoint.y());
    return viewOrigin() + upward;
}

QPointF CanvasTransform::viewPointAt(QPointF collagePoint) const {
    const QPointF upward = collagePoint - viewOrigin();
    return QPointF(upward.x(), m_viewSize.height() - upward.y());
}

QTransform CanvasTransform::drawingToView() const {
    const QPointF o = viewOrigin();
    // This is x' = x - o.x and y' = viewHeight - (y - o.y), the same as viewPointAt, as one matrix
    // for painters and mapRect.
    return QTransform(1.0, 0.0, 0.0, -1.0, -o.x(), m_viewSize.height() + o.y());
}

QRectF CanvasTransform::collageRectInView() const {
    return drawingToView().mapRect(QRectF(QPointF(0.0, 0.0), zoomedSize()));
}

// m_clipRect is not compared because it follows from the two sizes.
bool CanvasTransform::operator==(const CanvasTransform& other) const {
    return m_viewSize == other.m_viewSize && m_collageSize == other.m_collageSize &&
           m_zoom == other.m_zoom && m_visibleCenter == other.m_visibleCenter;
}

}  // namespace quillon
