/*
 * Runs the grid engine's mosaic generation and, separately, its tile placement. Counts and
 * preconditions are checked first; then the cells are ranked by importance, the main picture is
 * measured under each cell and each distinct tile picture is measured once. placeTilesOnGrid then
 * chooses the tiles, and the results are turned into maps keyed by the grid's cell keys. Inside,
 * cells are flat indexes (row times columns plus column), and cellKey converts them to keys only
 * when the output is built. placeGridTiles reruns only the placement from stored statistics,
 * rebuilding the flat cell list and the order from the keyed maps.
 */
#include "mosaic/gridgeneration.h"

#include "base/programmererror.h"
#include "mosaic/gridcollage.h"
#include "mosaic/importanceorder.h"
#include "mosaic/progresssteps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace quillon {

namespace {

// Splits a flat index into row and column; with 4 columns, index 9 is row 2, column 1. columns
// must be at least 1.
qint64 cellKey(qint64 columns, std::size_t cell) {
    return GridCollage::getDictPosIndexFromRowCountIndex(qint64(cell) / columns,
                                                         qint64(cell) % columns);
}

// The records of the placed cells by key, cells indexed row by row.
CellMap<Position> cellRecords(const QStringList& pictureIds, qint64 columns,
                              const std::vector<PlacedTile>& placed) {
    CellMap<Position> records;
    for (std::size_t cell = 0; cell < placed.size(); ++cell) {
        const PlacedTile& entry = placed[cell];
        // Cells whose picture index is negative get no record, so the map may hold fewer keys than
        // there are cells.
        if (entry.picture < 0) continue;
        // Picture indexes refer to pictureIds, the distinct ids the tile statistics were made for,
        // in the same order.
        Position position(pictureIds[entry.picture]);
        position.setImageRiersemmaDiffWithCell(entry.distances);
        position.setMirror(entry.mirror);
        // Cells are visited in key order, so every record goes to the end of the map.
        records.emplace_hint(records.end(), cellKey(columns, cell), std::move(position));
    }
    return records;
}

void checkLattice(qint64 rows, qint64 columns) {
    // Only counts above the grid's maxima are programmer errors; counts below 1 pass here and are
    // left to the preconditions.
    if (rows > GridCollage::kMaxRowCount || columns > GridCollage::kMaxColumnCount) {
        throw ProgrammerError("generation lattice of " + std::to_string(rows) + " x " +
                              std::to_string(columns) + " cells exceeds the grid's bounds");
    }
}

// Gives the checks three figures: whether the lattice has cells, how many distinct pictures the
// spacing rule needs (a square window of 2 spacing + 1 cells per side, capped at the cell count),
// and the cell count. With spacing 2 on a 10 x 10 grid the window is 5, so 25 pictures are needed;
// with spacing 20 it is 41² = 1681, capped to 100.
GenerationCounts countsOf(const GridGenerationInput& input) {
    const bool hasCells = input.rowCount >= 1 && input.columnCount >= 1;
    const qint64 cells = hasCells ? input.rowCount * input.columnCount : 0;
    // In doubles: a spacing may be far beyond what squaring in integers can hold, and the
    // result is bounded by the number of cells anyway.
    const double window = 2.0 * double(input.duplicateSpacing) + 1.0;
    return {hasCells, qint64(std::min(window * window, double(cells))), cells};
}

// Cells crossed by edges first, strongest edges first, row by row within a pass; then, from
// those (or from the centre cell when there are none), ring after ring of the eight neighbours.
std::vector<std::size_t> gridImportanceOrder(const GridGenerationInput& input, ProgressSteps& steps,
                                             int threadCount) {
    const qint64 rows = input.rowCount;
    const qint64 columns = input.columnCount;
    std::vector<std::int8_t> firstPass;
    // Without edge analysis no pass list is handed on, so the order grows outward from the centre
    // cell alone.
    if (input.doEdgeAnalysis) {
        firstPass = findFirstEdgePassOfCells(input.croppedMainImage, rows, columns, input.cellWByH,
                                             threadCount);
    }
    constexpr int kNeighbours[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1},
                                       {0, 1},   {1, -1}, {1, 0},  {1, 1}};
    // The centre cell is at row rows / 2 and column columns / 2; with 5 rows and 4 columns that is
    // flat index 2 x 4 + 2 = 10.
    return importanceOrder(
        std::size_t(rows) * std::size_t(columns), input.doEdgeAnalysis ? &firstPass : nullptr,
        std::size_t((rows / 2) * columns + columns / 2),
        [&](std::size_t cell, std::vector<std::size_t>& neighbours) {
            const qint64 row = qint64(cell) / columns;
            const qint64 column = qint64(cell) % columns;
            for (const auto& offset : kNeighbours) {
                const qint64 r = row + offset[0];
                const qint64 c = column + offset[1];
                // Neighbours off the lattice are dropped, so a corner cell has 3 neighbours and
                // another edge cell 5.
                if (r >= 0 && r < rows && c >= 0 && c < columns) {
                    neighbours.push_back(std::size_t(r * columns + c));
                }
            }
        },
        steps);
}

}  // namespace

