/*
 * Chooses the source rectangle of a picture for a target rectangle under three rules (crop window,
 * centred fill, face-aware fill) and draws pictures by them through CollagePainter.
 * getImageInsetRect and the drawNSImage1 overloads only pick a rule: a given crop window wins,
 * otherwise the face rectangle or the centred fill applies. Only the crop-window rule writes into
 * its PanZoomPos, and the drawing overloads hand it their own copy. Small geometry helpers for
 * handles and point sets sit alongside.
 */
#include "model/pictureplacement.h"

#include "base/programmererror.h"
#include "model/collagepainter.h"

#include <QColor>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace quillon {

namespace {

// A rectangle slightly outside the picture still counts as inside: crop windows are stored as
// fractions and come back with rounding errors.
constexpr double kInsideTolerance = 1e-05;

// Placement needs an area on both sides; anything else has nothing to show.
bool hasArea(QSizeF size) { return size.width() > 0.0 && size.height() > 0.0; }

}  // namespace

QRectF PicturePlacement::getImageInsetRect(QSizeF pictureSize, const QRectF& targetRect,
                                           PanZoomPos* panZoom) {
    if (panZoom) {
        return getImageInsetRectWithPanZoomSpecifiedImageSize(pictureSize, targetRect.size(),
                                                              panZoom);
    }
    return getCenteredFillRect(pictureSize, targetRect.size());
}

QRectF PicturePlacement::getImageInsetRect(const QImage& picture, const QRectF& targetRect,
                                           PanZoomPos* panZoom) {
    return getImageInsetRect(QSizeF(picture.size()), targetRect, panZoom);
}

QRectF PicturePlacement::getImageInsetRectWithPanZoomSpecified(const QImage& picture,
                                                               QSizeF targetSize,
                                                               PanZoomPos* panZoom) {
    return getImageInsetRectWithPanZoomSpecifiedImageSize(QSizeF(picture.size()), targetSize,
                                                          panZoom);
}

QRectF PicturePlacement::getImageInsetRectWithPanZoomSpecifiedImageSize(QSizeF imageSize,
                                                                        QSizeF targetSize,
                                                                        PanZoomPos* panZoom) {
    if (!panZoom) {
        throw ProgrammerError("getImageInsetRectWithPanZoomSpecifiedImageSize without a crop");
    }
    // An empty size returns before the sizing step, so an unsized window stays unsized.
    if (!hasArea(imageSize) || !hasArea(targetSize)) return {};
    const double iw = imageSize.width();
    const double ih = imageSize.height();
    const double rw = targetSize.width();
    const double rh = targetSize.height();
    const double cx = panZoom->cx();
    const double cy = panZoom->cy();

    if (panZoom->l() < 0) {
        // The same l as PanZoomPos::getInitial: a 1000 x 500 picture in a 100 x 100 target gives
        // 0.5 x 1 = 0.5.
        panZoom->setL(iw / ih <= rw / rh ? 1.0 : (ih / iw) * (rw / rh));
    }
    double w = panZoom->l() * iw;
    // The height follows from the width and the target's aspect, not from the picture's.
    double h = w * rh / rw;
    const double x = cx * iw - w / 2;
    const double y = cy * ih - h / 2;
    if (x >= -kInsideTolerance && y >= -kInsideTolerance && x + w <= iw + kInsideTolerance &&
        y + h <= ih + kInsideTolerance) {
        return QRectF(x, y, w, h);
    }

    // For a 1000 x 500 picture, a 100 x 100 target, cx = 0.2, cy = 0.5 and l = 0.6, the 600 x 600
    // window starts at x = -100; here w = 400 and h = 500, then h shrinks to 400, giving (0, 50,
    // 400, 400).
    w = 2.0 * std::min(cx, 1.0 - cx) * iw;
    h = 2.0 * std::min(cy, 1.0 - cy) * ih;
    if (w / h <= rw / rh) {
        h = w * rh / rw;
    } else {
        w = h * rw / rh;
    }
    return QRectF(cx * iw - w / 2, cy * ih - h / 2, w, h);
}

QRectF PicturePlacement::getCenteredFillRect(QSizeF pictureSize, QSizeF targetSize) {
    if (!hasArea(pictureSize) || !hasArea(targetSize)) return {};
    const double iw = pictureSize.width();
    const double ih = pictureSize.height();
    const double rw = targetSize.width();
    const double rh = targetSize.height();
    // A target relatively wider or equal keeps the full picture width, trimmed equally at top and
    // bottom: 400 x 300 in 200 x 100 gives dy = 50 and (0, 50, 400, 200).
    if (rh / rw <= ih / iw) {
        const double dy = (ih - rh * iw / rw) / 2;
        return QRectF(0, dy, iw, ih - 2 * dy);
    }
    const double dx = (iw - rw * ih / rh) / 2;
    return QRectF(dx, 0, iw - 2 * dx, ih);
}

