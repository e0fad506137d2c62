#include "model/pictureutilities.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace quillon {

QImage getSmallImage(const QImage& image, int fitInside) {
    if (image.isNull()) {
        return QImage();
    }
    const qint64 w = image.width();
    const qint64 h = image.height();
    const qint64 limit = fitInside;
    qint64 width = w;
    qint64 height = h;
    if (w > limit || h > limit) {
        if (w <= h) {
            height = limit;
            width = limit * w / h;
        } else {
            width = limit;
            height = limit * h / w;
        }
    }
    // A 5000 x 2 strip would otherwise shrink to no rows at all, which no caller can analyse.
    width = std::max<qint64>(width, 1);
    height = std::max<qint64>(height, 1);

    // Area-averaging scaling: a bilinear draw would alias fine detail at large reduction factors.
    QImage small = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                       .scaled(static_cast<int>(width), static_cast<int>(height),
                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    small.setDevicePixelRatio(1.0);
    return small;
}

QColor getSimpleComplementColor(const QColor& color) {
    const QColor rgb = color.toRgb();
    const auto flip = [](float component) { return 1.0f - std::round(component); };
    return QColor::fromRgbF(flip(rgb.redF()), flip(rgb.greenF()), flip(rgb.blueF()), rgb.alphaF());
}

}  // namespace quillon
