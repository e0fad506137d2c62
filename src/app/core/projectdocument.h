#pragma once

#include "base/result.h"
#include "document/collagedocument.h"
#include "document/designloader.h"

#include <QObject>
#include <QPageLayout>
#include <QString>
#include <QUndoStack>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSettings;

namespace quillon {

class CollageCreatorController;
class PackageSave;
class WindowServices;

// One open project as the window sees it: the package's document (picture store and design
// data), the window's undo stack (whose clean state is the edited state), the file it belongs to,
// the print settings and the export defaults, and the one window controller of the project.
class ProjectDocument : public QObject {
    Q_OBJECT
public:
    // The type a project package is opened as.
    static constexpr const char* kDocumentType = "com.corvane.quillondesignproject";
    static constexpr int kLevelsOfUndo = 15;
    static constexpr double kDefaultJpegCompression = 0.96;
    static constexpr qint64 kDefaultTiffCompression = 1;

    // A new, untitled project.
    explicit ProjectDocument(QObject* parent = nullptr);
    // A project of a document that is read already; fileName empty for an untitled one. The
    // design load, when given, is what the window controller shows.
    ProjectDocument(std::unique_ptr<CollageDocument> document, const QString& fileName,
                    std::optional<DesignLoad> design, QObject* parent = nullptr);
    ~ProjectDocument() override;

    // What opening a package gives: the project, or none when it cannot be opened; and the
    // alerts to show, in order (with no project, without a window; else on its window, which the
    // window controller does).
    struct Opening {
        std::unique_ptr<ProjectDocument> document;
        std::vector<Error> alerts;
        // Nothing was found at the path: the user is told that the project does not exist.
        bool missing = false;
    };
    // Reads the package at path and turns its design into the collage the window will show; a
    // package or design that cannot be opened gives no project, so no window can later save an
    // empty design over the user's file. The design's size joins the custom sizes in settings.
    static Opening openPackage(const QString& path, QSettings& settings);

    // Makes the project's window controller (once) and gives it the design read.
    CollageCreatorController& makeWindowControllers(WindowServices& services);
    CollageCreatorController* collageCreatorController() const { return m_controller.get(); }

    CollageDocument& collageDocument() const { return *m_document; }
    QUndoStack& undoManager() { return m_undoStack; }

    // The package's path; empty while untitled.
    const QString& fileName() const { return m_fileName; }
    // The package's name without its extension, or the untitled name.
    QString displayName() const;
    void setUntitledName(const QString& name);
    bool isDocumentEdited() const { return !m_undoStack.isClean(); }

    // Writes the project as a package at path (Save, Save As), on this thread; on success the
    // project belongs to that file and is no longer edited. On failure nothing changes, the file
    // at path included. The save reads the collage as it is now: a gesture under way ends first.
    Status saveToPackage(const QString& path);
    // The same with the writing on a worker, as the window's job (its commands wait meanwhile,
    // and the sheet "Saving..." shows when it takes long). done hears the outcome on this
    // thread, also when the save is refused before it starts. The project is no longer edited
    // only when nothing changed it since the save began. False, doing nothing, while a job runs.
    bool saveToPackageInBackground(const QString& path, std::function<void(Status saved)> done);
    // A background save is under way.
    bool isSaving() const { return m_saving; }
    // Reads the project's file again and shows it, forgetting every change and the undo steps.
    // When the file cannot be opened the project stays as it is and the error says why.
    Status revertToSaved(QSettings& settings);

    // Print settings: the orientation follows the collage's; a print fits on one page.
    QPageLayout::Orientation printOrientation() const { return m_printOrientation; }
    void setPrintOrientation(QPageLayout::Orientation orientation);
    bool printFitsOnePage() const { return true; }

    // Defaults of the export panel.
    double jpegCompression() const { return m_jpegCompression; }
    void setJpegCompression(double compression) { m_jpegCompression = compression; }
    qint64 tiffCompression() const { return m_tiffCompression; }
    void setTiffCompression(qint64 compression) { m_tiffCompression = compression; }

signals:
    void editedChanged(bool edited);
    void fileNameChanged(const QString& fileName);

private:
    // Takes down what a save of the project to path writes; the first of a save's three steps.
    Result<std::unique_ptr<PackageSave>> prepareSave(const QString& path);
    // The last: the project belongs to the package written, and is no longer edited when the undo
    // stack is where it was when the save began (undoGeneration).
    Status finishSave(std::unique_ptr<PackageSave> save, quint64 undoGeneration);

    // Declared in this order so that the controller (and its job, its collage) goes first, then
    // the undo steps, then the pictures they all refer to.
    std::unique_ptr<CollageDocument> m_document;
    std::optional<DesignLoad> m_design;
    QUndoStack m_undoStack;
    QString m_fileName;
    QString m_untitledName;
    QPageLayout::Orientation m_printOrientation = QPageLayout::Landscape;
    double m_jpegCompression = kDefaultJpegCompression;
    qint64 m_tiffCompression = kDefaultTiffCompression;
    // Counts the moves of the undo stack, so that a save knows whether the project changed while
    // it wrote.
    quint64 m_undoGeneration = 0;
    bool m_saving = false;
    std::unique_ptr<CollageCreatorController> m_controller;
};

}  // namespace quillon
