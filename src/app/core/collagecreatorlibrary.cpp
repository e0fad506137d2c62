// The picture library: its count field, removing the selected pictures, and the panels that
// choose tile pictures and the main picture.

#include "app/core/collagecreatorcontroller.h"

#include "app/core/picturelibrarymodel.h"
#include "app/core/projectdocument.h"
#include "app/core/windowservices.h"
#include "document/collagedocument.h"

#include <QItemSelectionModel>

#include <algorithm>

namespace quillon {

QStringList CollageCreatorController::pictureFilePatterns() {
    return {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
            QStringLiteral("*.tif"), QStringLiteral("*.tiff"), QStringLiteral("*.gif"),
            QStringLiteral("*.bmp"), QStringLiteral("*.JPG"),  QStringLiteral("*.JPEG"),
            QStringLiteral("*.PNG"), QStringLiteral("*.TIF"),  QStringLiteral("*.TIFF"),
            QStringLiteral("*.GIF"), QStringLiteral("*.BMP")};
}

void CollageCreatorController::resetImageCountField() {
    m_imageCountText =
        QStringLiteral("%1 %2").arg(m_collage->images().size()).arg(tr("Tile Pictures"));
    emit imageCountTextChanged(m_imageCountText);
}

void CollageCreatorController::deleteImagesSelectedInCollectionView() {
    removeImageButtonClicked();
}

void CollageCreatorController::removeImageButtonClicked() {
    std::vector<qint64> indexes;
    for (const QModelIndex& index : m_librarySelection->selectedIndexes()) {
        indexes.push_back(index.row());
    }
    std::sort(indexes.begin(), indexes.end());
    removePictures(indexes);
}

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
    m_collage->setMainImagePanZoom(std::nullopt);
    m_collage->requireMosaicReGeneration();
    emit collageSettingsChanged();
    setZoomViewNeedsDisplay();
    setMainImageHolderViewNeedsDisplay();
    setOnscreenDrawingViewNeedsDisplay();
    return true;
}

}  // namespace quillon
