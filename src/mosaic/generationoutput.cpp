/*
 * Moves a finished generation into the collage on the GUI thread, after clearing the selections,
 * with each field of the output replacing the collage's own; output is left moved-from.
 */
#include "mosaic/generationoutput.h"

#include "model/collage.h"

#include <utility>

namespace quillon {

void installGenerationOutput(Collage& collage, GenerationOutput&& output) {
    collage.removeAllSelections();
    collage.picturePositionsDictionary() = std::move(output.cells);
    collage.cellArrayByImportance() = std::move(output.cellArrayByImportance);
    collage.cellsPlacedInImportanceArray() = std::move(output.cellsPlacedInImportanceArray);
    collage.backgroundImageAnalysisDict() = std::move(output.backgroundImageAnalysisDict);
    collage.imageAnalysisDict() = std::move(output.imageAnalysisDict);
}

}  // namespace quillon
