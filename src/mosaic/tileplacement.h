#pragma once

#include "model/imagergbinfo.h"

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

namespace quillon {

class PVUpdateProgress;

// The tile placement of a generation, on measured colour statistics: pictures and cells are
// known by index, and the answer is one choice per cell. Both engines' main pass lives here; the
// grid's use-all pass too (the hexagon engine has its own).

// The choice for one cell: the picture (an index into the tile list; -1 for none), whether it is
// drawn mirrored, and its 14 colour distances to the cell.
struct PlacedTile {
    int picture = -1;
    bool mirror = false;
    std::array<double, kImageRGBInfoPartCount> distances{};
};

// How the main pass compares a cell with its closest candidates: the number of candidates
// (at most 6) compared part by part, and whether the 3 x 3 areas count beside the quadrants.
struct MainPassRules {
    std::size_t maxPicks = 6;
    bool compareAreas = true;
};

// Fills window with the other cells (by index) whose picture a cell's picture must differ from.
using SpacingWindow = std::function<void(std::size_t cell, std::vector<std::size_t>& window)>;

// The main pass on any lattice: each cell of order (indexes into cells) in turn takes, among the
// 100 tiles nearest in gray level that no cell of its spacing window shows, the closest by the
// rules, mirrored when allowed and closer; a cell without a usable tile takes the tile nearest
// in gray level. Reports floor(n / cells * 50 + 40) after the n-th cell (repeats dropped), redraw
// true, to progress (may be null). Returns one entry per cell; cells missing from order keep
// picture -1. An order naming a cell that is not there is a programmer error.
std::vector<PlacedTile> placeTilesInOrder(const std::vector<ImageRGBInfo>& tiles,
                                          const std::vector<ImageRGBInfo>& cells,
                                          const std::vector<std::size_t>& order,
                                          bool allowCellMirroring, const MainPassRules& rules,
                                          const SpacingWindow& spacingWindow,
                                          PVUpdateProgress* progress);

// The grid's lattice and settings for placeTilesOnGrid.
struct GridPlacementRules {
    qint64 rowCount = 0;
    qint64 columnCount = 0;
    qint64 duplicateSpacing = 0;
    bool allowCellMirroring = true;
    bool useAllPictures = false;
};

// The grid's placement, cells indexed row by row (row x columnCount + column): the main pass
// with six candidates compared by quadrants and areas, where no picture stands twice within
// duplicateSpacing cells across and down; then, with useAllPictures, every picture the main pass
// left out replaces a repeated one in the cell (of the 100 nearest in gray level that the
// spacing allows) that suits it best. Reports 40..90 over the cells and 90..100 over the
// pictures brought in, redraw true. A cell count that is not rows x columns is a programmer
// error.
std::vector<PlacedTile> placeTilesOnGrid(const std::vector<ImageRGBInfo>& tiles,
                                         const std::vector<ImageRGBInfo>& cells,
                                         const std::vector<std::size_t>& order,
                                         const GridPlacementRules& rules,
                                         PVUpdateProgress* progress);

}  // namespace quillon
