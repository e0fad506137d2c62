#pragma once

#include "model/pvupdateprogress.h"

#include <QString>
#include <QtGlobal>

#include <concepts>
#include <functional>
#include <utility>

namespace quillon {

// A PVUpdateProgress that hands every percentage to a function and drops the texts: for tools
// and tests that watch a job without a window. Made from any function of (percentage, redraw);
// an empty one hears nothing.
class ProgressFunction final : public PVUpdateProgress {
public:
    using Function = std::function<void(qint64 percentage, bool redraw)>;

    ProgressFunction() = default;
    template <class F>
    requires std::invocable<F&, qint64, bool> &&
        (!std::same_as<std::decay_t<F>, ProgressFunction>)ProgressFunction(F function)
        : m_function(std::move(function)) {}

    void updateProgressWithString(const QString&) override {}
    void updateProgress(qint64 percentage, bool redraw) override {
        if (m_function) m_function(percentage, redraw);
    }

private:
    Function m_function;
};

}  // namespace quillon
