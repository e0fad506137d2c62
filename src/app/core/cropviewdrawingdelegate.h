#pragma once

#include "app/core/viewmouseevent.h"

#include <QRectF>

class QPainter;

namespace quillon {

// What the crop sheet's drawing view forwards: it draws nothing and tracks nothing itself. bounds
// is the view's current rectangle in its widget coordinates, read afresh for every call; a press,
// any drags with the button held and the release arrive as down, dragged..., up, and pointer
// moves with no button held as moved.
class CropViewDrawingDelegate {
public:
    virtual ~CropViewDrawingDelegate() = default;

    // painter draws in the view's widget coordinates.
    virtual void drawOnCurrentContextInBounds(QPainter& painter, const QRectF& bounds) = 0;
    virtual void mouseDownInBounds(const QRectF& bounds, const ViewMouseEvent& event) = 0;
    virtual void mouseDraggedInBounds(const QRectF& bounds, const ViewMouseEvent& event) = 0;
    virtual void mouseUpInBounds(const QRectF& bounds, const ViewMouseEvent& event) = 0;
    virtual void mouseMovedInBounds(const QRectF& bounds, const ViewMouseEvent& event) = 0;
};

}  // namespace quillon