GridGenerationInput makeGridGenerationInput(const GridCollage& collage) {
    GridGenerationInput input;
    // takeGenerationInput fills the shared fields; only the cell aspect is specific to the grid.
    takeGenerationInput(collage, input);
    input.cellWByH = collage.cellWByH();
    return input;
}

Result<GridGenerationOutput> generateMosaicLayout(const GridGenerationInput& input,
                                                  const GenerationProgress& progress,
                                                  int threadCount) {
    // The function is copied into a local so that its address can go to the pointer overload for
    // the length of the call.
    GenerationProgress receiver = progress;
    return generateMosaicLayout(input, &receiver, threadCount);
}

Result<GridGenerationOutput> generateMosaicLayout(const GridGenerationInput& input,
                                                  PVUpdateProgress* progress, int threadCount) {
    // The negated comparison also refuses NaN, and isfinite refuses infinity.
    if (!std::isfinite(input.cellWByH) || !(input.cellWByH > 0.0)) {
        throw ProgrammerError("generation needs a positive cell aspect");
    }
    // The bounds are checked before countsOf multiplies rows by columns, so that product is only
    // formed from bounded counts.
    checkLattice(input.rowCount, input.columnCount);
    // Duplicate ids are removed here, so a repeated id is measured and placed once.
    const QStringList pictureIds = distinctTileIds(input.images);
    // Unmet preconditions come back as an Error value, while a bad aspect or counts beyond the
    // bounds throw.
    if (const std::optional<Error> error = checkGenerationPreconditions(
            input, pictureIds.size(), countsOf(input), UseAllWording::RowsAndColumns)) {
        return *error;
    }

    ProgressSteps steps(progress);
    steps.report(5, false);
    const std::vector<std::size_t> order = gridImportanceOrder(input, steps, threadCount);

    std::vector<ImageRGBInfo> cellInfos =
        analyseBackgroundImage(input.croppedMainImage, input.rowCount, input.columnCount,
                               input.cellWByH, progress, threadCount);
    // Tiles are built in pictureIds order, so tileInfos[i] belongs to pictureIds[i]; a missing
    // picture, face rect or pan/zoom leaves that field at its default.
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

    std::vector<PlacedTile> placed = placeTilesOnGrid(
        tileInfos, cellInfos, order,
        GridPlacementRules{input.rowCount, input.columnCount, input.duplicateSpacing,
                           input.allowCellMirroring, input.useAllPictures},
        progress);

    // At millions of cells each of these lists is gigabytes: each goes as soon as what it fills
    // is made, so that no more than two of them are ever held at once.
    GridGenerationOutput output;
    // Every cell gets an entry in both maps; the end hint relies on the cells being visited in key
    // order, as in cellRecords.
    for (std::size_t cell = 0; cell < cellInfos.size(); ++cell) {
        const qint64 key = cellKey(input.columnCount, cell);
        output.cellsPlacedInImportanceArray.emplace_hint(output.cellsPlacedInImportanceArray.end(),
                                                         key, true);
        output.backgroundImageAnalysisDict.emplace_hint(output.backgroundImageAnalysisDict.end(),
                                                        key, cellInfos[cell]);
    }
    // Swapping with an empty vector frees the capacity, which clear would keep.
    std::vector<ImageRGBInfo>().swap(cellInfos);
    output.cells = cellRecords(pictureIds, input.columnCount, placed);
    std::vector<PlacedTile>().swap(placed);
    // Each flat index in the ranked order becomes its key, and the ranking is kept.
    output.cellArrayByImportance.reserve(order.size());
    for (std::size_t cell : order) {
        output.cellArrayByImportance.push_back(cellKey(input.columnCount, cell));
    }
    for (qsizetype i = 0; i < pictureIds.size(); ++i) {
        output.imageAnalysisDict.emplace(pictureIds[i], tileInfos[std::size_t(i)]);
    }
    return output;
}

