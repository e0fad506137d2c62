#pragma once

#include <QString>
#include <QtGlobal>

namespace quillon {

// Where a long job reports how far it is. Workers call it from their own thread; the receiver
// moves the update to wherever it shows it.
class PVUpdateProgress {
public:
    virtual ~PVUpdateProgress() = default;

    virtual void updateProgressWithString(const QString& text) = 0;
    // percentage in 0..100; redraw asks for the canvas to be refreshed as well.
    virtual void updateProgress(qint64 percentage, bool redraw) = 0;
};

}  // namespace quillon
