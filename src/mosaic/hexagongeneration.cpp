/*
 * Lays out a hexagon-lattice mosaic. It checks the shape, bounds and preconditions, then indexes
 * the lattice cells and ranks them by importance, using edge passes first and then neighbour
 * rings. Next it measures the main picture under each cell and each tile picture, places tiles
 * while keeping repeats outside a spacing window, and can optionally swap unused pictures in for
 * repeats. The Cells index, built once from keys in lattice order, maps places to cell indices for
 * the ordering, the spacing window and the output maps keyed by cell key. Progress runs 5, then
 * cells 20–30, tiles 30–40, and the use-all pass 90–100.
 */
#include "mosaic/hexagongeneration.h"

#include "base/parallelfor.h"
#include "base/programmererror.h"
#include "model/collage.h"
#include "model/hexagonposition.h"
#include "model/pictureutilities.h"
#include "mosaic/cannyedgedetection.h"
#include "mosaic/celloutline.h"
#include "mosaic/hexagoncollage.h"
#include "mosaic/importanceorder.h"
#include "mosaic/progresssteps.h"
#include "mosaic/tileplacement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace quillon {

namespace {

constexpr double kSqrt3 = 1.7320508075688772;
constexpr double kSqrt2 = 1.4142135623730951;
// Candidates of the use-all pass compared part by part.
constexpr std::size_t kUseAllPicks = 4;
// Larger than any real distance. A cell set to it can never be picked, because picks need a
// distance strictly below it.
constexpr double kNoDistance = 1e8;
// A candidate cell wins only when more than this many of quadrant parts 1..4 beat the current
// best, so it needs 3 or 4.
constexpr int kQuadrantThreshold = 2;
constexpr MainPassRules kHexagonRules{4, false};

// The public helpers below call this before anything else, so both triangle and unsupported shapes
// throw instead of reaching the shape switches.
void checkShape(qint64 shape) {
    if (shape == HexagonPosition::HexShapeTriangle) throw ProgrammerError("Needs implementation");
    if (!HexagonCollage::isSupportedShape(shape)) {
        throw ProgrammerError("no hexagon cell shape " + std::to_string(shape));
    }
}

// A cell's vertices in bitmap rows, the pixel region around them, the shape and its centre.
struct FlippedCell {
    // Integer pixel box: floor of the left and top edges, ceil of the width and height.
    PixelRegion region;
    CellOutline outline;
    QPointF centre;
};

// Vertices arrive with y counted from the bottom, so each y becomes pixelsHigh - y. With
// pixelsHigh 100, (10, 30) becomes (10, 70). The bounding box is tracked in the same loop. An
// empty list yields a default cell.
FlippedCell flipCell(const QList<QPointF>& vertices, double pixelsHigh, qint64 shape) {
    FlippedCell cell;
    if (vertices.isEmpty()) return cell;
    QList<QPointF> flipped;
    flipped.reserve(vertices.size());
    double left = vertices.front().x();
    double right = left;
    double top = pixelsHigh - vertices.front().y();
    double bottom = top;
    for (const QPointF& vertex : vertices) {
        const QPointF point(vertex.x(), pixelsHigh - vertex.y());
        flipped.append(point);
        left = std::min(left, point.x());
        right = std::max(right, point.x());
        top = std::min(top, point.y());
        bottom = std::max(bottom, point.y());
    }
    const QRectF box(left, top, right - left, bottom - top);
    cell.region = PixelRegion{
        truncatedCoordinate(std::floor(left)), truncatedCoordinate(std::floor(top)),
        truncatedCoordinate(std::ceil(right - left)), truncatedCoordinate(std::ceil(bottom - top))};
    // Only the circle shape sets the round flag; the other shapes keep the polygon.
    cell.outline = CellOutline(flipped, shape == HexagonPosition::HexShapeCircle, box);
    cell.centre = box.center();
    return cell;
}

// Hands back the picture itself when it is already RGBA8888 and a converted copy otherwise, so
// every sampler here reads one pixel layout.
QImage readable(const QImage& picture) {
    return picture.format() == QImage::Format_RGBA8888
               ? picture
               : picture.convertToFormat(QImage::Format_RGBA8888);
}

// The cell shape fitted into the window a tile shows, y counted from the bottom.
QList<QPointF> tileWindowVertices(QSize size, qint64 shape, const std::optional<QRectF>& faceRect,
                                  const std::optional<PanZoomPos>& panZoom) {
    // The window is the part of the tile of the cell's aspect that the face rectangle and pan/zoom
    // select. The side length below is derived from its height ch.
    const TileWindow window = getTileWindow(QSizeF(size), hexagonCellAspect(shape), faceRect,
                                            panZoom, TileWindowRules::Hexagon);
    const double x = window.x;
    const double y = window.y;
    const double cw = window.width;
    const double ch = window.height;
    switch (shape) {
        case HexagonPosition::HexShapeFlatHexagon: {
            // A flat hexagon's height is √3 times its side, so a window 173.2 high gives a side of
            // 100.
            const double s = ch / kSqrt3;
            return HexagonPosition::getBoundingVerticesSideLength(s, x + cw / 2.0 - s / 2.0, y,
                                                                  shape);
        }
        case HexagonPosition::HexShapePointedHexagon:
            // A pointed hexagon is two sides high.
            return HexagonPosition::getBoundingVerticesSideLength(ch / 2.0, x + cw / 2.0, y, shape);
        case HexagonPosition::HexShapeDiamond:
            return HexagonPosition::getBoundingVerticesSideLength(ch / kSqrt2, x + cw / 2.0, y,
                                                                  shape);
        default:
            // Any other shape, such as the circle, gets the window height itself as its size.
            return HexagonPosition::getBoundingVerticesSideLength(ch, x, y, shape);
    }
}

// Expects a bitmap already passed through readable(). With center set, the given vertices are
// ignored and the shape is fitted into the tile window, then the region is measured under the
// outline. Otherwise the given cell is measured together with its centre.
ImageRGBInfo sampleReadable(const QImage& bitmap, qint64 shape, const QList<QPointF>& vertices,
                            bool center, const std::optional<QRectF>& faceRect,
                            const std::optional<PanZoomPos>& panZoom) {
    if (bitmap.isNull()) return ImageRGBInfo();
    const QList<QPointF> cellVertices =
        center ? tileWindowVertices(bitmap.size(), shape, faceRect, panZoom) : vertices;
    const FlippedCell cell = flipCell(cellVertices, double(bitmap.height()), shape);
    if (!center) return measureCell(bitmap, cell.region, cell.outline, cell.centre);
    return measureRegion(bitmap, cell.region, &cell.outline);
}

// The cells of one run by index (lattice order), with a dense lookup from place to index.
class Cells {
public:
    explicit Cells(const HexagonGenerationInput& input)
        : m_rows(input.rowCount), m_columns(input.columnCount) {
        // The grid keeps a margin of two on every side, so partial border cells at rows and
        // columns -2..n+1 have slots. Three rows by four columns gives 7 × 8 = 56 slots, all -1
        // until a cell fills one.
        m_index.assign(std::size_t(m_rows + 4) * std::size_t(m_columns + 4), -1);
        qint64 previous = -1;
        for (qint64 key : input.cellKeys) {
            const qint64 row = HexagonCollage::getRowCountIndexFromDictPosIndex(key);
            const qint64 column = HexagonCollage::getColCountIndexFromDictPosIndex(key);
            // Keys must rise strictly, which also rejects duplicates. Each key must fall inside
            // the margin and have row + column even, since only those places are lattice places.
            if (key <= previous || row < -2 || row > m_rows + 1 || column < -2 ||
                column > m_columns + 1 || ((row ^ column) & 1) != 0) {
                throw ProgrammerError("hexagon cell keys out of lattice order: " +
                                      std::to_string(key));
            }
            previous = key;
            // A cell's index is its position in the key list, so index order is lattice order.
            m_index[slot(row, column)] = qint64(m_keys.size());
            m_keys.push_back(key);
            m_rowOf.push_back(row);
            m_columnOf.push_back(column);
        }
    }

