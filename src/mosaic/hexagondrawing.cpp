#include "mosaic/hexagoncollage.h"

#include "model/maskedtilecanvas.h"
#include "model/pictureplacement.h"
#include "model/pictureutilities.h"
#include "model/pvupdateprogress.h"
#include "model/renderpicturecache.h"
#include "mosaic/enginegenerationtask.h"
#include "mosaic/gridcollage.h"
#include "mosaic/hexagongeneration.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <vector>

namespace quillon {

namespace {

// Cells narrower and lower than this many device pixels are drawn on screen as their tiles'
// colours: a tile shows little more there, and drawing it alone costs microseconds.
constexpr double kLargestSmallCell = 2.0;
// The weight laid on a pixel inside the lattice falls short of the plane's coverage by up to
// this factor where the cells' rectangles beat with the pixels; the pixel is still covered in
// full.
constexpr double kBeatAllowance = 1.3;

// The share of its picture rectangle (the outline's bounding box) that a cell's outline covers.
double outlineShareOfRect(qint64 shape) {
    switch (shape) {
        case HexagonPosition::HexShapeCircle:
            return std::numbers::pi / 4.0;
        case HexagonPosition::HexShapeDiamond:
            return 0.5;
        default:
            return 0.75;
    }
}

}  // namespace

std::optional<FixedGridCollage::TileGeometry> HexagonCollage::tileGeometry(double width,
                                                                           double height,
                                                                           bool) const {
    const HexagonPosition::Lattice lattice = latticeFor(width, height);
    if (!(lattice.sideLength > 0.0)) return std::nullopt;
    const double spacing = getCellSpacingWidthForCollageWidth(width, height);
    TileGeometry geometry;
    geometry.rectOf = [spacing, lattice](qint64 key) {
        return HexagonPosition::getPictureContainingRectSpacingWidth(
            spacing, 0.0, lattice, getRowCountIndexFromDictPosIndex(key),
            getColCountIndexFromDictPosIndex(key));
    };
    geometry.outlineOf = [spacing, lattice](qint64 key) {
        return std::optional<QPainterPath>(
            HexagonPosition::getPictureContainingBezierPathSpacingWidth(
                spacing, 0.0, 0.0, lattice, getRowCountIndexFromDictPosIndex(key),
                getColCountIndexFromDictPosIndex(key)));
    };
    // All cells of a lattice row share their heights: the rows whose cells reach the area (with
    // more than drawTiles' slack), every place of each.
    geometry.keysMeeting = [spacing, lattice, rows = rowCount()](const QRectF& area) {
        std::vector<std::pair<qint64, qint64>> ranges;
        const double bottom = area.top() - 2.0;
        const double top = area.bottom() + 2.0;
        for (qint64 row = -kKeyIndexOffset; row <= rows + 1; ++row) {
            const QRectF rect = HexagonPosition::getPictureContainingRectSpacingWidth(
                spacing, 0.0, lattice, row, row & 1);
            if (rect.y() + rect.height() < bottom || rect.y() > top) continue;
            ranges.emplace_back(getDictPosIndexFromRowCountIndex(row, -kKeyIndexOffset),
                                getDictPosIndexFromRowCountIndex(row, kMaxColumnCount + 1));
        }
        return ranges;
    };
    const bool circles = m_shape == HexagonPosition::HexShapeCircle;
    geometry.maskedOutline = circles ? MaskedOutline::Oval : MaskedOutline::Polygon;
    geometry.verticesOf = [spacing, lattice](qint64 key) {
        return HexagonPosition::getPictureContainingVerticesSpacingWidth(
            spacing, 0.0, lattice, getRowCountIndexFromDictPosIndex(key),
            getColCountIndexFromDictPosIndex(key));
    };
    // Hexagons and diamonds without spacing tile the plane; circles touch at points only.
    if (!circles && spacing == 0.0) {
        geometry.neighbourAcross = [this](qint64 key, int edge) {
            return placeAcrossEdge(key, edge);
        };
    }
    // A picture that cannot be had leaves its cells tinted and framed in their shape.
    geometry.retryMissingPicture = false;
    return geometry;
}

void HexagonCollage::drawYourPicturePatternOnCurrentContext(
    QPainter& painter, double width, double height, double yFrag, double heightOfFragment,
    bool actual, qint64 initialProgress, qint64 taskProgress, PVUpdateProgress* updater,
    RenderPictureCache* pictureCache) const {
    if (picturePositionsDictionary().empty()) return;
    std::optional<TileGeometry> geometry = tileGeometry(width, height, actual);
    if (!geometry) return;
    if (!actual && pictureCache &&
        drawSmallCellsAsColours(painter, width, height, yFrag, heightOfFragment, *pictureCache,
                                *geometry)) {
        visitOnlyTheSelectedCell(*geometry);
    }
    drawTiles(painter, width, height, yFrag, heightOfFragment, actual, initialProgress,
              taskProgress, updater, pictureCache, *geometry);
}

bool HexagonCollage::drawSmallCellsAsColours(QPainter& painter, double width, double height,
                                             double yFrag, double heightOfFragment,
                                             RenderPictureCache& pictureCache,
                                             const TileGeometry& geometry) const {
    const auto& positions = picturePositionsDictionary();
    if (positions.empty() || needsMosaicReGeneration() || !geometry.keysMeeting ||
        !MaskedTileCanvas::canDrawOn(painter)) {
        return false;
    }
    // Every cell's picture rectangle has the size of the first whole cell's.
    const QTransform toDevice = painter.deviceTransform();
    const QRectF first = geometry.rectOf(getDictPosIndexFromRowCountIndex(0, 0));
    const double cellW = std::abs(toDevice.m11()) * first.width();
    const double cellH = std::abs(toDevice.m22()) * first.height();
    if (!(cellW < kLargestSmallCell && cellH < kLargestSmallCell)) return false;

    // The device pixels of the band (drawing coordinates grow upwards), the device, the clip and
    // the canvas, which cuts off the partial cells that reach beyond it.
    const QPaintDevice* device = painter.device();
    const double bandBottom = height - (yFrag + heightOfFragment);
    const double bandTop = height - yFrag;
    QRectF area = toDevice.mapRect(QRectF(QPointF(0.0, std::min(bandBottom, bandTop)),
                                          QPointF(width, std::max(bandBottom, bandTop))));
    if (painter.hasClipping()) area &= toDevice.mapRect(painter.clipBoundingRect());
    const QRectF canvas = toDevice.mapRect(QRectF(0.0, 0.0, width, height));
    area &= canvas;
    const QRect pixels = area.toAlignedRect() & QRect(0, 0, device->width(), device->height());
    if (pixels.isEmpty()) return true;

    // How much of the plane the outlines cover: hexagons and diamonds tile it, circles leave
    // the corners of the hexagons they sit in; the spacing takes its share from both.
    const double share = outlineShareOfRect(m_shape);
    const QRectF whole = HexagonPosition::getPictureContainingRectSpacingWidth(
        0.0, 0.0, latticeFor(width, height), 0, 0);
    const double planePerCell =
        whole.width() * whole.height() *
        (m_shape == HexagonPosition::HexShapeCircle ? std::sqrt(3.0) / 2.0 : share);
    const double covered =
        planePerCell > 0.0
            ? std::clamp(first.width() * first.height() * share / planePerCell, 0.0, 1.0)
            : 0.0;

    // A picture's average colour as generation samples the tile; none for a picture that
    // cannot be had, whose cells show only their tint. Made once a render (the render's cache
    // is shared by every band), and looked up here by the id's text.
    const auto sampled = [&](const QString& id, const QRectF& rect) {
        const QImage picture = getPictureForDrawing(id, false, rect.size(), &pictureCache);
        if (picture.isNull()) return RenderPictureCache::TileColour();
        const auto face = faceRectsDictionary().find(id);
        const auto panZoom = imagePanZoomDictionary().find(id);
        const ImageRGBInfo sample = sampleTilePicture(
            picture,
            face != faceRectsDictionary().end() ? std::optional<QRectF>(face->second)
                                                : std::nullopt,
            panZoom != imagePanZoomDictionary().end() ? std::optional<PanZoomPos>(panZoom->second)
                                                      : std::nullopt);
        const auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
        return RenderPictureCache::TileColour(
            std::array<double, 3>{unit(sample.r), unit(sample.g), unit(sample.b)});
    };
    QHash<QString, RenderPictureCache::TileColour> tileColours;
    const auto colourOf = [&](const QString& id, const QRectF& rect) {
        auto found = tileColours.find(id);
        if (found == tileColours.end()) {
            found = tileColours.insert(
                id, pictureCache.tileColour(id, [&] { return sampled(id, rect); }));
        }
        return *found;
    };

    // Each cell lays its premultiplied colour on the pixels its picture rectangle meets, weighed
    // by the part of each pixel the rectangle covers times the part of the rectangle its outline
    // covers; the last of the five sums of a pixel is the weight.
    const int w = pixels.width();
    const int h = pixels.height();
    std::vector<float> sums(std::size_t(w) * std::size_t(h) * 5, 0.0f);
    const QRectF drawingArea = toDevice.inverted().mapRect(QRectF(pixels));
    for (const auto& [firstKey, lastKey] : geometry.keysMeeting(drawingArea)) {
        for (auto it = positions.lower_bound(firstKey);
             it != positions.end() && it->first <= lastKey; ++it) {
            const qint64 key = it->first;
            const Position& position = it->second;
            if (position.isEmpty() || !isCellKey(key)) continue;
            const QRectF rect = geometry.rectOf(key);
            const QRectF onDevice = toDevice.mapRect(rect) & QRectF(pixels);
            if (onDevice.isEmpty()) continue;

            // The tile, opaque over its outline, then the tint over it as drawing lays it.
            std::array<double, 4> premultiplied{0.0, 0.0, 0.0, 0.0};
            if (const auto& tile = colourOf(position.picture(), rect)) {
                premultiplied = {(*tile)[0], (*tile)[1], (*tile)[2], 1.0};
            }
            const auto& diff = position.imageRiersemmaDiffWithCell();
            const auto cellInfo = backgroundImageAnalysisDict().find(key);
            if (diff && cellInfo != backgroundImageAnalysisDict().end()) {
                const double alpha = colorizationAlpha(diff->front(), colorizationLevel());
                if (alpha > 0.0) {
                    const auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
                    const ImageRGBInfo& info = cellInfo->second;
                    const std::array<double, 3> tint{unit(info.r), unit(info.g), unit(info.b)};
                    for (std::size_t c = 0; c < 3; ++c) {
                        premultiplied[c] = tint[c] * alpha + premultiplied[c] * (1.0 - alpha);
                    }
                    premultiplied[3] = alpha + premultiplied[3] * (1.0 - alpha);
                }
            }
            if (premultiplied[3] <= 0.0) continue;

            const int left = int(std::floor(onDevice.left()));
            const int right = int(std::ceil(onDevice.right()));
            const int top = int(std::floor(onDevice.top()));
            const int bottom = int(std::ceil(onDevice.bottom()));
            for (int y = top; y < bottom; ++y) {
                const double overlapH = std::min(onDevice.bottom(), double(y + 1)) -
                                        std::max(onDevice.top(), double(y));
                for (int x = left; x < right; ++x) {
                    const double overlapW = std::min(onDevice.right(), double(x + 1)) -
                                            std::max(onDevice.left(), double(x));
                    const double weight = overlapW * overlapH * share;
                    if (!(weight > 0.0)) continue;
                    float* const sum = &sums[(std::size_t(y - pixels.top()) * std::size_t(w) +
                                              std::size_t(x - pixels.left())) *
                                             5];
                    for (std::size_t c = 0; c < 4; ++c) sum[c] += float(premultiplied[c] * weight);
                    sum[4] += float(weight);
                }
            }
        }
    }

    // Each pixel shows the mean of the colours laid on it. Inside the lattice it is covered as
    // far as the outlines cover the plane: the rectangles meet each pixel a little more or less
    // as they beat with the pixels, which is not shown. Where the weight falls well short of a
    // pixel's worth, on the lattice's edge, it is covered that much less, so that the edge fades
    // over a pixel or so as tiles cut there do.
    QImage laid(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(laid.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float* sum = &sums[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 5];
            if (!(sum[4] > 0.0f)) {
                line[x] = 0;
                continue;
            }
            const float coverage = float(std::min(covered, double(sum[4]) * kBeatAllowance));
            const auto channel = [&](std::size_t c) {
                return int(
                    std::lround(std::clamp(sum[c] / sum[4] * coverage, 0.0f, 1.0f) * 255.0f));
            };
            const int alpha = channel(3);
            line[x] = qRgba(std::min(channel(0), alpha), std::min(channel(1), alpha),
                            std::min(channel(2), alpha), alpha);
        }
    }
    painter.save();
    painter.resetTransform();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(pixels.topLeft(), laid);
    painter.restore();
    return true;
}

void HexagonCollage::drawCellGrid(QPainter& painter, double width, double height,
                                  bool actual) const {
    if (actual) return;
    const HexagonPosition::Lattice lattice = latticeFor(width, height);
    if (!(lattice.sideLength > 0.0)) return;
    painter.save();
    const QColor colour = getSimpleComplementColor(backgroundColor());
    painter.setPen(QPen(colour, 1.0));
    painter.setBrush(Qt::NoBrush);
    for (const qint64 key : cellKeysInLatticeOrder()) {
        painter.strokePath(HexagonPosition::getOuterBezierPathSideLength(
                               lattice, getRowCountIndexFromDictPosIndex(key),
                               getColCountIndexFromDictPosIndex(key)),
                           QPen(colour, 1.0));
    }
    painter.restore();
}

ImageRGBInfo HexagonCollage::sampleTilePicture(const QImage& picture,
                                               const std::optional<QRectF>& face,
                                               const std::optional<PanZoomPos>& panZoom) const {
    return getAverageColorForImage(picture, m_shape, {}, true, face, panZoom);
}

std::unique_ptr<GenerationTask> HexagonCollage::makeGenerationTask() const {
    return std::make_unique<EngineGenerationTask>(
        *this,
        [input = makeHexagonGenerationInput(*this)](PVUpdateProgress* progress, int threadCount) {
            return generateHexagonMosaicLayout(input, progress, threadCount);
        });
}

QString HexagonCollage::getCommaSeparatedArrangement() const {
    return QStringLiteral(
        "//You can export a picture arrangement for mosaics with Rectangular tiles only. You "
        "can't export a picture arrangement for mosaics with Circular, Hexagonal, or Diamond "
        "tiles.");
}

}  // namespace quillon
