#include "app/ui/pimagecollectionview.h"

#include "app/core/pimagecollectionviewdelegate.h"
#include "app/ui/pimagecollectionviewitem.h"

#include <QKeyEvent>

namespace quillon {

PImageCollectionView::PImageCollectionView(QWidget* parent) : QListView(parent) {
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setGridSize(PImageCollectionViewItem::itemSize());
    setSpacing(0);
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    setItemDelegate(new PImageCollectionViewItem(this));
}

void PImageCollectionView::setDeleteImagesDelegate(PImageCollectionViewDelegate* delegate) {
    m_deleteImagesDelegate = delegate;
}

void PImageCollectionView::keyPressEvent(QKeyEvent* event) {
    const bool deleteKey = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    if (deleteKey && m_deleteImagesDelegate) {
        m_deleteImagesDelegate->deleteImagesSelectedInCollectionView();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

}  // namespace quillon
