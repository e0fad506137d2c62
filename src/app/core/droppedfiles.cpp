#include "app/core/droppedfiles.h"

#include <QMimeData>
#include <QUrl>

namespace quillon {

DroppedFiles DroppedFiles::from(const QMimeData& data) {
    DroppedFiles dropped;
    if (data.hasUrls()) {
        for (const QUrl& url : data.urls()) {
            if (url.isLocalFile()) dropped.paths << url.toLocalFile();
        }
        dropped.kind = dropped.paths.isEmpty() ? Kind::NoLocalFile : Kind::Files;
    } else if (data.hasImage() || data.hasFormat(QStringLiteral("XdndDirectSave0"))) {
        // Picture data alone, or X11's promise of a file that the source would write only after
        // the drop.
        dropped.kind = Kind::NoLocalFile;
    }
    return dropped;
}

}  // namespace quillon
