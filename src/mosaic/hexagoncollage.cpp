/*
 * Implements the hexagon collage's lattice. Its cells sit on a checkerboard of row and column
 * indexes of equal parity and are drawn as flat or pointed hexagons, circles or diamonds. A side
 * length comes from the canvas size and the counts: it fits the width by columns or the height by
 * rows, depending on how the canvas aspect compares with a threshold for each shape. The static
 * functions taking a Setting compute this from the setting alone, and the member functions pass
 * setting(). Whole cells lie inside the counts; edge cells up to two rows or columns outside also
 * count when they cover enough of the canvas. Count changes grow or shrink the fitted axis, fill
 * the other one to the canvas and require regeneration.
 */
#include "mosaic/hexagoncollage.h"

#include "base/programmererror.h"

#include <QPainterPath>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <string>

namespace quillon {

namespace {

using Lattice = HexagonPosition::Lattice;

constexpr double kSqrt3 = 1.7320508075688772;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kHalfSqrt3 = 0.8660254037844386;
constexpr double kHalfSqrt2 = 0.7071067811865475;

// The canvas aspect (width / height) below which the column count fits the lattice to the
// width and the rows follow; above it the row count fits the height.
double filledRowCompleteThreshold(qint64 shape) {
    switch (shape) {
        case HexagonPosition::HexShapeFlatHexagon:
        case HexagonPosition::HexShapeCircle:
            return 1.3471506281091268;  // 7 / (3 sqrt(3))
        case HexagonPosition::HexShapePointedHexagon:
            return 0.7423074889580903;  // 3 sqrt(3) / 7
        default:
            return 1.0;
    }
}

// A side length, or 0.0 when the formula gave nothing drawable.
double drawable(double sideLength) {
    return std::isfinite(sideLength) && sideLength > 0.0 ? sideLength : 0.0;
}

// Solves the lattice width for s. n flat hexagons span 1.5 s n + 0.5 s, pointed ones (n + 1)
// sqrt(3) s / 2 and diamonds (n + 1) s / sqrt(2), since neighbouring columns are offset by half a
// cell. A width of 800 with 10 flat columns gives 800 / 15.5 ≈ 51.6.
double sideLengthForWidth(double width, qint64 columns, qint64 shape) {
    if (columns < 1 || !(width > 0.0)) return 0.0;
    const double n = double(columns);
    switch (shape) {
        case HexagonPosition::HexShapeFlatHexagon:
        case HexagonPosition::HexShapeCircle:
            return drawable(width / (1.5 * n + 0.5));
        case HexagonPosition::HexShapePointedHexagon:
            return drawable(2.0 * width / ((n + 1.0) * kSqrt3));
        default:
            return drawable(width * kSqrt2 / (n + 1.0));
    }
}

// The same for heights; pointed hexagons span s (3n + 1) / 2, so a height of 600 with 9 rows gives
// 1200 / 28 ≈ 42.9.
double sideLengthForHeight(double height, qint64 rows, qint64 shape) {
    if (rows < 1 || !(height > 0.0)) return 0.0;
    const double n = double(rows);
    switch (shape) {
        case HexagonPosition::HexShapeFlatHexagon:
        case HexagonPosition::HexShapeCircle:
            return drawable(2.0 * height / ((n + 1.0) * kSqrt3));
        case HexagonPosition::HexShapePointedHexagon:
            return drawable(2.0 * height / (3.0 * n + 1.0));
        default:
            return drawable(height * kSqrt2 / (n + 1.0));
    }
}

// Also holds for negative indexes, since the low bit of a two's-complement value gives its parity;
// for example -1 and 1 share it.
bool sameParity(qint64 row, qint64 column) { return ((row ^ column) & 1) == 0; }

// Where the cells of one axis lie: cell i spans [origin + i x step, origin + i x step + size].
struct Axis {
    double origin;
    double step;
    double size;

