#pragma once

#include "base/result.h"
#include "mosaic/gridgeneration.h"
#include "mosaic/hexagongeneration.h"

#include <memory>
#include <optional>
#include <variant>

namespace quillon {

class Collage;
class PVUpdateProgress;

// One generation of either engine in three steps: the snapshot (GUI thread), the run (any thread,
// touching no collage) and the install (GUI thread). Stands in for the collage's own generation
// task until the core offers it; the window code calls only these three steps.
class GenerationTaskAdapter {
public:
    // The snapshot of collage's generation input; none for a collage of no known engine.
    static std::unique_ptr<GenerationTaskAdapter> makeGenerationTask(const Collage& collage);

    // Runs the engine's generation; its refusal comes back as the error.
    Status run(PVUpdateProgress* progress, int threadCount);
    // Installs the result of a successful run.
    void install(Collage& collage);

private:
    std::variant<GridGenerationInput, HexagonGenerationInput> m_input;
    std::optional<GridGenerationOutput> m_output;
};

}  // namespace quillon
