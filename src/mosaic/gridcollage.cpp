#include "mosaic/gridcollage.h"

#include "model/collagepainter.h"
#include "model/gridposition.h"
#include "model/pictureplacement.h"
#include "model/pictureutilities.h"
#include "model/pvupdateprogress.h"
#include "mosaic/pictureanalysis.h"

#include <QColor>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace quillon {

namespace {

// A text field of the arrangement as CSV writes it: quoted, inner quotes doubled, when it
// holds a separator, a quote or a line break; as it is otherwise.
QString csvField(const QString& field) {
    if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"')) &&
        !field.contains(QLatin1Char('\n')) && !field.contains(QLatin1Char('\r'))) {
        return field;
    }
    QString quoted = field;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The last component of a path, as a file name; a trailing separator is ignored.
QString lastPathComponent(const QString& path) {
    return path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
}

}  // namespace

GridCollage::GridCollage() {
    setCollageType(QStringLiteral("grid"));
    autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(false);
}

void GridCollage::setCellWByH(double cellWByH) {
    m_cellWByH = std::isfinite(cellWByH) ? std::clamp(cellWByH, kMinCellWByH, kMaxCellWByH) : 1.0;
}

void GridCollage::setRowCount(qint64 rows) {
    FixedGridCollage::setRowCount(std::clamp(rows, kMinRowCount, kMaxRowCount));
}

void GridCollage::setColumnCount(qint64 columns) {
    FixedGridCollage::setColumnCount(std::clamp(columns, kMinColumnCount, kMaxColumnCount));
}

void GridCollage::changeCellSize(qint64 index) {
    if (index >= 0 && index < qint64(kCellSizePresets.size())) {
        setCellWByH(kCellSizePresets[std::size_t(index)]);
    }
    requireMosaicReGeneration();
    autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(false);
}

qint64 GridCollage::indexOfSelectedCellSize() const {
    for (std::size_t i = 0; i < kCellSizePresets.size(); ++i) {
        if (std::abs(kCellSizePresets[i] - m_cellWByH) < 1e-6) return qint64(i);
    }
    return 0;
}

void GridCollage::autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(bool keep) {
    const qint64 target = keep ? rowCount() * columnCount() : kDefaultNumberOfCells;
    setRowCount(kInitialRowCount);
    setColumnCountAsPerRowCount();
    while (rowCount() * columnCount() < target && rowCount() < kMaxRowCount) {
        const qint64 previousRows = rowCount();
        setRowCount(previousRows + 1);
        setColumnCountAsPerRowCount();
        // The column bound took the added row back: no more cells can be had.
        if (rowCount() <= previousRows) break;
    }
}

qint64 GridCollage::columnsForRows(qint64 rows) const {
    const double cellH = double(height()) / double(rows);
    const double cellW = m_cellWByH * cellH;
    const double x = double(width()) / cellW;
    if (!(x > 0.0)) return 0;
    if (x > double(kMaxColumnCount)) return kMaxColumnCount + 1;
    const double up = std::ceil(x);
    return qint64(up - x > 0.9999 ? std::floor(x) : up);
}

void GridCollage::setColumnCountAsPerRowCount() {
    qint64 rows = std::clamp(rowCount(), kMinRowCount, kMaxRowCount);
    qint64 columns = columnsForRows(rows);
    while (columns < kMinColumnCount && rows < kMaxRowCount) columns = columnsForRows(++rows);
    while ((columns > kMaxColumnCount || rows * columns > kMaxReadableCellCount) &&
           rows > kMinRowCount) {
        columns = columnsForRows(--rows);
    }
    setRowCount(rows);
    setColumnCount(columns);
}

bool GridCollage::isLastColumnPartial() const {
    const double cellH = double(height()) / double(rowCount());
    const double cellW = m_cellWByH * cellH;
    return std::floor(double(width()) / cellW) != double(columnCount());
}

void GridCollage::changeRowCount(qint64 rows) {
    if (rows < 1) return;
    removeAllSelections();
    setRowCount(rows);
    setColumnCountAsPerRowCount();
    requireMosaicReGeneration();
}

