#include "mosaic/gridgeneration.h"

#include "base/programmererror.h"
#include "mosaic/gridcollage.h"
#include "mosaic/progresssteps.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace quillon {

namespace {

// A cell's tile walk stops after this many usable pictures, which bounds the work per cell
// whatever the size of the library.
constexpr std::size_t kMaxCandidates = 100;
// Candidates compared part by part.
constexpr std::size_t kMaxPicks = 6;
// Picks must come closer than this.
constexpr double kNoDistance = 1e8;
// A candidate replaces the current choice when it is closer in more quadrants or more areas.
constexpr int kQuadrantThreshold = 2;
constexpr int kAreaThreshold = 6;

constexpr std::size_t kPartCount = kImageRGBInfoPartCount;
// The part that a left-right mirror of a region puts in each place: quadrants 0/1 and 2/3,
// areas 0/2, 3/5 and 6/8 trade places.
constexpr std::array<std::size_t, kPartCount> kMirroredPart = {0, 2,  1, 4, 3,  7,  6,
                                                               5, 10, 9, 8, 13, 12, 11};

constexpr const auto& kPartFields = kImageRGBInfoParts;

// The 14 part colours of a record, flat: red, green, blue of part 0, then of part 1, ...
using PartColours = std::array<double, 3 * kPartCount>;
using Distances = std::array<double, kPartCount>;

PartColours partColoursOf(const ImageRGBInfo& info) {
    PartColours colours{};
    for (std::size_t part = 0; part < kPartCount; ++part) {
        for (std::size_t channel = 0; channel < 3; ++channel) {
            colours[3 * part + channel] = info.*kPartFields[part][channel];
        }
    }
    return colours;
}

PartColours mirroredParts(const PartColours& colours) {
    PartColours mirrored{};
    for (std::size_t part = 0; part < kPartCount; ++part) {
        for (std::size_t channel = 0; channel < 3; ++channel) {
            mirrored[3 * part + channel] = colours[3 * kMirroredPart[part] + channel];
        }
    }
    return mirrored;
}

double partDistance(const PartColours& first, const PartColours& second, std::size_t part) {
    const std::size_t i = 3 * part;
    return ImageRGBInfo::diffWithRiemersma(first[i], first[i + 1], first[i + 2], second[i],
                                           second[i + 1], second[i + 2]);
}

// diffWithRiersmaWhole of first with second.
Distances distancesBetween(const PartColours& first, const PartColours& second) {
    Distances distances{};
    for (std::size_t part = 0; part < kPartCount; ++part) {
        distances[part] = partDistance(first, second, part);
    }
    return distances;
}

QString tr(const char* text) { return QCoreApplication::translate("GridGeneration", text); }

qint64 percentOf(std::size_t done, std::size_t total, double span, double start) {
    return qint64(std::floor(double(done) / double(total) * span + start));
}

// Start of the final window of one or two entries of a bisection over gray levels sorted
// ascending: the entry at or just below gray, not necessarily the nearer of the two.
std::size_t closestFromBelow(const std::vector<double>& sortedGray, double gray) {
    std::size_t start = 0;
    std::size_t end = sortedGray.size();
    while (end - start > 2) {
        const std::size_t middle = start + (end - start) / 2;
        if (sortedGray[middle] >= gray) {
            end = middle + 1;
        } else {
            start = middle;
        }
    }
    return start;
}

// Walks outwards from the bisection's entry, always to the side nearer in gray level (the
// brighter one on a tie), and collects the positions that usable accepts, at most
// kMaxCandidates of them.
template <class Usable>
void walkByGray(const std::vector<double>& sortedGray, double gray, const Usable& usable,
                std::vector<std::size_t>& found) {
    found.clear();
    const std::ptrdiff_t count = std::ptrdiff_t(sortedGray.size());
    if (count == 0) return;
    const std::ptrdiff_t first = std::ptrdiff_t(closestFromBelow(sortedGray, gray));
    if (usable(std::size_t(first))) found.push_back(std::size_t(first));
    std::ptrdiff_t lower = first - 1;
    std::ptrdiff_t upper = first + 1;
    while (found.size() < kMaxCandidates) {
        std::ptrdiff_t taken;
        if (lower < 0) {
            if (upper >= count) break;
            taken = upper++;
        } else if (upper >= count) {
            taken = lower--;
        } else if (std::abs(sortedGray[std::size_t(upper)] - gray) <=
                   std::abs(sortedGray[std::size_t(lower)] - gray)) {
            taken = upper++;
        } else {
            taken = lower--;
        }
        if (usable(std::size_t(taken))) found.push_back(std::size_t(taken));
    }
}

// The entry nearest in gray level among the bisection's final window, the brighter on a tie.
std::size_t nearestByGray(const std::vector<double>& sortedGray, double gray) {
    const std::size_t first = closestFromBelow(sortedGray, gray);
    if (first + 1 < sortedGray.size() &&
        std::abs(sortedGray[first + 1] - gray) <= std::abs(sortedGray[first] - gray)) {
        return first + 1;
    }
    return first;
}

// Positions of the up to maxPicks (at most kMaxPicks) smallest distances below kNoDistance,
// smallest first and the earlier position first among equal distances: what picking the least
// distance again and again, keeping the first on a tie, would choose.
std::size_t pickSmallest(const std::vector<double>& distances,
                         std::array<std::size_t, kMaxPicks>& picks, std::size_t maxPicks) {
    const std::size_t limit = std::clamp<std::size_t>(maxPicks, 1, kMaxPicks);
    std::size_t picked = 0;
    for (std::size_t j = 0; j < distances.size(); ++j) {
        const double distance = distances[j];
        if (!(distance < kNoDistance)) continue;
        if (picked == limit && !(distance < distances[picks[limit - 1]])) continue;
        std::size_t slot = std::min(picked, limit - 1);
        while (slot > 0 && distance < distances[picks[slot - 1]]) {
            picks[slot] = picks[slot - 1];
            --slot;
        }
        picks[slot] = j;
        picked = std::min(picked + 1, limit);
    }
    return picked;
}

struct Choice {
    std::size_t pick = 0;
    bool mirror = false;
    Distances distances{};
};

// Refinement over the picks: a pick (or its mirror image, when allowed) replaces the current
// choice when it comes closer in more than the current number of quadrants or areas; the bars
// only rise. Without compareAreas the quadrants alone decide. distancesOf(pick, mirrored) gives
// the 14 distances of a pick.
template <class DistancesOf>
Choice refine(std::size_t pickCount, bool mirroring, bool compareAreas, const Distances& initial,
              const DistancesOf& distancesOf) {
    Choice choice{0, false, initial};
    int quadrantBar = kQuadrantThreshold;
    int areaBar = kAreaThreshold;
    for (std::size_t pick = 0; pick < pickCount; ++pick) {
        for (int mirrored = 0; mirrored <= (mirroring ? 1 : 0); ++mirrored) {
            const Distances distances = distancesOf(pick, mirrored == 1);
            int quadrants = 0;
            int areas = 0;
            for (std::size_t part = 1; part <= 4; ++part) {
                if (distances[part] < choice.distances[part]) ++quadrants;
            }
            for (std::size_t part = 5; compareAreas && part < kPartCount; ++part) {
                if (distances[part] < choice.distances[part]) ++areas;
            }
            if (quadrants > quadrantBar || areas > areaBar) {
                choice = Choice{pick, mirrored == 1, distances};
                quadrantBar = std::max(quadrantBar, quadrants);
                areaBar = std::max(areaBar, areas);
            }
        }
    }
    return choice;
}

// The flat statistics of one placement. Pictures are interned in the order of their first
// appearance in the tile list; cells are indexed row by row.
struct PlacementData {
    qint64 rows = 0;
    qint64 columns = 0;
    qint64 duplicateSpacing = 0;
    bool mirroring = false;
    bool useAll = false;
    QStringList pictureIds;
    std::vector<PartColours> tiles;
    std::vector<PartColours> mirroredTiles;
    std::vector<double> tileGray;
    std::vector<PartColours> cells;
    std::vector<double> cellGray;
    std::vector<std::size_t> order;

