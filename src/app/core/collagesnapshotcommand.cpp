#include "app/core/collagesnapshotcommand.h"

#include <utility>

namespace quillon {

CollageSnapshotCommand::CollageSnapshotCommand(std::unique_ptr<Collage> snapshotBefore,
                                               const QString& actionName, Swap swap)
    : m_held(std::move(snapshotBefore)), m_swap(std::move(swap)) {
    setText(actionName);
}

void CollageSnapshotCommand::undo() { swapHeld(); }

void CollageSnapshotCommand::redo() {
    // The stack redoes a command as it is pushed; the edit itself happens after the push.
    if (!m_pushed) {
        m_pushed = true;
        return;
    }
    swapHeld();
}

void CollageSnapshotCommand::swapHeld() {
    if (m_held) m_held = m_swap(std::move(m_held));
}

}  // namespace quillon
