/*
 * Turns Qt paint and mouse events into calls on a CropViewDrawingDelegate, passing the widget's
 * current rectangle as the bounds with each one. A left press starts tracking. Drags with the left
 * button go to the delegate only while tracking, moves with no button held go as hover moves, and
 * the left release ends tracking. Every call goes through forward, which does nothing without a
 * delegate and reports exceptions on stderr.
 */
#include "app/ui/cropview.h"

#include "app/core/cropviewdrawingdelegate.h"
#include "app/core/viewmouseevent.h"

#include <QMouseEvent>
#include <QPainter>

#include <cstdio>
#include <exception>

namespace quillon {

namespace {

ViewMouseEvent toViewMouseEvent(const QMouseEvent& event) {
    return ViewMouseEvent{event.position(), event.modifiers()};
}

}  // namespace

CropView::CropView(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

template <class Call>
void CropView::forward(const char* what, Call&& call) {
    if (!m_delegate) return;
    try {
        call(*m_delegate, QRectF(rect()));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Quillon: the crop view's %s failed: %s\n", what, error.what());
    }
}

void CropView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    forward("drawing", [&painter](CropViewDrawingDelegate& delegate, const QRectF& bounds) {
        delegate.drawOnCurrentContextInBounds(painter, bounds);
    });
}

void CropView::mousePressEvent(QMouseEvent* event) {
    // Other buttons go to QWidget and leave the tracking state as it was.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press while tracking means the last release was lost; the delegate ends that gesture
    // itself when the new one starts.
    m_tracking = true;
    const ViewMouseEvent e = toViewMouseEvent(*event);
    forward("mouse press", [&e](CropViewDrawingDelegate& delegate, const QRectF& bounds) {
        delegate.mouseDownInBounds(bounds, e);
    });
}

void CropView::mouseMoveEvent(QMouseEvent* event) {
    const ViewMouseEvent e = toViewMouseEvent(*event);
    // A left drag with no tracked press is dropped, and so is a move with only some other button
    // held.
    if (m_tracking && event->buttons().testFlag(Qt::LeftButton)) {
        forward("mouse drag", [&e](CropViewDrawingDelegate& delegate, const QRectF& bounds) {
            delegate.mouseDraggedInBounds(bounds, e);
        });
    } else if (event->buttons() == Qt::NoButton) {
        forward("mouse move", [&e](CropViewDrawingDelegate& delegate, const QRectF& bounds) {
            delegate.mouseMovedInBounds(bounds, e);
        });
    }
}

void CropView::mouseReleaseEvent(QMouseEvent* event) {
    // A left release with no tracked press goes to QWidget, so the delegate never gets an up
    // without its down.
    if (event->button() != Qt::LeftButton || !m_tracking) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_tracking = false;
    const ViewMouseEvent e = toViewMouseEvent(*event);
    forward("mouse release", [&e](CropViewDrawingDelegate& delegate, const QRectF& bounds) {
        delegate.mouseUpInBounds(bounds, e);
    });
}

}  // namespace quillon