    void addTile(const ImageRGBInfo& info) {
        tiles.push_back(partColoursOf(info));
        mirroredTiles.push_back(mirroredParts(tiles.back()));
        tileGray.push_back(info.grayScale());
    }
    void addCell(const ImageRGBInfo& info) {
        cells.push_back(partColoursOf(info));
        cellGray.push_back(info.grayScale());
    }
};

using PlacedCell = PlacedTile;

std::vector<std::size_t> sortedByGray(const std::vector<std::size_t>& items,
                                      const std::vector<double>& gray,
                                      std::vector<double>& sortedGray) {
    std::vector<std::size_t> sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](std::size_t a, std::size_t b) { return gray[a] < gray[b]; });
    sortedGray.clear();
    sortedGray.reserve(sorted.size());
    for (std::size_t item : sorted) sortedGray.push_back(gray[item]);
    return sorted;
}

// The main pass: each cell in data.order takes the closest usable picture. forEachInWindow(cell,
// visit) calls visit(other) for every other cell within the spacing of cell.
template <class ForEachInWindow>
void mainPass(const PlacementData& data, ProgressSteps& steps, const MainPassRules& rules,
              const ForEachInWindow& forEachInWindow, std::vector<int>& usage,
              std::vector<PlacedCell>& placed) {
    const std::size_t cellCount = data.cells.size();
    const std::size_t pictureCount = data.tiles.size();

    // Instead of scanning the window for every candidate, each cell first stamps the
    // pictures that its window already shows; a candidate is usable when not stamped.
    std::vector<std::size_t> allPictures(pictureCount);
    for (std::size_t p = 0; p < pictureCount; ++p) allPictures[p] = p;
    std::vector<double> sortedGray;
    const std::vector<std::size_t> sortedPictures =
        sortedByGray(allPictures, data.tileGray, sortedGray);
    // The walk reads the pictures next to each other in gray order: laying their statistics out
    // in that order keeps a large library's walk in the cache. Everything below in the main pass
    // counts pictures by their place in gray order.
    std::vector<std::size_t> grayPlaceOf(pictureCount);
    std::vector<PartColours> grayTiles(pictureCount);
    std::vector<PartColours> grayMirroredTiles(pictureCount);
    for (std::size_t s = 0; s < pictureCount; ++s) {
        grayPlaceOf[sortedPictures[s]] = s;
        grayTiles[s] = data.tiles[sortedPictures[s]];
        grayMirroredTiles[s] = data.mirroredTiles[sortedPictures[s]];
    }
    std::vector<std::uint32_t> blockedAt(pictureCount, 0);
    std::uint32_t stamp = 0;
    std::vector<std::size_t> found;
    std::vector<double> distances;
    std::array<std::size_t, kMaxPicks> picks{};
    std::vector<std::size_t> candidates;

    steps.beginStep();
    std::size_t placedCount = 0;
    for (std::size_t cell : data.order) {
        if (++stamp == 0) {
            std::fill(blockedAt.begin(), blockedAt.end(), 0);
            stamp = 1;
        }
        forEachInWindow(cell, [&](std::size_t other) {
            const int picture = usage[other];
            if (picture >= 0) blockedAt[grayPlaceOf[std::size_t(picture)]] = stamp;
        });
        const PartColours& cellColours = data.cells[cell];
        const double gray = data.cellGray[cell];
        walkByGray(
            sortedGray, gray, [&](std::size_t s) { return blockedAt[s] != stamp; }, found);
        if (found.empty()) found.push_back(nearestByGray(sortedGray, gray));

        candidates.clear();
        distances.clear();
        for (std::size_t s : found) {
            candidates.push_back(s);
            distances.push_back(partDistance(grayTiles[s], cellColours, 0));
        }
        std::size_t pickCount = pickSmallest(distances, picks, rules.maxPicks);
        if (pickCount == 0) {
            // Only statistics far outside 0..1, or not numbers, leave no distance below the
            // bar; the cell still gets the first candidate.
            picks[0] = 0;
            pickCount = 1;
        }
        const std::size_t first = candidates[picks[0]];
        const Choice choice = refine(
            pickCount, data.mirroring, rules.compareAreas,
            distancesBetween(cellColours, grayTiles[first]), [&](std::size_t pick, bool mirrored) {
                const std::size_t s = candidates[picks[pick]];
                return distancesBetween(cellColours,
                                        mirrored ? grayMirroredTiles[s] : grayTiles[s]);
            });
        const std::size_t picture = sortedPictures[candidates[picks[choice.pick]]];
        usage[cell] = int(picture);
        placed[cell] = PlacedCell{int(picture), choice.mirror, choice.distances};
        ++placedCount;
        steps.report(percentOf(placedCount, cellCount, 50.0, 40.0), true);
    }
}

