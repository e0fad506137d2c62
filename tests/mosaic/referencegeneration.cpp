/*
 * Generates a grid mosaic's layout in one pass. referenceGenerateMosaicLayout checks the inputs
 * and orders the cells by importance: cells with edges found by Canny passes of falling thresholds
 * come first, then rings spread outward. It measures each cell on a reduced main picture and each
 * tile picture once, then hands everything to referencePlaceGridTiles. Placement walks the cells
 * in that order, gathers the tiles nearest in gray level that keep the duplicate-spacing square,
 * keeps the six of least diffWithRiemersma distance and chooses among them, mirrored or not, by
 * their 14 whole distances. A usage map keyed by row * 1000000 + column records each cell's
 * picture so later cells see earlier choices, and with useAllPictures a second pass moves unused
 * pictures onto cells whose picture appears elsewhere.
 */
#include "mosaic/referencegeneration.h"

#include "model/pictureutilities.h"
#include "mosaic/cannyedgedetection.h"
#include "mosaic/pictureanalysis.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <vector>

namespace quillon {

namespace {

// Packs a cell into one key: row 3, column 12 gives 3000012. Unpacking only round-trips for
// non-negative columns below 1000000, and ascending keys order cells row by row.
qint64 keyOf(qint64 row, qint64 column) { return row * 1000000 + column; }
qint64 rowOf(qint64 key) { return key / 1000000; }
qint64 columnOf(qint64 key) { return key - rowOf(key) * 1000000; }

// Bounds of the cell lattice, used to skip neighbours and spacing-square positions that fall off
// the edge.
struct Lattice {
    qint64 rows;
    qint64 columns;
    bool isValid(qint64 row, qint64 column) const {
        return row >= 0 && row < rows && column >= 0 && column < columns;
    }
};

// Recursive bisection over a list sorted ascending by gray level.
template <class Item, class GrayOf>
qint64 findClosest(double gray, const std::vector<Item>& list, qint64 start, qint64 end,
                   const GrayOf& grayOf) {
    // Needs a non-empty range. The result is where gray falls, not surely the nearest entry, so
    // callers also look past it. With grays 0.1, 0.3, 0.5, 0.7 and gray 0.4, middle 2 holds 0.5 ≥
    // 0.4, giving [0, 3). Middle 1 then holds 0.3 < 0.4, giving [1, 3), two entries, which returns
    // 1.
    if (end == start + 1 || end == start + 2) return start;
    const qint64 middle = start + (end - start) / 2;
    if (grayOf(list[std::size_t(middle)]) >= gray) {
        return findClosest(gray, list, start, middle + 1, grayOf);
    }
    return findClosest(gray, list, middle, end, grayOf);
}

// False when the same picture already sits in another cell of the gridSize × gridSize square
// centred on (row, column). With duplicateSpacing 1 the square is 3 × 3, rows row-1..row+1.
// Positions off the lattice and the cell itself are ignored, and gridSize below 1 turns the rule
// off.
bool canUse(const QString& id, qint64 row, qint64 column, const std::map<qint64, QString>& usage,
            qint64 gridSize, const Lattice& lattice) {
    if (gridSize < 1) return true;
    const qint64 half = gridSize / 2;
    for (qint64 i = row - half; i <= row - half + gridSize - 1; ++i) {
        for (qint64 j = column - half; j <= column - half + gridSize - 1; ++j) {
            if (!lattice.isValid(i, j) || (i == row && j == column)) continue;
            const auto it = usage.find(keyOf(i, j));
            if (it != usage.end() && it->second == id) return false;
        }
    }
    return true;
}

// The outward walk over a sorted list; take(i) decides whether entry i joins the result.
template <class Item, class GrayOf, class Take>
std::vector<Item> walk(const std::vector<Item>& sorted, double gray, const GrayOf& grayOf,
                       const Take& take) {
    // Collects up to 100 entries, starting at findClosest's index and stepping outward to
    // whichever side's next entry is nearer in gray, the upper one on ties. Once one side runs out
    // it continues along the other. Entries rejected by take still advance the walk, so the result
    // is empty when none qualifies.
    std::vector<Item> result;
    const qint64 count = qint64(sorted.size());
    const qint64 first = findClosest(gray, sorted, 0, count, grayOf);
    if (take(sorted[std::size_t(first)])) result.push_back(sorted[std::size_t(first)]);
    qint64 lower = first - 1;
    qint64 upper = first + 1;
    while (result.size() < 100) {
        qint64 next;
        if (lower < 0) {
            if (upper >= count) break;
            next = upper++;
        } else if (upper >= count) {
            next = lower--;
        } else if (std::abs(grayOf(sorted[std::size_t(upper)]) - gray) <=
                   std::abs(grayOf(sorted[std::size_t(lower)]) - gray)) {
            next = upper++;
        } else {
            next = lower--;
        }
        if (take(sorted[std::size_t(next)])) result.push_back(sorted[std::size_t(next)]);
    }
    return result;
}

// Up to six entries, each time the not yet picked one of least distance that qualifies.
template <class Item, class DistanceOf, class Qualifies>
std::vector<Item> pick(const std::vector<Item>& entries, const DistanceOf& distanceOf,
                       const Qualifies& qualifies) {
    // best starts at 1e8, so an entry whose distance is 1e8 or more is never picked. Because the
    // comparison is strict, the earlier entry wins ties. Picks come out in non-decreasing
    // distance, so picks[0] is the closest.
    std::vector<Item> picks;
    std::vector<bool> picked(entries.size(), false);
    while (picks.size() < 6) {
        double best = 1e8;
        std::optional<std::size_t> bestIndex;
        for (std::size_t j = 0; j < entries.size(); ++j) {
            if (picked[j] || !qualifies(entries[j])) continue;
            const double distance = distanceOf(entries[j]);
            if (distance < best) {
                best = distance;
                bestIndex = j;
            }
        }
        if (!bestIndex) break;
        picked[*bestIndex] = true;
        picks.push_back(entries[*bestIndex]);
    }
    return picks;
}

// The choice refine settles on: an index into the picks, whether the mirrored statistics won, and
// the 14 distances later candidates are counted against.
struct Refined {
    std::size_t pick = 0;
    bool mirror = false;
    std::array<double, 14> base{};
};

// diffsOf(pick index, mirrored) -> the 14 distances.
template <class DiffsOf>
Refined refine(std::size_t pickCount, bool allowMirroring, const std::array<double, 14>& base,
               const DiffsOf& diffsOf) {
    // Starts from pick 0 unmirrored with its own distances. A candidate replaces the choice when
    // more than t1 of its distances 1..4, or more than t2 of 5..13, lie below the current
    // choice's. The thresholds then rise to the counts reached, and entry 0 is never counted.
    // Example: the first replacement needs 3 of 4 or 7 of 9; after one with c1 = 3 and c2 = 4, the
    // next needs 4 of 4 or 7 of 9.
    Refined refined{0, false, base};
    int t1 = 2;
    int t2 = 6;
    for (std::size_t p = 0; p < pickCount; ++p) {
        for (int m = 0; m <= 1; ++m) {
            // Pick 0 unmirrored compares with itself and counts nothing, so it cannot replace
            // itself.
            if (m == 1 && !allowMirroring) continue;
            const std::array<double, 14> d = diffsOf(p, m == 1);
            int c1 = 0;
            int c2 = 0;
            for (int k = 1; k <= 4; ++k) {
                if (d[std::size_t(k)] < refined.base[std::size_t(k)]) ++c1;
            }
            for (int k = 5; k <= 13; ++k) {
                if (d[std::size_t(k)] < refined.base[std::size_t(k)]) ++c2;
            }
            if (c1 > t1 || c2 > t2) {
                refined = Refined{p, m == 1, d};
                t1 = std::max(t1, c1);
                t2 = std::max(t2, c2);
            }
        }
    }
    return refined;
}

Position makePosition(const QString& picture, const std::array<double, 14>& base, bool mirror) {
    Position position(picture);
    position.setImageRiersemmaDiffWithCell(base);
    position.setMirror(mirror);
    return position;
}

// Keeps each id's first occurrence in order, so repeated ids count as one picture and sort by
// their first position.
QStringList distinctInOrder(const QStringList& images) {
    QStringList distinct;
    for (const QString& id : images) {
        if (!distinct.contains(id)) distinct.append(id);
    }
    return distinct;
}

}  // namespace

std::map<qint64, Position> referencePlaceGridTiles(const GridPlacementInput& input) {
    std::map<qint64, Position> positions;
    const Lattice lattice{input.rowCount, input.columnCount};
    const QStringList distinct = distinctInOrder(input.images);
    if (distinct.isEmpty()) return positions;
    // Pictures or cells missing from the analysis dictionaries read as this default ImageRGBInfo,
    // so they still take part with its gray level.
    static const ImageRGBInfo missing;
    const auto tileInfo = [&](const QString& id) -> const ImageRGBInfo& {
        const auto it = input.imageAnalysisDict.find(id);
        return it == input.imageAnalysisDict.end() ? missing : it->second;
    };
    const auto cellInfo = [&](qint64 key) -> const ImageRGBInfo& {
        const auto it = input.backgroundImageAnalysisDict.find(key);
        return it == input.backgroundImageAnalysisDict.end() ? missing : it->second;
    };
    const auto tileGray = [&](const QString& id) { return tileInfo(id).grayScale(); };
    const auto cellGray = [&](qint64 key) { return cellInfo(key).grayScale(); };
    // Side of the spacing square: duplicateSpacing 2 gives 5.
    const qint64 gridSize = 2 * input.duplicateSpacing + 1;

    // Stable sort keeps list order among equal grays, so ties resolve the same way on every run.
    std::vector<QString> sorted(distinct.begin(), distinct.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const QString& a, const QString& b) { return tileGray(a) < tileGray(b); });

