/*
 * Computes, checks and corrects crop windows, all in picture fractions. The height fraction is
 * never stored but derived from l through heightToWidthFactor, so each method takes the picture
 * and target sizes; fixToNotOverflow sizes an unsized window through getInitial before its
 * overflow check.
 */
#include "model/panzoompos.h"

#include <algorithm>
#include <utility>

namespace quillon {

namespace {

// Keeps a centre so that a window of the given half extent stays within 0..1.
double clampInside(double centre, double halfExtent) {
    const double lo = halfExtent;
    const double hi = 1.0 - halfExtent;
    // A window wider than the picture has no inside position, so it is centred.
    if (lo > hi) return 0.5;
    return std::clamp(centre, lo, hi);
}

// Converts a window height fraction into the matching width fraction for the target's shape.
double heightToWidthFactor(const QSizeF& pictureSize, double rectWidth, double rectHeight) {
    return (rectWidth / rectHeight) * pictureSize.height() / pictureSize.width();
}

}  // namespace

PanZoomPos PanZoomPos::getInitial(const QSizeF& pictureSize, double rectWidth, double rectHeight) {
    const double targetRatio = rectWidth / rectHeight;
    const double pictureRatio = pictureSize.width() / pictureSize.height();
    // A 400 x 300 picture in a 200 x 200 target gives l = 1 / 1.33 = 0.75, a 300 x 300 pixel
    // window.
    const double l = targetRatio >= pictureRatio ? 1.0 : targetRatio / pictureRatio;
    return PanZoomPos(0.5, 0.5, l);
}

double PanZoomPos::getLinYDir(const QSizeF& pictureSize, double rectWidth,
                              double rectHeight) const {
    return m_l / heightToWidthFactor(pictureSize, rectWidth, rectHeight);
}

bool PanZoomPos::isOverflowing(const QSizeF& pictureSize, double rectWidth,
                               double rectHeight) const {
    const double h = getLinYDir(pictureSize, rectWidth, rectHeight);
    // The 1e-9 slack keeps rounding errors from counting as overflow.
    return m_cx + m_l / 2 > 1.000000001 || m_cx - m_l / 2 < -1e-9 || m_cy + h / 2 > 1.000000001 ||
           m_cy - h / 2 < -1e-9;
}

bool PanZoomPos::fixToNotOverflow(const QSizeF& pictureSize, double rectWidth, double rectHeight) {
    if (m_l < 0) m_l = getInitial(pictureSize, rectWidth, rectHeight).l();
    if (!isOverflowing(pictureSize, rectWidth, rectHeight)) return false;

    const double factor = heightToWidthFactor(pictureSize, rectWidth, rectHeight);
    const auto largestL = [&] {
        const double byWidth = 2.0 * std::min(m_cx, 1.0 - m_cx);
        // The height limit is turned into a width fraction so that the two limits compare.
        const double byHeight = 2.0 * std::min(m_cy, 1.0 - m_cy) * factor;
        return std::pair{byWidth, byHeight};
    };
    const auto [byWidth, byHeight] = largestL();
    if (byWidth <= byHeight) {
        // With cx = 0.1, cy = 0.5 and factor 1, byWidth 0.2 limits, so cx becomes 0.119 and l
        // becomes 0.238.
        m_cx = (20.0 * m_cx + 0.5) / 21.0;
    } else {
        m_cy = (20.0 * m_cy + 0.5) / 21.0;
    }
    const auto [newByWidth, newByHeight] = largestL();
    m_l = std::max(0.0, std::min(newByWidth, newByHeight));
    return true;
}

void PanZoomPos::translate(const QSizeF& pictureSize, double rectWidth, double rectHeight,
                           double xTrans, double yTrans) {
    const double h = getLinYDir(pictureSize, rectWidth, rectHeight);
    // Dividing by the target size turns drag pixels into window fractions: with l = 0.5, a 40
    // pixel drag across a 200 pixel target moves cx by 0.1 the other way.
    m_cx = clampInside(m_cx - m_l * xTrans / rectWidth, m_l / 2);
    m_cy = clampInside(m_cy - h * yTrans / rectHeight, h / 2);
}

}  // namespace quillon
