/*
 * Keeps one rendered frame of the canvas in device pixels and redraws it whole or in parts. render
 * makes a fresh RenderPictureCache and prepares a reduced mosaic for grid collages when
 * cellSideFor picks a side. It then draws the rows where the collage shows, in bands on several
 * threads. update redraws only given rectangles while the view, ratio and collage stay the same,
 * merging rectangles that meet so no pixel is drawn twice at once; otherwise it falls back to
 * render. adopt takes over another cache's frame and reduced mosaic, and paint centres the frame
 * in its bounds.
 */
#include "app/core/canvasframecache.h"

#include "base/parallelfor.h"
#include "model/collage.h"
#include "model/renderpicturecache.h"
#include "mosaic/gridcollage.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillon {

namespace {

// A ratio that is zero, negative, infinite or NaN is taken as 1, keeping frame sizes finite.
qreal validRatio(qreal dpr) { return dpr > 0.0 && std::isfinite(dpr) ? dpr : 1.0; }

QSize framePixels(const CanvasTransform& view, qreal dpr) {
    // Example: a 100.5×50 view at ratio 2 needs ceil(201) × ceil(100) = 201×100 pixels.
    return QSize(int(std::ceil(view.viewSize().width() * dpr)),
                 int(std::ceil(view.viewSize().height() * dpr)));
}

// The device pixels of a frame of view at dpr where the collage shows.
QRect collageArea(const CanvasTransform& view, qreal dpr, QSize pixels) {
    if (view.isEmpty()) return {};
    const QRectF shown = view.collageRectInView().intersected(QRectF(QPointF(), view.viewSize()));
    if (shown.isEmpty()) return {};
    const int left = std::clamp(int(std::floor(shown.left() * dpr)), 0, pixels.width());
    const int top = std::clamp(int(std::floor(shown.top() * dpr)), 0, pixels.height());
    // Example: shown x from 10.3 to 50.2 at ratio 2 gives left floor(20.6) = 20 and right
    // ceil(100.4) = 101. Right is clamped to at least left, so the width is never negative.
    const int right = std::clamp(int(std::ceil(shown.right() * dpr)), left, pixels.width());
    const int bottom = std::clamp(int(std::ceil(shown.bottom() * dpr)), top, pixels.height());
    // QRect's corner constructor includes the bottom-right pixel, hence the minus one.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Clears area (device pixels) of frame, which shows view at dpr, and draws the collage into it.
// Areas that share no pixel may be drawn on different threads at once.
void drawArea(const Collage& collage, const CanvasTransform& view, qreal dpr, uchar* bits,
              QImage::Format format, qsizetype bytesPerLine, int frameWidth, const QRect& area,
              RenderPictureCache& pictures) {
    if (area.isEmpty()) return;
    // The QImage wraps the frame's own memory from the area's top row, so drawing lands in the
    // frame in place. Bands on different rows write disjoint bytes.
    QImage rows(bits + qsizetype(area.top()) * bytesPerLine, frameWidth, area.height(),
                bytesPerLine, format);
    QPainter painter(&rows);
    const QRect local(area.left(), 0, area.width(), area.height());
    // Source mode writes the transparent fill over the old pixels instead of blending with them;
    // drawing then switches back to SourceOver.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(local, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setClipRect(local);

    const QSizeF zoomed = view.zoomedSize();
    const QPointF origin = view.viewOrigin();
    const double viewHeight = view.viewSize().height();
    // Drawing point (x, y) of the zoomed collage lands on view point
    // (x - origin.x, viewHeight - (y - origin.y)), in device pixels and the area's rows.
    painter.setTransform(QTransform(dpr, 0.0, 0.0, -dpr, -origin.x() * dpr,
                                    (viewHeight + origin.y()) * dpr - area.top()));
    painter.setClipRect(QRectF(QPointF(0.0, 0.0), zoomed), Qt::IntersectClip);
    // The area's top edge, counted from the zoomed collage's top, for the tiles' culling.
    const double areaTop = viewHeight - area.top() / dpr + origin.y();
    // Example: with zoomed height 300, view height 100, origin y 0, area top 40 and ratio 2,
    // areaTop is 80 and yFrag is 220.
    const double yFrag = std::max(0.0, zoomed.height() - areaTop);
    // One unit beyond the area's own height gives the culling slack at the fractional edge.
    const double areaHeight = area.height() / dpr + 1.0;
    collage.drawYourselfOnCurrentContext(painter, zoomed.width(), zoomed.height(), yFrag,
                                         areaHeight, false, 0, 100, nullptr, &pictures);
}

// Draws the part of the collage view shows into frame (sized for view at dpr, cleared) on
// threadCount threads.
void renderInto(QImage& frame, const Collage& collage, const CanvasTransform& view, qreal dpr,
                int threadCount, RenderPictureCache& pictures) {
    // Only the rows where the collage shows are drawn, in bands of rows on several threads.
    const QRect area = collageArea(view, dpr, frame.size());
    if (area.isEmpty()) return;
    threadCount = std::max(1, threadCount);
    const int rows = area.height();
    // Twice the threads, but never more bands than rows: 4 threads over 5 rows give 5 bands, over
    // 1000 rows 8 bands.
    const int bandCount = std::clamp(threadCount * 2, 1, rows);
    uchar* const bits = frame.bits();
    parallelFor(std::size_t(bandCount), threadCount, [&](std::size_t band) {
        // 64-bit products keep rows × band from overflowing. Example: 10 rows in 3 bands start at
        // 0, 3 and 6, ending at 10.
        const int y0 = area.top() + int(qint64(rows) * qint64(band) / bandCount);
        const int y1 = area.top() + int(qint64(rows) * qint64(band + 1) / bandCount);
        if (y1 <= y0) return;
        drawArea(collage, view, dpr, bits, frame.format(), frame.bytesPerLine(), frame.width(),
                 QRect(area.left(), y0, area.width(), y1 - y0), pictures);
    });
}

// A cleared frame for view at dpr; null when the view has no pixels.
QImage emptyFrame(const CanvasTransform& view, qreal dpr) {
    const QSize pixels = framePixels(view, dpr);
    if (pixels.isEmpty()) return {};
    QImage frame(pixels, QImage::Format_ARGB32_Premultiplied);
    // A frame whose memory cannot be had is null, and callers then skip drawing.
    if (frame.isNull()) return {};
    // With the ratio set, the frame draws at the view's size in logical units, which paint relies
    // on.
    frame.setDevicePixelRatio(dpr);
    frame.fill(Qt::transparent);
    return frame;
}

}  // namespace

CanvasFrameCache::CanvasFrameCache() = default;
CanvasFrameCache::~CanvasFrameCache() = default;

bool CanvasFrameCache::isCurrent(const CanvasTransform& view, qreal dpr,
                                 quint64 contentVersion) const {
    return showsView(view, dpr) && m_contentVersion == contentVersion;
}

bool CanvasFrameCache::showsView(const CanvasTransform& view, qreal dpr) const {
    // Compares the ratio as given, not as validated; render stores it the same way.
    return m_view && *m_view == view && m_dpr == dpr;
}

void CanvasFrameCache::prepareReducedMosaic(const Collage& collage, const CanvasTransform& view,
                                            qreal dpr, quint64 contentVersion, int threadCount) {
    const auto* grid = dynamic_cast<const GridCollage*>(&collage);
    int side = 0;
    QRect shown;
    if (grid && grid->rowCount() >= 1 && !view.isEmpty()) {
        const QSizeF zoomed = view.zoomedSize();
        shown =
            ReducedMosaic::cellsMeeting(*grid, QRectF(view.viewOrigin(), view.viewSize()), zoomed);
        const double cellH = zoomed.height() / double(grid->rowCount()) * dpr;
        const double cellW = grid->cellWByH() * cellH;
        // Example: zoomed height 600 over 20 rows at ratio 2 makes cells 60 pixels high, and 90
        // wide for a cellWByH of 1.5.
        side = ReducedMosaic::cellSideFor(cellW, cellH, qint64(shown.width()) * shown.height());
    }
    if (side == 0 || shown.isEmpty()) {
        // Drawn tile by tile: the picture would only hold memory.
        m_reduced.clear();
        m_reducedCollage = nullptr;
        return;
    }
    if (m_reducedCollage != &collage || m_reducedVersion != contentVersion ||
        m_reduced.cellSide() != side || !m_reduced.fits(*grid) ||
        !m_reduced.window().contains(shown)) {
        m_reduced.rebuild(*grid, threadCount, side, shown);
        m_reducedCollage = &collage;
        m_reducedVersion = contentVersion;
    }
    // m_pictures must already exist here; render makes it just before calling this.
    m_pictures->setReducedMosaic(m_reduced.levels(), m_reduced.window());
}

void CanvasFrameCache::render(const Collage& collage, const CanvasTransform& view, qreal dpr,
                              quint64 contentVersion, int threadCount) {
    const qreal ratio = validRatio(dpr);
    m_pictures = std::make_unique<RenderPictureCache>(collage, ratio);
    prepareReducedMosaic(collage, view, ratio, contentVersion, threadCount);
    m_collage = &collage;
    m_frame = emptyFrame(view, ratio);
    if (!m_frame.isNull()) renderInto(m_frame, collage, view, ratio, threadCount, *m_pictures);
    m_view = view;
    // The raw ratio is kept for showsView; drawing used the validated one.
    m_dpr = dpr;
    m_contentVersion = contentVersion;
    // After a full render the whole frame counts as drawn; a null frame gives an empty region.
    m_lastDrawn = QRegion(m_frame.rect());
}

void CanvasFrameCache::update(const Collage& collage, const CanvasTransform& view, qreal dpr,
                              const std::vector<QRectF>& rects, quint64 contentVersion,
                              int threadCount) {
    // A different view, ratio or collage, or nothing drawn yet, cannot be patched, so everything
    // is drawn again.
    if (!showsView(view, dpr) || m_frame.isNull() || !m_pictures || m_collage != &collage) {
        render(collage, view, dpr, contentVersion, threadCount);
        return;
    }
    const qreal ratio = validRatio(dpr);
    const QRect collagePixels = collageArea(view, ratio, m_frame.size());
    // The reduced mosaic in use follows the change under the same rectangles (the render's
    // pictures let go of it meanwhile, so that it changes in place).
    const auto* grid = dynamic_cast<const GridCollage*>(&collage);
    // The reduced mosaic is patched only when it belongs to this collage and to the version the
    // frame shows. A reduced mosaic in use but stale sends the next branch to a full render.
    if (grid && !m_pictures->reducedMosaic().empty() && m_reducedCollage == &collage &&
        m_reducedVersion == m_contentVersion && m_reduced.fits(*grid)) {
        m_pictures->setReducedMosaic({});
        // The rectangles are in view coordinates; the inverse of drawingToView maps them back to
        // drawing coordinates for the reduced mosaic.
        const QTransform toDrawing = view.drawingToView().inverted();
        for (const QRectF& rect : rects) {
            m_reduced.updateArea(*grid, toDrawing.mapRect(rect), view.zoomedSize());
        }
        m_reducedVersion = contentVersion;
        m_pictures->setReducedMosaic(m_reduced.levels(), m_reduced.window());
    } else if (!m_pictures->reducedMosaic().empty()) {
        render(collage, view, dpr, contentVersion, threadCount);
        return;
    }
    // Rectangles that meet are drawn as one.
    std::vector<QRect> areas;
    for (const QRectF& rect : rects) {
        if (!(rect.width() > 0.0 && rect.height() > 0.0)) continue;
        // Example: a rect from 10.25 to 20.5 at ratio 2 covers pixels floor(20.5) = 20 through
        // ceil(41) − 1 = 40.
        QRect pixels =
            QRect(QPoint(int(std::floor(rect.left() * ratio)), int(std::floor(rect.top() * ratio))),
                  QPoint(int(std::ceil(rect.right() * ratio)) - 1,
                         int(std::ceil(rect.bottom() * ratio)) - 1))
                .intersected(collagePixels);
        if (pixels.isEmpty()) continue;
        // After each merge the scan restarts, since the grown rectangle may now meet areas it
        // missed. Pixels 8–21 meet 0–9 and then 20–29. On exit the areas are disjoint, which
        // parallel drawArea calls need.
        for (bool merged = true; merged;) {
            merged = false;
            for (auto it = areas.begin(); it != areas.end(); ++it) {
                if (it->intersects(pixels)) {
                    pixels = pixels.united(*it);
                    areas.erase(it);
                    merged = true;
                    break;
                }
            }
        }
        areas.push_back(pixels);
    }
    // The version advances even when no area is left, so an empty change keeps the frame current.
    m_contentVersion = contentVersion;
    m_lastDrawn = QRegion();
    for (const QRect& area : areas) m_lastDrawn += area;
    if (areas.empty()) return;
    uchar* const bits = m_frame.bits();
    // Never more threads than areas, and at least one.
    parallelFor(areas.size(), std::clamp(threadCount, 1, int(areas.size())), [&](std::size_t i) {
        drawArea(collage, view, ratio, bits, m_frame.format(), m_frame.bytesPerLine(),
                 m_frame.width(), areas[i], *m_pictures);
    });
}

void CanvasFrameCache::adopt(CanvasFrameCache&& other, const Collage& collage,
                             quint64 contentVersion) {
    // Adopting itself would end by clearing its own state, so it returns.
    if (&other == this) return;
    m_frame = std::move(other.m_frame);
    m_view = other.m_view;
    m_dpr = other.m_dpr;
    m_contentVersion = contentVersion;
    m_lastDrawn = QRegion(m_frame.rect());
    m_collage = &collage;
    // The pictures are the collage's own from now on; they are prepared again as updates ask.
    m_pictures = std::make_unique<RenderPictureCache>(collage, validRatio(m_dpr));
    const bool reducedInUse = other.m_pictures && !other.m_pictures->reducedMosaic().empty();
    // other's pictures let go of the reduced mosaic before it is taken, as update does before
    // changing it in place.
    other.m_pictures.reset();
    m_reduced.takeFrom(other.m_reduced);
    m_reducedCollage = m_reduced.isEmpty() ? nullptr : &collage;
    m_reducedVersion = contentVersion;
    if (reducedInUse) m_pictures->setReducedMosaic(m_reduced.levels(), m_reduced.window());
    // other is left empty.
    other.clear();
}

void CanvasFrameCache::paint(QPainter& painter, const QRectF& bounds) const {
    if (m_frame.isNull() || !m_view) return;
    const QSizeF frameSize = m_view->viewSize();
    const QPointF at(bounds.x() + (bounds.width() - frameSize.width()) * 0.5,
                     bounds.y() + (bounds.height() - frameSize.height()) * 0.5);
    painter.drawImage(frameSize == bounds.size() ? bounds.topLeft() : at, m_frame);
}

// The ratio and content version stay, but with the view reset neither showsView nor isCurrent can
// hold until the next render.
void CanvasFrameCache::clear() {
    m_frame = QImage();
    m_view.reset();
    m_pictures.reset();
    m_collage = nullptr;
    m_lastDrawn = QRegion();
    m_reduced.clear();
    m_reducedCollage = nullptr;
}

QImage CanvasFrameCache::renderFrame(const Collage& collage, const CanvasTransform& view, qreal dpr,
                                     int threadCount) {
    // Uses its own picture cache and no reduced mosaic, and changes nothing this cache holds.
    dpr = validRatio(dpr);
    QImage frame = emptyFrame(view, dpr);
    if (frame.isNull()) return frame;
    RenderPictureCache pictures(collage, dpr);
    renderInto(frame, collage, view, dpr, threadCount, pictures);
    return frame;
}

}  // namespace quillon
