#pragma once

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
    // The plain text a picture dragged out of the library carries: this prefix and its index.
    static constexpr const char* kLibraryDragPrefix = "GGGGG,";
    static QString dragStringForLibraryIndex(qint64 index);

    // Sorts a drop at point (view coordinates) of a canvas with bounds and tells the delegate,
    // the first matching rule winning:
    // - local files: addImagesAsAResultOfDraggingIntoDrawingView with their paths (true);
    // - addresses of which none is a local file (pictures a photo application only promises):
    //   showAddFromPhotosHelp (false);
    // - text of the prefix, a comma and a whole number: imageDraggedFromImagesCollectionViewIndex
    //   with that number (true);
    // - anything else: nothing (false).
    static bool performDragOperation(const QMimeData& data, QPointF point, const QRectF& bounds,
                                     OnSreenDrawingViewDelegate& delegate);
};

}  // namespace quillon
