#pragma once

#include "base/result.h"
#include "model/generationtask.h"
#include "mosaic/generationoutput.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace quillon {

class Collage;
class FixedGridCollage;
class PVUpdateProgress;

// A layout engine's generation behind the GenerationTask seam: the engine's snapshot and its
// generation function, bound together when the task is made, and the install shared by every
// engine.
class EngineGenerationTask final : public GenerationTask {
public:
    // Runs the engine's generation on the snapshot it holds.
    using Generate = std::function<Result<GenerationOutput>(PVUpdateProgress*, int)>;

    // madeFrom is the collage the snapshot was taken of; only its lattice is remembered, to
    // check the install.
    EngineGenerationTask(const FixedGridCollage& madeFrom, Generate generate);

    [[nodiscard]] Status run(PVUpdateProgress* progress, int threadCount) override;
    void install(Collage& collage) override;

private:
    QString m_collageType;
    qint64 m_rowCount;
    qint64 m_columnCount;
    qint64 m_width;
    qint64 m_height;
    Generate m_generate;
    std::optional<GenerationOutput> m_output;
};

}  // namespace quillon
