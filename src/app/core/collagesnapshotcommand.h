#pragma once

#include "base/jsonvalue.h"

#include <QString>
#include <QUndoCommand>

#include <functional>

namespace quillon {

// The one undo step of the project window, whatever the edit: the whole collage as a snapshot
// (its project dictionary with the selection). Undo and redo are the same move: the snapshot held
// is installed as the window's collage and the state it replaces is kept in its place, so the
// next move goes back. Pushing the command changes nothing (the edit it records follows it).
class CollageSnapshotCommand : public QUndoCommand {
public:
    // Installs a snapshot as the current collage and answers the snapshot of the collage it
    // replaced.
    using Swap = std::function<JsonObject(JsonObject snapshot)>;

    CollageSnapshotCommand(JsonObject snapshotBefore, const QString& actionName, Swap swap);

    void undo() override;
    void redo() override;

    const JsonObject& heldSnapshot() const { return m_held; }

private:
    void swapHeld();

    JsonObject m_held;
    Swap m_swap;
    bool m_pushed = false;
};

}  // namespace quillon
