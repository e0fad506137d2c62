/*
 * Paints one library cell from the model: the decoration-role image fitted and centred in the
 * upper area, the display-role name elided beneath it, and the shared selection frame over both
 * when the cell is selected. Every cell reports the same fixed size whatever its index, so the
 * grid lays out without asking the model.
 */
#include "app/ui/pimagecollectionviewitem.h"

#include "app/ui/phighlightview.h"

#include <QImage>
#include <QPainter>

namespace quillon {

PImageCollectionViewItem::PImageCollectionViewItem(QObject* parent) : QStyledItemDelegate(parent) {}

QSize PImageCollectionViewItem::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return itemSize();
}

void PImageCollectionViewItem::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    const QRect cell = option.rect.adjusted(4, 4, -4, -4);
    // The picture area is 4 px inside the cell and leaves 28 px below it for the name. For a
    // 112x124 item, the cell is 104x116 and the picture area 96x88.
    const QRect pictureArea(cell.x() + 4, cell.y() + 4, cell.width() - 8, cell.height() - 28);
    const QImage picture = index.data(Qt::DecorationRole).value<QImage>();
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (!picture.isNull()) {
        // The picture keeps its aspect ratio and is centred in the leftover space. For example, a
        // 400x300 image becomes 96x72 and is placed 8 px down, since (88 - 72) / 2 = 8.
        const QSize shown = picture.size().scaled(pictureArea.size(), Qt::KeepAspectRatio);
        const QRect target(pictureArea.x() + (pictureArea.width() - shown.width()) / 2,
                           pictureArea.y() + (pictureArea.height() - shown.height()) / 2,
                           shown.width(), shown.height());
        painter->drawImage(target, picture);
    }
    // QRect::bottom() is the last row inside the rectangle, so the 20 px name strip starts 3 px
    // below the picture area rather than 2.
    const QRect nameArea(cell.x() + 2, pictureArea.bottom() + 2, cell.width() - 4, 20);
    const QString name = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                       Qt::ElideMiddle, nameArea.width());
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(nameArea, Qt::AlignHCenter | Qt::AlignVCenter, name);
    painter->restore();
    // The frame is drawn after restore(), so it is not affected by this method's pen or render
    // hint and lies over both the picture and the name.
    if (option.state & QStyle::State_Selected) PHighlightView::drawSelectionFrame(*painter, cell);
}

}  // namespace quillon