CellMap<Position> placeGridTiles(const GridPlacementInput& input, PVUpdateProgress* progress) {
    checkLattice(input.rowCount, input.columnCount);
    // An empty lattice gives an empty map without running the placement.
    if (input.rowCount < 1 || input.columnCount < 1) return {};
    const QStringList pictureIds = distinctTileIds(input.images);
    std::vector<ImageRGBInfo> tiles;
    tiles.reserve(std::size_t(pictureIds.size()));
    for (const QString& id : pictureIds) {
        const auto it = input.imageAnalysisDict.find(id);
        // A missing tile record becomes a default ImageRGBInfo, and the tile stays in the list, so
        // indexes still match pictureIds.
        tiles.push_back(it != input.imageAnalysisDict.end() ? it->second : ImageRGBInfo());
    }
    const std::size_t cellCount = std::size_t(input.rowCount) * std::size_t(input.columnCount);
    std::vector<ImageRGBInfo> cells;
    cells.reserve(cellCount);
    for (std::size_t cell = 0; cell < cellCount; ++cell) {
        const auto it = input.backgroundImageAnalysisDict.find(cellKey(input.columnCount, cell));
        cells.push_back(it != input.backgroundImageAnalysisDict.end() ? it->second
                                                                      : ImageRGBInfo());
    }
    // Marks the flat indexes already listed, so a repeated key is caught when it appears a second
    // time.
    std::vector<char> listed(cellCount, 0);
    std::vector<std::size_t> order;
    order.reserve(input.cellArrayByImportance.size());
    for (qint64 key : input.cellArrayByImportance) {
        const qint64 row = GridCollage::getRowCountIndexFromDictPosIndex(key);
        const qint64 column = GridCollage::getColCountIndexFromDictPosIndex(key);
        // Row and column are checked before listed is indexed; with 3 columns, a key decoding to
        // row 1, column 3 is refused rather than taken for row 2, column 0.
        if (row < 0 || row >= input.rowCount || column < 0 || column >= input.columnCount ||
            listed[std::size_t(row * input.columnCount + column)]) {
            throw ProgrammerError("importance order with a foreign or repeated cell key " +
                                  std::to_string(key));
        }
        listed[std::size_t(row * input.columnCount + column)] = 1;
        order.push_back(std::size_t(row * input.columnCount + column));
    }
    const std::vector<PlacedTile> placed = placeTilesOnGrid(
        tiles, cells, order,
        GridPlacementRules{input.rowCount, input.columnCount, input.duplicateSpacing,
                           input.allowCellMirroring, input.useAllPictures},
        progress);
    return cellRecords(pictureIds, input.columnCount, placed);
}

void installGeneration(GridCollage& collage, GridGenerationOutput&& output) {
    // Hands the output over to the common installer unchanged.
    installGenerationOutput(collage, std::move(output));
}

}  // namespace quillon
