/*
 * An icon-mode list view of the library's pictures that hands deletion and drops to delegates.
 * Delete or Backspace asks the delete delegate to remove the selection. Dragging out carries one
 * picture's mime data with a thumbnail. For drags coming in, the drop delegate chooses the action
 * and takes the data on the drop. Items sit in a fixed grid drawn by PImageCollectionViewItem and
 * cannot be moved within the view.
 */
#include "app/ui/pimagecollectionview.h"

#include "app/core/librarydropdelegate.h"
#include "app/core/pimagecollectionviewdelegate.h"
#include "app/ui/pimagecollectionviewitem.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPixmap>

namespace quillon {

PImageCollectionView::PImageCollectionView(QWidget* parent) : QListView(parent) {
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    // Uniform sizes and batched layout, 200 items per batch, keep layout cheap for libraries of
    // hundreds of pictures.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setGridSize(PImageCollectionViewItem::itemSize());
    setSpacing(0);
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    setItemDelegate(new PImageCollectionViewItem(this));
    setDragEnabled(true);
    setAcceptDrops(true);
    // Drops arrive on the viewport, so it must accept them as well as the view.
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
}

void PImageCollectionView::setDeleteImagesDelegate(PImageCollectionViewDelegate* delegate) {
    m_deleteImagesDelegate = delegate;
}

void PImageCollectionView::setDropDelegate(LibraryDropDelegate* delegate) {
    m_dropDelegate = delegate;
}

void PImageCollectionView::keyPressEvent(QKeyEvent* event) {
    const bool deleteKey = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    // Without a delete delegate these keys fall through to QListView.
    if (deleteKey && m_deleteImagesDelegate) {
        m_deleteImagesDelegate->deleteImagesSelectedInCollectionView();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

QModelIndex PImageCollectionView::draggedIndex() const {
    if (!selectionModel()) return {};
    // If the current item is not selected, as after a Ctrl-click deselects it, the first selected
    // index is used instead; with nothing selected the index is invalid and no drag starts.
    const QModelIndex pressed = currentIndex();
    if (pressed.isValid() && selectionModel()->isSelected(pressed)) return pressed;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? QModelIndex() : selected.first();
}

void PImageCollectionView::startDrag(Qt::DropActions supportedActions) {
    // One picture: a drop places one picture in one cell.
    const QModelIndex index = draggedIndex();
    if (!index.isValid() || !model()) return;
    // The model builds the mime data for the one index; if it returns null, no drag starts.
    QMimeData* data = model()->mimeData({index});
    if (!data) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const QImage picture = index.data(Qt::DecorationRole).value<QImage>();
    if (!picture.isNull()) {
        const QImage shown = picture.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        drag->setPixmap(QPixmap::fromImage(shown));
        // The hot spot is the thumbnail's centre: a 200 by 150 picture scales to 64 by 48 and gets
        // (32, 24).
        drag->setHotSpot(QPoint(shown.width() / 2, shown.height() / 2));
    }
    // The library keeps its pictures and their order whatever the target answers, so the
    // result is not looked at (the base class would remove moved rows).
    drag->exec(supportedActions & (Qt::CopyAction | Qt::MoveAction), Qt::CopyAction);
}

void PImageCollectionView::judgeDrag(QDragMoveEvent* event) {
    // With no drop delegate or no data the action is IgnoreAction, and the drag is refused.
    const Qt::DropAction action = m_dropDelegate && event->mimeData()
                                      ? m_dropDelegate->validateDrop(*event->mimeData())
                                      : Qt::IgnoreAction;
    // The delegate's choice must also be one the source offers; a move asked of a copy-only source
    // is refused.
    if (action == Qt::IgnoreAction || !(event->possibleActions() & action)) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

// Enter and move are judged alike, on the data alone and not on the position.
void PImageCollectionView::dragEnterEvent(QDragEnterEvent* event) { judgeDrag(event); }

void PImageCollectionView::dragMoveEvent(QDragMoveEvent* event) { judgeDrag(event); }

void PImageCollectionView::dragLeaveEvent(QDragLeaveEvent* event) { event->accept(); }

void PImageCollectionView::dropEvent(QDropEvent* event) {
    // acceptDrop both checks and takes the data; a false answer leaves the drop refused.
    const bool taken =
        m_dropDelegate && event->mimeData() && m_dropDelegate->acceptDrop(*event->mimeData());
    if (!taken) {
        event->ignore();
        return;
    }
    // Reported as a copy, whatever action validateDrop chose.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

}  // namespace quillon
