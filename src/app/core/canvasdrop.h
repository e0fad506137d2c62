#pragma once

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QtGlobal>

class QMimeData;

namespace quillon {

class OnSreenDrawingViewDelegate;

// What a drop on the canvas means, decided from the dragged data alone so that it is tested
// without a window.
class CanvasDrop {
public:
    // The drag string of the library picture at index (LibraryDrag::dragString).
    static QString dragStringForLibraryIndex(qint64 index);

    // Sorts a drop at point (view coordinates) of a canvas with bounds and tells the delegate,
    // the first matching rule winning:
    // - local files: addImagesAsAResultOfDraggingIntoDrawingView with their paths (true);
    // - pictures that are no local files (remote addresses, picture data only):
    //   showAddFromPhotosHelp (false);
    // - a picture of the library with libraryOrigin (the canvas's own window's library):
    //   imageDraggedFromImagesCollectionViewIndex with its index (true);
    // - anything else, a picture of another window's library and plain text among it: nothing
    //   (false).
    static bool performDragOperation(const QMimeData& data, QPointF point, const QRectF& bounds,
                                     OnSreenDrawingViewDelegate& delegate,
                                     const QByteArray& libraryOrigin);
};

}  // namespace quillon
