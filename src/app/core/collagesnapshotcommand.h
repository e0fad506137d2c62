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
    // Never a step of its own: pushed once a run of mergeKey has brought the collage back to the
    // state before it (holdsStateOf), it merges into the run's step and makes it obsolete, so
    // that the stack drops that step and takes back the index and clean state it had before the
    // run (QUndoStack::push). When no open step of the key is on top, the stack drops it alone.
    static CollageSnapshotCommand* runBackAtItsStart(const QString& mergeKey);

    void undo() override;
    void redo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand* other) override;

    const Collage* heldSnapshot() const { return m_held.get(); }
    const QString& mergeKey() const { return m_mergeKey; }
    // Whether a later step of its merge key would still be taken in.
    bool takesInItsRun() const { return !m_mergeKey.isEmpty() && m_mergeOpen; }
    void closeMerging() { m_mergeOpen = false; }
    // Whether collage is, for all that this step gives back, the snapshot it holds: their
    // project dictionaries with the selection (dictionaryRepresentation(false)) are the same.
    // The cells and their statistics are compared as they are held, so that rows the two share
    // cost nothing: the comparison costs what the settings and picture lists do, not the cells.
    bool holdsStateOf(const Collage& collage) const;

private:
    void swapHeld();

    std::unique_ptr<Collage> m_held;
    Swap m_swap;
    QString m_mergeKey;
    bool m_mergeOpen = true;
    bool m_pushed = false;
    bool m_backAtRunStart = false;
};

}  // namespace quillon