    std::size_t size() const { return m_keys.size(); }
    qint64 key(std::size_t cell) const { return m_keys[cell]; }
    qint64 row(std::size_t cell) const { return m_rowOf[cell]; }
    qint64 column(std::size_t cell) const { return m_columnOf[cell]; }
    // Whole cells lie fully inside the rows × columns lattice; the others are partial border
    // cells.
    bool isWhole(std::size_t cell) const {
        return m_rowOf[cell] >= 0 && m_rowOf[cell] < m_rows && m_columnOf[cell] >= 0 &&
               m_columnOf[cell] < m_columns;
    }
    // Index of the cell at (row, column), -1 when that place is no cell.
    qint64 indexAt(qint64 row, qint64 column) const {
        // Places outside the margin return -1 here, so neighbour and window offsets can be added
        // without range checks.
        if (row < -2 || row > m_rows + 1 || column < -2 || column > m_columns + 1) return -1;
        return m_index[slot(row, column)];
    }
    qint64 rows() const { return m_rows; }
    qint64 columns() const { return m_columns; }

private:
    // Row-major offset shifted by 2. With 4 columns, (-2, -2) maps to 0 and (0, 0) maps to 2 × 8 +
    // 2 = 18.
    std::size_t slot(qint64 row, qint64 column) const {
        return std::size_t(row + 2) * std::size_t(m_columns + 4) + std::size_t(column + 2);
    }

