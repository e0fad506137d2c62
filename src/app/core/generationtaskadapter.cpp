/*
 * Bridges the window code to the grid and hexagon engines. makeGenerationTask picks the engine by
 * the collage's dynamic type and snapshots its input into a variant. run feeds that input to the
 * matching engine and keeps the output, and install hands the output to a collage of the same
 * kind.
 */
#include "app/core/generationtaskadapter.h"

#include "model/pvupdateprogress.h"
#include "mosaic/gridcollage.h"
#include "mosaic/hexagoncollage.h"

#include <utility>

namespace quillon {

std::unique_ptr<GenerationTaskAdapter> GenerationTaskAdapter::makeGenerationTask(
    const Collage& collage) {
    auto task = std::make_unique<GenerationTaskAdapter>();
    if (const auto* grid = dynamic_cast<const GridCollage*>(&collage)) {
        task->m_input = makeGridGenerationInput(*grid);
    } else if (const auto* hexagon = dynamic_cast<const HexagonCollage*>(&collage)) {
        task->m_input = makeHexagonGenerationInput(*hexagon);
    } else {
        return nullptr;
    }
    return task;
}

Status GenerationTaskAdapter::run(PVUpdateProgress* progress, int threadCount) {
    // A null progress is allowed; the reports are then dropped.
    const GenerationProgress report = [progress](qint64 percent, bool redraw) {
        if (progress) progress->updateProgress(percent, redraw);
    };
    Result<GridGenerationOutput> generated =
        std::holds_alternative<GridGenerationInput>(m_input)
            ? generateMosaicLayout(std::get<GridGenerationInput>(m_input), report, threadCount)
            : generateHexagonMosaicLayout(std::get<HexagonGenerationInput>(m_input), report,
                                          threadCount);
    // On failure m_output stays as it was, so after a failed first run install does nothing.
    if (!generated) return generated.error();
    m_output = std::move(generated).value();
    return {};
}

void GenerationTaskAdapter::install(Collage& collage) {
    if (!m_output) return;
    if (auto* grid = dynamic_cast<GridCollage*>(&collage)) {
        installGeneration(*grid, std::move(*m_output));
    } else if (auto* hexagon = dynamic_cast<HexagonCollage*>(&collage)) {
        installHexagonGeneration(*hexagon, std::move(*m_output));
    }
    // The output is moved out once, so a second install does nothing; a collage of neither kind
    // also clears it without taking it.
    m_output.reset();
}

}  // namespace quillon