// The main pass and the use-all pass.
std::vector<PlacedCell> placeTiles(const PlacementData& data, ProgressSteps& steps) {
    const std::size_t cellCount = data.cells.size();
    const std::size_t pictureCount = data.tiles.size();
    std::vector<PlacedCell> placed(cellCount);
    if (pictureCount == 0 || cellCount == 0) return placed;

    const qint64 rows = data.rows;
    const qint64 columns = data.columns;
    // Half the side of the spacing window; beyond the lattice it changes nothing.
    const qint64 reach =
        data.duplicateSpacing > 0 ? std::min(data.duplicateSpacing, std::max(rows, columns)) : 0;
    std::vector<int> usage(cellCount, -1);

    mainPass(
        data, steps, MainPassRules{},
        [&](std::size_t cell, const auto& visit) {
            if (reach == 0) return;
            const qint64 row = qint64(cell) / columns;
            const qint64 column = qint64(cell) % columns;
            const qint64 lastRow = std::min(row + reach, rows - 1);
            const qint64 lastColumn = std::min(column + reach, columns - 1);
            for (qint64 i = std::max<qint64>(row - reach, 0); i <= lastRow; ++i) {
                for (qint64 j = std::max<qint64>(column - reach, 0); j <= lastColumn; ++j) {
                    if (i != row || j != column) visit(std::size_t(i * columns + j));
                }
            }
        },
        usage, placed);

    if (!data.useAll) return placed;
    std::vector<std::size_t> found;
    std::vector<double> distances;
    std::array<std::size_t, kMaxPicks> picks{};
    std::vector<std::size_t> candidates;

    // Use-all pass: every picture the main pass left out replaces a repeated picture in the
    // cell that suits it best.
    std::vector<char> used(pictureCount, 0);
    std::vector<std::size_t> timesPlaced(pictureCount, 0);
    for (std::size_t cell = 0; cell < cellCount; ++cell) {
        if (usage[cell] >= 0) {
            used[std::size_t(usage[cell])] = 1;
            ++timesPlaced[std::size_t(usage[cell])];
        }
    }
    std::vector<std::size_t> unused;
    for (std::size_t p = 0; p < pictureCount; ++p) {
        if (!used[p]) unused.push_back(p);
    }
    if (unused.empty()) return placed;

    std::vector<char> seen(pictureCount, 0);
    std::vector<std::size_t> duplicates;
    for (std::size_t cell : data.order) {
        if (usage[cell] < 0) continue;
        char& wasSeen = seen[std::size_t(usage[cell])];
        if (wasSeen) {
            duplicates.push_back(cell);
        } else {
            wasSeen = 1;
        }
    }
    if (duplicates.size() < unused.size()) return placed;

    std::vector<double> sortedCellGray;
    const std::vector<std::size_t> sortedCells =
        sortedByGray(duplicates, data.cellGray, sortedCellGray);
    std::vector<char> cellTaken(cellCount, 0);
    const auto canUse = [&](std::size_t picture, std::size_t cell) {
        if (reach == 0 || timesPlaced[picture] == 0) return true;
        const qint64 row = qint64(cell) / columns;
        const qint64 column = qint64(cell) % columns;
        const qint64 lastRow = std::min(row + reach, rows - 1);
        const qint64 lastColumn = std::min(column + reach, columns - 1);
        for (qint64 i = std::max<qint64>(row - reach, 0); i <= lastRow; ++i) {
            for (qint64 j = std::max<qint64>(column - reach, 0); j <= lastColumn; ++j) {
                if ((i != row || j != column) &&
                    usage[std::size_t(i * columns + j)] == int(picture)) {
                    return false;
                }
            }
        }
        return true;
    };

    steps.beginStep();
    for (std::size_t n = 0; n < unused.size(); ++n) {
        const std::size_t picture = unused[n];
        const PartColours& tileColours = data.tiles[picture];
        walkByGray(
            sortedCellGray, data.tileGray[picture],
            [&](std::size_t s) {
                const std::size_t cell = sortedCells[s];
                return !cellTaken[cell] && canUse(picture, cell);
            },
            found);
        candidates.clear();
        distances.clear();
        for (std::size_t s : found) {
            const std::size_t cell = sortedCells[s];
            candidates.push_back(cell);
            distances.push_back(partDistance(tileColours, data.cells[cell], 0));
        }
        const std::size_t pickCount = pickSmallest(distances, picks, kMaxPicks);
        if (pickCount > 0) {
            const std::size_t first = candidates[picks[0]];
            const Choice choice = refine(
                pickCount, data.mirroring, true, distancesBetween(tileColours, data.cells[first]),
                [&](std::size_t pick, bool mirrored) {
                    const PartColours& cellColours = data.cells[candidates[picks[pick]]];
                    return distancesBetween(mirrored ? mirroredParts(cellColours) : cellColours,
                                            tileColours);
                });
            const std::size_t cell = candidates[picks[choice.pick]];
            if (usage[cell] >= 0) --timesPlaced[std::size_t(usage[cell])];
            ++timesPlaced[picture];
            usage[cell] = int(picture);
            placed[cell] = PlacedCell{int(picture), choice.mirror, choice.distances};
            cellTaken[cell] = 1;
        }
        steps.report(percentOf(n + 1, unused.size(), 10.0, 90.0), true);
    }
    return placed;
}

