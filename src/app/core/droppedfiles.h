#pragma once

#include <QStringList>

class QMimeData;

namespace quillon {

// What a drop from the desktop brings to the library or the canvas.
struct DroppedFiles {
    enum class Kind {
        // Nothing of pictures or files.
        None,
        // Local files or folders: paths holds them, in the drop's order.
        Files,
        // Pictures that are no local files: only remote addresses, picture data that a photo
        // application hands over without a file, or a file the source only promises to write.
        // They must be saved into a folder first.
        NoLocalFile,
    };

    static DroppedFiles from(const QMimeData& data);

    Kind kind = Kind::None;
    QStringList paths;
};

}  // namespace quillon
