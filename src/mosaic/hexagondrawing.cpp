#include "mosaic/hexagoncollage.h"

#include "model/pictureplacement.h"
#include "model/pictureutilities.h"
#include "model/pvupdateprogress.h"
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
    const auto& positions = picturePositionsDictionary();
    if (positions.empty()) return;
    painter.save();
    const HexagonPosition::Lattice lattice = latticeFor(width, height);
    const double spacing = getCellSpacingWidthForCollageWidth(width, height);
    const qint64 selected = selectedImagePosition();
    std::optional<QRectF> selectedRect;

    if (!needsMosaicReGeneration() && lattice.sideLength > 0.0) {
        // Keys ascend in lattice order, so each group lists its cells in lattice order; groups
        // come in picture-id order.
        std::map<QString, std::vector<qint64>> cellsByPicture;
        for (const auto& [key, position] : positions) {
            if (position.isEmpty()) continue;
            if (!isValidPosRowIndex(getRowCountIndexFromDictPosIndex(key),
                                    getColCountIndexFromDictPosIndex(key))) {
                continue;
            }
            cellsByPicture[position.picture()].push_back(key);
        }

        const bool reportProgress = actual && updater;
        const double positionCount = double(positions.size());
        // The band in drawing coordinates, with a unit of slack on both sides.
        const double bandBottom = height - (yFrag + heightOfFragment) - 1.0;
        const double bandTop = height - yFrag + 1.0;
        qint64 visited = 0;

        for (const auto& [id, keys] : cellsByPicture) {
            const auto panZoomIt = imagePanZoomDictionary().find(id);
            const std::optional<PanZoomPos> panZoom =
                panZoomIt != imagePanZoomDictionary().end()
                    ? std::optional<PanZoomPos>(panZoomIt->second)
                    : std::nullopt;
            const auto faceIt = faceRectsDictionary().find(id);
            const QRectF faceRect =
                faceIt != faceRectsDictionary().end() ? faceIt->second : QRectF();
            QImage picture;
            bool fetched = false;

            for (const qint64 key : keys) {
                if (reportProgress) {
                    updater->updateProgress(
                        qint64(double(visited) / positionCount * double(taskProgress) +
                               double(initialProgress)),
                        false);
                    ++visited;
                }
                const qint64 row = getRowCountIndexFromDictPosIndex(key);
                const qint64 column = getColCountIndexFromDictPosIndex(key);
                const QRectF rect = HexagonPosition::getPictureContainingRectSpacingWidth(
                    spacing, 0.0, lattice, row, column);
                if (rect.y() + rect.height() < bandBottom || rect.y() > bandTop) continue;
                if (!fetched) {
                    picture = getPictureForDrawing(id, actual, rect.size(), pictureCache);
                    fetched = true;
                }
                const Position& position = positions.at(key);
                const QPainterPath outline =
                    HexagonPosition::getPictureContainingBezierPathSpacingWidth(
                        spacing, 0.0, 0.0, lattice, row, column);

                painter.save();
                painter.setClipPath(outline, Qt::IntersectClip);
                painter.save();
                painter.translate(rect.x(), rect.y());
                if (position.mirror()) {
                    painter.translate(rect.width(), 0.0);
                    painter.scale(-1.0, 1.0);
                }
                const QRectF local(0.0, 0.0, rect.width(), rect.height());
                if (!picture.isNull()) {
                    PicturePlacement::drawNSImage1(painter, picture, local, panZoom, faceRect, 1.0);
                }
                // A tile that matches its cell badly is tinted towards the cell's colour. A
                // cell without a record has no colour to tint towards.
                const auto& diff = position.imageRiersemmaDiffWithCell();
                const auto cellInfo = backgroundImageAnalysisDict().find(key);
                if (diff && !diff->empty() && cellInfo != backgroundImageAnalysisDict().end()) {
                    const double alpha =
                        GridCollage::colorizationAlpha(diff->front(), colorizationLevel());
                    if (alpha > 0.0) {
                        const auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
                        const ImageRGBInfo& info = cellInfo->second;
                        painter.fillRect(local,
                                         QColor::fromRgbF(float(unit(info.r)), float(unit(info.g)),
                                                          float(unit(info.b)), float(alpha)));
                    }
                }
                painter.restore();

                if (!actual && key == selected) {
                    // The clip keeps the inner half of each stroke: a 3-unit white border with
                    // a 2-unit blue border inside it, along the cell's shape.
                    selectedRect = rect;
                    painter.save();
                    painter.setClipPath(outline, Qt::IntersectClip);
                    painter.strokePath(outline, QPen(Qt::white, 6.0));
                    painter.strokePath(outline, QPen(QColor(0, 0, 255), 4.0));
                    painter.restore();
                }
                painter.restore();
            }
        }
    }
    painter.restore();

    // The held tile follows the mouse, as a rectangle.
    if (!actual && dragging() && selectedRect) {
        const auto position = positions.find(selected);
        if (position != positions.end() && !position->second.isEmpty()) {
            const QString& id = position->second.picture();
            const QImage picture =
                getPictureForDrawing(id, false, selectedRect->size(), pictureCache);
            const auto panZoomIt = imagePanZoomDictionary().find(id);
            const auto faceIt = faceRectsDictionary().find(id);
            PicturePlacement::drawNSImage1(
                painter, picture, selectedRect->translated(currentLocation() - initialLocation()),
                panZoomIt != imagePanZoomDictionary().end()
                    ? std::optional<PanZoomPos>(panZoomIt->second)
                    : std::nullopt,
                faceIt != faceRectsDictionary().end() ? faceIt->second : QRectF(), 0.7);
        }
    }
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

void HexagonCollage::cropSelectedTo(const PanZoomPos& panZoom) {
    const auto position = picturePositionsDictionary().find(selectedImagePosition());
    if (position == picturePositionsDictionary().end() || position->second.isEmpty()) return;
    imagePanZoomDictionary().insert_or_assign(position->second.picture(), panZoom);
    setHasCroppedImageNeedsMosaicReGeneration(true);
}

QString HexagonCollage::getCommaSeparatedArrangement() const {
    return QStringLiteral(
        "//You can export a picture arrangement for mosaics with Rectangular tiles only. You "
        "can't export a picture arrangement for mosaics with Circular, Hexagonal, or Diamond "
        "tiles.");
}

}  // namespace quillon
