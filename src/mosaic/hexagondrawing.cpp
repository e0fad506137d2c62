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
        drawCellsSmallerThanPixels(painter, width, height, yFrag, heightOfFragment, *pictureCache,
                                   *geometry)) {
        // Only the selected cell is drawn as a tile, for its frame and the tile it holds.
        const qint64 selected = selectedImagePosition();
        geometry->keysMeeting = [selected](const QRectF&) {
            return selected >= 0 ? std::vector<std::pair<qint64, qint64>>{{selected, selected}}
                                 : std::vector<std::pair<qint64, qint64>>{};
        };
    }
    drawTiles(painter, width, height, yFrag, heightOfFragment, actual, initialProgress,
              taskProgress, updater, pictureCache, *geometry);
}

bool HexagonCollage::drawCellsSmallerThanPixels(QPainter& painter, double width, double height,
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
    if (!(cellW < 1.0 && cellH < 1.0)) return false;

    // The device pixels of the band (drawing coordinates grow upwards), the device and the clip.
    const QPaintDevice* device = painter.device();
    const double bandBottom = height - (yFrag + heightOfFragment);
    const double bandTop = height - yFrag;
    QRectF area = toDevice.mapRect(QRectF(QPointF(first.left(), std::min(bandBottom, bandTop)),
                                          QPointF(first.right(), std::max(bandBottom, bandTop))));
    area.setLeft(0.0);
    area.setRight(double(device->width()));
    if (painter.hasClipping()) area &= toDevice.mapRect(painter.clipBoundingRect());
    // Partial cells reach beyond the canvas, which cuts them off.
    const QRectF canvas = toDevice.mapRect(QRectF(0.0, 0.0, width, height));
    area &= canvas;
    const QRect pixels = area.toAlignedRect() & QRect(0, 0, device->width(), device->height());
    if (pixels.isEmpty()) return true;

    // How much of the plane the outlines cover: hexagons and diamonds tile it, circles leave
    // the corners of the hexagons they sit in; the spacing takes its share from both.
    const QRectF whole = HexagonPosition::getPictureContainingRectSpacingWidth(
        0.0, 0.0, latticeFor(width, height), 0, 0);
    const double planePerCell =
        whole.width() * whole.height() *
        (m_shape == HexagonPosition::HexShapeCircle ? std::sqrt(3.0) / 2.0
                                                    : outlineShareOfRect(m_shape));
    const double covered = planePerCell > 0.0
                               ? std::clamp(first.width() * first.height() *
                                                outlineShareOfRect(m_shape) / planePerCell,
                                            0.0, 1.0)
                               : 0.0;

    // The cells' premultiplied colours summed in the pixel that holds each centre, and their
    // count, over the area and a pixel around it: a pixel that holds no centre takes the colour
    // of its neighbours, the same whatever area is drawn.
    const QRect counted = pixels.adjusted(-1, -1, 1, 1);
    const int w = counted.width();
    const int h = counted.height();
    std::vector<float> sums(std::size_t(w) * std::size_t(h) * 5, 0.0f);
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

    const QRectF drawingArea = toDevice.inverted().mapRect(QRectF(counted));
    for (const auto& [firstKey, lastKey] : geometry.keysMeeting(drawingArea)) {
        for (auto it = positions.lower_bound(firstKey);
             it != positions.end() && it->first <= lastKey; ++it) {
            const qint64 key = it->first;
            const Position& position = it->second;
            if (position.isEmpty() || !isCellKey(key)) continue;
            const QRectF rect = geometry.rectOf(key);
            const QPointF centre = toDevice.map(rect.center());
            if (!canvas.contains(centre)) continue;
            const int x = int(std::floor(centre.x())) - counted.left();
            const int y = int(std::floor(centre.y())) - counted.top();
            if (x < 0 || y < 0 || x >= w || y >= h) continue;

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
            float* const sum = &sums[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 5];
            for (std::size_t c = 0; c < 4; ++c) sum[c] += float(premultiplied[c]);
            sum[4] += 1.0f;
        }
    }

    // Each pixel shows the mean colour of its cells, or of its neighbours' where it holds none.
    // Inside the lattice (every one of the 3 x 3 pixels around it holds a centre) it is covered
    // as far as the outlines cover the plane: how many centres a pixel holds beats with the
    // lattice and is not shown. On the lattice's edge it is covered as densely as the centres lie
    // around it, so that the edge fades over a pixel or so as tiles cut there do.
    const double outlineArea = cellW * cellH * outlineShareOfRect(m_shape);
    const auto at = [&](int x, int y) {
        return &sums[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 5];
    };
    QImage laid(pixels.width(), pixels.height(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 1; y + 1 < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(laid.scanLine(y - 1));
        for (int x = 1; x + 1 < w; ++x) {
            int holding = 0;
            float centres = 0.0f;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const float count = at(x + dx, y + dy)[4];
                    holding += count > 0.0f ? 1 : 0;
                    centres += count;
                }
            }
            std::array<float, 5> mean{};
            for (const auto& [dx, dy] :
                 std::array<std::array<int, 2>, 5>{{{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}}}) {
                const float* sum = at(x + dx, y + dy);
                for (std::size_t c = 0; c < 5; ++c) mean[c] += sum[c];
                if (dx == 0 && dy == 0 && sum[4] > 0.0f) break;
            }
            if (mean[4] <= 0.0f) {
                line[x - 1] = 0;
                continue;
            }
            // A pixel on the canvas's edge is covered as far as it lies on the canvas.
            const QRectF pixel(double(counted.left() + x), double(counted.top() + y), 1.0, 1.0);
            const QRectF onCanvas = pixel & canvas;
            const double density =
                holding == 9 ? covered : std::min(covered, double(centres) / 9.0 * outlineArea);
            const float share = float(density * onCanvas.width() * onCanvas.height());
            const auto channel = [&](std::size_t c) {
                return int(std::lround(std::clamp(mean[c] / mean[4] * share, 0.0f, 1.0f) * 255.0f));
            };
            const int alpha = channel(3);
            line[x - 1] = qRgba(std::min(channel(0), alpha), std::min(channel(1), alpha),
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