qint64 cellKey(const PlacementData& data, std::size_t cell) {
    return GridCollage::getDictPosIndexFromRowCountIndex(qint64(cell) / data.columns,
                                                         qint64(cell) % data.columns);
}

std::map<qint64, Position> cellRecords(const PlacementData& data,
                                       const std::vector<PlacedCell>& placed) {
    std::map<qint64, Position> records;
    for (std::size_t cell = 0; cell < placed.size(); ++cell) {
        const PlacedCell& entry = placed[cell];
        if (entry.picture < 0) continue;
        Position position(data.pictureIds[entry.picture]);
        position.setImageRiersemmaDiffWithCell(
            std::vector<double>(entry.distances.begin(), entry.distances.end()));
        position.setMirror(entry.mirror);
        // Cells are visited in key order, so every record goes to the end of the map.
        records.emplace_hint(records.end(), cellKey(data, cell), std::move(position));
    }
    return records;
}

void checkLattice(qint64 rows, qint64 columns) {
    if (rows > GridCollage::kMaxRowCount || columns > GridCollage::kMaxColumnCount) {
        throw ProgrammerError("generation lattice of " + std::to_string(rows) + " x " +
                              std::to_string(columns) + " cells exceeds the grid's bounds");
    }
}

QStringList distinctIds(const QStringList& images) {
    QStringList distinct;
    QSet<QString> seen;
    for (const QString& id : images) {
        if (seen.contains(id)) continue;
        seen.insert(id);
        distinct.append(id);
    }
    return distinct;
}

