#include "app/core/canvasframecache.h"

#include "base/parallelfor.h"
#include "model/collage.h"
#include "model/renderpicturecache.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace quillon {

bool CanvasFrameCache::isCurrent(const CanvasTransform& view, qreal dpr,
                                 quint64 contentVersion) const {
    return m_view && *m_view == view && m_dpr == dpr && m_contentVersion == contentVersion;
}

void CanvasFrameCache::render(const Collage& collage, const CanvasTransform& view, qreal dpr,
                              quint64 contentVersion, int threadCount) {
    m_frame = renderFrame(collage, view, dpr, threadCount);
    m_view = view;
    m_dpr = dpr;
    m_contentVersion = contentVersion;
}

void CanvasFrameCache::paint(QPainter& painter, const QRectF& bounds) const {
    if (m_frame.isNull() || !m_view) return;
    const QSizeF frameSize = m_view->viewSize();
    const QPointF at(bounds.x() + (bounds.width() - frameSize.width()) * 0.5,
                     bounds.y() + (bounds.height() - frameSize.height()) * 0.5);
    painter.drawImage(frameSize == bounds.size() ? bounds.topLeft() : at, m_frame);
}

void CanvasFrameCache::clear() {
    m_frame = QImage();
    m_view.reset();
}

QImage CanvasFrameCache::renderFrame(const Collage& collage, const CanvasTransform& view, qreal dpr,
                                     int threadCount) {
    if (!(dpr > 0.0)) dpr = 1.0;
    const QSize pixels(int(std::ceil(view.viewSize().width() * dpr)),
                       int(std::ceil(view.viewSize().height() * dpr)));
    if (pixels.isEmpty()) return {};
    QImage frame(pixels, QImage::Format_ARGB32_Premultiplied);
    if (frame.isNull()) return {};
    frame.setDevicePixelRatio(dpr);
    frame.fill(Qt::transparent);
    if (view.isEmpty()) return frame;

    // Only the rows where the collage shows are drawn, in bands of rows on several threads.
    const QRectF shown = view.collageRectInView().intersected(QRectF(QPointF(), view.viewSize()));
    if (shown.isEmpty()) return frame;
    const int firstRow = std::clamp(int(std::floor(shown.top() * dpr)), 0, pixels.height());
    const int endRow = std::clamp(int(std::ceil(shown.bottom() * dpr)), firstRow, pixels.height());
    const int rows = endRow - firstRow;
    if (rows <= 0) return frame;
    threadCount = std::max(1, threadCount);
    const int bandCount = std::clamp(threadCount * 2, 1, rows);

    const QSizeF zoomed = view.zoomedSize();
    const QPointF origin = view.viewOrigin();
    const double viewHeight = view.viewSize().height();
    uchar* const bits = frame.bits();
    const qsizetype bytesPerLine = frame.bytesPerLine();
    RenderPictureCache pictures(collage, dpr);

    parallelFor(std::size_t(bandCount), threadCount, [&](std::size_t band) {
        const int y0 = firstRow + int(qint64(rows) * qint64(band) / bandCount);
        const int y1 = firstRow + int(qint64(rows) * qint64(band + 1) / bandCount);
        if (y1 <= y0) return;
        QImage rowsOfBand(bits + qsizetype(y0) * bytesPerLine, pixels.width(), y1 - y0,
                          bytesPerLine, frame.format());
        QPainter painter(&rowsOfBand);
        // Drawing point (x, y) of the zoomed collage lands on view point
        // (x - origin.x, viewHeight - (y - origin.y)), in device pixels and band rows.
        painter.setTransform(QTransform(dpr, 0.0, 0.0, -dpr, -origin.x() * dpr,
                                        (viewHeight + origin.y()) * dpr - y0));
        painter.setClipRect(QRectF(QPointF(0.0, 0.0), zoomed));
        // The band's top edge, counted from the zoomed collage's top, for the tiles' culling.
        const double bandTop = viewHeight - y0 / dpr + origin.y();
        const double yFrag = std::max(0.0, zoomed.height() - bandTop);
        const double bandHeight = (y1 - y0) / dpr + 1.0;
        collage.drawYourselfOnCurrentContext(painter, zoomed.width(), zoomed.height(), yFrag,
                                             bandHeight, false, 0, 100, nullptr, &pictures);
    });
    return frame;
}

}  // namespace quillon
