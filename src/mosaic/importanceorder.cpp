/*
 * Orders lattice cells for filling as a breadth-first walk. The edge-pass cells, or the seed when
 * there are none, form the first ring. Each later ring is the sorted set of unplaced neighbours
 * that the caller's function reports for the previous ring. Cells that no ring reaches close the
 * list. A placed flag per cell keeps each index to one entry, however often it is reported, and
 * each edge pass is a progress step of its own.
 */
#include "mosaic/importanceorder.h"

#include "base/programmererror.h"
#include "mosaic/pictureanalysis.h"
#include "mosaic/progresssteps.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace quillon {

std::vector<std::size_t> importanceOrder(std::size_t cellCount,
                                         const std::vector<std::int8_t>* firstEdgePass,
                                         std::size_t seed, const NeighboursOf& neighboursOf,
                                         ProgressSteps& steps) {
    // A vector of any other length would be read out of range in the pass loop below.
    if (firstEdgePass && firstEdgePass->size() != cellCount) {
        throw ProgrammerError("edge passes for " + std::to_string(firstEdgePass->size()) + " of " +
                              std::to_string(cellCount) + " cells");
    }
    std::vector<std::size_t> order;
    if (cellCount == 0) return order;
    order.reserve(cellCount);
    std::vector<char> placed(cellCount, 0);

    if (firstEdgePass) {
        for (int pass = 0; pass < kEdgePassCount; ++pass) {
            for (std::size_t cell = 0; cell < cellCount; ++cell) {
                if ((*firstEdgePass)[cell] == pass) {
                    placed[cell] = 1;
                    order.push_back(cell);
                }
            }
            steps.beginStep();
            // Pass 0 gives 5, pass 1 floor(7.5) = 7, pass 2 10, pass 3 floor(12.5) = 12.
            steps.report(qint64(std::floor(double(pass) / 6.0 * 15.0 + 5.0)), false);
        }
    }
    if (order.empty()) {
        // Without edge cells the walk has to start from the seed, so a seed past the last cell is
        // rejected before it indexes placed.
        if (seed >= cellCount) throw ProgrammerError("seed " + std::to_string(seed) + " of none");
        placed[seed] = 1;
        order.push_back(seed);
    }

    // Every unplaced neighbour of a cell placed before the last ring already joined the last
    // ring, so the next ring is the unplaced neighbours of the last ring alone.
    std::vector<std::size_t> ring = order;
    std::vector<std::size_t> nextRing;
    std::vector<std::size_t> neighbours;
    while (order.size() < cellCount) {
        nextRing.clear();
        for (std::size_t cell : ring) {
            neighbours.clear();
            neighboursOf(cell, neighbours);
            for (std::size_t neighbour : neighbours) {
                // Indices outside the lattice are skipped, and the placed flag drops repeats and
                // cells already in the order.
                if (neighbour >= cellCount || placed[neighbour]) continue;
                placed[neighbour] = 1;
                nextRing.push_back(neighbour);
            }
        }
        // An empty ring while cells remain means the rest is cut off from every placed cell, for
        // example under a neighbour function that links nothing. Those cells follow in index
        // order, and the loop ends.
        if (nextRing.empty()) {
            for (std::size_t cell = 0; cell < cellCount; ++cell) {
                if (!placed[cell]) order.push_back(cell);
            }
            break;
        }
        // Sorting puts each ring in index order, whatever order the neighbours were reported in.
        std::sort(nextRing.begin(), nextRing.end());
        order.insert(order.end(), nextRing.begin(), nextRing.end());
        std::swap(ring, nextRing);
    }
    return order;
}

}  // namespace quillon
