#include "app/ui/pvdrawingoutercontainerview.h"

#include <QPainter>
#include <QRegion>

namespace quillon {

PVDrawingOuterContainerView::PVDrawingOuterContainerView(QWidget* parent) : QWidget(parent) {
    // Room for the shadow on the right and below the content.
    setContentsMargins(0, 0, kShadowOffset + kShadowBlur, kShadowOffset + kShadowBlur);
}

void PVDrawingOuterContainerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect content = contentsRect();
    // Only the margin: the canvas over the content shows its own background.
    painter.setClipRegion(QRegion(rect()).subtracted(QRegion(content)));
    // Rings of falling opacity stand in for the blur: the shadow is the content's rectangle
    // moved by the offset, fading over the blur radius.
    for (int ring = kShadowBlur; ring >= 0; --ring) {
        const int alpha = 60 / (ring + 1);
        const QRect shadow =
            content.translated(kShadowOffset, kShadowOffset).adjusted(-ring, -ring, ring, ring);
        painter.fillRect(shadow, QColor(0, 0, 0, alpha));
    }
}

}  // namespace quillon
