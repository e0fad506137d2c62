#include "app/ui/pvzoomview.h"

#include "app/core/pvzoomviewdelegate.h"

#include <QMouseEvent>
#include <QPainter>

namespace quillon {

namespace {

ViewMouseEvent toDelegateEvent(const QMouseEvent& event) {
    return ViewMouseEvent{event.position(), event.modifiers(), 1};
}

}  // namespace

PVZoomView::PVZoomView(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void PVZoomView::setDelegate(PVZoomViewDelegate* delegate) {
    m_delegate = delegate;
    update();
}

void PVZoomView::paintEvent(QPaintEvent*) {
    if (!m_delegate) return;
    QPainter painter(this);
    m_delegate->drawZoomViewOnCurrentContextInBounds(painter, QRectF(rect()));
}

void PVZoomView::mousePressEvent(QMouseEvent* event) {
    if (!m_delegate || event->button() != Qt::LeftButton || m_tracking) return;
    m_tracking = true;
    m_delegate->mouseDownInZoomViewBounds(QRectF(rect()), toDelegateEvent(*event));
}

void PVZoomView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_delegate) return;
    if (m_tracking) {
        m_delegate->mouseDraggedInZoomViewBounds(QRectF(rect()), toDelegateEvent(*event));
    } else {
        m_delegate->mouseMovedInZoomViewBounds(QRectF(rect()), toDelegateEvent(*event));
    }
}

void PVZoomView::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_delegate || event->button() != Qt::LeftButton || !m_tracking) return;
    m_tracking = false;
    m_delegate->mouseUpInZoomViewBounds(QRectF(rect()), toDelegateEvent(*event));
}

}  // namespace quillon