    qint64 m_rows;
    qint64 m_columns;
    // Cell index per slot, -1 where no cell lies.
    std::vector<qint64> m_index;
    // m_keys, m_rowOf and m_columnOf run in parallel, one entry per cell index.
    std::vector<qint64> m_keys;
    std::vector<qint64> m_rowOf;
    std::vector<qint64> m_columnOf;
};

// The lattice as a drawing area of width x height pixels shows it.
HexagonPosition::Lattice latticeForArea(const HexagonGenerationInput& input, double width,
                                        double height) {
    // Sizing the lattice at side 1 and dividing gives the side length that fills the area. Width
    // against the column count is used when filledRowComplete is set, height against the row count
    // otherwise.
    const double s =
        input.filledRowComplete
            ? width /
                  HexagonPosition::widthOfShapesForColumnCount(input.columnCount, 1.0, input.shape)
            : height / HexagonPosition::heightOfShapesForRowCount(input.rowCount, 1.0, input.shape);
    // A side that is not finite or not positive becomes 0, which the callers read as "no geometry"
    // and skip the outlines or the sampling.
    return {std::isfinite(s) && s > 0.0 ? s : 0.0,
            width,
            height,
            input.rowCount,
            input.columnCount,
            input.shape};
}

// Gives the precondition check three values: whether any lattice exists, the pictures the spacing
// needs capped at the number of cells, and the count of whole cells.
GenerationCounts countsOf(const HexagonGenerationInput& input, const Cells& cells) {
    qint64 wholeCells = 0;
    for (std::size_t cell = 0; cell < cells.size(); ++cell) {
        if (cells.isWhole(cell)) ++wholeCells;
    }
    return {input.rowCount >= 1 && input.columnCount >= 1 && !input.cellKeys.empty(),
            std::min<qint64>(hexagonTilePicturesNeeded(input.shape, input.duplicateSpacing),
                             qint64(input.cellKeys.size())),
            wholeCells};
}

// For every cell, the first edge pass (0..5) whose edge map holds an edge pixel inside the
// cell's outline, or -1.
std::vector<std::int8_t> firstEdgePassOfCells(const HexagonGenerationInput& input,
                                              const Cells& cells, int threadCount) {
    const QImage small = getSmallImage(input.croppedMainImage, 400);
    const HexagonPosition::Lattice lattice =
        latticeForArea(input, double(small.width()), double(small.height()));
    std::vector<FlippedCell> outlines(cells.size());
    if (lattice.sideLength > 0.0) {
        for (std::size_t cell = 0; cell < cells.size(); ++cell) {
            outlines[cell] = flipCell(HexagonPosition::getBoundingVerticesSideLength(
                                          lattice, cells.row(cell), cells.column(cell)),
                                      double(small.height()), input.shape);
        }
    }
    // Whether a cell holds an edge does not depend on the passes before, so the passes run side
    // by side and the earliest that holds one wins afterwards.
    std::vector<std::vector<char>> hits(kEdgePassCount);
    parallelFor(kEdgePassCount, threadCount,
                [&](std::size_t pass) {
                    // Later passes lower the thresholds, so a cell first hit in an early pass sits
                    // on a stronger edge. Pass 2, for example, uses 160 and 155.
                    const double maxThreshold = 240.0 - 40.0 * double(pass);
                    const CannyEdgeDetection detector(small, maxThreshold, maxThreshold - 5.0, 5,
                                                      1.0);
                    const TwoDimensionalIntegerMutableArray& edgeMap = detector.edgeMap();
                    // The map is indexed [x][y], so rowCount is its width and rowData(x) is the
                    // column of y values at x.
                    const qint64 mapWidth = edgeMap.rowCount();
                    const qint64 mapHeight = edgeMap.columnCount();
                    std::vector<char>& passHits = hits[pass];
                    passHits.assign(cells.size(), 0);
                    for (std::size_t cell = 0; cell < cells.size(); ++cell) {
                        const PixelRegion& region = outlines[cell].region;
                        const CellOutline& outline = outlines[cell].outline;
                        // Clamps the cell's box to the map so that boxes reaching past the small
                        // image read nothing out of range.
                        const qint64 lastX = std::min(region.x + region.width - 1, mapWidth - 1);
                        const qint64 lastY = std::min(region.y + region.height - 1, mapHeight - 1);
                        bool edge = false;
                        // The outer test on edge ends the scan once the inner loop has found a
                        // hit.
                        for (qint64 x = std::max<qint64>(region.x, 0); x <= lastX && !edge; ++x) {
                            const qint64* values = edgeMap.rowData(x);
                            for (qint64 y = std::max<qint64>(region.y, 0); y <= lastY; ++y) {
                                // 255 marks an edge pixel, and it counts only when the pixel also
                                // lies inside the cell's outline, not just inside its box.
                                if (values[y] == 255 && outline.contains(double(x), double(y))) {
                                    edge = true;
                                    break;
                                }
                            }
                        }
                        passHits[cell] = edge ? 1 : 0;
                    }
                },
                {});
    std::vector<std::int8_t> firstPass(cells.size(), -1);
    // Walking from the last pass down lets the lowest hit overwrite the rest, so hits in passes 1
    // and 4 give 1. Each pass wrote only its own hits vector, so the threads shared no writes.
    for (int pass = kEdgePassCount - 1; pass >= 0; --pass) {
        for (std::size_t cell = 0; cell < cells.size(); ++cell) {
            if (hits[std::size_t(pass)][cell]) firstPass[cell] = std::int8_t(pass);
        }
    }
    return firstPass;
}

// Neighbours of a cell in the order the rings gather them.
std::vector<std::array<qint64, 2>> neighbourOffsets(qint64 shape) {
    // Row and column offsets, each with an even sum so that a neighbour lands on a lattice place.
    // The order sets how the rings list neighbours.
    switch (shape) {
        case HexagonPosition::HexShapeFlatHexagon:
        case HexagonPosition::HexShapeCircle:
            return {{-1, -1}, {1, -1}, {2, 0}, {1, 1}, {-1, 1}, {-2, 0}};
        case HexagonPosition::HexShapePointedHexagon:
            return {{0, -2}, {1, -1}, {1, 1}, {0, 2}, {-1, 1}, {-1, -1}};
        default:
            // Shapes other than the two hexagons and the circle, such as the diamond, take eight
            // neighbours.
            return {{0, -2}, {1, -1}, {2, 0}, {1, 1}, {0, 2}, {-1, 1}, {-2, 0}, {-1, -1}};
    }
}

// Cells touched by edges first, strongest edges first, in lattice order within a pass; then,
// from those (or from the centre cell when there are none), ring after ring of lattice
// neighbours, each ring in lattice order. Cells no ring reaches follow in lattice order.
std::vector<std::size_t> hexagonImportanceOrder(const HexagonGenerationInput& input,
                                                const Cells& cells, ProgressSteps& steps,
                                                int threadCount) {
    std::vector<std::int8_t> firstPass;
    // Without edge analysis, firstPass stays empty and a null pointer is passed, so only the rings
    // order the cells.
    if (input.doEdgeAnalysis) firstPass = firstEdgePassOfCells(input, cells, threadCount);
    const qint64 row = input.rowCount / 2;
    qint64 column = input.columnCount / 2;
    // The centre must be a lattice place. With 5 rows and 6 columns, (2, 3) has an odd sum and
    // becomes (2, 2).
    if (((row ^ column) & 1) != 0) --column;
    // -1 when no cell lies there, which falls back to cell 0 as the seed.
    const qint64 seed = cells.indexAt(row, column);
    const std::vector<std::array<qint64, 2>> offsets = neighbourOffsets(input.shape);
    return importanceOrder(
        cells.size(), input.doEdgeAnalysis ? &firstPass : nullptr, seed < 0 ? 0 : std::size_t(seed),
        [&](std::size_t cell, std::vector<std::size_t>& neighbours) {
            for (const auto& offset : offsets) {
                const qint64 neighbour =
                    cells.indexAt(cells.row(cell) + offset[0], cells.column(cell) + offset[1]);
                if (neighbour >= 0) neighbours.push_back(std::size_t(neighbour));
            }
        },
        steps);
}

// The main picture under every cell, measured on its 800-pixel copy.
std::vector<ImageRGBInfo> analyseCells(const HexagonGenerationInput& input, const Cells& cells,
                                       PVUpdateProgress* progress, int threadCount) {
    const QImage small = readable(getSmallImage(input.croppedMainImage, 800));
    const HexagonPosition::Lattice lattice =
        latticeForArea(input, double(small.width()), double(small.height()));
    // Cells by lattice row: progress counts rows.
    const qint64 rowSpan = input.rowCount + 4;
    // Rows are indexed by row + 2 so that the margin rows -2 and rows + 1 fit, which makes rows +
    // 4 buckets.
    std::vector<std::vector<std::size_t>> byRow(static_cast<std::size_t>(rowSpan));
    for (std::size_t cell = 0; cell < cells.size(); ++cell) {
        byRow[std::size_t(cells.row(cell) + 2)].push_back(cell);
    }
    std::vector<ImageRGBInfo> infos(cells.size());
    ProgressSteps steps(progress);
    parallelFor(
        byRow.size(), threadCount,
        [&](std::size_t rowIndex) {
            // Without geometry the infos stay default-constructed.
            if (!(lattice.sideLength > 0.0)) return;
            for (std::size_t cell : byRow[rowIndex]) {
                infos[cell] = sampleReadable(small, input.shape,
                                             HexagonPosition::getBoundingVerticesSideLength(
                                                 lattice, cells.row(cell), cells.column(cell)),
                                             false, std::nullopt, std::nullopt);
            }
        },
        [&](std::size_t done) {
            steps.reportEach(done, [&](std::size_t n) {
                // Runs from 20 to 30 over the rows + 4 buckets. With 7 rows, n = 1 gives 20 and n
                // = 11 gives 30 by integer division.
                return qint64(10 * qint64(n - 1) / (input.rowCount + 3) + 20);
            });
        });
    return infos;
}

std::vector<ImageRGBInfo> analyseTiles(const HexagonGenerationInput& input,
                                       const QStringList& pictureIds, PVUpdateProgress* progress,
                                       int threadCount) {
    std::vector<ImageRGBInfo> infos(std::size_t(pictureIds.size()));
    ProgressSteps steps(progress);
    parallelFor(
        infos.size(), threadCount,
        [&](std::size_t index) {
            const QString& id = pictureIds[qsizetype(index)];
            const auto picture = input.tileImages.find(id);
            // A picture with no image loaded keeps a default info.
            if (picture == input.tileImages.end()) return;
            const auto face = input.faceRects.find(id);
            const auto panZoom = input.panZooms.find(id);
            infos[index] = sampleReadable(
                readable(picture->second), input.shape, {}, true,
                face != input.faceRects.end() ? std::optional<QRectF>(face->second) : std::nullopt,
                panZoom != input.panZooms.end() ? std::optional<PanZoomPos>(panZoom->second)
                                                : std::nullopt);
        },
        [&](std::size_t done) {
            steps.reportEach(done, [&](std::size_t n) {
                // Reports 30 plus a tenth share of the pictures done. With 20 pictures, n = 1
                // gives 30 and n = 20 gives floor(39.5) = 39.
                return qint64(std::floor(double(n - 1) / double(infos.size()) * 10.0 + 30.0));
            });
        });
    return infos;
}

// Use-all pass: every picture that no whole cell shows replaces a repeated picture in the
// repeated whole cell that suits it best; no spacing test.
void bringInUnusedPictures(const HexagonGenerationInput& input, const Cells& cells,
                           const std::vector<std::size_t>& order,
                           const std::vector<ImageRGBInfo>& tileInfos,
                           const std::vector<ImageRGBInfo>& cellInfos,
                           std::vector<PlacedTile>& placed, ProgressSteps& steps) {
    const std::size_t pictureCount = tileInfos.size();
    // Only whole cells count as showing a picture; a picture seen only in partial border cells
    // counts as unused.
    std::vector<char> used(pictureCount, 0);
    for (std::size_t cell = 0; cell < cells.size(); ++cell) {
        if (cells.isWhole(cell) && placed[cell].picture >= 0) {
            used[std::size_t(placed[cell].picture)] = 1;
        }
    }
    std::vector<std::size_t> unused;
    for (std::size_t p = 0; p < pictureCount; ++p) {
        if (!used[p]) unused.push_back(p);
    }
    if (unused.empty()) return;
    std::vector<char> seen(pictureCount, 0);
    std::vector<std::size_t> duplicates;
    // Walked in importance order, the first cell showing a picture keeps it, and each later whole
    // cell with that picture becomes a candidate for replacement.
    for (std::size_t cell : order) {
        if (!cells.isWhole(cell) || placed[cell].picture < 0) continue;
        char& wasSeen = seen[std::size_t(placed[cell].picture)];
        if (wasSeen) {
            duplicates.push_back(cell);
        } else {
            wasSeen = 1;
        }
    }
    // Leaves everything unchanged unless every unused picture can get its own repeated cell.
    if (duplicates.size() < unused.size()) return;

    std::vector<char> cellTaken(cells.size(), 0);
    std::vector<double> distances(duplicates.size());
    steps.beginStep();
    for (std::size_t n = 0; n < unused.size(); ++n) {
        const std::size_t picture = unused[n];
        const ImageRGBInfo& tile = tileInfos[picture];
        for (std::size_t i = 0; i < duplicates.size(); ++i) {
            // Cells that already received an unused picture get kNoDistance and so drop out of the
            // picks.
            distances[i] = cellTaken[duplicates[i]]
                               ? kNoDistance
                               : tile.diffWithRiemersma(cellInfos[duplicates[i]]);
        }
        // Repeated least-distance picks, the earlier cell on a tie.
        std::vector<std::size_t> picks;
        std::vector<char> picked(duplicates.size(), 0);
        // Takes up to kUseAllPicks of the nearest cells. The strict < keeps the earlier candidate
        // on a tie.
        while (picks.size() < kUseAllPicks) {
            double best = kNoDistance;
            std::size_t bestIndex = duplicates.size();
            for (std::size_t i = 0; i < duplicates.size(); ++i) {
                if (!picked[i] && distances[i] < best) {
                    best = distances[i];
                    bestIndex = i;
                }
            }
            if (bestIndex == duplicates.size()) break;
            picked[bestIndex] = 1;
            picks.push_back(duplicates[bestIndex]);
        }
        if (!picks.empty()) {
            std::size_t bestCell = picks.front();
            bool mirror = false;
            // The first pick, unmirrored, is the baseline; parts 1..4 of the 14-part difference
            // are compared as quadrants.
            std::array<double, 14> base = tile.diffWithRiersmaWhole(cellInfos[bestCell]);
            int bar = kQuadrantThreshold;
            for (std::size_t cell : picks) {
                for (int mirrored = 0; mirrored <= (input.allowCellMirroring ? 1 : 0); ++mirrored) {
                    const ImageRGBInfo cellInfo =
                        mirrored == 1 ? cellInfos[cell].getMirrorImageRGBInfo() : cellInfos[cell];
                    const std::array<double, 14> d = cellInfo.diffWithRiersmaWhole(tile);
                    int quadrants = 0;
                    for (std::size_t part = 1; part <= 4; ++part) {
                        if (d[part] < base[part]) ++quadrants;
                    }
                    // A winner raises the bar to its own quadrant count, so later candidates must
                    // beat the new baseline in more quadrants. A candidate winning 3 of 4 sets the
                    // bar to 3, and the next needs all 4.
                    if (quadrants > bar) {
                        bestCell = cell;
                        mirror = mirrored == 1;
                        base = d;
                        bar = quadrants;
                    }
                }
            }
            // Overwrites the repeated picture, and marks the cell as taken so that no other unused
            // picture can land there.
            placed[bestCell] = PlacedTile{int(picture), mirror, base};
            cellTaken[bestCell] = 1;
        }
        // Reports 90 to 100. With 4 unused pictures, the reports are 92, 95, 97 and 100.
        steps.report(qint64(std::floor(double(n + 1) / double(unused.size()) * 10.0 + 90.0)), true);
    }
}

}  // namespace

