#include "mosaic/gridcollage.h"

#include "model/collagepainter.h"
#include "model/gridposition.h"
#include "model/pictureplacement.h"
#include "model/pictureutilities.h"
#include "model/pvupdateprogress.h"
#include "model/renderpicturecache.h"
#include "mosaic/enginegenerationtask.h"
#include "mosaic/gridgeneration.h"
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
    setRowsAndColumnsForRows(kInitialRowCount);
    while (rowCount() * columnCount() < target && rowCount() < kMaxRowCount) {
        const qint64 previousRows = rowCount();
        setRowsAndColumnsForRows(previousRows + 1);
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

void GridCollage::setColumnCountAsPerRowCount() { setRowsAndColumnsForRows(rowCount()); }

void GridCollage::setRowsAndColumnsForRows(qint64 wantedRows) {
    qint64 rows = std::clamp(wantedRows, kMinRowCount, kMaxRowCount);
    qint64 columns = columnsForRows(rows);
    while (columns < kMinColumnCount && rows < kMaxRowCount) columns = columnsForRows(++rows);
    while ((columns > kMaxColumnCount || rows * columns > kMaxReadableCellCount) &&
           rows > kMinRowCount) {
        columns = columnsForRows(--rows);
    }
    setLatticeCounts(rows, columns);
}

bool GridCollage::isLastColumnPartial() const {
    const double cellH = double(height()) / double(rowCount());
    const double cellW = m_cellWByH * cellH;
    return std::floor(double(width()) / cellW) != double(columnCount());
}

bool GridCollage::changeRowCount(qint64 rows) {
    if (rows < 1) return false;
    removeAllSelections();
    setRowsAndColumnsForRows(rows);
    requireMosaicReGeneration();
    return true;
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
    // Only the cells around the point can hold it (a tile reaches a little into its neighbours
    // on screen); keys of lattice cells sort row by row, so the map's order is the visiting
    // order.
    const std::optional<TileGeometry> geometry = tileGeometry(width, height, false);
    const auto visit = [&](auto first, auto last) -> qint64 {
        for (auto it = first; it != last; ++it) {
            const auto& [key, position] = *it;
            const qint64 row = getRowCountIndexFromDictPosIndex(key);
            const qint64 column = getColCountIndexFromDictPosIndex(key);
            if (!isValidPosRowIndex(row, column) || position.isEmpty()) continue;
            const QRectF rect =
                getDrawRectForRow(rowCount() - 1 - row, column, spacing, width, height, false);
            if (rect.contains(pt)) return key;
        }
        return -1;
    };
    if (!geometry || !geometry->keysMeeting) return visit(positions.begin(), positions.end());
    for (const auto& [first, last] : geometry->keysMeeting(QRectF(pt, QSizeF(0.0, 0.0)))) {
        const qint64 key = visit(positions.lower_bound(first), positions.upper_bound(last));
        if (key >= 0) return key;
    }
    return -1;
}

Position GridCollage::getBrandNewPosition() const { return GridPosition(); }

qint64 GridCollage::numberOfCellsForDisplay() const { return rowCount() * columnCount(); }

std::optional<FixedGridCollage::TileGeometry> GridCollage::tileGeometry(double width, double height,
                                                                        bool actual) const {
    if (rowCount() == 0 || columnCount() == 0) return std::nullopt;
    const double spacing = getCellSpacingWidthForCollageWidth(width, height);
    const qint64 rows = rowCount();
    const qint64 columns = columnCount();
    const double cellH = height / double(rows);
    const double cellW = m_cellWByH * cellH;
    TileGeometry geometry;
    // Cell row r is drawn in drawing row rowCount - 1 - r: drawing coordinates grow upwards.
    geometry.rectOf = [this, spacing, width, height, actual, rows](qint64 key) {
        return getDrawRectForRow(rows - 1 - getRowCountIndexFromDictPosIndex(key),
                                 getColCountIndexFromDictPosIndex(key), spacing, width, height,
                                 actual);
    };
    // A tile lies within its cell, grown on screen by a fortieth and for export by the rounding
    // to whole pixels: two units and a cell on every side cover both.
    if (cellH > 0.0 && cellW > 0.0 && std::isfinite(cellH) && std::isfinite(cellW)) {
        geometry.keysMeeting = [rows, columns, cellW, cellH](const QRectF& area) {
            std::vector<std::pair<qint64, qint64>> ranges;
            // The cell at a coordinate, within -1..count; an edge that is not a number reaches the
            // end of the lattice it bounds, as the band's own test lets it.
            const auto index = [](double at, double size, qint64 count, double unknown) {
                const double cell = std::floor(at / size);
                return qint64(std::isnan(cell) ? unknown : std::clamp(cell, -1.0, double(count)));
            };
            const QRectF reach = area.adjusted(-2.0, -2.0, 2.0, 2.0);
            const qint64 lowestRow = std::max<qint64>(0, index(reach.top(), cellH, rows, -1.0) - 1);
            const qint64 highestRow =
                std::min(rows - 1, index(reach.bottom(), cellH, rows, double(rows)) + 1);
            const qint64 firstColumn =
                std::max<qint64>(0, index(reach.left(), cellW, columns, -1.0) - 1);
            const qint64 lastColumn =
                std::min(columns - 1, index(reach.right(), cellW, columns, double(columns)) + 1);
            // Keys rise with the cell row, which counts from the top: the highest drawing row
            // first.
            for (qint64 drawingRow = highestRow; drawingRow >= lowestRow; --drawingRow) {
                const qint64 row = rows - 1 - drawingRow;
                ranges.emplace_back(getDictPosIndexFromRowCountIndex(row, firstColumn),
                                    getDictPosIndexFromRowCountIndex(row, lastColumn));
            }
            return ranges;
        };
    }
    geometry.outlineOf = [](qint64) { return std::optional<QPainterPath>(); };
    geometry.retryMissingPicture = true;
    return geometry;
}

void GridCollage::drawYourPicturePatternOnCurrentContext(
    QPainter& painter, double width, double height, double yFrag, double heightOfFragment,
    bool actual, qint64 initialProgress, qint64 taskProgress, PVUpdateProgress* updater,
    RenderPictureCache* pictureCache) const {
    std::optional<TileGeometry> geometry = tileGeometry(width, height, actual);
    if (!geometry) return;
    if (!actual && pictureCache && drawReducedMosaic(painter, width, height, *pictureCache)) {
        visitOnlyTheSelectedCell(*geometry);
    }
    drawTiles(painter, width, height, yFrag, heightOfFragment, actual, initialProgress,
              taskProgress, updater, pictureCache, *geometry);
}

bool GridCollage::drawReducedMosaic(QPainter& painter, double width, double height,
                                    const RenderPictureCache& pictureCache) const {
    const std::vector<QImage>& levels = pictureCache.reducedMosaic();
    const QRect window = pictureCache.reducedMosaicCells();
    // The lattice's counts are bounded far below int's range.
    if (levels.empty() || window.isEmpty() || needsMosaicReGeneration() ||
        picturePositionsDictionary().empty() ||
        !QRect(0, 0, int(columnCount()), int(rowCount())).contains(window)) {
        return false;
    }
    // The picture has a square block of pixels a cell of the window.
    const int side = levels.front().width() / window.width();
    if (side < 1 || levels.front().size() != window.size() * side) return false;
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxScale) return false;
    const double cellH = height / double(rowCount());
    const double cellW = m_cellWByH * cellH;
    const double deviceW = std::abs(toDevice.m11()) * cellW;
    const double deviceH = std::abs(toDevice.m22()) * cellH;
    // Cells with more device pixels than their blocks are drawn as tiles.
    if (!(deviceW < double(side) && deviceH < double(side))) return false;
    Q_UNUSED(width);
    // The coarsest level whose pixels still cover at most a device pixel each, so that scaling
    // it to the device shrinks by at most a half and every cell counts.
    const double pixelW = deviceW / double(side);
    const double pixelH = deviceH / double(side);
    std::size_t level = 0;
    while (level + 1 < levels.size() && pixelW * double(2 << level) <= 1.0 &&
           pixelH * double(2 << level) <= 1.0) {
        ++level;
    }
    const QImage& picture = levels[level];
    const double scale = double(1 << level) / double(side);
    // The window in drawing coordinates, which grow upwards: cell row 0 is the top.
    const double latticeH = double(rowCount()) * cellH;
    const QRectF shown(double(window.left()) * cellW,
                       latticeH - double(window.top() + window.height()) * cellH,
                       double(window.width()) * cellW, double(window.height()) * cellH);
    // A last pixel of a level may stand for fewer cells than the others: the picture's first
    // row goes to the window's top.
    const double targetW = double(picture.width()) * scale * cellW;
    const double targetH = double(picture.height()) * scale * cellH;
    const QRectF target(shown.left(), shown.bottom() - targetH, targetW, targetH);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setClipRect(shown, Qt::IntersectClip);
    CollagePainter::drawImage(painter, picture, target,
                              QRectF(QPointF(0.0, 0.0), QSizeF(picture.size())), 1.0,
                              QPainter::CompositionMode_SourceOver);
    painter.restore();
    return true;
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

std::unique_ptr<GenerationTask> GridCollage::makeGenerationTask() const {
    return std::make_unique<EngineGenerationTask>(
        *this,
        [input = makeGridGenerationInput(*this)](PVUpdateProgress* progress, int threadCount) {
            return generateMosaicLayout(input, progress, threadCount);
        });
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
