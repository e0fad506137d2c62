/*
 * Paints the main picture through its delegate. With no delegate the widget stays blank; setting
 * one schedules a repaint, so the new delegate draws without waiting for another trigger.
 */
#include "app/ui/pvmainimageholderview.h"

#include "app/core/pvmainimageholderviewdelegate.h"

#include <QPainter>

namespace quillon {

PVMainImageHolderView::PVMainImageHolderView(QWidget* parent) : QWidget(parent) {}

void PVMainImageHolderView::setDelegate(PVMainImageHolderViewDelegate* delegate) {
    m_delegate = delegate;
    update();
}

void PVMainImageHolderView::paintEvent(QPaintEvent*) {
    if (!m_delegate) return;
    QPainter painter(this);
    m_delegate->drawMainImageHolderViewOnCurrentContextInBounds(painter, QRectF(rect()));
}

}  // namespace quillon
