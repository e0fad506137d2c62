/*
 * Turns a drop on the canvas into at most one delegate call, trying local files first, then
 * pictures that are not local files, then a library index of this window's library.
 */
#include "app/core/canvasdrop.h"

#include "app/core/droppedfiles.h"
#include "app/core/librarydrag.h"
#include "app/core/onsreendrawingviewdelegate.h"

#include <QMimeData>

namespace quillon {

QString CanvasDrop::dragStringForLibraryIndex(qint64 index) {
    return LibraryDrag::dragString(index);
}

bool CanvasDrop::performDragOperation(const QMimeData& data, QPointF point, const QRectF& bounds,
                                      OnSreenDrawingViewDelegate& delegate,
                                      const QByteArray& libraryOrigin) {
    const DroppedFiles dropped = DroppedFiles::from(data);
    // Files are tested first, so dropped data that counts as files is added as files even if it
    // also carries a library index.
    if (dropped.kind == DroppedFiles::Kind::Files) {
        delegate.addImagesAsAResultOfDraggingIntoDrawingView(dropped.paths, point);
        return true;
    }
    if (dropped.kind == DroppedFiles::Kind::NoLocalFile) {
        delegate.showAddFromPhotosHelp();
        return false;
    }
    // indexFrom is given libraryOrigin; a drag from another window's library yields no index and
    // ends in false.
    if (const auto index = LibraryDrag::indexFrom(data, libraryOrigin)) {
        delegate.imageDraggedFromImagesCollectionViewIndex(*index, point, bounds);
        return true;
    }
    return false;
}

}  // namespace quillon
