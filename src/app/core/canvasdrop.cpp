#include "app/core/canvasdrop.h"

#include "app/core/onsreendrawingviewdelegate.h"

#include <QMimeData>
#include <QStringList>
#include <QUrl>

namespace quillon {

QString CanvasDrop::dragStringForLibraryIndex(qint64 index) {
    return QString::fromLatin1(kLibraryDragPrefix) + QString::number(index);
}

bool CanvasDrop::performDragOperation(const QMimeData& data, QPointF point, const QRectF& bounds,
                                      OnSreenDrawingViewDelegate& delegate) {
    if (data.hasUrls()) {
        QStringList paths;
        for (const QUrl& url : data.urls()) {
            if (url.isLocalFile()) paths << url.toLocalFile();
        }
        if (paths.isEmpty()) {
            delegate.showAddFromPhotosHelp();
            return false;
        }
        delegate.addImagesAsAResultOfDraggingIntoDrawingView(paths, point);
        return true;
    }
    if (data.hasText()) {
        const QString text = data.text();
        if (!text.startsWith(QLatin1String(kLibraryDragPrefix))) return false;
        const QStringList parts = text.split(QLatin1Char(','));
        if (parts.size() < 2) return false;
        bool isNumber = false;
        const qint64 index = parts[1].trimmed().toLongLong(&isNumber);
        if (!isNumber) return false;
        delegate.imageDraggedFromImagesCollectionViewIndex(index, point, bounds);
        return true;
    }
    return false;
}

}  // namespace quillon
