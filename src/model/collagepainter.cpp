#include "model/collagepainter.h"

#include <QTransform>

namespace quillon {

void CollagePainter::setUpBand(QPainter& painter, double canvasHeight, double yFrag, double scale) {
    painter.setTransform(QTransform(scale, 0.0, 0.0, -scale, 0.0, (canvasHeight - yFrag) * scale));
}

QRectF CollagePainter::toImageRect(const QRectF& source, double pictureHeight) {
    return QRectF(source.x(), pictureHeight - source.y() - source.height(), source.width(),
                  source.height());
}

void CollagePainter::drawImage(QPainter& painter, const QImage& picture, const QRectF& target,
                               const QRectF& source, double alpha, QPainter::CompositionMode mode) {
    if (picture.isNull() || target.isEmpty() || source.isEmpty()) return;
    // Only what is changed here is put back: a whole save and restore copies the painter's pen,
    // brush, font and clip, which a mosaic of millions of tiles pays once a tile.
    const QTransform transform = painter.worldTransform();
    const qreal opacity = painter.opacity();
    const QPainter::CompositionMode previousMode = painter.compositionMode();
    if (alpha != 1.0) painter.setOpacity(opacity * alpha);
    if (mode != previousMode) painter.setCompositionMode(mode);
    // Flip about the target so that the picture's top row lands at the target's upper edge.
    painter.translate(target.x(), target.y() + target.height());
    painter.scale(1.0, -1.0);
    painter.drawImage(QRectF(0.0, 0.0, target.width(), target.height()), picture,
                      toImageRect(source, picture.height()));
    painter.setWorldTransform(transform);
    if (alpha != 1.0) painter.setOpacity(opacity);
    if (mode != previousMode) painter.setCompositionMode(previousMode);
}

QImage CollagePainter::makeCanvas(QSize size) {
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    return canvas;
}

}  // namespace quillon
