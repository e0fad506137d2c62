#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

class QMimeData;

namespace quillon {

// A picture dragged out of a window's picture library. It carries the drag string "GGGGG," and
// the picture's index under a type of our own, and the origin of the library it came from: an
// index means something only to the window whose library wrote it, so a canvas takes only the
// drags of its own window's library, and text from anywhere else is never read as an index.
class LibraryDrag {
public:
    static constexpr const char* kDragStringPrefix = "GGGGG,";
    static constexpr const char* kMimeType = "application/x-quillon-library-picture";
    static constexpr const char* kOriginMimeType = "application/x-quillon-library-origin";

    // "GGGGG," and the index in decimal.
    static QString dragString(qint64 index);
    // An origin no other library has, in this process or any other.
    static QByteArray newOrigin();
    // The drag data of the library picture at index of the library with origin; the caller owns
    // it.
    static QMimeData* mimeData(qint64 index, const QByteArray& origin);

    // Whether data is a library picture of any window.
    static bool isLibraryDrag(const QMimeData& data);
    // Whether data is a library picture of the library with origin.
    static bool comesFrom(const QMimeData& data, const QByteArray& origin);
    // The index a drag string names: the whole number after the prefix and up to the next comma;
    // none for any other text.
    static std::optional<qint64> indexInDragString(const QString& text);
    // The index of a library picture that comes from origin's library; none for anything else.
    static std::optional<qint64> indexFrom(const QMimeData& data, const QByteArray& origin);
};

}  // namespace quillon