double GridCollage::getCellSpacingWidthForCollageWidth(double, double height) const {
    const double cellH = height / double(rowCount());
    const double cellW = m_cellWByH * cellH;
    return std::min(cellW, cellH) * cellSpacing() * 0.5;
}

QRectF GridCollage::getDrawRectForRow(qint64 drawingRow, qint64 column, double cellSpacingWidth,
                                      double, double height, bool actual) const {
    const double cellH = height / double(rowCount());
    const double cellW = m_cellWByH * cellH;
    const double s = cellSpacingWidth;
    const double x = double(column) * cellW + s;
    const double y = double(drawingRow) * cellH + s / m_cellWByH;
    const double w = cellW - 2.0 * s;
    const double h = cellH - 2.0 * s / m_cellWByH;
    if (actual) return QRectF(std::floor(x), std::floor(y), std::ceil(w), std::ceil(h));
    return QRectF(x, y, w * 1.025, h * 1.025);
}

bool GridCollage::isValidPosRowIndex(qint64 row, qint64 column) const {
    return row >= 0 && row < rowCount() && column >= 0 && column < columnCount();
}

qint64 GridCollage::getDictPosIndexFromRowCountIndex(qint64 row, qint64 column) {
    return row * kKeyRowFactor + column;
}

qint64 GridCollage::getRowCountIndexFromDictPosIndex(qint64 key) { return key / kKeyRowFactor; }

qint64 GridCollage::getColCountIndexFromDictPosIndex(qint64 key) {
    return key - getRowCountIndexFromDictPosIndex(key) * kKeyRowFactor;
}

qint64 GridCollage::ptLiesIn(const QPointF& pt, double width, double height) const {
    const auto& positions = picturePositionsDictionary();
    if (positions.empty() || needsMosaicReGeneration()) return -1;
    const double spacing = getCellSpacingWidthForCollageWidth(width, height);
    // Keys of lattice cells sort row by row, so the map's order is the visiting order.
    for (const auto& [key, position] : positions) {
        const qint64 row = getRowCountIndexFromDictPosIndex(key);
        const qint64 column = getColCountIndexFromDictPosIndex(key);
        if (!isValidPosRowIndex(row, column) || position.isEmpty()) continue;
        const QRectF rect =
            getDrawRectForRow(rowCount() - 1 - row, column, spacing, width, height, false);
        if (rect.contains(pt)) return key;
    }
    return -1;
}

Position GridCollage::getBrandNewPosition() const { return GridPosition(); }

qint64 GridCollage::numberOfCellsForDisplay() const { return rowCount() * columnCount(); }

double GridCollage::colorizationAlpha(double diff0, double colorizationLevel) {
    return std::min(kMaxColorizationAlpha, diff0 / kBlackWhiteDistance * colorizationLevel * 4.0);
}

void GridCollage::drawYourPicturePatternOnCurrentContext(
    QPainter& painter, double width, double height, double yFrag, double heightOfFragment,
    bool actual, qint64 initialProgress, qint64 taskProgress, PVUpdateProgress* updater,
    RenderPictureCache* pictureCache) const {
    if (rowCount() == 0 || columnCount() == 0) return;
    painter.save();
    const double spacing = getCellSpacingWidthForCollageWidth(width, height);
    const auto& positions = picturePositionsDictionary();
    const qint64 selected = selectedImagePosition();
    std::optional<QRectF> selectedRect;

    if (!positions.empty() && !needsMosaicReGeneration()) {
        // Keys of lattice cells sort row by row, so each group lists its cells in row-major
        // order; groups come in picture-id order.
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
                const QRectF rect =
                    getDrawRectForRow(rowCount() - 1 - row, column, spacing, width, height, actual);
                if (rect.y() + rect.height() < bandBottom || rect.y() > bandTop) continue;
                if (picture.isNull()) {
                    picture = getPictureForDrawing(id, actual, rect.size(), pictureCache);
                    if (picture.isNull()) continue;
                }
                const Position& position = positions.at(key);

                painter.save();
                painter.setClipRect(rect, Qt::IntersectClip);
                painter.translate(rect.x(), rect.y());
                if (position.mirror()) {
                    painter.translate(rect.width(), 0.0);
                    painter.scale(-1.0, 1.0);
                }
                const QRectF local(0.0, 0.0, rect.width(), rect.height());
                PicturePlacement::drawNSImage1(painter, picture, local, panZoom, faceRect, 1.0);

                // A tile that matches its cell badly is tinted towards the cell's colour. A
                // cell without a record has no colour to tint towards.
                const auto& diff = position.imageRiersemmaDiffWithCell();
                const auto cellInfo = backgroundImageAnalysisDict().find(key);
                if (diff && !diff->empty() && cellInfo != backgroundImageAnalysisDict().end()) {
                    const double alpha = colorizationAlpha(diff->front(), colorizationLevel());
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
                    // The clip keeps the inner half of each stroke: a 3-unit white frame with
                    // a 2-unit blue frame inside it.
                    painter.save();
                    painter.setClipRect(rect, Qt::IntersectClip);
                    QPainterPath outline;
                    outline.addRect(rect);
                    painter.strokePath(outline, QPen(Qt::white, 6.0));
                    painter.strokePath(outline, QPen(QColor(0, 0, 255), 4.0));
                    painter.restore();
                    selectedRect = rect;
                }
            }
        }
    }
    painter.restore();

    // The held tile follows the mouse.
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