std::optional<Error> checkPreconditions(const GridGenerationInput& input, qint64 pictureCount) {
    if (input.croppedMainImage.isNull()) {
        return Error{tr("No Main Picture"), tr("Please add a Main Picture.")};
    }
    if (input.rowCount < 1 || input.columnCount < 1) {
        return Error{tr("The mosaic has no cells."),
                     tr("Set at least one row and one column, then generate the mosaic again.")};
    }
    const qint64 cells = input.rowCount * input.columnCount;
    // In doubles: a spacing read from a project may be far beyond what squaring in integers
    // can hold, and the result is bounded by the number of cells anyway.
    const double window = 2.0 * double(input.duplicateSpacing) + 1.0;
    const qint64 need = qint64(std::min(window * window, double(cells)));
    if (pictureCount < need) {
        return Error{tr("Add Tile Pictures or reduce Duplicate Spacing."),
                     tr("Need atleast %1 Tile Pictures for a Duplicate Spacing of %2.\n\nYou have "
                        "added %3 Tile Pictures.")
                         .arg(need)
                         .arg(input.duplicateSpacing)
                         .arg(pictureCount)};
    }
    if (input.useAllPictures && cells < pictureCount) {
        return Error{
            tr("Increase the number of rows or columns."),
            tr("Your mosaic of %1 rows and %2 columns has %3 positions to fill, while you have "
               "added %4 tile pictures.\n\nIf you're looking to use each tile picture atleast "
               "once, please increase the number of rows or columns.")
                .arg(input.rowCount)
                .arg(input.columnCount)
                .arg(cells)
                .arg(pictureCount)};
    }
    return std::nullopt;
}

