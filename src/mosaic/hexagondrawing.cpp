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

void HexagonCollage::drawYourPicturePatternOnCurrentContext(
    QPainter& painter, double width, double height, double yFrag, double heightOfFragment,
    bool actual, qint64 initialProgress, qint64 taskProgress, PVUpdateProgress* updater,
    RenderPictureCache* pictureCache) const {
    if (picturePositionsDictionary().empty()) return;
    const HexagonPosition::Lattice lattice = latticeFor(width, height);
    if (!(lattice.sideLength > 0.0)) return;
    const double spacing = getCellSpacingWidthForCollageWidth(width, height);
    TileGeometry geometry;
    geometry.rectOf = [&](qint64 key) {
        return HexagonPosition::getPictureContainingRectSpacingWidth(
            spacing, 0.0, lattice, getRowCountIndexFromDictPosIndex(key),
            getColCountIndexFromDictPosIndex(key));
    };
    geometry.outlineOf = [&](qint64 key) {
        return std::optional<QPainterPath>(
            HexagonPosition::getPictureContainingBezierPathSpacingWidth(
                spacing, 0.0, 0.0, lattice, getRowCountIndexFromDictPosIndex(key),
                getColCountIndexFromDictPosIndex(key)));
    };
    // All cells of a lattice row share their heights: a row that misses the band (with more
    // than drawTiles' slack) spares its cells their geometry.
    std::vector<char> rowReachesBand(std::size_t(rowCount() + 4), 0);
    const double bandBottom = height - (yFrag + heightOfFragment) - 2.0;
    const double bandTop = height - yFrag + 2.0;
    for (qint64 row = -2; row <= rowCount() + 1; ++row) {
        const QRectF rect = HexagonPosition::getPictureContainingRectSpacingWidth(
            spacing, 0.0, lattice, row, row & 1);
        rowReachesBand[std::size_t(row + 2)] =
            !(rect.y() + rect.height() < bandBottom || rect.y() > bandTop);
    }
    geometry.mayReachBand = [&](qint64 key) {
        const qint64 row = getRowCountIndexFromDictPosIndex(key);
        return row >= -2 && row <= rowCount() + 1 && rowReachesBand[std::size_t(row + 2)] != 0;
    };
    const bool circles = m_shape == HexagonPosition::HexShapeCircle;
    geometry.maskedOutline = circles ? MaskedOutline::Oval : MaskedOutline::Polygon;
    geometry.verticesOf = [&](qint64 key) {
        return HexagonPosition::getPictureContainingVerticesSpacingWidth(
            spacing, 0.0, lattice, getRowCountIndexFromDictPosIndex(key),
            getColCountIndexFromDictPosIndex(key));
    };
    // Hexagons and diamonds without spacing tile the plane; circles touch at points only.
    if (!circles && spacing == 0.0) {
        geometry.neighbourAcross = [&](qint64 key, int edge) { return placeAcrossEdge(key, edge); };
    }
    // A picture that cannot be had leaves its cells tinted and framed in their shape.
    geometry.retryMissingPicture = false;
    drawTiles(painter, width, height, yFrag, heightOfFragment, actual, initialProgress,
              taskProgress, updater, pictureCache, geometry);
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