void GridCollage::drawCellGrid(QPainter& painter, double width, double height, bool actual) const {
    if (actual || rowCount() == 0) return;
    const double cellH = height / double(rowCount());
    const double cellW = m_cellWByH * cellH;
    painter.save();
    painter.setPen(QPen(getSimpleComplementColor(backgroundColor()), 1.0));
    for (qint64 i = 0; i <= rowCount(); ++i) {
        const double y = double(i) * cellH;
        painter.drawLine(QLineF(-1.0, y, width + 1.0, y));
    }
    for (qint64 j = 0; j <= columnCount(); ++j) {
        const double x = double(j) * cellW;
        painter.drawLine(QLineF(x, -1.0, x, height + 1.0));
    }
    painter.restore();
}

ImageRGBInfo GridCollage::sampleTilePicture(const QImage& picture,
                                            const std::optional<QRectF>& face,
                                            const std::optional<PanZoomPos>& panZoom) const {
    return getAverageColorForImage(picture, 0, 0, 0, 0, m_cellWByH, true, face, panZoom);
}

void GridCollage::cropSelectedTo(const PanZoomPos& panZoom) {
    const auto position = picturePositionsDictionary().find(selectedImagePosition());
    if (position == picturePositionsDictionary().end() || position->second.isEmpty()) return;
    imagePanZoomDictionary().insert_or_assign(position->second.picture(), panZoom);
    setHasCroppedImageNeedsMosaicReGeneration(true);
}

QString GridCollage::getCommaSeparatedArrangement() const {
    if (needsMosaicReGeneration()) {
        return QStringLiteral(
            "//Please generate the mosaic before you export the picture arrangement.");
    }
    if (md5ToPathsDictionary().empty()) {
        return QStringLiteral(
            "//This mosaic was initially created using an older version of this software. It "
            "isn't possible to export picture arrangements of mosaics that were initially "
            "created using older versions of this software.");
    }
    QString text = QStringLiteral(
        "//Comma-separated picture arrangement\n"
        "//Rows are numbered starting from 1, where 1 is the topmost row\n"
        "//Columns are numbered starting from 1, where 1 is the leftmost column\n"
        "//Each row in the arrangement below is of the format - Row/Column,Image Path,Image "
        "Name\n");
    // Keys of lattice cells sort row by row, so the map's order is the listing order.
    for (const auto& [key, position] : picturePositionsDictionary()) {
        const qint64 row = getRowCountIndexFromDictPosIndex(key);
        const qint64 column = getColCountIndexFromDictPosIndex(key);
        if (!isValidPosRowIndex(row, column)) continue;
        // A picture without a recorded path (or an emptied cell) lists empty fields.
        const auto path = md5ToPathsDictionary().find(position.picture());
        const QString file = path != md5ToPathsDictionary().end() ? path->second : QString();
        text += QStringLiteral("R%1/C%2,%3,%4\n")
                    .arg(row + 1)
                    .arg(column + 1)
                    .arg(csvField(file), csvField(lastPathComponent(file)));
    }
    return text;
}

}  // namespace quillon