    // The picture of each placed cell; canUse reads it, so cells placed earlier in importance
    // order constrain later ones.
    std::map<qint64, QString> usage;
    for (qint64 key : input.cellArrayByImportance) {
        const qint64 row = rowOf(key);
        const qint64 column = columnOf(key);
        const ImageRGBInfo& cell = cellInfo(key);
        const double gray = cell.grayScale();
        const auto usable = [&](const QString& id) {
            return canUse(id, row, column, usage, gridSize, lattice);
        };
        std::vector<QString> candidates = walk(sorted, gray, tileGray, usable);
        std::vector<QString> picks;
        if (candidates.empty()) {
            // No picture passes the spacing rule: the nearest in gray level fills the cell.
            const qint64 first = findClosest(gray, sorted, 0, qint64(sorted.size()), tileGray);
            // findClosest may stop one entry short of the nearest, so the next entry takes over
            // when it is at least as close in gray.
            qint64 nearest = first;
            if (first + 1 < qint64(sorted.size()) &&
                std::abs(tileGray(sorted[std::size_t(first + 1)]) - gray) <=
                    std::abs(tileGray(sorted[std::size_t(first)]) - gray)) {
                nearest = first + 1;
            }
            picks.push_back(sorted[std::size_t(nearest)]);
        } else {
            // Up to six of the gray-nearest candidates, by least diffWithRiemersma, go on to
            // refine. If every distance reaches 1e8 nothing is picked, and the gray-nearest
            // candidate is used.
            picks = pick(
                candidates, [&](const QString& id) { return tileInfo(id).diffWithRiemersma(cell); },
                usable);
            if (picks.empty()) picks.push_back(candidates.front());
        }
        // The whole distances of the closest pick are the baseline the other picks must beat.
        const auto whole = cell.diffWithRiersmaWhole(tileInfo(picks[0]));
        const Refined refined =
            refine(picks.size(), input.allowCellMirroring, whole, [&](std::size_t p, bool m) {
                const ImageRGBInfo info =
                    m ? tileInfo(picks[p]).getMirrorImageRGBInfo() : tileInfo(picks[p]);
                return cell.diffWithRiersmaWhole(info);
            });
        const QString& best = picks[refined.pick];
        positions[key] = makePosition(best, refined.base, refined.mirror);
        // Recorded before the next cell so its spacing check sees this choice.
        usage[key] = best;
    }

