#pragma once

#include "model/pvupdateprogress.h"

#include <QtGlobal>

#include <cstddef>

namespace quillon {

// Progress of one generation run, step by step: within a step a value equal to the one before
// is dropped, so a receiver hears each percentage once. Reports go to the receiver given (none
// when null) with the caller's thread.
class ProgressSteps {
public:
    explicit ProgressSteps(PVUpdateProgress* progress) : m_progress(progress) {}
    void beginStep() { m_last = -1; }
    void report(qint64 percent, bool redraw) {
        if (!m_progress || percent == m_last) return;
        m_last = percent;
        m_progress->updateProgress(percent, redraw);
    }
    // For a step that reports after each of its items while the items finish on several
    // threads: reports percentOf(n), redraw false, for every n up to done not reported yet, so
    // that the values are those of one item after the other.
    template <class PercentOf>
    void reportEach(std::size_t done, const PercentOf& percentOf) {
        for (; m_done < done; ++m_done) report(percentOf(m_done + 1), false);
    }

private:
    PVUpdateProgress* m_progress;
    qint64 m_last = -1;
    std::size_t m_done = 0;
};

}  // namespace quillon
