#pragma once

#include <QSize>
#include <QStyledItemDelegate>

namespace quillon {

// How one library picture looks: its thumbnail, its file name under it, and the selection
// frame around both.
class PImageCollectionViewItem : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit PImageCollectionViewItem(QObject* parent = nullptr);

    static QSize itemSize() { return QSize(112, 124); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace quillon