QRectF PicturePlacement::getFaceAwareFillRect(QSizeF pictureSize, QSizeF targetSize,
                                              const QRectF& faceRect) {
    if (!hasArea(pictureSize) || !hasArea(targetSize)) return {};
    const double iw = pictureSize.width();
    const double ih = pictureSize.height();
    const double rw = targetSize.width();
    const double rh = targetSize.height();
    const bool hasFace = !faceRect.isEmpty();
    const double fx = faceRect.x();
    const double fy = faceRect.y();
    const double fw = faceRect.width();
    const double fh = faceRect.height();

    // A relatively wider picture keeps its full height; a strip of the target's shape is centred
    // on the face's centre, then pushed back inside the picture, right edge first.
    if (iw / ih > rw / rh) {
        const double sw = ih * rw / rh;
        double x = (iw - sw) / 2;
        if (hasFace) {
            x = iw * (fx + fw / 2) - sw / 2;
            if (x + sw >= iw) x = iw - sw;
            x = std::max(0.0, x);
        }
        return QRectF(x, 0, sw, ih);
    }

    // Otherwise the full width is kept; with equal aspects sh = ih and y0 = 0.
    const double sh = iw * rh / rw;
    const double y0 = (ih - sh) / 2;
    double y = y0;
    if (hasFace) {
        // The 1.1 factors act on the face's absolute edges: the upper edge is given a margin
        // above it (room for hair), the lower edge a little below.
        const double lo = ih * fy;
        const double hi = ih * (fy + fh) * 1.1;
        // Raises the window just enough for its top to reach the face's enlarged upper edge. For
        // example, a 300 x 600 picture, a square target, fy = 0.7 and fh = 0.2 give sh = 300, lo =
        // 420, hi = 594 and y = 294.
        y = y0 + sh < hi ? hi - sh : y0;
        // Keeps the bottom at or below the lowered lower edge, which can pull the window back
        // down.
        y = std::min(y, lo / 1.1);
        // When both margins cannot be kept, the window is centred on the face instead.
        if (y + sh < hi) y = ih * (fy + fh / 2) - sh / 2;
        if (y + sh >= ih) y = ih - sh;
        y = std::max(0.0, y);
    }
    return QRectF(0, y, iw, sh);
}

void PicturePlacement::drawNSImage1(QPainter& painter, const QImage& picture,
                                    const QRectF& targetRect, std::optional<PanZoomPos> panZoom,
                                    const QRectF& faceRect, double alpha) {
    if (picture.isNull()) return;
    if (panZoom) {
        drawNSImage1(painter, picture, targetRect, panZoom, alpha);
    } else {
        drawNSImage1(painter, picture, targetRect, faceRect, alpha);
    }
}

void PicturePlacement::drawNSImage1(QPainter& painter, const QImage& picture,
                                    const QRectF& targetRect, std::optional<PanZoomPos> panZoom,
                                    double alpha) {
    if (picture.isNull()) return;
    const QRectF source =
        getImageInsetRect(picture, targetRect, panZoom ? &panZoom.value() : nullptr);
    CollagePainter::drawImage(painter, picture, targetRect, source, alpha);
}

void PicturePlacement::drawNSImage1(QPainter& painter, const QImage& picture,
                                    const QRectF& targetRect, const QRectF& faceRect,
                                    double alpha) {
    if (picture.isNull()) return;
    const QRectF source = getFaceAwareFillRect(QSizeF(picture.size()), targetRect.size(), faceRect);
    CollagePainter::drawImage(painter, picture, targetRect, source, alpha);
}

void PicturePlacement::drawHandleAtPoint(QPainter& painter, const QPointF& pt) {
    const double left = std::floor(pt.x() - 4.0);
    const double bottom = std::floor(pt.y() - 4.0);
    // Floor and ceil grow the square to whole units: pt (10.5, 20.25) gives (6, 16, 9, 9).
    const QRectF square(left, bottom, std::ceil(pt.x() + 4.0) - left,
                        std::ceil(pt.y() + 4.0) - bottom);
    painter.save();
    painter.setPen(QPen(Qt::black, 2.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(square);
    // The fill comes after the outline and covers the pen's inner half, leaving about one unit of
    // black outside the square.
    painter.fillRect(square, Qt::white);
    painter.restore();
}

double PicturePlacement::distanceBetweenPt1(const QPointF& pt1, const QPointF& pt2) {
    return std::hypot(pt2.x() - pt1.x(), pt2.y() - pt1.y());
}

QRectF PicturePlacement::getBoundingRectOfPts(const std::vector<QPointF>& pts) {
    if (pts.empty()) throw ProgrammerError("getBoundingRectOfPts needs at least one point");
    // Seeded from the first point, so a single point gives a zero-size rectangle at that point.
    double minX = pts.front().x();
    double maxX = minX;
    double minY = pts.front().y();
    double maxY = minY;
    for (const QPointF& pt : pts) {
        minX = std::min(minX, pt.x());
        maxX = std::max(maxX, pt.x());
        minY = std::min(minY, pt.y());
        maxY = std::max(maxY, pt.y());
    }
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

}  // namespace quillon
