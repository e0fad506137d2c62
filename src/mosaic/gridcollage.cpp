#include "mosaic/gridcollage.h"

#include "model/gridposition.h"

#include <algorithm>
#include <cmath>

namespace quillon {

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
    while (columns > kMaxColumnCount && rows > kMinRowCount) columns = columnsForRows(--rows);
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

}  // namespace quillon
