#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace quillon {

class ProgressSteps;

// Appends the neighbours of a cell (by index) to the list; repeats are allowed.
using NeighboursOf = std::function<void(std::size_t cell, std::vector<std::size_t>& neighbours)>;

// The order in which a generation fills the cells of a lattice, cells known by index 0..cellCount
// - 1: with firstEdgePass (for every cell the first edge pass 0..5 that found an edge in it, -1
// for none; null without edge analysis) first the cells of pass 0, then those of pass 1 and so
// on, each pass in index order, reporting floor(k / 6 x 15 + 5) after pass k (redraw false, each
// pass a step of its own); then, from the cells placed so far, or from seed when there are none,
// ring after ring of the neighbours not yet placed, each ring in index order; last the cells no
// ring reaches, in index order. Every cell comes exactly once.
std::vector<std::size_t> importanceOrder(std::size_t cellCount,
                                         const std::vector<std::int8_t>* firstEdgePass,
                                         std::size_t seed, const NeighboursOf& neighboursOf,
                                         ProgressSteps& steps);

}  // namespace quillon
