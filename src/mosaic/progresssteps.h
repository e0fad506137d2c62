#pragma once

#include "mosaic/pictureanalysis.h"

#include <QtGlobal>

namespace quillon {

// Progress of one generation run, step by step: within a step a value equal to the one before
// is dropped, so a receiver hears each percentage once.
class ProgressSteps {
public:
    explicit ProgressSteps(const GenerationProgress& progress) : m_progress(progress) {}
    void beginStep() { m_last = -1; }
    void report(qint64 percent, bool redraw) {
        if (!m_progress || percent == m_last) return;
        m_last = percent;
        m_progress(percent, redraw);
    }

private:
    const GenerationProgress& m_progress;
    qint64 m_last = -1;
};

}  // namespace quillon
