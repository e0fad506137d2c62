#pragma once

#include <QListView>

namespace quillon {

class LibraryDropDelegate;
class PImageCollectionViewDelegate;

// The picture library's grid of thumbnails. The delete keys ask deleteImagesDelegate to remove
// the selected pictures; every other key is the list's. A picture dragged out carries what the
// model writes for it (its index and this library's origin), and the library itself is never
// changed by a drag: drags over it and drops on it are for dropDelegate to judge.
class PImageCollectionView : public QListView {
    Q_OBJECT
public:
    explicit PImageCollectionView(QWidget* parent = nullptr);
    void setDeleteImagesDelegate(PImageCollectionViewDelegate* delegate);
    void setDropDelegate(LibraryDropDelegate* delegate);

    // The picture a drag starting now takes: the one pressed when it is selected, else the first
    // selected one; none without a selection.
    QModelIndex draggedIndex() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void judgeDrag(QDragMoveEvent* event);

    PImageCollectionViewDelegate* m_deleteImagesDelegate = nullptr;
    LibraryDropDelegate* m_dropDelegate = nullptr;
};

}  // namespace quillon
