/*
 * A canvas widget that hands everything to its delegate: painting with the view's whole rectangle
 * as bounds, left-button gestures as down, drag and up calls, plain moves, live resizes and drops.
 * m_tracking ties a press to its release, so moves between them are drags and a second press is
 * ignored. A single-shot timer, restarted by every resize, ends the live resize once resizes
 * pause. Without a delegate each handler does nothing and drops are refused.
 */
#include "app/ui/onscreendrawingview.h"

#include "app/core/canvasdrop.h"
#include "app/core/onsreendrawingviewdelegate.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>

namespace quillon {

namespace {

// Every event except a double click reports a click count of 1, and the position is in the view's
// own coordinates.
ViewMouseEvent toDelegateEvent(const QMouseEvent& event, int clickCount) {
    return ViewMouseEvent{event.position(), event.modifiers(), clickCount};
}

}  // namespace

OnScreenDrawingView::OnScreenDrawingView(QWidget* parent) : QWidget(parent) {
    setAcceptDrops(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_liveResizeEnd.setSingleShot(true);
    m_liveResizeEnd.setInterval(kLiveResizePauseMs);
    // Fires kLiveResizePauseMs after the last resize, and only then does the delegate hear that
    // the live resize ended.
    connect(&m_liveResizeEnd, &QTimer::timeout, this, [this] {
        m_liveResizing = false;
        if (m_delegate) m_delegate->drawingViewDidEndLiveResize();
    });
}

void OnScreenDrawingView::setDelegate(OnSreenDrawingViewDelegate* delegate) {
    m_delegate = delegate;
    // Repaints at once so the new delegate draws; with a null delegate the view paints nothing.
    update();
}

void OnScreenDrawingView::paintEvent(QPaintEvent*) {
    if (!m_delegate) return;
    QPainter painter(this);
    m_delegate->drawOnCurrentContextInBounds(painter, QRectF(rect()));
}

// A gesture is one press, the drags that follow and the release, whatever other buttons do.
void OnScreenDrawingView::mousePressEvent(QMouseEvent* event) {
    if (!m_delegate || event->button() != Qt::LeftButton || m_tracking) return;
    m_tracking = true;
    m_delegate->mouseDownInBounds(QRectF(rect()), toDelegateEvent(*event, 1));
}

// Qt sends a double click in place of the second press of a pair, so it starts a gesture like a
// press, with a click count of 2.
void OnScreenDrawingView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!m_delegate || event->button() != Qt::LeftButton || m_tracking) return;
    m_tracking = true;
    m_delegate->mouseDownInBounds(QRectF(rect()), toDelegateEvent(*event, 2));
}

void OnScreenDrawingView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_delegate) return;
    // While a gesture is held, moves are drags with click count 1, even after a double click;
    // other moves go to the delegate for hover.
    if (m_tracking) {
        m_delegate->mouseDraggedInBounds(QRectF(rect()), toDelegateEvent(*event, 1));
    } else {
        m_delegate->mouseMovedInBounds(QRectF(rect()), toDelegateEvent(*event, 1));
    }
}

void OnScreenDrawingView::mouseReleaseEvent(QMouseEvent* event) {
    // Only the left button ends a gesture; a release with no gesture held, such as one after a
    // press that came without a delegate, is dropped.
    if (!m_delegate || event->button() != Qt::LeftButton || !m_tracking) return;
    m_tracking = false;
    m_delegate->mouseUpInBounds(QRectF(rect()), toDelegateEvent(*event, 1));
}

void OnScreenDrawingView::resizeEvent(QResizeEvent*) {
    // The first layout of the window is no resize by the user.
    if (!isVisible()) return;
    if (!m_liveResizing && m_delegate) {
        m_liveResizing = true;
        m_delegate->drawingViewWillStartLiveResize();
    }
    // Each resize restarts the pause timer: with a 250 ms pause, resizes at 0, 100 and 200 ms make
    // one live resize that ends at 450 ms.
    m_liveResizeEnd.start();
}

void OnScreenDrawingView::leaveEvent(QEvent*) {
    // A cursor the delegate set stays while a gesture runs outside the view; otherwise leaving
    // restores the default.
    if (!m_tracking) unsetCursor();
}

void OnScreenDrawingView::dragEnterEvent(QDragEnterEvent* event) {
    // Every drag is offered a copy here; whether its contents are taken is decided only at the
    // drop.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void OnScreenDrawingView::dragMoveEvent(QDragMoveEvent* event) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void OnScreenDrawingView::dropEvent(QDropEvent* event) {
    if (!m_delegate || !event->mimeData()) {
        event->ignore();
        return;
    }
    // The drop is accepted, as a copy, only when CanvasDrop reports that it placed something
    // through the delegate.
    if (CanvasDrop::performDragOperation(*event->mimeData(), event->position(), QRectF(rect()),
                                         *m_delegate, m_libraryDragOrigin)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

}  // namespace quillon
