// Jobs behind the progress sheet: adding pictures and generating; removing pictures, their
// inverse, needs no job.

#include "app/core/collagecreatorcontroller.h"

#include "app/core/addpicturesjob.h"
#include "app/core/jobrunner.h"
#include "app/core/picturelibrarymodel.h"
#include "app/core/projectdocument.h"
#include "app/core/windowservices.h"
#include "base/parallelfor.h"
#include "document/collagedocument.h"
#include "document/packagesave.h"
#include "model/generationtask.h"
#include "model/pvupdateprogress.h"
#include "mosaic/collagefactory.h"

#include <QSet>
#include <QTimer>

#include <memory>
#include <utility>

namespace quillon {

void CollageCreatorController::relayJobProgress(const QString& text) {
    m_services.setProgressSheetExplanation(text);
}

bool CollageCreatorController::addImagesFromDirectoriesOrFiles(const QStringList& paths) {
    if (isBusy()) return false;
    // The step is taken only when a picture comes: an add that finds none leaves the project as
    // it was.
    // Held through a shared holder: the completion is copyable, the step takes the snapshot over.
    auto before = std::make_shared<std::unique_ptr<Collage>>(takeDeferredUndoSnapshot());
    m_services.showProgressSheet(tr("Adding Pictures..."), PVUpdateProgress::explanationText());

    AddPicturesInput input;
    input.paths = paths;
    input.mosaicWidth = m_collage->width();
    input.mosaicHeight = m_collage->height();
    for (const QString& id : m_collage->images()) input.existingIds.insert(id);
    input.existingPicturesCount = m_collage->images().size();
    input.tempFolder = m_document.collageDocument().pictureStore().temporaryFolder();
    input.decodeBudget = &m_document.collageDocument().pictureStore().decodeBudget();

    return m_jobRunner->run<AddPicturesResult>(
        [input = std::move(input)](PVUpdateProgress& progress) {
            return addPicturesBackgroundOperation(input, progress, defaultThreadCount());
        },
        [this, before](Result<AddPicturesResult> added) {
            if (!added) {
                m_services.endProgressSheet();
                showError(added.error());
                return;
            }
            if (!added.value().ids.isEmpty() && *before) {
                registerDeferredUndoStep(std::move(*before), tr("Add Pictures"));
            }
            installAddedPictures(std::move(added).value());
            m_services.endProgressSheet();
        });
}

void CollageCreatorController::installAddedPictures(AddPicturesResult&& added) {
    // Files that are no pictures (or pictures the library has) change nothing: the mosaic stays.
    if (!added.ids.isEmpty()) {
        m_document.collageDocument().addImages(std::move(added.containers));
        m_collage->addPictures(added.ids, added.drawingImages, added.paths, added.faceRects);
        m_collage->requireMosaicReGeneration();
    }
    m_lastSkippedFileCount = added.skippedFiles;
    m_libraryModel->reload();
    resetImageCountField();
    // The count field says how many files could not be added, until the library changes again.
    if (added.skippedFiles > 0) {
        m_imageCountText +=
            QStringLiteral(" \u2014 ") +
            (added.skippedFiles == 1 ? tr("1 file could not be added")
                                     : tr("%1 files could not be added").arg(added.skippedFiles));
        emit imageCountTextChanged(m_imageCountText);
    }
    setZoomViewNeedsDisplay();
    setOnscreenDrawingViewNeedsDisplay();
}

void CollageCreatorController::removePictures(const std::vector<qint64>& indexes) {
    if (isBusy() || indexes.empty()) return;
    makeDocumentDirty(tr("Remove Pictures"));
    startBusySpinner();
    m_collage->removePictures(indexes);
    setZoomViewNeedsDisplay();
    m_libraryModel->reload();
    resetImageCountField();
    setOnscreenDrawingViewNeedsDisplay();
}

bool CollageCreatorController::generateMosaicLayout() {
    if (isBusy()) return false;
    std::shared_ptr<GenerationTask> task = m_collage->makeGenerationTask();
    if (!task) return false;
    // A refused generation changes nothing, so its step is taken when the result is installed.
    // Held through a shared holder: the completion is copyable, the step takes the snapshot over.
    auto before = std::make_shared<std::unique_ptr<Collage>>(takeDeferredUndoSnapshot());
    m_services.showProgressSheet(tr("Generating Mosaic..."), PVUpdateProgress::explanationText());
    const Collage* generated = m_collage.get();
    // The worker installs the result into a copy and draws it for the canvas too, so that the
    // GUI thread only takes both over.
    const std::shared_ptr<GeneratedMosaic> mosaic = prepareGeneratedMosaic();
    return m_jobRunner->run<Status>(
        [task, mosaic](PVUpdateProgress& progress) {
            const int threads = defaultThreadCount();
            Status status = task->run(&progress, threads);
            if (status) drawGeneratedMosaic(*mosaic, *task, threads);
            return status;
        },
        [this, task, generated, before, mosaic](Result<Status> result) {
            m_services.endProgressSheet();
            const Status status = result ? result.value() : Status(result.error());
            if (!status) {
                showError(status.error());
            } else if (m_collage.get() == generated) {
                if (*before) {
                    registerDeferredUndoStep(std::move(*before), tr("Generate Mosaic"));
                }
                if (installGeneratedMosaic(*mosaic)) return;
                task->install(*m_collage);
            }
            setOnscreenDrawingViewNeedsDisplay();
        });
}

bool CollageCreatorController::saveInBackground(const SavePreparation& prepare,
                                                SaveWritten written) {
    if (isBusy()) return false;
    closeUndoStepForSaving();
    // A copy made in milliseconds; its design, which takes longer, is written with the package.
    std::unique_ptr<const Collage> snapshot = undoSnapshotOf(*m_collage);
    if (!snapshot) return false;
    Result<std::unique_ptr<PackageSave>> prepared = prepare(std::move(snapshot));
    if (!prepared) {
        if (written) written(nullptr, prepared.error());
        return true;
    }
    // Shared by the job, which writes it, and the completion, which hands it back after the
    // job's thread has ended.
    auto held = std::make_shared<std::unique_ptr<PackageSave>>(std::move(prepared).value());
    const bool started = m_jobRunner->run<bool>(
        [held](PVUpdateProgress&) {
            (*held)->write();
            return true;
        },
        [this, held, written = std::move(written)](Result<bool> result) {
            endSaving();
            std::optional<Error> failure;
            if (!result) failure = result.error();
            if (written) written(failure ? nullptr : std::move(*held), std::move(failure));
        });
    if (!started) return false;
    if (!m_savingSheetTimer) {
        m_savingSheetTimer = new QTimer(this);
        m_savingSheetTimer->setSingleShot(true);
        connect(m_savingSheetTimer, &QTimer::timeout, this, [this] {
            if (!isBusy() || m_savingSheetShown) return;
            m_savingSheetShown = true;
            m_services.showProgressSheet(tr("Saving..."), QString());
        });
    }
    m_savingSheetTimer->start(kSavingSheetDelayMs);
    return true;
}

void CollageCreatorController::endSaving() {
    m_savingSheetTimer->stop();
    if (std::exchange(m_savingSheetShown, false)) m_services.endProgressSheet();
}

}  // namespace quillon