    if (!input.useAllPictures) return positions;

    // Second pass: returns unchanged unless some distinct picture went unplaced.
    std::set<QString> used;
    for (qint64 key : input.cellArrayByImportance) used.insert(usage[key]);
    QStringList unused;
    for (const QString& id : distinct) {
        if (!used.count(id)) unused.append(id);
    }
    if (unused.isEmpty()) return positions;

    std::map<QString, int> counts;
    std::vector<qint64> duplicateCells;
    // A cell is a duplicate when its picture already appeared earlier in importance order. The
    // first cell of each picture never lands here, so reassigning duplicates cannot leave a placed
    // picture unused.
    for (qint64 key : input.cellArrayByImportance) {
        if (counts[usage[key]]++ > 0) duplicateCells.push_back(key);
    }
    // Example: 10 cells holding 7 distinct pictures give 3 duplicate cells, room for at most 3
    // unused pictures; with more unused pictures the first pass's layout stands.
    if (duplicateCells.size() < std::size_t(unused.size())) return positions;

    // Duplicate cells sorted by gray so the same outward walk finds cells near each unused
    // picture's gray; cellsUsed limits each cell to one reassignment.
    std::vector<qint64> sortedCells = duplicateCells;
    std::stable_sort(sortedCells.begin(), sortedCells.end(),
                     [&](qint64 a, qint64 b) { return cellGray(a) < cellGray(b); });
    std::set<qint64> cellsUsed;
    for (const QString& id : unused) {
        const ImageRGBInfo& tile = tileInfo(id);
        const auto usableCell = [&](qint64 key) {
            return !cellsUsed.count(key) &&
                   canUse(id, rowOf(key), columnOf(key), usage, gridSize, lattice);
        };
        const std::vector<qint64> cells = walk(sortedCells, tile.grayScale(), cellGray, usableCell);
        const std::vector<qint64> picks = pick(
            cells, [&](qint64 key) { return tile.diffWithRiemersma(cellInfo(key)); },
            [&](qint64 key) { return !cellsUsed.count(key); });
        if (picks.empty()) continue;
        // Roles swap here: the picture is fixed and refine chooses among cells, mirroring the
        // cell's statistics rather than the tile's.
        const auto whole = tile.diffWithRiersmaWhole(cellInfo(picks[0]));
        const Refined refined =
            refine(picks.size(), input.allowCellMirroring, whole, [&](std::size_t p, bool m) {
                const ImageRGBInfo info =
                    m ? cellInfo(picks[p]).getMirrorImageRGBInfo() : cellInfo(picks[p]);
                return info.diffWithRiersmaWhole(tile);
            });
        const qint64 chosen = picks[refined.pick];
        positions[chosen] = makePosition(id, refined.base, refined.mirror);
        // Updated so the spacing checks of later unused pictures see this one.
        usage[chosen] = id;
        cellsUsed.insert(chosen);
    }
    return positions;
}

