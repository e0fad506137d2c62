#pragma once

#include "base/result.h"
#include "model/position.h"
#include "mosaic/gridgeneration.h"

#include <QtGlobal>

#include <map>

namespace quillon {

// A plain, slow rendering of grid generation, step by step as the rules read: picture ids as
// text, the usage as a map, the spacing test as a scan of the window for every candidate, the
// picks as repeated minimum searches, the rings as sets. The product's optimised pipeline must
// give exactly the same results. The fixed choices are the product's: distinct pictures in the
// order of first appearance, rings appended in key order, unused pictures visited in the order
// of first appearance, a gray-level tie in a walk going to the higher index, and a cell without
// a usable picture taking the one nearest in gray level.
Result<GridGenerationOutput> referenceGenerateMosaicLayout(const GridGenerationInput& input);

// The placement alone, as placeGridTiles.
std::map<qint64, Position> referencePlaceGridTiles(const GridPlacementInput& input);

}  // namespace quillon
