/*
 * Declares the abstract callbacks an owner implements for the zoom overview: one draws into the
 * given bounds through a QPainter, and four receive mouse down, drag, up and move events. Each
 * callback gets the bounds together with the event.
 */
#pragma once

#include "app/core/viewmouseevent.h"

#include <QRectF>

class QPainter;

namespace quillon {

// What the zoom overview (PVZoomView) asks of its owner.
class PVZoomViewDelegate {
public:
    virtual ~PVZoomViewDelegate() = default;

    virtual void drawZoomViewOnCurrentContextInBounds(QPainter& painter, const QRectF& bounds) = 0;
    // Down, dragged and up are separate calls, so an implementation that follows a drag keeps its
    // own state between them.
    virtual void mouseDownInZoomViewBounds(const QRectF& bounds,
                                           const ViewMouseEvent& event) = 0;
    virtual void mouseDraggedInZoomViewBounds(const QRectF& bounds,
                                              const ViewMouseEvent& event) = 0;
    virtual void mouseUpInZoomViewBounds(const QRectF& bounds,
                                         const ViewMouseEvent& event) = 0;
    virtual void mouseMovedInZoomViewBounds(const QRectF& bounds,
                                            const ViewMouseEvent& event) = 0;
};

}  // namespace quillon
