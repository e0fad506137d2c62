#pragma once

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QRectF>

#include <functional>

namespace quillon {

// Shadows as a graphics context with a shadow set draws them, for the text overlay: whatever one
// drawing step paints casts a single shadow of its coverage, moved and blurred, below it.
class ShadowPainter {
public:
    // Blur radii beyond this many device pixels blur no further; it bounds the work and memory.
    static constexpr double kMaxBlurRadius = 500.0;

    // The shadow colour of the text overlay: black at one third opacity.
    static QColor defaultShadowColor();

    // Runs paint twice on painter: first into a layer whose alpha, blurred with blurRadius
    // (roughly twice the Gaussian's standard deviation) and moved by offset, is drawn in color;
    // then directly over it. offset and blurRadius are in device pixels, offset y downwards.
    // bounds (in painter's current coordinates) must hold all that paint draws. Only the part
    // of the shadow that can reach the device is made.
    static void drawWithShadow(QPainter& painter, const QRectF& bounds, QPointF offset,
                               double blurRadius, const QColor& color,
                               const std::function<void(QPainter&)>& paint);
};

}  // namespace quillon
