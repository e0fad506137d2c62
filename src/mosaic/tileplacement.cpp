#include "mosaic/tileplacement.h"

#include "base/programmererror.h"
#include "mosaic/progresssteps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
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

// The flat statistics of one placement: pictures and cells by index (on the grid, cells row by
// row). The cells' records stay where the caller holds them: a copy of millions of them would
// double what a generation of that size holds at its peak.
struct PlacementData {
    qint64 rows = 0;
    qint64 columns = 0;
    qint64 duplicateSpacing = 0;
    bool mirroring = false;
    bool useAll = false;
    std::vector<PartColours> tiles;
    std::vector<PartColours> mirroredTiles;
    std::vector<double> tileGray;
    const std::vector<ImageRGBInfo>* cellRecords = nullptr;
    std::vector<double> cellGray;
    std::vector<std::size_t> order;

    void addTile(const ImageRGBInfo& info) {
        tiles.push_back(partColoursOf(info));
        mirroredTiles.push_back(mirroredParts(tiles.back()));
        tileGray.push_back(info.grayScale());
    }
    std::size_t cellCount() const { return cellRecords ? cellRecords->size() : 0; }
    PartColours cellColours(std::size_t cell) const { return partColoursOf((*cellRecords)[cell]); }
    // partDistance(first, cellColours(cell), 0), without the copy.
    double wholeDistance(const PartColours& first, std::size_t cell) const {
        const ImageRGBInfo& record = (*cellRecords)[cell];
        return ImageRGBInfo::diffWithRiemersma(first[0], first[1], first[2], record.r, record.g,
                                               record.b);
    }
};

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
              std::vector<PlacedTile>& placed) {
    const std::size_t cellCount = data.cellCount();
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
        const PartColours cellColours = data.cellColours(cell);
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
        placed[cell] = PlacedTile{int(picture), choice.mirror, choice.distances};
        ++placedCount;
        steps.report(percentOf(placedCount, cellCount, 50.0, 40.0), true);
    }
}

// Calls visit with every cell of a rows x columns grid (row-major indexes) within reach rows and
// columns of cell, cell itself left out, until visit answers false; answers whether none did.
template <class Visit>
bool allCellsWithinReach(std::size_t cell, qint64 rows, qint64 columns, qint64 reach,
                         Visit&& visit) {
    const qint64 row = qint64(cell) / columns;
    const qint64 column = qint64(cell) % columns;
    const qint64 lastRow = std::min(row + reach, rows - 1);
    const qint64 lastColumn = std::min(column + reach, columns - 1);
    for (qint64 i = std::max<qint64>(row - reach, 0); i <= lastRow; ++i) {
        for (qint64 j = std::max<qint64>(column - reach, 0); j <= lastColumn; ++j) {
            if ((i != row || j != column) && !visit(std::size_t(i * columns + j))) return false;
        }
    }
    return true;
}

// The grid's main pass and use-all pass.
std::vector<PlacedTile> placeTiles(const PlacementData& data, ProgressSteps& steps) {
    const std::size_t cellCount = data.cellCount();
    const std::size_t pictureCount = data.tiles.size();
    std::vector<PlacedTile> placed(cellCount);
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
            allCellsWithinReach(cell, rows, columns, reach, [&](std::size_t neighbour) {
                visit(neighbour);
                return true;
            });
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
        return allCellsWithinReach(cell, rows, columns, reach, [&](std::size_t neighbour) {
            return usage[neighbour] != int(picture);
        });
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
            distances.push_back(data.wholeDistance(tileColours, cell));
        }
        const std::size_t pickCount = pickSmallest(distances, picks, kMaxPicks);
        if (pickCount > 0) {
            const std::size_t first = candidates[picks[0]];
            const Choice choice = refine(
                pickCount, data.mirroring, true,
                distancesBetween(tileColours, data.cellColours(first)),
                [&](std::size_t pick, bool mirrored) {
                    const PartColours cellColours = data.cellColours(candidates[picks[pick]]);
                    return distancesBetween(mirrored ? mirroredParts(cellColours) : cellColours,
                                            tileColours);
                });
            const std::size_t cell = candidates[picks[choice.pick]];
            if (usage[cell] >= 0) --timesPlaced[std::size_t(usage[cell])];
            ++timesPlaced[picture];
            usage[cell] = int(picture);
            placed[cell] = PlacedTile{int(picture), choice.mirror, choice.distances};
            cellTaken[cell] = 1;
        }
        steps.report(percentOf(n + 1, unused.size(), 10.0, 90.0), true);
    }
    return placed;
}

PlacementData placementData(const std::vector<ImageRGBInfo>& tiles,
                            const std::vector<ImageRGBInfo>& cells,
                            const std::vector<std::size_t>& order) {
    PlacementData data;
    for (const ImageRGBInfo& info : tiles) data.addTile(info);
    data.cellRecords = &cells;
    data.cellGray.reserve(cells.size());
    for (const ImageRGBInfo& info : cells) data.cellGray.push_back(info.grayScale());
    for (std::size_t cell : order) {
        if (cell >= cells.size()) {
            throw ProgrammerError("placement order names cell " + std::to_string(cell) + " of " +
                                  std::to_string(cells.size()));
        }
    }
    data.order = order;
    return data;
}

}  // namespace

std::vector<PlacedTile> placeTilesInOrder(const std::vector<ImageRGBInfo>& tiles,
                                          const std::vector<ImageRGBInfo>& cells,
                                          const std::vector<std::size_t>& order,
                                          bool allowCellMirroring, const MainPassRules& rules,
                                          const SpacingWindow& spacingWindow,
                                          PVUpdateProgress* progress) {
    PlacementData data = placementData(tiles, cells, order);
    data.mirroring = allowCellMirroring;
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

std::vector<PlacedTile> placeTilesOnGrid(const std::vector<ImageRGBInfo>& tiles,
                                         const std::vector<ImageRGBInfo>& cells,
                                         const std::vector<std::size_t>& order,
                                         const GridPlacementRules& rules,
                                         PVUpdateProgress* progress) {
    if (rules.rowCount < 0 || rules.columnCount < 0 ||
        cells.size() != std::size_t(rules.rowCount) * std::size_t(rules.columnCount)) {
        throw ProgrammerError("grid placement of " + std::to_string(cells.size()) +
                              " cells on a lattice of " + std::to_string(rules.rowCount) + " x " +
                              std::to_string(rules.columnCount));
    }
    PlacementData data = placementData(tiles, cells, order);
    data.rows = rules.rowCount;
    data.columns = rules.columnCount;
    data.duplicateSpacing = rules.duplicateSpacing;
    data.mirroring = rules.allowCellMirroring;
    data.useAll = rules.useAllPictures;
    ProgressSteps steps(progress);
    return placeTiles(data, steps);
}

}  // namespace quillon
