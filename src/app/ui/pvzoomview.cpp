/*
 * Passes the zoom view's painting and mouse input to its delegate, with the view's bounds on each
 * call. m_tracking marks a left-button drag between press and release. Moves during a drag go to
 * the dragged callback and other moves to the moved callback, while m_lastPosition keeps the
 * latest drag point. endDrag sends a made-up mouse-up at that point when the real release cannot
 * arrive.
 */
#include "app/ui/pvzoomview.h"

#include "app/core/pvzoomviewdelegate.h"

#include <QMouseEvent>
#include <QPainter>

namespace quillon {

namespace {

// Each event is sent with the Qt event's modifiers and a count of 1.
ViewMouseEvent toDelegateEvent(const QMouseEvent& event) {
    return ViewMouseEvent{event.position(), event.modifiers(), 1};
}

}  // namespace

// Mouse tracking delivers moves with no button held, which become the delegate's hover moves.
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

// A press while a drag is under way means that its release was lost: the delegate ends that drag
// when it hears the new press.
void PVZoomView::mousePressEvent(QMouseEvent* event) {
    if (!m_delegate || event->button() != Qt::LeftButton) return;
    m_tracking = true;
    m_lastPosition = event->position();
    m_delegate->mouseDownInZoomViewBounds(QRectF(rect()), toDelegateEvent(*event));
}

void PVZoomView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_delegate) return;
    if (m_tracking) {
        m_lastPosition = event->position();
        m_delegate->mouseDraggedInZoomViewBounds(QRectF(rect()), toDelegateEvent(*event));
    } else {
        m_delegate->mouseMovedInZoomViewBounds(QRectF(rect()), toDelegateEvent(*event));
    }
}

void PVZoomView::mouseReleaseEvent(QMouseEvent* event) {
    // A release without a press seen here is ignored, so the delegate never gets an unmatched
    // mouse-up.
    if (!m_delegate || event->button() != Qt::LeftButton || !m_tracking) return;
    m_tracking = false;
    m_delegate->mouseUpInZoomViewBounds(QRectF(rect()), toDelegateEvent(*event));
}

void PVZoomView::endDrag() {
    if (!m_tracking) return;
    m_tracking = false;
    if (m_delegate) {
        // There is no real event to copy, so the modifiers are left empty.
        m_delegate->mouseUpInZoomViewBounds(QRectF(rect()), ViewMouseEvent{m_lastPosition, {}, 1});
    }
}

void PVZoomView::showEvent(QShowEvent* event) {
    // The filter is set on the top-level window, where WindowBlocked arrives when a modal window
    // opens.
    window()->installEventFilter(this);
    QWidget::showEvent(event);
}

void PVZoomView::hideEvent(QHideEvent* event) {
    endDrag();
    QWidget::hideEvent(event);
}

bool PVZoomView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && event->type() == QEvent::WindowBlocked) endDrag();
    return QWidget::eventFilter(watched, event);
}

void PVZoomView::changeEvent(QEvent* event) {
    // This only matters when the window has lost activation; gaining it leaves a drag alone.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) endDrag();
    QWidget::changeEvent(event);
}

}  // namespace quillon
