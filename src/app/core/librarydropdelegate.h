#pragma once

#include <Qt>

class QMimeData;

namespace quillon {

// What the picture library's view (PImageCollectionView) asks of its owner when something is
// dragged over it or dropped on it.
class LibraryDropDelegate {
public:
    virtual ~LibraryDropDelegate() = default;

    // The action to show while data is dragged over the library; Qt::IgnoreAction refuses it.
    virtual Qt::DropAction validateDrop(const QMimeData& data) const = 0;
    // Takes a drop; answers whether it was taken.
    virtual bool acceptDrop(const QMimeData& data) = 0;
};

}  // namespace quillon
