// The picture library: its count field, removing the selected pictures, the panels that choose
// tile pictures and the main picture, the sample pictures, and drags over the library.

#include "app/core/collagecreatorcontroller.h"

#include "app/core/droppedfiles.h"
#include "app/core/librarydrag.h"
#include "app/core/picturelibrarymodel.h"
#include "app/core/projectdocument.h"
#include "app/core/windowservices.h"
#include "document/collagedocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMimeData>

#include <algorithm>

namespace quillon {

// Each extension appears once in all-lower and once in all-upper case, so a case-sensitive match
// accepts both spellings; a mixed spelling such as "*.Jpg" matches neither.
QStringList CollageCreatorController::pictureFilePatterns() {
    return {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
            QStringLiteral("*.tif"), QStringLiteral("*.tiff"), QStringLiteral("*.gif"),
            QStringLiteral("*.bmp"), QStringLiteral("*.JPG"),  QStringLiteral("*.JPEG"),
            QStringLiteral("*.PNG"), QStringLiteral("*.TIF"),  QStringLiteral("*.TIFF"),
            QStringLiteral("*.GIF"), QStringLiteral("*.BMP")};
}

// The field is the tile count, a space and the translated label, so 250 tile pictures give "250
// Tile Pictures"; the signal carries the new text so that views showing the field redraw it.
void CollageCreatorController::resetImageCountField() {
    m_imageCountText =
        QStringLiteral("%1 %2").arg(m_collage->images().size()).arg(tr("Tile Pictures"));
    emit imageCountTextChanged(m_imageCountText);
}

// The delete command from the collection view takes the same path as the remove button, so the two
// cannot drift apart.
void CollageCreatorController::deleteImagesSelectedInCollectionView() {
    removeImageButtonClicked();
}

void CollageCreatorController::removeImageButtonClicked() {
    // The selected rows are gathered and sorted ascending before removal, so a selection made in
    // the order 7, 2, 5 reaches removePictures as 2, 5, 7.
    std::vector<qint64> indexes;
    for (const QModelIndex& index : m_librarySelection->selectedIndexes()) {
        indexes.push_back(index.row());
    }
    std::sort(indexes.begin(), indexes.end());
    removePictures(indexes);
}

// The model's origin tag is compared against a drag's data in validateDrop and acceptDrop to tell
// drags started in this library from drags coming from elsewhere.
QByteArray CollageCreatorController::libraryDragOrigin() const {
    return m_libraryModel->dragOrigin();
}

void CollageCreatorController::addImageButtonClicked() { selectMultiplePictureFiles(); }

// Files and whole folders may be chosen together; the chosen paths are handed on as one list, and
// an empty list adds nothing.
void CollageCreatorController::selectMultiplePictureFiles() {
    if (isBusy()) return;
    OpenPanelRequest panel;
    panel.title = tr("Select Photos");
    panel.canChooseFiles = true;
    panel.canChooseDirectories = true;
    panel.allowsMultipleSelection = true;
    panel.allowedFilePatterns = pictureFilePatterns();
    m_services.runOpenPanel(panel, [this](const QStringList& paths) {
        if (!paths.isEmpty()) addImagesFromDirectoriesOrFiles(paths);
    });
}

// Only one file may be chosen, and only the first path is used; folders cannot be picked here.
void CollageCreatorController::selectBackgroundPictureFile() {
    if (isBusy()) return;
    OpenPanelRequest panel;
    panel.title = tr("Select Photo");
    panel.canChooseFiles = true;
    panel.canChooseDirectories = false;
    panel.allowsMultipleSelection = false;
    panel.allowedFilePatterns = pictureFilePatterns();
    m_services.runOpenPanel(panel, [this](const QStringList& paths) {
        if (!paths.isEmpty()) setBackgroundPicture(paths.first());
    });
}

// Returns false when busy or when the picture cannot be stored; a stored error with an empty title
// is shown under a generic title, keeping its message.
bool CollageCreatorController::setBackgroundPicture(const QString& path) {
    if (isBusy()) return false;
    // The picture is stored first, so that a file that is no picture changes nothing, not even
    // the undo steps.
    Result<QString> stored = m_document.collageDocument().addImageFromPath(
        path, m_collage->width(), m_collage->height(), m_collage->images().size(), true);
    if (!stored) {
        showError(Error{stored.error().title.isEmpty() ? tr("The picture could not be used")
                                                       : stored.error().title,
                        stored.error().message});
        return false;
    }
    startBusySpinner();
    makeDocumentDirty(tr("Set Background Picture"));
    m_collage->setBackgroundImageByMd5(stored.value());
    // The pan and zoom of the previous main picture are cleared, and the mosaic is marked for
    // regeneration because its tiles were matched against the old picture.
    m_collage->setMainImagePanZoom(std::nullopt);
    m_collage->requireMosaicReGeneration();
    emit collageSettingsChanged();
    setZoomViewNeedsDisplay();
    setMainImageHolderViewNeedsDisplay();
    setOnscreenDrawingViewNeedsDisplay();
    return true;
}

// A "data" folder next to the executable is preferred; otherwise ../share/quillon relative to it
// is used, cleaned, so /opt/q/bin gives /opt/q/share/quillon.
QString CollageCreatorController::applicationResourceFolder() {
    const QDir executableFolder(QCoreApplication::applicationDirPath());
    const QString buildTree = executableFolder.filePath(QStringLiteral("data"));
    if (QFileInfo(buildTree).isDir()) return buildTree;
    return QDir::cleanPath(executableFolder.filePath(QStringLiteral("../share/quillon")));
}

// Index 1 picks the 400 set and index 2 the 600 set; any other index returns without doing
// anything.
void CollageCreatorController::addSampleTilePicturesButtonClicked(int itemIndex) {
    if (isBusy()) return;
    QString name;
    if (itemIndex == 1) {
        name = QStringLiteral("sample_tile_pictures_400");
    } else if (itemIndex == 2) {
        name = QStringLiteral("sample_tile_pictures_600");
    } else {
        return;
    }
    const QString folder = QDir(m_resourceFolder).filePath(name);
    // A missing folder is reported with its path in native separators, so the user sees where it
    // was looked for.
    if (!QFileInfo(folder).isDir()) {
        showError(Error{tr("The sample pictures could not be found"),
                        tr("Quillon looked for them in the folder \u201C%1\u201D. Installing "
                           "Quillon again puts them back.")
                            .arg(QDir::toNativeSeparators(folder))});
        return;
    }
    addImagesFromDirectoriesOrFiles({folder});
}

// The library check comes first, so a drag started in this library is offered as a move and is
// never taken for dropped files; other file drags are copies, and everything else is ignored.
Qt::DropAction CollageCreatorController::validateDrop(const QMimeData& data) const {
    if (LibraryDrag::comesFrom(data, libraryDragOrigin())) return Qt::MoveAction;
    if (DroppedFiles::from(data).kind != DroppedFiles::Kind::None) return Qt::CopyAction;
    return Qt::IgnoreAction;
}

// Returns false while busy and for drags from this library; dropped local files are added and
// their result returned, and drops without a local file show the help alert instead.
bool CollageCreatorController::acceptDrop(const QMimeData& data) {
    if (isBusy() || LibraryDrag::comesFrom(data, libraryDragOrigin())) return false;
    const DroppedFiles dropped = DroppedFiles::from(data);
    switch (dropped.kind) {
        case DroppedFiles::Kind::Files:
            return addImagesFromDirectoriesOrFiles(dropped.paths);
        case DroppedFiles::Kind::NoLocalFile:
            showAddingPicturesHelp();
            return false;
        case DroppedFiles::Kind::None:
            break;
    }
    return false;
}

void CollageCreatorController::showAddingPicturesHelp() {
    // The three numbered steps and their heading are built first and then put in place of %1 in
    // the alert's message.
    const QString steps = QStringLiteral("%1\n\n1. %2\n2. %3\n3. %4")
                              .arg(tr("Steps to add pictures from Photos app"),
                                   tr("Open Finder and create a new folder."),
                                   tr("Drag pictures that you want to add from Photos app to the "
                                      "new folder in Finder."),
                                   tr("Add pictures from folder to Quillon."));
    m_services.showAlert(AlertRequest{
        tr("Add Pictures from either Photos app or iPhoto"),
        tr("%1\n\n\nYou can add pictures from iPhoto in two ways:\n\nMethod 1:\nOpen iPhoto and "
           "drag pictures from your photo albums in the panel on the left.\n\nMethod 2:\n1. Click "
           "the + button on the left. This will open a file selection window.\n2. Select photos "
           "from the MEDIA category on the left in the window that opens.")
            .arg(steps),
        {tr("OK")}});
}

}  // namespace quillon
