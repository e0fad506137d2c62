#pragma once

#include "app/core/viewmouseevent.h"

#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <QtGlobal>

class QPainter;

namespace quillon {

// What the canvas (OnScreenDrawingView) asks of its owner: it draws nothing itself and forwards
// drawing, mouse input, resizing and drops. bounds is always the view's current rectangle.
class OnSreenDrawingViewDelegate {
public:
    virtual ~OnSreenDrawingViewDelegate() = default;

    virtual void drawOnCurrentContextInBounds(QPainter& painter, const QRectF& bounds) = 0;
    virtual void mouseDownInBounds(const QRectF& bounds, const ViewMouseEvent& event) = 0;
    virtual void mouseDraggedInBounds(const QRectF& bounds, const ViewMouseEvent& event) = 0;
    virtual void mouseUpInBounds(const QRectF& bounds, const ViewMouseEvent& event) = 0;
    virtual void mouseMovedInBounds(const QRectF& bounds, const ViewMouseEvent& event) = 0;
    // The view's gesture lost its release (the view lost the focus or was hidden during it):
    // the gesture ends without one.
    virtual void mouseGestureCancelled() {}
    virtual void drawingViewWillStartLiveResize() = 0;
    virtual void drawingViewDidEndLiveResize() = 0;
    // Picture files dropped on the canvas; point in view coordinates.
    virtual void addImagesAsAResultOfDraggingIntoDrawingView(const QStringList& paths,
                                                             const QPointF& point) = 0;
    // A picture of the library (by its index) dropped on the canvas.
    virtual void imageDraggedFromImagesCollectionViewIndex(qint64 index, const QPointF& point,
                                                           const QRectF& bounds) = 0;
    // Pictures that are only promised (no files yet) were dropped: explain how to add them.
    virtual void showAddFromPhotosHelp() = 0;
};

}  // namespace quillon
