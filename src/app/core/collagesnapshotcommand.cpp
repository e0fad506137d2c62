#include "app/core/collagesnapshotcommand.h"

#include <utility>

namespace quillon {

namespace {

// The one id of the steps that may merge; which of them do is the merge key's matter.
constexpr int kMergeableId = 1;

}  // namespace

CollageSnapshotCommand::CollageSnapshotCommand(std::unique_ptr<Collage> snapshotBefore,
                                               const QString& actionName, Swap swap,
                                               const QString& mergeKey)
    : m_held(std::move(snapshotBefore)), m_swap(std::move(swap)), m_mergeKey(mergeKey) {
    setText(actionName);
}

int CollageSnapshotCommand::id() const { return m_mergeKey.isEmpty() ? -1 : kMergeableId; }

bool CollageSnapshotCommand::mergeWith(const QUndoCommand* other) {
    const auto* next = dynamic_cast<const CollageSnapshotCommand*>(other);
    // This step already holds the state before the other's change.
    return m_mergeOpen && next && next->m_mergeKey == m_mergeKey;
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
