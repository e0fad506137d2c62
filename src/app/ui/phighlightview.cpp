#include "app/ui/phighlightview.h"

#include <QColor>
#include <QPainter>
#include <QPen>

namespace quillon {

PHighlightView::PHighlightView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PHighlightView::setDrawSelection(bool draw) {
    m_drawSelection = draw;
    update();
}

void PHighlightView::drawSelectionFrame(QPainter& painter, const QRectF& bounds) {
    painter.save();
    // A 5-point line clipped to the bounds leaves its inner half: a 2.5-point frame inside them.
    painter.setClipRect(bounds);
    painter.setPen(QPen(QColor::fromRgbF(0.0, 0.13671875, 0.3984375, 1.0), 5.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(bounds);
    painter.restore();
}

void PHighlightView::paintEvent(QPaintEvent*) {
    if (!m_drawSelection) return;
    QPainter painter(this);
    drawSelectionFrame(painter, QRectF(rect()));
}

}  // namespace quillon
