#include "model/pictureutilities.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace quillon {

QSize getSmallImageSize(QSize size, int fitInside) {
    const qint64 w = size.width();
    const qint64 h = size.height();
    const qint64 limit = std::max(fitInside, 1);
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
    return QSize(static_cast<int>(std::max<qint64>(width, 1)),
                 static_cast<int>(std::max<qint64>(height, 1)));
}

QImage getSmallImage(const QImage& image, int fitInside) {
    return getScaledImage(image, getSmallImageSize(image.size(), fitInside));
}

QImage getScaledImage(const QImage& image, QSize size) {
    if (image.isNull()) {
        return QImage();
    }
    // Area-averaging scaling: a bilinear draw would alias fine detail at large reduction factors.
    QImage scaled = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    scaled.setDevicePixelRatio(1.0);
    return scaled;
}

QColor getSimpleComplementColor(const QColor& color) {
    const QColor rgb = color.toRgb();
    const auto flip = [](float component) { return 1.0f - std::round(component); };
    return QColor::fromRgbF(flip(rgb.redF()), flip(rgb.greenF()), flip(rgb.blueF()), rgb.alphaF());
}

}  // namespace quillon