qint64 findSpacingBetweenRow1(qint64 shape, qint64 r1, qint64 c1, qint64 r2, qint64 c2) {
    checkShape(shape);
    // Places with an odd row + column sum are not lattice places and give -1.
    if (((r1 ^ c1) & 1) != 0 || ((r2 ^ c2) & 1) != 0) return -1;
    const qint64 dr = std::abs(r1 - r2);
    const qint64 dc = std::abs(c1 - c2);
    switch (shape) {
        case HexagonPosition::HexShapeFlatHexagon:
        case HexagonPosition::HexShapeCircle:
            // Gives the count of cells lying between the two places, so neighbours give 0. For (0,
            // 0) to (2, 0) this is 0, to (4, 0) it is 1, and to (1, 3) it is 3 - 1 = 2.
            return dr >= dc ? (dr + dc) / 2 - 1 : dc - 1;
        case HexagonPosition::HexShapePointedHexagon:
            return dc >= dr ? (dr + dc) / 2 - 1 : dr - 1;
        default:
            return (dr + dc) / 2 - 1;
    }
}

// Counts the cells within the spacing distance around a cell, itself included. A hexagon lattice
// uses 3d(d+1)+1 and the diamond uses (2d+1)², so d = 2 needs 19 or 25 and d = 0 needs 1.
qint64 hexagonTilePicturesNeeded(qint64 shape, qint64 duplicateSpacing) {
    checkShape(shape);
    // In doubles: a spacing read from a project may be beyond what integers square; callers cap
    // the answer by the number of cells anyway.
    const double d = double(std::max<qint64>(duplicateSpacing, 0));
    const double need = shape == HexagonPosition::HexShapeDiamond
                            ? (2.0 * d + 1.0) * (2.0 * d + 1.0)
                            : 3.0 * d * (d + 1.0) + 1.0;
    // The cap keeps the conversion to qint64 within range for very large spacings.
    return need >= 4.0e18 ? qint64(4000000000000000000) : qint64(need);
}

