// Undo: whole-collage snapshots per checkpoint, and the follow-up work of observed settings.

#include "app/core/collagecreatorcontroller.h"

#include "app/core/collagesnapshotcommand.h"
#include "app/core/projectdocument.h"
#include "mosaic/collagefactory.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QTimer>
#include <QUndoStack>

#include <map>
#include <utility>

namespace quillon {

void CollageCreatorController::makeDocumentDirty(const QString& actionName) {
    if (m_snapshotHeld) return;
    pushUndoStep(undoSnapshotOf(*m_collage), actionName, m_undoRunControl);
}

void CollageCreatorController::continueUndoRun(const QString& control) {
    // Input on another control ends the run under way.
    if (control != m_openUndoRun) closeUndoMerging();
    if (m_undoRunControl.isEmpty()) {
        // The input being handled ends with this turn of the event loop.
        QMetaObject::invokeMethod(
            this, [this] { m_undoRunControl.clear(); }, Qt::QueuedConnection);
    }
    m_undoRunControl = control;
    m_openUndoRun = control;
    m_undoRunTimer->start();
}

void CollageCreatorController::endUndoRun(const QString& control) {
    if (control.isEmpty() || control != m_openUndoRun) return;
    // What the control does as it loses the focus (a field taking its typed value) is a step
    // of its own.
    m_undoRunControl.clear();
    closeUndoMerging();
}

std::unique_ptr<Collage> CollageCreatorController::takeDeferredUndoSnapshot() const {
    if (m_snapshotHeld) return nullptr;
    return undoSnapshotOf(*m_collage);
}

void CollageCreatorController::registerDeferredUndoStep(std::unique_ptr<Collage> snapshot,
                                                        const QString& actionName) {
    if (!snapshot || m_snapshotHeld) return;
    pushUndoStep(std::move(snapshot), actionName, QString());
}

void CollageCreatorController::pushUndoStep(std::unique_ptr<Collage> snapshot,
                                            const QString& actionName, const QString& mergeKey) {
    m_snapshotHeld = true;
    m_document.undoManager().push(new CollageSnapshotCommand(
        std::move(snapshot), actionName,
        [this](std::unique_ptr<Collage> held) { return setupWithSnapshot(std::move(held)); },
        mergeKey));
    // A run's step never stays open past a quiet spell, whatever the input that made it.
    if (!mergeKey.isEmpty()) {
        m_openUndoRun = mergeKey;
        m_undoRunTimer->start();
    }
    // Everything the same command changes belongs to this step; the next turn of the event loop
    // is the checkpoint after which a change takes a new one. A gesture holds it off until it
    // ends.
    if (m_undoGestureDepth == 0 && !m_checkpointPosted) {
        m_checkpointPosted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_checkpointPosted = false;
                if (m_undoGestureDepth != 0) return;
                observeUndoManagerCheckpoint();
                dropUndoRunStepBackAtItsStart();
            },
            Qt::QueuedConnection);
    }
}

void CollageCreatorController::dropUndoRunStepBackAtItsStart() {
    QUndoStack& stack = m_document.undoManager();
    // Only the step on top with nothing to redo above it can take in more of its run; the
    // stack never merges into the step it is clean at.
    const int index = stack.index();
    if (index == 0 || index != stack.count() || stack.isClean()) return;
    const auto* step = dynamic_cast<const CollageSnapshotCommand*>(stack.command(index - 1));
    if (!step || !step->takesInItsRun() || !step->holdsStateOf(*m_collage)) return;
    stack.push(CollageSnapshotCommand::runBackAtItsStart(step->mergeKey()));
}

void CollageCreatorController::closeUndoMerging() {
    m_openUndoRun.clear();
    m_undoRunTimer->stop();
    QUndoStack& stack = m_document.undoManager();
    for (int i = 0; i < stack.count(); ++i) {
        // The stack hands out its commands read-only; every one of them is a step of this
        // controller.
        if (auto* step = dynamic_cast<CollageSnapshotCommand*>(
                const_cast<QUndoCommand*>(stack.command(i)))) {
            step->closeMerging();
        }
    }
}