// Cells crossed by edges first, strongest edges first, row by row within a pass; then, from
// those (or from the centre cell when there are none), ring after ring of neighbours, each
// ring in key order.
std::vector<std::size_t> importanceOrder(const GridGenerationInput& input, ProgressSteps& steps,
                                         int threadCount) {
    const qint64 rows = input.rowCount;
    const qint64 columns = input.columnCount;
    const std::size_t cellCount = std::size_t(rows) * std::size_t(columns);
    std::vector<std::size_t> order;
    order.reserve(cellCount);
    std::vector<char> placed(cellCount, 0);

    if (input.doEdgeAnalysis) {
        const std::vector<std::int8_t> firstPass = findFirstEdgePassOfCells(
            input.croppedMainImage, rows, columns, input.cellWByH, threadCount);
        for (int pass = 0; pass < kEdgePassCount; ++pass) {
            for (std::size_t cell = 0; cell < cellCount; ++cell) {
                if (firstPass[cell] == pass) {
                    placed[cell] = 1;
                    order.push_back(cell);
                }
            }
            steps.beginStep();
            steps.report(qint64(std::floor(double(pass) / 6.0 * 15.0 + 5.0)), false);
        }
    }
    if (order.empty()) {
        const std::size_t seed = std::size_t((rows / 2) * columns + columns / 2);
        placed[seed] = 1;
        order.push_back(seed);
    }

    // Every unplaced neighbour of a cell placed before the last ring already joined the last
    // ring, so the next ring is the unplaced neighbours of the last ring alone.
    constexpr int kNeighbours[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1},
                                       {0, 1},   {1, -1}, {1, 0},  {1, 1}};
    std::vector<std::size_t> ring = order;
    std::vector<std::size_t> nextRing;
    while (order.size() < cellCount) {
        nextRing.clear();
        for (std::size_t cell : ring) {
            const qint64 row = qint64(cell) / columns;
            const qint64 column = qint64(cell) % columns;
            for (const auto& offset : kNeighbours) {
                const qint64 r = row + offset[0];
                const qint64 c = column + offset[1];
                if (r < 0 || r >= rows || c < 0 || c >= columns) continue;
                const std::size_t neighbour = std::size_t(r * columns + c);
                if (placed[neighbour]) continue;
                placed[neighbour] = 1;
                nextRing.push_back(neighbour);
            }
        }
        if (nextRing.empty()) break;
        // Index order is key order: both run row by row.
        std::sort(nextRing.begin(), nextRing.end());
        order.insert(order.end(), nextRing.begin(), nextRing.end());
        std::swap(ring, nextRing);
    }
    return order;
}

}  // namespace

