// Undo: whole-collage snapshots per checkpoint, and the follow-up work of observed settings.

#include "app/core/collagecreatorcontroller.h"

#include "app/core/collagesnapshotcommand.h"
#include "app/core/projectdocument.h"
#include "mosaic/collagefactory.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QUndoStack>

#include <utility>

namespace quillon {

void CollageCreatorController::makeDocumentDirty(const QString& actionName) {
    if (m_snapshotHeld) return;
    m_snapshotHeld = true;
    m_document.undoManager().push(new CollageSnapshotCommand(
        undoSnapshotOf(*m_collage), actionName, [this](std::unique_ptr<Collage> snapshot) {
            return setupWithSnapshot(std::move(snapshot));
        }));
    // Everything the same command changes belongs to this step; the next turn of the event loop
    // is the checkpoint after which a change takes a new one. A gesture holds it off until it
    // ends.
    if (m_undoGestureDepth == 0 && !m_checkpointPosted) {
        m_checkpointPosted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_checkpointPosted = false;
                if (m_undoGestureDepth == 0) observeUndoManagerCheckpoint();
            },
            Qt::QueuedConnection);
    }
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
    if (m_undoGestureDepth++ == 0) observeUndoManagerCheckpoint();
}

void CollageCreatorController::endUndoGesture() {
    if (m_undoGestureDepth == 0) return;
    if (--m_undoGestureDepth == 0) observeUndoManagerCheckpoint();
}

bool CollageCreatorController::undo() {
    QUndoStack& stack = m_document.undoManager();
    if (isBusy() || !stack.canUndo()) return false;
    observeUndoManagerCheckpoint();
    stack.undo();
    return true;
}

bool CollageCreatorController::redo() {
    QUndoStack& stack = m_document.undoManager();
    if (isBusy() || !stack.canRedo()) return false;
    observeUndoManagerCheckpoint();
    stack.redo();
    return true;
}

void CollageCreatorController::collageWillChange(Collage&, const QString&, const QVariant&) {
    // The snapshot must hold the value before the change.
    makeDocumentDirty();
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
