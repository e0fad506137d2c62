/*
 * Draws a drop shadow by painting the caller's content into an offscreen premultiplied layer that
 * covers only what can reach the device. It then blurs the layer's alpha with three box-filter
 * passes each way, recolours it in the shadow colour, and composites it at the offset, after which
 * drawWithShadow paints the content itself on top. No shadow is drawn when the colour is
 * transparent, the offset or radius is not finite, nothing reaches the device, or the layer would
 * exceed kMaxLayerPixels.
 */
#include "model/shadowpainter.h"

#include <QImage>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillon {

namespace {

// Beyond this many pixels a shadow layer is not made: the shadow is left out rather than the
// memory spent.
constexpr qint64 kMaxLayerPixels = qint64(1) << 26;

// One box filter of radius r along n values stride apart, zero beyond the ends.
void boxBlurLine(float* values, int n, int stride, int r, std::vector<float>& scratch) {
    // Results go to scratch so that every window sum reads unblurred input.
    scratch.resize(std::size_t(n));
    const float scale = 1.0f / float(2 * r + 1);
    double sum = 0.0;
    // The running sum starts with the first r values, or fewer on a shorter line; the window is [i
    // - r, i + r] clipped to the line.
    for (int j = 0; j < std::min(r, n); ++j) sum += values[j * stride];
    for (int i = 0; i < n; ++i) {
        // The value entering on the right is added before the output is written, and the value
        // leaving on the left is taken off after it.
        if (i + r < n) sum += values[(i + r) * stride];
        // The divisor is always 2r + 1, even near the ends, so values beyond the ends count as
        // zero and edges fade.
        scratch[std::size_t(i)] = float(sum) * scale;
        if (i - r >= 0) sum -= values[(i - r) * stride];
    }
    for (int i = 0; i < n; ++i) values[i * stride] = scratch[std::size_t(i)];
}

// Three box filters each way come close to a Gaussian of standard deviation sigma.
void gaussianBlur(std::vector<float>& values, int width, int height, double sigma) {
    // Chooses the box radius for sigma; for example, sigma 5 gives (sqrt(101) - 1) / 2 ≈ 4.5,
    // rounded to 5, while sigma 0.5 gives 0, and the layer is left unblurred.
    const int r = int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0));
    if (r <= 0) return;
    std::vector<float> scratch;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y) {
            boxBlurLine(values.data() + std::size_t(y) * std::size_t(width), width, 1, r, scratch);
        }
        // Columns are walked with a stride of the row width.
        for (int x = 0; x < width; ++x) boxBlurLine(values.data() + x, height, width, r, scratch);
    }
}

void drawShadow(QPainter& painter, const QRectF& bounds, QPointF offset, double blurRadius,
                const QColor& color, const std::function<void(QPainter&)>& paint) {
    const QPaintDevice* device = painter.device();
    if (!device || !std::isfinite(offset.x()) || !std::isfinite(offset.y()) ||
        !std::isfinite(blurRadius) || color.alpha() == 0) {
        return;
    }
    // For example, blurRadius 10 gives sigma 5 and a margin of 15 pixels, where the blur has all
    // but died out.
    const double sigma = std::clamp(blurRadius, 0.0, ShadowPainter::kMaxBlurRadius) / 2.0;
    const int margin = int(std::ceil(3.0 * sigma));
    const QTransform toDevice = painter.combinedTransform();

    // The shadow can show only where the moved layer meets the device.
    const QRectF shapeArea = toDevice.mapRect(bounds).adjusted(-margin, -margin, margin, margin);
    // The device rectangle moved back by the offset: layer pixels there land on the device once
    // the shadow is moved.
    const QRectF onDevice = QRectF(0.0, 0.0, device->width(), device->height()).translated(-offset);
    const QRectF shown = shapeArea.intersected(onDevice);
    if (shown.isEmpty()) return;
    // A second margin lets blurred pixels at the visible edge take in content lying just outside
    // it.
    const QRect layerRect = shown.adjusted(-margin, -margin, margin, margin).toAlignedRect();
    if (qint64(layerRect.width()) * layerRect.height() > kMaxLayerPixels) return;

    QImage layer(layerRect.size(), QImage::Format_ARGB32_Premultiplied);
    // A failed allocation gives a null image, and the shadow is left out.
    if (layer.isNull()) return;
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHints(painter.renderHints());
        // Maps like the target painter, shifted so that layerRect's corner is the layer's origin.
        layerPainter.setTransform(toDevice *
                                  QTransform::fromTranslate(-layerRect.x(), -layerRect.y()));
        // The inner braces end layerPainter before the layer's pixels are read.
        paint(layerPainter);
    }

    const int width = layer.width();
    const int height = layer.height();
    std::vector<float> alpha(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        // Only coverage is kept; in the premultiplied layer the alpha is that coverage.
        for (int x = 0; x < width; ++x) alpha[std::size_t(y) * width + x] = float(qAlpha(row[x]));
    }
    gaussianBlur(alpha, width, height, sigma);

    const double colorAlpha = color.alphaF();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double a =
                std::clamp(double(alpha[std::size_t(y) * width + x]) / 255.0, 0.0, 1.0) *
                colorAlpha;
            // Written premultiplied, each channel being the colour times the blurred alpha, to
            // match the layer's format.
            row[x] =
                qRgba(int(std::lround(color.redF() * a * 255.0)),
                      int(std::lround(color.greenF() * a * 255.0)),
                      int(std::lround(color.blueF() * a * 255.0)), int(std::lround(a * 255.0)));
        }
    }

    painter.save();
    // The layer is in device pixels, so the transform is dropped and the offset is added in device
    // pixels.
    painter.resetTransform();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPointF(layerRect.topLeft()) + offset, layer);
    painter.restore();
}

}  // namespace

QColor ShadowPainter::defaultShadowColor() {
    return QColor::fromRgbF(0.0f, 0.0f, 0.0f, 1.0f / 3.0f);
}

void ShadowPainter::drawWithShadow(QPainter& painter, const QRectF& bounds, QPointF offset,
                                   double blurRadius, const QColor& color,
                                   const std::function<void(QPainter&)>& paint) {
    // The shadow goes first so the content lands on top of it.
    drawShadow(painter, bounds, offset, blurRadius, color, paint);
    paint(painter);
}

}  // namespace quillon
