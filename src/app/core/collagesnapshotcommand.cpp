#include "app/core/collagesnapshotcommand.h"

#include "base/jsonvalue.h"

#include <typeinfo>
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

CollageSnapshotCommand* CollageSnapshotCommand::runBackAtItsStart(const QString& mergeKey) {
    auto* marker = new CollageSnapshotCommand(nullptr, QString(), {}, mergeKey);
    marker->m_backAtRunStart = true;
    marker->setObsolete(true);
    return marker;
}

int CollageSnapshotCommand::id() const { return m_mergeKey.isEmpty() ? -1 : kMergeableId; }

bool CollageSnapshotCommand::mergeWith(const QUndoCommand* other) {
    const auto* next = dynamic_cast<const CollageSnapshotCommand*>(other);
    // This step already holds the state before the other's change.
    if (!m_mergeOpen || !next || next->m_mergeKey != m_mergeKey) return false;
    // The run came back to where this step began: the stack drops it.
    if (next->m_backAtRunStart) setObsolete(true);
    return true;
}

bool CollageSnapshotCommand::holdsStateOf(const Collage& collage) const {
    if (!m_held || typeid(*m_held) != typeid(collage)) return false;
    if (!(m_held->picturePositionsDictionary() == collage.picturePositionsDictionary()) ||
        !(m_held->backgroundImageAnalysisDict() == collage.backgroundImageAnalysisDict())) {
        return false;
    }
    const auto rest = [](const Collage& c) {
        JsonObject dictionary;
        c.addMyPropertiesTo(dictionary, false, Collage::CellMaps::Placeholders);
        return dictionary;
    };
    return rest(*m_held) == rest(collage);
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