// The flat hexagon's 2/√3 agrees with the side ch/√3 used in tileWindowVertices. The pointed
// hexagon takes its reciprocal √3/2, and the other shapes are square.
double hexagonCellAspect(qint64 shape) {
    checkShape(shape);
    switch (shape) {
        case HexagonPosition::HexShapeFlatHexagon:
            return 1.1547005383792517;
        case HexagonPosition::HexShapePointedHexagon:
            return 0.8660254037844386;
        default:
            return 1.0;
    }
}

ImageRGBInfo getAverageColorForImage(const QImage& bitmap, qint64 shape,
                                     const QList<QPointF>& boundingVertices, bool center,
                                     const std::optional<QRectF>& faceRect,
                                     const std::optional<PanZoomPos>& panZoom) {
    checkShape(shape);
    if (bitmap.isNull()) return ImageRGBInfo();
    // Converts to RGBA8888 before sampling, which sampleReadable expects.
    return sampleReadable(readable(bitmap), shape, boundingVertices, center, faceRect, panZoom);
}

// Fills the shared fields first, then the hexagon ones. The keys must come in lattice order,
// because Cells throws otherwise.
HexagonGenerationInput makeHexagonGenerationInput(const HexagonCollage& collage) {
    HexagonGenerationInput input;
    takeGenerationInput(collage, input);
    input.shape = collage.shape();
    input.filledRowComplete = collage.filledRowComplete();
    input.cellKeys = collage.cellKeysInLatticeOrder();
    return input;
}

