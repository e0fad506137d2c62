#pragma once

#include "base/result.h"

namespace quillon {

class Collage;
class PVUpdateProgress;

// One mosaic generation, whichever the layout engine: made on the GUI thread by
// Collage::makeGenerationTask as a snapshot of the collage, run on any thread without touching
// the collage, and installed on the GUI thread. The collage must not change between the
// snapshot and the install (the window blocks it while the job runs).
class GenerationTask {
public:
    virtual ~GenerationTask() = default;

    // Any thread; touches no collage. Reports percentages from 5 to 100 to progress (may be
    // null), from the calling thread only. threadCount threads share the work (values below 1
    // count as 1); the result does not depend on it. An engine refusal (no main picture, too
    // few tile pictures for the duplicate spacing...) and a lack of memory come back as
    // Error{title, message} for an alert. Programmer errors are thrown.
    [[nodiscard]] virtual Status run(PVUpdateProgress* progress, int threadCount) = 0;

    // GUI thread, after run succeeded: installs the result into the collage of the same engine
    // it was made from, unchanged since: clears the selections, replaces the cells, the
    // importance order and the analysis maps, and clears needsMosaicReGeneration and
    // hasCroppedImageNeedsMosaicReGeneration, so that the collage shows the new mosaic. Once
    // only. Installing before a successful run, twice, or into a collage of another engine or
    // lattice is a programmer error.
    virtual void install(Collage& collage) = 0;
};

}  // namespace quillon
