#include "mosaic/hexagoncollage.h"

#include "model/pictureplacement.h"
#include "model/pictureutilities.h"
#include "model/pvupdateprogress.h"
#include "mosaic/enginegenerationtask.h"
#include "mosaic/gridcollage.h"
#include "mosaic/hexagongeneration.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace quillon {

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
    const std::optional<TileGeometry> geometry = tileGeometry(width, height, actual);
    if (!geometry) return;
    drawTiles(painter, width, height, yFrag, heightOfFragment, actual, initialProgress,
              taskProgress, updater, pictureCache, *geometry);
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
