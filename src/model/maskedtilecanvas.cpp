#include "model/maskedtilecanvas.h"

#include "model/cellcoverage.h"

#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quillon {

static_assert(MaskedTileCanvas::kMargin >= CellCoverage::kCoveringReach + 0.5,
              "a covering edge reaches no further than the canvas's margin");

namespace {

// A premultiplied pixel scaled by coverage / 255, every component rounded alike.
inline QRgb scaled(QRgb pixel, uint coverage) {
    uint redBlue = (pixel & 0xff00ffu) * coverage;
    redBlue = ((redBlue + ((redBlue >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    uint alphaGreen = ((pixel >> 8) & 0xff00ffu) * coverage;
    alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return alphaGreen | redBlue;
}

}  // namespace

MaskedTileCanvas::~MaskedTileCanvas() {
    if (m_painter.isActive()) m_painter.end();
}

bool MaskedTileCanvas::canDrawOn(const QPainter& target) {
    if (!target.isActive()) return false;
    const QPaintDevice* device = target.device();
    if (!device || device->devType() != QInternal::Image || device->devicePixelRatio() != 1.0) {
        return false;
    }
    const QTransform& toDevice = target.deviceTransform();
    return toDevice == target.worldTransform() && toDevice.type() <= QTransform::TxScale;
}

QPainter* MaskedTileCanvas::begin(QPainter& target, const QRectF& rect) {
    m_toDevice = target.deviceTransform();
    m_deviceRect = m_toDevice.mapRect(rect);
    const QPaintDevice* device = target.device();
    double reachLeft = 0.0;
    double reachTop = 0.0;
    double reachRight = double(device->width());
    double reachBottom = double(device->height());
    if (target.hasClipping()) {
        const QRectF clip = m_toDevice.mapRect(target.clipBoundingRect());
        reachLeft = std::max(reachLeft, std::floor(clip.left()));
        reachTop = std::max(reachTop, std::floor(clip.top()));
        reachRight = std::min(reachRight, std::ceil(clip.right()));
        reachBottom = std::min(reachBottom, std::ceil(clip.bottom()));
    }
    // The pixels the rectangle touches with a margin for covering edges, and those of them the
    // device and clip show.
    const double left = std::floor(m_deviceRect.left()) - kMargin;
    const double top = std::floor(m_deviceRect.top()) - kMargin;
    const double right = std::ceil(m_deviceRect.right()) + kMargin;
    const double bottom = std::ceil(m_deviceRect.bottom()) + kMargin;
    const double visibleLeft = std::max(left, reachLeft);
    const double visibleTop = std::max(top, reachTop);
    const double visibleRight = std::min(right, reachRight);
    const double visibleBottom = std::min(bottom, reachBottom);
    if (!(visibleLeft < visibleRight) || !(visibleTop < visibleBottom)) return nullptr;
    m_visible = QRect(int(visibleLeft), int(visibleTop), int(visibleRight - visibleLeft),
                      int(visibleBottom - visibleTop));
    // A few pixels more on every side, as far as the margin reaches: the whole rows and columns
    // of the rectangle whose colours the pixels around them take.
    const double reach = kMargin + 1.0;
    const double areaLeft = std::max(left, visibleLeft - reach);
    const double areaTop = std::max(top, visibleTop - reach);
    const double areaRight = std::min(right, visibleRight + reach);
    const double areaBottom = std::min(bottom, visibleBottom + reach);
    m_area =
        QRect(int(areaLeft), int(areaTop), int(areaRight - areaLeft), int(areaBottom - areaTop));

    reserve(m_area.size());
    const qsizetype bytesPerLine = m_image.bytesPerLine();
    uchar* const bits = m_image.bits();
    for (int y = 0; y < m_area.height(); ++y) {
        std::memset(bits + qsizetype(y) * bytesPerLine, 0, std::size_t(m_area.width()) * 4);
    }
    m_painter.resetTransform();
    m_painter.setClipRect(QRect(QPoint(0, 0), m_area.size()));
    m_painter.setWorldTransform(m_toDevice * QTransform::fromTranslate(-areaLeft, -areaTop));
    // The target's hints, but no anti-aliasing: the coverage makes the tile's edges, and a
    // picture drawn anti-aliased into a rectangle costs several times as much.
    m_painter.setRenderHints(~target.renderHints(), false);
    m_painter.setRenderHints(target.renderHints(), true);
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setOpacity(1.0);
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    return &m_painter;
}

void MaskedTileCanvas::finish(QPainter& target, const CellCoverage& coverage) {
    fillRectangleEdges();
    const qsizetype bytesPerLine = m_image.bytesPerLine();
    uchar* const bits = m_image.bits();
    const int width = m_visible.width();
    m_coverage.resize(std::size_t(width));
    for (int y = m_visible.top(); y <= m_visible.bottom(); ++y) {
        coverage.coverRow(y, m_visible.left(), width, m_coverage.data());
        QRgb* row = reinterpret_cast<QRgb*>(bits + qsizetype(y - m_area.top()) * bytesPerLine) +
                    (m_visible.left() - m_area.left());
        for (int i = 0; i < width; ++i) {
            const uint c = m_coverage[std::size_t(i)];
            if (c == 255) continue;
            row[i] = c == 0 ? 0 : scaled(row[i], c);
        }
    }
    const QTransform world = target.worldTransform();
    target.setWorldTransform(QTransform());
    target.drawImage(m_visible.topLeft(), m_image,
                     QRect(m_visible.topLeft() - m_area.topLeft(), m_visible.size()));
    target.setWorldTransform(world);
}

void MaskedTileCanvas::reserve(QSize size) {
    if (m_image.width() >= size.width() && m_image.height() >= size.height()) return;
    if (m_painter.isActive()) m_painter.end();
    // A little room to spare: the cells of one lattice differ in size by a pixel or two.
    m_image =
        QImage(std::max(size.width() + 8, m_image.width()),
               std::max(size.height() + 8, m_image.height()), QImage::Format_ARGB32_Premultiplied);
    m_image.bits();  // detached now, before the painter holds it
    m_painter.begin(&m_image);
}

void MaskedTileCanvas::fillRectangleEdges() {
    // Rows and columns of the canvas's pixels that lie wholly within the rectangle, by more than
    // the rasteriser's rounding of an edge (it works in 64ths of a pixel).
    constexpr double kRounding = 1.0 / 32.0;
    const int wholeLeft = int(std::ceil(m_deviceRect.left() + kRounding)) - m_area.left();
    const int wholeTop = int(std::ceil(m_deviceRect.top() + kRounding)) - m_area.top();
    const int wholeRight = int(std::floor(m_deviceRect.right() - kRounding)) - 1 - m_area.left();
    const int wholeBottom = int(std::floor(m_deviceRect.bottom() - kRounding)) - 1 - m_area.top();
    const int width = m_area.width();
    const int height = m_area.height();
    if (wholeLeft > wholeRight || wholeTop > wholeBottom) return;
    const qsizetype bytesPerLine = m_image.bytesPerLine();
    uchar* const bits = m_image.bits();
    const auto row = [&](int y) {
        return reinterpret_cast<QRgb*>(bits + qsizetype(y) * bytesPerLine);
    };
    if (wholeTop > 0 && wholeTop < height) {
        for (int y = 0; y < wholeTop; ++y)
            std::memcpy(row(y), row(wholeTop), std::size_t(width) * 4);
    }
    if (wholeBottom >= 0 && wholeBottom < height - 1) {
        for (int y = wholeBottom + 1; y < height; ++y) {
            std::memcpy(row(y), row(wholeBottom), std::size_t(width) * 4);
        }
    }
    for (int y = 0; y < height; ++y) {
        QRgb* pixels = row(y);
        if (wholeLeft > 0 && wholeLeft < width) {
            for (int x = 0; x < wholeLeft; ++x) pixels[x] = pixels[wholeLeft];
        }
        if (wholeRight >= 0 && wholeRight < width - 1) {
            for (int x = wholeRight + 1; x < width; ++x) pixels[x] = pixels[wholeRight];
        }
    }
}

}  // namespace quillon
