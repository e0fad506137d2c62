/*
 * Ties a project's package document to its window. Opening reads a package and its design,
 * makeWindowControllers builds the controller that shows it, and saves and reverts move data
 * between the controller's collage and the package. A save runs prepareSave, then the package's
 * write, then finishSave, whether on this thread or through the controller's background job. The
 * undo stack's clean state is the edited flag, and m_undoGeneration, bumped on every index change,
 * lets finishSave tell whether the project changed while it wrote.
 */
#include "app/core/projectdocument.h"

#include "app/core/collagecreatorcontroller.h"
#include "document/packagepath.h"
#include "document/packagesave.h"

#include <QFileInfo>
#include <QSettings>

#include <utility>

namespace quillon {

ProjectDocument::ProjectDocument(QObject* parent)
    : ProjectDocument(std::make_unique<CollageDocument>(), QString(), std::nullopt, parent) {}

ProjectDocument::ProjectDocument(std::unique_ptr<CollageDocument> document, const QString& fileName,
                                 std::optional<DesignLoad> design, QObject* parent)
    : QObject(parent),
      m_document(document ? std::move(document) : std::make_unique<CollageDocument>()),
      m_design(std::move(design)),
      m_fileName(fileName) {
    m_undoStack.setUndoLimit(kLevelsOfUndo);
    // cleanChanged reports clean, so the edited signal carries its negation.
    connect(&m_undoStack, &QUndoStack::cleanChanged, this,
            [this](bool clean) { emit editedChanged(!clean); });
    connect(&m_undoStack, &QUndoStack::indexChanged, this, [this] { ++m_undoGeneration; });
}

ProjectDocument::~ProjectDocument() {
    // The controller's job and collage refer to the pictures and to this document.
    m_controller.reset();
    // The lambdas above capture this; disconnecting keeps the undo stack, which is destroyed after
    // this body, from reaching them.
    QObject::disconnect(&m_undoStack, nullptr, this, nullptr);
}

ProjectDocument::Opening ProjectDocument::openPackage(const QString& path, QSettings& settings) {
    Opening opening;
    Result<std::unique_ptr<CollageDocument>> read = CollageDocument::readFromPackage(path);
    if (!read) {
        Error error = read.error();
        // Whether the project is missing is found by comparing the error text with the message
        // given for a path that does not exist.
        opening.missing = error.message == CollageDocument::doesNotExistMessage(path);
        // An error without a title takes the title of the generic could-not-open alert.
        if (error.title.isEmpty()) error.title = DesignLoader::couldNotOpenAlert().title;
        opening.alerts.push_back(std::move(error));
        return opening;
    }
    std::unique_ptr<CollageDocument> document = std::move(read).value();
    DesignLoad design =
        DesignLoader::loadDesign(document->jsonData().value_or(QByteArray()), *document, settings);
    if (design.couldNotOpen || !design.collage) {
        opening.alerts = design.alerts();
        // A failed design with no alerts of its own still reports the generic one.
        if (opening.alerts.empty()) opening.alerts.push_back(DesignLoader::couldNotOpenAlert());
        return opening;
    }
    // The project keeps the path the user named (a link to the package stays the way to it).
    opening.document = std::make_unique<ProjectDocument>(
        std::move(document), PackagePath::clean(path), std::move(design));
    return opening;
}

CollageCreatorController& ProjectDocument::makeWindowControllers(WindowServices& services) {
    if (!m_controller) {
        m_controller = std::make_unique<CollageCreatorController>(*this, services);
        if (m_design) {
            // The design is handed over once and then dropped, so a second call only returns the
            // controller.
            m_controller->setupInitialCollageWithDesignLoad(std::move(*m_design));
            m_design.reset();
        }
    }
    return *m_controller;
}

QString ProjectDocument::displayName() const {
    if (m_fileName.isEmpty()) {
        return m_untitledName.isEmpty() ? tr("Untitled") : m_untitledName;
    }
    // For /Projects/Summer.v2.pkg the name is Summer.v2: only the last suffix goes.
    return QFileInfo(m_fileName).completeBaseName();
}

void ProjectDocument::setUntitledName(const QString& name) { m_untitledName = name; }

void ProjectDocument::setPrintOrientation(QPageLayout::Orientation orientation) {
    m_printOrientation = orientation;
}

Status ProjectDocument::saveToPackage(const QString& path) {
    Result<std::unique_ptr<PackageSave>> prepared = prepareSave(path);
    if (!prepared) return prepared.error();
    std::unique_ptr<PackageSave> save = std::move(prepared).value();
    // Taken before writing, so that finishSave can detect a change made during the write.
    const quint64 generation = m_undoGeneration;
    save->write();
    return finishSave(std::move(save), generation);
}

bool ProjectDocument::saveToPackageInBackground(const QString& path,
                                                std::function<void(Status)> done) {
    if (!m_controller || m_controller->isBusy()) return false;
    const quint64 generation = m_undoGeneration;
    // Set before the job starts so that isSaving is true throughout, and cleared again when the
    // controller refuses the job.
    m_saving = true;
    const bool started = m_controller->saveInBackground(
        [this, path](std::unique_ptr<const Collage> snapshot) {
            return m_document->prepareCollageSave(path, std::move(snapshot));
        },
        [this, generation, done](std::unique_ptr<PackageSave> save, std::optional<Error> failure) {
            m_saving = false;
            // A failure of the job is passed on as it is; only a written package goes through
            // finishSave.
            const Status saved =
                failure ? Status(std::move(*failure)) : finishSave(std::move(save), generation);
            if (done) done(saved);
        });
    if (!started) m_saving = false;
    return started;
}

Result<std::unique_ptr<PackageSave>> ProjectDocument::prepareSave(const QString& path) {
    if (!m_controller) {
        return Error{tr("The document could not be saved"), tr("It has no window.")};
    }
    // Closes the open undo step before the collage is read, so the package holds the gesture in
    // full.
    m_controller->closeUndoStepForSaving();
    return m_document->prepareCollageSave(path, m_controller->collage());
}

Status ProjectDocument::finishSave(std::unique_ptr<PackageSave> save, quint64 undoGeneration) {
    // Both are read before save is moved into the document's finishSave.
    const QString target = save->requestedPath();
    // A new package in place belongs to the project even when the save reports a failure after
    // putting it there.
    const bool placed = save->isPlaced();
    const Status saved = m_document->finishSave(std::move(save));
    if (!placed) return saved;
    if (target != m_fileName) {
        m_fileName = target;
        emit fileNameChanged(m_fileName);
    }
    // The package holds the project as it was when the save began: a change made since is not
    // in it, and no step of the undo stack is the package then.
    if (m_undoGeneration == undoGeneration) {
        m_undoStack.setClean();
    } else {
        // resetClean leaves no index clean, so the project stays edited even after undoing back to
        // where the save began.
        m_undoStack.resetClean();
    }
    return saved;
}

Status ProjectDocument::revertToSaved(QSettings& settings) {
    if (m_fileName.isEmpty() || !m_controller) {
        return Error{tr("The document could not be reverted"), tr("It has never been saved.")};
    }
    if (m_controller->isBusy()) {
        return Error{tr("The document could not be reverted"),
                     tr("Wait until the current operation has finished.")};
    }
    // Read again with the package's lock, so that no other process takes it meanwhile.
    Result<std::unique_ptr<CollageDocument>> read = m_document->readAgain();
    if (!read) {
        Error error = read.error();
        if (error.title.isEmpty()) error.title = DesignLoader::couldNotOpenAlert().title;
        return error;
    }
    std::unique_ptr<CollageDocument> document = std::move(read).value();
    DesignLoad design =
        DesignLoader::loadDesign(document->jsonData().value_or(QByteArray()), *document, settings);
    // The project is untouched up to here; every failure returns before anything is swapped.
    if (design.couldNotOpen || !design.collage) return DesignLoader::couldNotOpenAlert();

    // The undo steps describe the project as it was before; the window's collage is replaced
    // before the pictures it draws go.
    m_undoStack.clear();
    // After the swap the old document sits in document. It is released only after the controller
    // shows the new design, so the old collage never draws pictures that are already gone.
    std::swap(m_document, document);
    m_controller->setupInitialCollageWithDesignLoad(std::move(design));
    document.reset();
    // The new stack is empty and clean: the project matches its file.
    m_undoStack.setClean();
    return {};
}

}  // namespace quillon
