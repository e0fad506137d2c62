#include "app/ui/pvdrawingoutercontainerview.h"

#include <QGraphicsDropShadowEffect>

namespace quillon {

PVDrawingOuterContainerView::PVDrawingOuterContainerView(QWidget* parent) : QWidget(parent) {
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(2.0, 2.0);
    shadow->setBlurRadius(2.0);
    setGraphicsEffect(shadow);
}

}  // namespace quillon