GridGenerationInput makeGridGenerationInput(const GridCollage& collage) {
    GridGenerationInput input;
    takeGenerationInput(collage, input);
    input.cellWByH = collage.cellWByH();
    return input;
}

Result<GridGenerationOutput> generateMosaicLayout(const GridGenerationInput& input,
                                                  const GenerationProgress& progress,
                                                  int threadCount) {
    GenerationProgress receiver = progress;
    return generateMosaicLayout(input, &receiver, threadCount);
}

Result<GridGenerationOutput> generateMosaicLayout(const GridGenerationInput& input,
                                                  PVUpdateProgress* progress, int threadCount) {
    if (!std::isfinite(input.cellWByH) || !(input.cellWByH > 0.0)) {
        throw ProgrammerError("generation needs a positive cell aspect");
    }
    checkLattice(input.rowCount, input.columnCount);
    const QStringList pictureIds = distinctIds(input.images);
    if (const std::optional<Error> error = checkPreconditions(input, pictureIds.size())) {
        return *error;
    }

    ProgressSteps steps(progress);
    steps.report(5, false);
    const std::vector<std::size_t> order = importanceOrder(input, steps, threadCount);

    const std::vector<ImageRGBInfo> cellInfos =
        analyseBackgroundImage(input.croppedMainImage, input.rowCount, input.columnCount,
                               input.cellWByH, progress, threadCount);
    std::vector<TileToAnalyse> tiles;
    tiles.reserve(std::size_t(pictureIds.size()));
    for (const QString& id : pictureIds) {
        TileToAnalyse tile;
        if (const auto it = input.tileImages.find(id); it != input.tileImages.end()) {
            tile.picture = it->second;
        }
        if (const auto it = input.faceRects.find(id); it != input.faceRects.end()) {
            tile.faceRect = it->second;
        }
        if (const auto it = input.panZooms.find(id); it != input.panZooms.end()) {
            tile.panZoom = it->second;
        }
        tiles.push_back(std::move(tile));
    }
    const std::vector<ImageRGBInfo> tileInfos =
        analyseLibraryImages(tiles, input.cellWByH, progress, threadCount);

    PlacementData data;
    data.rows = input.rowCount;
    data.columns = input.columnCount;
    data.duplicateSpacing = input.duplicateSpacing;
    data.mirroring = input.allowCellMirroring;
    data.useAll = input.useAllPictures;
    data.pictureIds = pictureIds;
    data.order = order;
    for (const ImageRGBInfo& info : tileInfos) data.addTile(info);
    for (const ImageRGBInfo& info : cellInfos) data.addCell(info);
    const std::vector<PlacedCell> placed = placeTiles(data, steps);

    GridGenerationOutput output;
    output.cells = cellRecords(data, placed);
    output.cellArrayByImportance.reserve(order.size());
    for (std::size_t cell : order) output.cellArrayByImportance.push_back(cellKey(data, cell));
    for (std::size_t cell = 0; cell < cellInfos.size(); ++cell) {
        const qint64 key = cellKey(data, cell);
        output.cellsPlacedInImportanceArray.emplace_hint(output.cellsPlacedInImportanceArray.end(),
                                                         key);
        output.backgroundImageAnalysisDict.emplace_hint(output.backgroundImageAnalysisDict.end(),
                                                        key, cellInfos[cell]);
    }
    for (qsizetype i = 0; i < pictureIds.size(); ++i) {
        output.imageAnalysisDict.emplace(pictureIds[i], tileInfos[std::size_t(i)]);
    }
    return output;
}