// Each check returns its error before any analysis runs.
Result<GridGenerationOutput> referenceGenerateMosaicLayout(const GridGenerationInput& input) {
    const QStringList distinct = distinctInOrder(input.images);
    const qint64 pictureCount = distinct.size();
    if (input.croppedMainImage.isNull()) {
        return Error{"No Main Picture", "Please add a Main Picture."};
    }
    if (input.rowCount < 1 || input.columnCount < 1) {
        return Error{"The mosaic has no cells.",
                     "Set at least one row and one column, then generate the mosaic again."};
    }
    const qint64 cellCount = input.rowCount * input.columnCount;
    const qint64 gridSize = 2 * input.duplicateSpacing + 1;
    // Pictures the spacing square needs, capped by the cell count: duplicateSpacing 1 needs 9, but
    // a 2 × 2 mosaic needs only 4.
    const qint64 need = std::min(gridSize * gridSize, cellCount);
    if (pictureCount < need) {
        return Error{"Add Tile Pictures or reduce Duplicate Spacing.",
                     QString("Need atleast %1 Tile Pictures for a Duplicate Spacing of %2.\n\nYou "
                             "have added %3 Tile Pictures.")
                         .arg(need)
                         .arg(input.duplicateSpacing)
                         .arg(pictureCount)};
    }
    // Using every picture at least once needs at least as many cells as distinct pictures.
    if (input.useAllPictures && cellCount < pictureCount) {
        return Error{"Increase the number of rows or columns.",
                     QString("Your mosaic of %1 rows and %2 columns has %3 positions to fill, "
                             "while you have added %4 tile pictures.\n\nIf you're looking to use "
                             "each tile picture atleast once, please increase the number of rows "
                             "or columns.")
                         .arg(input.rowCount)
                         .arg(input.columnCount)
                         .arg(cellCount)
                         .arg(pictureCount)};
    }

    const Lattice lattice{input.rowCount, input.columnCount};
    GridGenerationOutput output;
    std::vector<qint64>& list = output.cellArrayByImportance;
    CellMap<bool>& placed = output.cellsPlacedInImportanceArray;
    // Appends a cell to the importance order and marks it, so each cell enters the list once.
    const auto place = [&](qint64 key) {
        list.push_back(key);
        placed.insert_or_assign(key, true);
    };

    // Six Canny passes with maximum thresholds 240, 200, 160, 120, 80 and 40, each with a minimum
    // 5 below. Each pass appends, row by row, the still unplaced cells holding an edge pixel, so
    // strong edges come first.
    if (input.doEdgeAnalysis) {
        const QImage small = getSmallImage(input.croppedMainImage, 400);
        for (int k = 0; k < 6; ++k) {
            const double maxThreshold = 240 - 40 * k;
            const CannyEdgeDetection detector(small, maxThreshold, maxThreshold - 5, 5, 1.0);
            const auto& edgeMap = detector.edgeMap();
            for (qint64 r = 0; r < input.rowCount; ++r) {
                for (qint64 c = 0; c < input.columnCount; ++c) {
                    if (placed.count(keyOf(r, c))) continue;
                    // Cell size in the detector's pixels: the height splits among rows and the
                    // width follows from cellWByH. The floor bounds cover pixels from the cell's
                    // start up to just before the next cell.
                    const double cellH = double(detector.height()) / double(input.rowCount);
                    const double cellW = input.cellWByH * cellH;
                    bool found = false;
                    for (qint64 x = qint64(std::floor(c * cellW));
                         x <= qint64(std::floor((c + 1) * cellW)) - 1 && !found; ++x) {
                        for (qint64 y = qint64(std::floor(r * cellH));
                             y <= qint64(std::floor((r + 1) * cellH)) - 1; ++y) {
                            // Pixels beyond the edge map, whose first index is x here, are
                            // skipped.
                            if (x < 0 || y < 0 || x >= edgeMap.rowCount() ||
                                y >= edgeMap.columnCount()) {
                                continue;
                            }
                            if (edgeMap.getValue(x, y) == 255) {
                                found = true;
                                break;
                            }
                        }
                    }
                    if (found) place(keyOf(r, c));
                }
            }
        }
    }
    // With no edges found, or edge analysis off, the centre cell starts the order: 5 rows × 4
    // columns start at row 2, column 2.
    if (list.empty()) place(keyOf(input.rowCount / 2, input.columnCount / 2));
    // Each round adds every unplaced 8-neighbour of all placed cells in ascending key order, so
    // the order spreads in rings until all cells are placed.
    while (qint64(list.size()) < cellCount) {
        std::set<qint64> ring;
        for (qint64 key : list) {
            const qint64 r = rowOf(key);
            const qint64 c = columnOf(key);
            const qint64 neighbours[8][2] = {{r - 1, c - 1}, {r - 1, c},    {r - 1, c + 1},
                                             {r, c - 1},     {r, c + 1},    {r + 1, c - 1},
                                             {r + 1, c},     {r + 1, c + 1}};
            for (const auto& n : neighbours) {
                if (lattice.isValid(n[0], n[1]) && !placed.count(keyOf(n[0], n[1]))) {
                    ring.insert(keyOf(n[0], n[1]));
                }
            }
        }
        for (qint64 key : ring) place(key);
    }

    // Otherwise each cell is measured at its truncated origin and size on the main picture reduced
    // with 800.
    const QImage small = getSmallImage(input.croppedMainImage, 800);
    const double cellH = double(small.height()) / double(input.rowCount);
    const double cellW = input.cellWByH * cellH;
    // Cells smaller than a pixel of the reduced picture are measured on the picture scaled to a
    // pixel per cell.
    const bool pixelPerCell = qint64(cellW) < 1 || qint64(cellH) < 1;
    // Example: a reduced height of 60 over 100 rows gives cellH 0.6, which truncates to 0, so each
    // cell reads its own pixel of the picture scaled to columns × rows.
    const QImage perCell =
        input.croppedMainImage.convertToFormat(QImage::Format_ARGB32_Premultiplied)
            .scaled(int(input.columnCount), int(input.rowCount), Qt::IgnoreAspectRatio,
                    Qt::SmoothTransformation);
    for (qint64 r = 0; r < input.rowCount; ++r) {
        for (qint64 c = 0; c < input.columnCount; ++c) {
            output.backgroundImageAnalysisDict[keyOf(r, c)] =
                pixelPerCell ? getAverageColorForImage(perCell, c, r, 1, 1, input.cellWByH, false,
                                                       std::nullopt, std::nullopt)
                             : getAverageColorForImage(small, qint64(c * cellW), qint64(r * cellH),
                                                       qint64(cellW), qint64(cellH), input.cellWByH,
                                                       false, std::nullopt, std::nullopt);
        }
    }
    // Each tile picture is measured once, with its face rectangle and crop when given. The region
    // stays at zero because the centre-square flag has the window cut from cell aspect, face or
    // crop. An id absent from tileImages passes a null QImage.
    for (const QString& id : input.images) {
        if (output.imageAnalysisDict.count(id)) continue;
        const auto image = input.tileImages.find(id);
        const auto face = input.faceRects.find(id);
        const auto panZoom = input.panZooms.find(id);
        output.imageAnalysisDict[id] = getAverageColorForImage(
            image == input.tileImages.end() ? QImage() : image->second, 0, 0, 0, 0, input.cellWByH,
            true,
            face == input.faceRects.end() ? std::nullopt : std::optional<QRectF>(face->second),
            panZoom == input.panZooms.end() ? std::nullopt
                                            : std::optional<PanZoomPos>(panZoom->second));
    }

    // Gets the full list with repeats; placement keeps first occurrences itself.
    GridPlacementInput placement;
    placement.images = input.images;
    placement.imageAnalysisDict = output.imageAnalysisDict;
    placement.backgroundImageAnalysisDict = output.backgroundImageAnalysisDict;
    placement.cellArrayByImportance = list;
    placement.rowCount = input.rowCount;
    placement.columnCount = input.columnCount;
    placement.duplicateSpacing = input.duplicateSpacing;
    placement.allowCellMirroring = input.allowCellMirroring;
    placement.useAllPictures = input.useAllPictures;
    output.cells = referencePlaceGridTiles(placement);
    return output;
}

}  // namespace quillon
