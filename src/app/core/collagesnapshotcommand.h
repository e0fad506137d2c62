#pragma once

#include "model/collage.h"

#include <QString>
#include <QUndoCommand>

#include <functional>
#include <memory>

namespace quillon {

// The one undo step of the project window, whatever the edit: the whole collage as a snapshot
// (undoSnapshotOf: what its project dictionary with the selection holds, kept as a collage).
// Undo and redo are the same move: the snapshot held is installed as the window's collage and a
// snapshot of the collage it replaces is kept in its place, so the next move goes back. Pushing
// the command changes nothing (the edit it records follows it).
class CollageSnapshotCommand : public QUndoCommand {
public:
    // Installs a snapshot as the current collage and answers the snapshot of the one it
    // replaced.
    using Swap = std::function<std::unique_ptr<Collage>(std::unique_ptr<Collage> snapshot)>;

    // A step with a merge key takes in the steps of the same key pushed right after it (the
    // notches of one wheel turn, the keys of one run of arrows or digits on one control): they
    // stay one step, which goes back to the state before the first of them. It keeps taking
    // them until closeMerging.
    CollageSnapshotCommand(std::unique_ptr<Collage> snapshotBefore, const QString& actionName,
                           Swap swap, const QString& mergeKey = QString());

    void undo() override;
    void redo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand* other) override;

    const Collage* heldSnapshot() const { return m_held.get(); }
    void closeMerging() { m_mergeOpen = false; }

private:
    void swapHeld();

    std::unique_ptr<Collage> m_held;
    Swap m_swap;
    QString m_mergeKey;
    bool m_mergeOpen = true;
    bool m_pushed = false;
};

}  // namespace quillon