Result<HexagonGenerationOutput> generateHexagonMosaicLayout(const HexagonGenerationInput& input,
                                                            const GenerationProgress& progress,
                                                            int threadCount) {
    // A local copy gives the pointer overload an address to report through.
    GenerationProgress receiver = progress;
    return generateHexagonMosaicLayout(input, &receiver, threadCount);
}

Result<HexagonGenerationOutput> generateHexagonMosaicLayout(const HexagonGenerationInput& input,
                                                            PVUpdateProgress* progress,
                                                            int threadCount) {
    checkShape(input.shape);
    if (input.rowCount > HexagonCollage::kMaxRowCount ||
        input.columnCount > HexagonCollage::kMaxColumnCount) {
        throw ProgrammerError("hexagon lattice of " + std::to_string(input.rowCount) + " x " +
                              std::to_string(input.columnCount) + " cells exceeds its bounds");
    }
    const QStringList pictureIds = distinctTileIds(input.images);
    // Throws when the keys break lattice order or parity, before any precondition error can be
    // returned.
    const Cells cells(input);
    if (const std::optional<Error> error = checkGenerationPreconditions(
            input, qint64(pictureIds.size()), countsOf(input, cells), UseAllWording::Cells)) {
        return *error;
    }

    ProgressSteps steps(progress);
    steps.report(5, false);
    const std::vector<std::size_t> order = hexagonImportanceOrder(input, cells, steps, threadCount);
    // Cells and tiles each build their own ProgressSteps on the same receiver, reporting in the
    // 20–30 and 30–40 bands.
    std::vector<ImageRGBInfo> cellInfos = analyseCells(input, cells, progress, threadCount);
    const std::vector<ImageRGBInfo> tileInfos =
        analyseTiles(input, pictureIds, progress, threadCount);

    // The spacing window: the places within twice the spacing in rows and columns whose cells
    // lie fewer than duplicateSpacing cells away. Beyond the lattice nothing is found.
    std::vector<std::array<qint64, 2>> window;
    if (input.duplicateSpacing > 0) {
        // Twice the spacing, capped first so the doubling cannot overflow and then at rows + 3,
        // the largest row gap between margin rows -2 and rows + 1.
        const qint64 rowReach =
            std::min(2 * std::min<qint64>(input.duplicateSpacing, HexagonCollage::kMaxRowCount),
                     input.rowCount + 3);
        const qint64 columnReach =
            std::min(2 * std::min<qint64>(input.duplicateSpacing, HexagonCollage::kMaxColumnCount),
                     input.columnCount + 3);
        for (qint64 di = -rowReach; di <= rowReach; ++di) {
            for (qint64 dj = -columnReach; dj <= columnReach; ++dj) {
                // Skips the cell itself and offsets with an odd sum, which lead to no lattice
                // place.
                if ((di == 0 && dj == 0) || ((di ^ dj) & 1) != 0) continue;
                // For a flat hexagon with spacing 1 this keeps the six neighbours. (2, 0) gives 0
                // cells between, while (0, 2) gives 1 and is left out.
                if (findSpacingBetweenRow1(input.shape, 0, 0, di, dj) < input.duplicateSpacing) {
                    window.push_back({di, dj});
                }
            }
        }
    }
    std::vector<PlacedTile> placed = placeTilesInOrder(
        tileInfos, cellInfos, order, input.allowCellMirroring, kHexagonRules,
        [&](std::size_t cell, std::vector<std::size_t>& found) {
            for (const auto& offset : window) {
                const qint64 other =
                    cells.indexAt(cells.row(cell) + offset[0], cells.column(cell) + offset[1]);
                if (other >= 0) found.push_back(std::size_t(other));
            }
        },
        progress);
    if (input.useAllPictures) {
        bringInUnusedPictures(input, cells, order, tileInfos, cellInfos, placed, steps);
    }

    // At millions of cells each of these lists is gigabytes: each goes as soon as what it fills
    // is made, so that no more than two of them are ever held at once.
    HexagonGenerationOutput output;
    // Cell indices follow rising keys, so hinting at the end places each entry after the last
    // without a search.
    for (std::size_t cell = 0; cell < cells.size(); ++cell) {
        const qint64 key = cells.key(cell);
        output.cellsPlacedInImportanceArray.emplace_hint(output.cellsPlacedInImportanceArray.end(),
                                                         key, true);
        output.backgroundImageAnalysisDict.emplace_hint(output.backgroundImageAnalysisDict.end(),
                                                        key, cellInfos[cell]);
    }
    // Swapping with an empty vector releases the cell infos before the placed cells are turned
    // into positions.
    std::vector<ImageRGBInfo>().swap(cellInfos);
    for (std::size_t cell = 0; cell < cells.size(); ++cell) {
        const PlacedTile& entry = placed[cell];
        // Cells left without a picture (-1) get no entry in output.cells.
        if (entry.picture >= 0) {
            HexagonPosition position(pictureIds[entry.picture]);
            position.setImageRiersemmaDiffWithCell(entry.distances);
            position.setMirror(entry.mirror);
            output.cells.emplace_hint(output.cells.end(), cells.key(cell), std::move(position));
        }
    }
    // Releases the placements before the importance list is filled.
    std::vector<PlacedTile>().swap(placed);
    output.cellArrayByImportance.reserve(order.size());
    for (std::size_t cell : order) output.cellArrayByImportance.push_back(cells.key(cell));
    for (qsizetype i = 0; i < pictureIds.size(); ++i) {
        // The tile analysis goes out keyed by picture id, one entry per distinct id.
        output.imageAnalysisDict.emplace(pictureIds[i], tileInfos[std::size_t(i)]);
    }
    return output;
}

void installHexagonGeneration(HexagonCollage& collage, HexagonGenerationOutput&& output) {
    installGenerationOutput(collage, std::move(output));
}

}  // namespace quillon