    // The indexes in lo..hi whose span may hold v, widened by one on each side against
    // rounding; first > last when there are none. v must be finite and step positive.
    std::pair<qint64, qint64> indexesAround(double v, qint64 lo, qint64 hi) const {
        // Span i holds v when (v - origin - size) / step ≤ i ≤ (v - origin) / step. With origin 0,
        // step 1.5, size 2 and v 3.2 this gives first = -1 and last = 3 before clamping. Clamping
        // in doubles keeps huge values from overflowing the cast. A v beyond hi clamps to first hi
        // + 1 and last hi, an empty range.
        const double first = std::floor((v - origin - size) / step) - 1.0;
        const double last = std::floor((v - origin) / step) + 1.0;
        return {qint64(std::clamp(first, double(lo), double(hi) + 1.0)),
                qint64(std::clamp(last, double(lo) - 1.0, double(hi)))};
    }
};

// The column and row axes of a lattice for side length s (the lattice steps and the cell box).
std::pair<Axis, Axis> axesOf(const Lattice& lattice) {
    const double s = lattice.sideLength;
    // Each origin is half the canvas length left over by the shapes, which centres the lattice.
    const double x0 = (lattice.width - HexagonPosition::widthOfShapesForColumnCount(
                                           lattice.columnCount, s, lattice.shape)) /
                      2.0;
    const double y0 = (lattice.height - HexagonPosition::heightOfShapesForRowCount(
                                            lattice.rowCount, s, lattice.shape)) /
                      2.0;
    // The axis of rows or columns that alternates parity advances by half a cell; for flat shapes
    // that is the rows (sqrt(3) s / 2 each), while the columns advance 1.5 s.
    switch (lattice.shape) {
        case HexagonPosition::HexShapeFlatHexagon:
        case HexagonPosition::HexShapeCircle:
            return {Axis{x0, 1.5 * s, 2.0 * s}, Axis{y0, kHalfSqrt3 * s, kSqrt3 * s}};
        case HexagonPosition::HexShapePointedHexagon:
            return {Axis{x0, kHalfSqrt3 * s, kSqrt3 * s}, Axis{y0, 1.5 * s, 2.0 * s}};
        default:
            return {Axis{x0, kHalfSqrt2 * s, kSqrt2 * s}, Axis{y0, kHalfSqrt2 * s, kSqrt2 * s}};
    }
}

}  // namespace

// ---- The lattice as a function of its setting ------------------------------------------------

bool HexagonCollage::filledRowCompleteFor(const Setting& lattice) {
    // An empty canvas falls to the height-fitting branch.
    if (lattice.canvasWidth <= 0 || lattice.canvasHeight <= 0) return false;
    // Flat hexagons on a 1200 x 1000 canvas have an aspect of 1.2, below 1.347, so the columns fit
    // the width.
    return filledRowCompleteThreshold(lattice.shape) >
           double(lattice.canvasWidth) / double(lattice.canvasHeight);
}

double HexagonCollage::sideLengthFor(const Setting& lattice, double width, double height) {
    if (lattice.rows < 1 || lattice.columns < 1) return 0.0;
    if (!std::isfinite(width) || !std::isfinite(height) || !(width > 0.0) || !(height > 0.0)) {
        return 0.0;
    }
    return filledRowCompleteFor(lattice) ? sideLengthForWidth(width, lattice.columns, lattice.shape)
                                         : sideLengthForHeight(height, lattice.rows, lattice.shape);
}

// Cells in range with equal parity are whole cells; (0,0) and (1,1) are cells, (0,1) is not.
bool HexagonCollage::isWholeCellOf(const Setting& lattice, qint64 row, qint64 column) {
    if (row < 0 || column < 0 || row >= lattice.rows || column >= lattice.columns) return false;
    return isSupportedShape(lattice.shape) && sameParity(row, column);
}

bool HexagonCollage::isCellOf(const Setting& lattice, qint64 row, qint64 column) {
    if (isWholeCellOf(lattice, row, column)) return true;
    // Nothing beyond the two-cell margin counts, whatever the canvas.
    if (row < -2 || column < -2 || row > lattice.rows + 1 || column > lattice.columns + 1) {
        return false;
    }
    if (!isSupportedShape(lattice.shape) || !sameParity(row, column)) return false;
    // The first ring around the whole cells always reaches the canvas.
    if (row >= -1 && row <= lattice.rows && column >= 0 && column < lattice.columns) return true;
    if (row >= 0 && row < lattice.rows && column >= -1 && column <= lattice.columns) return true;

    const double w = double(lattice.canvasWidth);
    const double h = double(lattice.canvasHeight);
    // The side length is taken from the canvas itself, not from a drawing size.
    const double s = sideLengthFor(lattice, w, h);
    if (!(s > 0.0)) return false;
    const QRectF cell = HexagonPosition::getPositionRectSideLength(
        {s, w, h, lattice.rows, lattice.columns, lattice.shape}, row, column);
    // Overlap with the canvas rectangle 0..w by 0..h; it must be positive in both directions and
    // its area must exceed kMinCoveredArea, so slivers do not count.
    const double coveredWidth = std::min(cell.right(), w) - std::max(cell.left(), 0.0);
    const double coveredHeight = std::min(cell.bottom(), h) - std::max(cell.top(), 0.0);
    return coveredWidth > 0.0 && coveredHeight > 0.0 &&
           coveredWidth * coveredHeight > kMinCoveredArea;
}

HexagonCollage::HexagonCollage() {
    setCollageType(QStringLiteral("hexagon"));
    // Starts from an empty lattice and grows it to kDefaultNumberOfCells whole cells.
    autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(false);
}

// ---- Shape ------------------------------------------------------------------------------------

bool HexagonCollage::isSupportedShape(qint64 shape) {
    return shape >= HexagonPosition::HexShapeFlatHexagon &&
           shape <= HexagonPosition::HexShapeDiamond;
}

void HexagonCollage::setShape(qint64 shape) {
    if (!isSupportedShape(shape)) {
        throw ProgrammerError(shape == HexagonPosition::HexShapeTriangle
                                  ? std::string("Needs implementation")
                                  : "no hexagon cell shape " + std::to_string(shape));
    }
    // Setting the same shape again returns without requiring regeneration.
    if (shape == m_shape) return;
    m_shape = shape;
    // The edge cells of one shape are not all cells of another.
    requireMosaicReGeneration();
}

qint64 HexagonCollage::shapeEquivalent() const {
    // Unsupported shapes map to -1.
    switch (m_shape) {
        case HexagonPosition::HexShapeFlatHexagon:
            return 3;
        case HexagonPosition::HexShapePointedHexagon:
            return 4;
        case HexagonPosition::HexShapeCircle:
            return 0;
        case HexagonPosition::HexShapeDiamond:
            return 2;
        default:
            return -1;
    }
}

double HexagonCollage::getWidthOverHeightOfShape() const {
    // Flat hexagons are wider than tall by 2 / sqrt(3), pointed ones by the inverse; circles and
    // diamonds are square.
    switch (m_shape) {
        case HexagonPosition::HexShapeFlatHexagon:
            return 1.1547005383792517;  // 2 / sqrt(3)
        case HexagonPosition::HexShapePointedHexagon:
            return 0.8660254037844386;  // sqrt(3) / 2
        default:
            return 1.0;
    }
}

// ---- Lattice sizes ----------------------------------------------------------------------------

HexagonCollage::Setting HexagonCollage::setting() const {
    return {rowCount(), columnCount(), m_shape, width(), height()};
}

bool HexagonCollage::filledRowComplete() const { return filledRowCompleteFor(setting()); }

double HexagonCollage::sideLengthWidth(double width, double height) const {
    return sideLengthFor(setting(), width, height);
}

double HexagonCollage::sideLengthWhenFilledRowCompleteWidth(double width,
                                                            qint64 columnCount) const {
    return sideLengthForWidth(width, columnCount, m_shape);
}

double HexagonCollage::sideLengthWhenNotFilledRowCompleteHeight(double height,
                                                                qint64 rowCount) const {
    return sideLengthForHeight(height, rowCount, m_shape);
}

double HexagonCollage::getCellSpacingWidthForCollageWidth(double width, double height) const {
    return cellSpacing() * sideLengthWidth(width, height);
}

HexagonPosition::Lattice HexagonCollage::latticeFor(double width, double height) const {
    return {sideLengthWidth(width, height), width, height, rowCount(), columnCount(), m_shape};
}

// ---- Counts -------------------------------------------------------------------------------

bool HexagonCollage::hasCanvasArea() const { return width() > 0 && height() > 0; }

// The fitted axis (columns when filling by width, rows otherwise) grows by one, or both axes start
// at kInitialCount from nothing. The other axis then grows while one more line would still leave a
// gap on the canvas. Returns nullopt past the limits, or without canvas area unless growing from
// nothing.
std::optional<std::pair<qint64, qint64>> HexagonCollage::grownCounts(qint64 rows,
                                                                     qint64 columns) const {
    const bool byColumns = filledRowComplete();
    qint64 driven = byColumns ? columns : rows;
    qint64 other = byColumns ? rows : columns;
    const bool fromNothing = driven == 0;
    if (fromNothing) {
        driven = kInitialCount;
        other = kInitialCount;
    } else {
        ++driven;
    }
    const qint64 maxDriven = byColumns ? kMaxColumnCount : kMaxRowCount;
    const qint64 maxOther = byColumns ? kMaxRowCount : kMaxColumnCount;
    // The division form tests driven x other against kMaxReadableCellCount without forming the
    // product.
    if (driven > maxDriven || other > kMaxReadableCellCount / driven) return std::nullopt;
    const auto counts = [&] {
        return byColumns ? std::pair{other, driven} : std::pair{driven, other};
    };
    // Without area no side length exists to fill the canvas with.
    if (!hasCanvasArea()) {
        if (fromNothing) return counts();
        return std::nullopt;
    }

    const double w = double(width());
    const double h = double(height());
    const double s = byColumns ? sideLengthWhenFilledRowCompleteWidth(w, driven)
                               : sideLengthWhenNotFilledRowCompleteHeight(h, driven);
    // Keeps other x driven within kMaxReadableCellCount as other grows.
    const qint64 otherLimit = std::min(maxOther, kMaxReadableCellCount / driven);
    const auto leavesAGap = [&](qint64 n) {
        return byColumns ? h > heightOfShapesForRowCount(n, s, m_shape)
                         : w > widthOfShapesForColumnCount(n, s, m_shape);
    };
    // A side length of 0.0 leaves the other count where it is.
    if (s > 0.0) {
        while (other < otherLimit && leavesAGap(other + 1)) ++other;
    }
    return counts();
}

void HexagonCollage::autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(bool keep) {
    // Grows the counts from nothing until the whole cells reach target. If grownCounts refuses,
    // the last counts reached are kept, which may be 0 x 0.
    const qint64 target = keep ? possibleNumberOfFullPos() : kDefaultNumberOfCells;
    std::pair<qint64, qint64> counts{0, 0};
    do {
        const auto next = grownCounts(counts.first, counts.second);
        if (!next) break;
        counts = *next;
    } while (possibleNumberOfFullPosForRowCount(counts.first, counts.second) < target);
    setLatticeCounts(counts.first, counts.second);
    requireMosaicReGeneration();
}

bool HexagonCollage::increasePossiblePosCount() {
    const auto next = grownCounts(rowCount(), columnCount());
    // Unlike grownCounts from nothing, an increase needs canvas area.
    if (!next || !hasCanvasArea()) return false;
    setLatticeCounts(next->first, next->second);
    requireMosaicReGeneration();
    return true;
}

bool HexagonCollage::decreasePosCountIfPossible() {
    if (rowCount() <= kInitialCount || columnCount() <= kInitialCount || !hasCanvasArea()) {
        return false;
    }
    const bool byColumns = filledRowComplete();
    const double w = double(width());
    const double h = double(height());
    // The fitted axis drops by one. The other count restarts at kInitialCount and stops at the
    // first n whose n + 1 lines reach the canvas, the same stopping rule grownCounts uses.
    const qint64 driven = (byColumns ? columnCount() : rowCount()) - 1;
    const double s = byColumns ? sideLengthWhenFilledRowCompleteWidth(w, driven)
                               : sideLengthWhenNotFilledRowCompleteHeight(h, driven);
    if (!(s > 0.0)) return false;
    const qint64 otherLimit =
        std::min(byColumns ? kMaxRowCount : kMaxColumnCount, kMaxReadableCellCount / driven);
    const auto fills = [&](qint64 n) {
        return byColumns ? heightOfShapesForRowCount(n, s, m_shape) >= h
                         : widthOfShapesForColumnCount(n, s, m_shape) >= w;
    };
    qint64 other = kInitialCount;
    while (other < otherLimit && !fills(other + 1)) ++other;
    setLatticeCounts(byColumns ? other : driven, byColumns ? driven : other);
    requireMosaicReGeneration();
    return true;
}

// ---- Cells ----------------------------------------------------------------------------------

qint64 HexagonCollage::possibleNumberOfFullPos() const {
    return possibleNumberOfFullPosForRowCount(rowCount(), columnCount());
}

qint64 HexagonCollage::possibleNumberOfFullPosForRowCount(qint64 rows, qint64 columns) const {
    // With 5 rows and 4 columns, rows 0, 2 and 4 hold columns 0 and 2 (3 x 2) and rows 1 and 3
    // hold columns 1 and 3 (2 x 2), 10 in all.
    if (rows < 1 || columns < 1 || !isSupportedShape(m_shape)) return 0;
    // Even rows hold the even columns, odd rows the odd ones.
    return ((rows + 1) / 2) * ((columns + 1) / 2) + (rows / 2) * (columns / 2);
}

qint64 HexagonCollage::maxPossibleNumberOfPositionsToFill() const {
    const Setting lattice = setting();
    qint64 cells = 0;
    // Scans the same margin of two rows and columns that isCellOf accepts, so edge cells are
    // counted too.
    for (qint64 r = -2; r <= rowCount() + 1; ++r) {
        for (qint64 c = -2; c <= columnCount() + 1; ++c) {
            if (isCellOf(lattice, r, c)) ++cells;
        }
    }
    return cells;
}

qint64 HexagonCollage::numberOfCellsForDisplay() const { return possibleNumberOfFullPos(); }

bool HexagonCollage::isValidFullPosRowIndex(qint64 row, qint64 column) const {
    return isWholeCellOf(setting(), row, column);
}

bool HexagonCollage::isValidPosRowIndex(qint64 row, qint64 column) const {
    return isCellOf(setting(), row, column);
}

bool HexagonCollage::isPartialEdgePosRowIndex(qint64 row, qint64 column) const {
    return !isValidFullPosRowIndex(row, column);
}

std::vector<qint64> HexagonCollage::cellKeysInLatticeOrder() const {
    const Setting lattice = setting();
    std::vector<qint64> keys;
    // Visits rows, then columns, from -2, so keys come in the same row-by-row order as the count
    // above.
    for (qint64 r = -2; r <= rowCount() + 1; ++r) {
        for (qint64 c = -2; c <= columnCount() + 1; ++c) {
            if (isCellOf(lattice, r, c)) {
                keys.push_back(getDictPosIndexFromRowCountIndex(r, c));
            }
        }
    }
    return keys;
}

qint64 HexagonCollage::getDictPosIndexFromRowCountIndex(qint64 row, qint64 column) {
    // Offsetting by kKeyIndexOffset lets margin indexes down to -2 encode; the offset column must
    // stay in 0..kKeyRowFactor - 1 for the division and remainder to give it back.
    return (row + kKeyIndexOffset) * kKeyRowFactor + (column + kKeyIndexOffset);
}

qint64 HexagonCollage::getRowCountIndexFromDictPosIndex(qint64 key) {
    return key / kKeyRowFactor - kKeyIndexOffset;
}

qint64 HexagonCollage::getColCountIndexFromDictPosIndex(qint64 key) {
    return key % kKeyRowFactor - kKeyIndexOffset;
}

qint64 HexagonCollage::placeAcrossEdge(qint64 key, int edge) const {
    // Row and column steps to the neighbour across each edge of the vertex lists of
    // HexagonPosition, which start at a vertex of least y and run counter-clockwise.
    static constexpr qint64 kFlat[6][2] = {{-2, 0}, {-1, 1}, {1, 1}, {2, 0}, {1, -1}, {-1, -1}};
    static constexpr qint64 kPointed[6][2] = {{-1, 1}, {0, 2}, {1, 1}, {1, -1}, {0, -2}, {-1, -1}};
    static constexpr qint64 kDiamond[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    const qint64(*steps)[2] = nullptr;
    int edgeCount = 0;
    switch (m_shape) {
        case HexagonPosition::HexShapeFlatHexagon:
            steps = kFlat;
            edgeCount = 6;
            break;
        case HexagonPosition::HexShapePointedHexagon:
            steps = kPointed;
            edgeCount = 6;
            break;
        case HexagonPosition::HexShapeDiamond:
            steps = kDiamond;
            edgeCount = 4;
            break;
        default:
            return -1;
    }
    // An edge number outside the shape's edge count gives -1, the same as for an unsupported
    // shape.
    if (edge < 0 || edge >= edgeCount) return -1;
    const qint64 row = getRowCountIndexFromDictPosIndex(key) + steps[edge][0];
    const qint64 column = getColCountIndexFromDictPosIndex(key) + steps[edge][1];
    // Refuses neighbours whose row or column would fall below the key offset, or whose column
    // would spill into the row part of the key.
    if (row < -kKeyIndexOffset || column < -kKeyIndexOffset ||
        column + kKeyIndexOffset >= kKeyRowFactor) {
        return -1;
    }
    return getDictPosIndexFromRowCountIndex(row, column);
}

qint64 HexagonCollage::ptLiesIn(const QPointF& pt, double width, double height) const {
    const auto& positions = picturePositionsDictionary();
    // No hit is reported while the layout is empty or awaits regeneration.
    if (positions.empty() || needsMosaicReGeneration()) return -1;
    if (!std::isfinite(pt.x()) || !std::isfinite(pt.y())) return -1;
    const Lattice lattice = latticeFor(width, height);
    const double s = lattice.sideLength;
    if (!(s > 0.0)) return -1;
    const double spacing = getCellSpacingWidthForCollageWidth(width, height);

    // Only the cells whose boxes reach pt can hold it; visiting them in lattice order keeps
    // the answer of a visit of every cell, at the cost of a few.
    const auto [columns, rows] = axesOf(lattice);
    // axesOf gives the column axis first; rows are searched over the margin -2..rowCount() + 1.
    const auto [firstRow, lastRow] = rows.indexesAround(pt.y(), -2, rowCount() + 1);
    const auto [firstColumn, lastColumn] = columns.indexesAround(pt.x(), -2, columnCount() + 1);
    for (qint64 r = firstRow; r <= lastRow; ++r) {
        for (qint64 c = firstColumn; c <= lastColumn; ++c) {
            if (!isValidPosRowIndex(r, c)) continue;
            const qint64 key = getDictPosIndexFromRowCountIndex(r, c);
            const auto position = positions.find(key);
            // Empty or unplaced cells never answer, even when pt lies inside their outline.
            if (position == positions.end() || position->second.isEmpty()) continue;
            const QPainterPath outline =
                HexagonPosition::getPictureContainingBezierPathSpacingWidth(spacing, 0.0, 0.0,
                                                                            lattice, r, c);
            // The first cell in lattice order whose outline contains pt wins.
            if (outline.contains(pt)) return key;
        }
    }
    return -1;
}

Position HexagonCollage::getBrandNewPosition() const { return HexagonPosition(); }

bool HexagonCollage::isCellKey(qint64 key) const {
    // Negative keys are refused before decoding; the rest must decode to a cell isCellOf accepts,
    // edge cells included.
    return key >= 0 && isValidPosRowIndex(getRowCountIndexFromDictPosIndex(key),
                                          getColCountIndexFromDictPosIndex(key));
}

}  // namespace quillon
