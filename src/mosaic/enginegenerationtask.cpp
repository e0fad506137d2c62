/*
 * Runs a layout engine's generation on a snapshot and later installs the result into the live
 * collage. run calls the bound function with at least one thread and keeps its output; running out
 * of memory becomes an error the user can read. install first checks that the target collage has
 * the lattice recorded when the task was made and every cell the output names. Only then does it
 * hand the output over and clear the regeneration flags. install needs a successful run first, and
 * it uses up the output.
 */
#include "mosaic/enginegenerationtask.h"

#include "base/programmererror.h"
#include "model/fixedgridcollage.h"

#include <QCoreApplication>

#include <algorithm>
#include <new>
#include <string>
#include <utility>

namespace quillon {

EngineGenerationTask::EngineGenerationTask(const FixedGridCollage& madeFrom, Generate generate)
    : m_collageType(madeFrom.collageType()),
      m_rowCount(madeFrom.rowCount()),
      m_columnCount(madeFrom.columnCount()),
      m_width(madeFrom.width()),
      m_height(madeFrom.height()),
      m_generate(std::move(generate)) {}

Status EngineGenerationTask::run(PVUpdateProgress* progress, int threadCount) {
    // Clearing first means a failed run leaves no output from an earlier run, so a later install
    // throws.
    m_output.reset();
    try {
        // A threadCount of zero or below is passed on as 1.
        Result<GenerationOutput> generated = m_generate(progress, std::max(threadCount, 1));
        if (!generated) return generated.error();
        m_output = std::move(generated).value();
        return {};
    } catch (const std::bad_alloc&) {
        return Error{
            QCoreApplication::translate("MosaicGeneration", "The mosaic could not be generated"),
            QCoreApplication::translate("MosaicGeneration",
                                        "There is not enough memory to generate this mosaic. "
                                        "Use fewer cells or fewer tile pictures, then generate "
                                        "the mosaic again.")};
    }
}

void EngineGenerationTask::install(Collage& collage) {
    if (!m_output) throw ProgrammerError("a generation installed before a successful run");
    auto* lattice = dynamic_cast<FixedGridCollage*>(&collage);
    if (!lattice || lattice->collageType() != m_collageType || lattice->rowCount() != m_rowCount ||
        lattice->columnCount() != m_columnCount || lattice->width() != m_width ||
        lattice->height() != m_height) {
        throw ProgrammerError("a generation installed into a collage of another lattice");
    }
    // Every cell key is checked before anything is installed, so a bad key leaves the collage
    // unchanged.
    for (const auto& cell : m_output->cells) {
        if (!lattice->isCellKey(cell.first)) {
            throw ProgrammerError("a generation names cell " + std::to_string(cell.first) +
                                  ", which the collage does not have");
        }
    }
    installGenerationOutput(collage, std::move(*m_output));
    // The output has been moved out, so a second install without a new run throws.
    m_output.reset();
    collage.setNeedsMosaicReGeneration(false);
    collage.setHasCroppedImageNeedsMosaicReGeneration(false);
}

}  // namespace quillon