std::map<qint64, Position> placeGridTiles(const GridPlacementInput& input,
                                          PVUpdateProgress* progress) {
    checkLattice(input.rowCount, input.columnCount);
    if (input.rowCount < 1 || input.columnCount < 1) return {};
    PlacementData data;
    data.rows = input.rowCount;
    data.columns = input.columnCount;
    data.duplicateSpacing = input.duplicateSpacing;
    data.mirroring = input.allowCellMirroring;
    data.useAll = input.useAllPictures;
    data.pictureIds = distinctIds(input.images);
    for (const QString& id : data.pictureIds) {
        const auto it = input.imageAnalysisDict.find(id);
        data.addTile(it != input.imageAnalysisDict.end() ? it->second : ImageRGBInfo());
    }
    const std::size_t cellCount = std::size_t(input.rowCount) * std::size_t(input.columnCount);
    for (std::size_t cell = 0; cell < cellCount; ++cell) {
        const auto it = input.backgroundImageAnalysisDict.find(cellKey(data, cell));
        data.addCell(it != input.backgroundImageAnalysisDict.end() ? it->second : ImageRGBInfo());
    }
    std::vector<char> listed(cellCount, 0);
    for (qint64 key : input.cellArrayByImportance) {
        const qint64 row = GridCollage::getRowCountIndexFromDictPosIndex(key);
        const qint64 column = GridCollage::getColCountIndexFromDictPosIndex(key);
        if (row < 0 || row >= input.rowCount || column < 0 || column >= input.columnCount ||
            listed[std::size_t(row * input.columnCount + column)]) {
            throw ProgrammerError("importance order with a foreign or repeated cell key " +
                                  std::to_string(key));
        }
        listed[std::size_t(row * input.columnCount + column)] = 1;
        data.order.push_back(std::size_t(row * input.columnCount + column));
    }
    ProgressSteps steps(progress);
    return cellRecords(data, placeTiles(data, steps));
}

std::vector<PlacedTile> placeTilesInOrder(const std::vector<ImageRGBInfo>& tiles,
                                          const std::vector<ImageRGBInfo>& cells,
                                          const std::vector<std::size_t>& order,
                                          bool allowCellMirroring, const MainPassRules& rules,
                                          const SpacingWindow& spacingWindow,
                                          PVUpdateProgress* progress) {
    PlacementData data;
    data.mirroring = allowCellMirroring;
    for (const ImageRGBInfo& info : tiles) data.addTile(info);
    for (const ImageRGBInfo& info : cells) data.addCell(info);
    for (std::size_t cell : order) {
        if (cell >= cells.size()) {
            throw ProgrammerError("placement order names cell " + std::to_string(cell) + " of " +
                                  std::to_string(cells.size()));
        }
    }
    data.order = order;
    std::vector<PlacedTile> placed(cells.size());
    if (tiles.empty() || cells.empty()) return placed;
    std::vector<int> usage(cells.size(), -1);
    std::vector<std::size_t> window;
    ProgressSteps steps(progress);
    mainPass(
        data, steps, rules,
        [&](std::size_t cell, const auto& visit) {
            window.clear();
            if (spacingWindow) spacingWindow(cell, window);
            for (std::size_t other : window) {
                if (other != cell && other < cells.size()) visit(other);
            }
        },
        usage, placed);
    return placed;
}

void installGeneration(GridCollage& collage, GridGenerationOutput&& output) {
    installGenerationOutput(collage, std::move(output));
}

}  // namespace quillon
