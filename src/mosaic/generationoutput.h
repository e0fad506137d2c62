#pragma once

#include "model/cellmap.h"
#include "model/imagergbinfo.h"
#include "model/position.h"

#include <QString>
#include <QtGlobal>

#include <map>
#include <vector>

namespace quillon {

class Collage;

// What a generation of either engine makes: one cell record per cell key, the order in which
// the cells were filled, and the colour statistics behind the choice.
struct GenerationOutput {
    CellMap<Position> cells;
    std::vector<qint64> cellArrayByImportance;
    CellMap<bool> cellsPlacedInImportanceArray;
    CellMap<ImageRGBInfo> backgroundImageAnalysisDict;
    std::map<QString, ImageRGBInfo> imageAnalysisDict;

    bool operator==(const GenerationOutput&) const = default;
};

// Installs a generation on the GUI thread: clears the selections and replaces the cells, the
// importance order and both analysis maps. Leaves needsMosaicReGeneration to the caller.
void installGenerationOutput(Collage& collage, GenerationOutput&& output);

}  // namespace quillon