QString CollageCreatorController::undoNameOfSetting(const QString& key) {
    static const std::map<QString, const char*> kNames = {
        {QStringLiteral("backgroundColor"), QT_TR_NOOP("Background Colour")},
        {QStringLiteral("mainImageOverlayLevel"), QT_TR_NOOP("Overlay")},
        {QStringLiteral("allowCellMirroring"), QT_TR_NOOP("Mirror Tiles")},
        {QStringLiteral("useAllPictures"), QT_TR_NOOP("Use Every Picture")},
        {QStringLiteral("colorizationLevel"), QT_TR_NOOP("Colorization")},
        {QStringLiteral("duplicateSpacing"), QT_TR_NOOP("Repeat Distance")},
        {QStringLiteral("cellSpacing"), QT_TR_NOOP("Tile Spacing")},
    };
    const auto name = kNames.find(key);
    return name == kNames.end() ? tr("Change") : tr(name->second);
}

void CollageCreatorController::observeUndoManagerCheckpoint() { m_snapshotHeld = false; }

void CollageCreatorController::closeUndoStepForSaving() {
    cancelCanvasGesture();
    observeUndoManagerCheckpoint();
}

std::unique_ptr<Collage> CollageCreatorController::setupWithSnapshot(
    std::unique_ptr<Collage> snapshot) {
    std::unique_ptr<Collage> replaced = undoSnapshotOf(*m_collage);
    // Snapshots are made of the engines' collages only; keep the window's collage should one
    // ever be missing.
    if (!snapshot || !replaced) return snapshot;
    // The snapshot itself becomes the window's collage; the command keeps the replaced state.
    std::unique_ptr<Collage> restored = std::move(snapshot);
    restored->setPictureSource(&m_document.collageDocument());
    // The pictures already decoded carry over, so no picture is read from the store again.
    restored->setNsImages(m_collage->nsImages());
    if (restored->mainImagePath() == m_collage->mainImagePath() &&
        !m_collage->mainImage().isNull()) {
        restored->setMainImage(m_collage->mainImage());
    } else if (!restored->mainImagePath().isEmpty()) {
        restored->setBackgroundImageByMd5(restored->mainImagePath());
    }
    setCurrentCollage(std::move(restored));
    return replaced;
}

void CollageCreatorController::beginUndoGesture() {
    // A gesture is a step of its own, whatever came before it.
    closeUndoMerging();
    if (m_undoGestureDepth++ == 0) observeUndoManagerCheckpoint();
}

void CollageCreatorController::endUndoGesture() {
    if (m_undoGestureDepth == 0) return;
    closeUndoMerging();
    if (--m_undoGestureDepth == 0) observeUndoManagerCheckpoint();
}

bool CollageCreatorController::undo() {
    QUndoStack& stack = m_document.undoManager();
    if (isBusy() || !stack.canUndo()) return false;
    observeUndoManagerCheckpoint();
    closeUndoMerging();
    stack.undo();
    return true;
}

bool CollageCreatorController::redo() {
    QUndoStack& stack = m_document.undoManager();
    if (isBusy() || !stack.canRedo()) return false;
    observeUndoManagerCheckpoint();
    closeUndoMerging();
    stack.redo();
    return true;
}

void CollageCreatorController::collageWillChange(Collage&, const QString& key, const QVariant&) {
    // The snapshot must hold the value before the change.
    makeDocumentDirty(undoNameOfSetting(key));
}

void CollageCreatorController::collageDidChange(Collage&, const QString& key, const QVariant&,
                                                const QVariant&) {
    if (!key.isEmpty()) {
        const QByteArray operation =
            "postProcessingCollage" + key.left(1).toUpper().toLatin1() + key.mid(1).toLatin1();
        const int index = metaObject()->indexOfMethod(operation + "()");
        if (index >= 0) metaObject()->method(index).invoke(this, Qt::DirectConnection);
    }
    emit collageSettingsChanged();
    setOnscreenDrawingViewNeedsDisplay();
}

void CollageCreatorController::postProcessingCollageBackgroundColor() {}

void CollageCreatorController::postProcessingCollageDuplicateSpacing() {
    m_collage->requireMosaicReGeneration();
    setZoomViewNeedsDisplay();
}

void CollageCreatorController::postProcessingCollageAllowCellMirroring() {
    m_collage->requireMosaicReGeneration();
    setZoomViewNeedsDisplay();
}

void CollageCreatorController::postProcessingCollageUseAllPictures() {
    m_collage->requireMosaicReGeneration();
    setZoomViewNeedsDisplay();
}

}  // namespace quillon
