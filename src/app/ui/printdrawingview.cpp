/*
 * Paints nothing until a delegate is set; after that, every paint hands the delegate a painter on
 * this widget with the widget's whole rectangle as the bounds.
 */
#include "app/ui/printdrawingview.h"

#include "app/core/printdrawingviewdelegate.h"

#include <QPainter>

namespace quillon {

PrintDrawingView::PrintDrawingView(QWidget* parent) : QWidget(parent) {}

void PrintDrawingView::setDelegate(PrintDrawingViewDelegate* delegate) { m_delegate = delegate; }

void PrintDrawingView::paintEvent(QPaintEvent*) {
    if (!m_delegate) return;
    QPainter painter(this);
    m_delegate->drawOnCurrentContextForPrintingInBounds(painter, QRectF(rect()));
}

}  // namespace quillon
