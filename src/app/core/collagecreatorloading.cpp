// Loading the design the document read into the window.

#include "app/core/collagecreatorcontroller.h"

#include "app/core/projectdocument.h"
#include "app/core/windowservices.h"

#include <optional>
#include <utility>

namespace quillon {

void CollageCreatorController::setupInitialCollageWithDesignLoad(DesignLoad load) {
    if (!load.collage && !load.couldNotOpen && !load.lostPictures && !load.unreadablePictures) {
        return;
    }
    startBusySpinner();
    // Pictures the package holds but could not give now are kept (and said so); pictures it no
    // longer holds are gone. Shown as they stand in every language, like their texts.
    if (load.unreadablePictures || load.lostPictures) {
        const Error pictures = load.unreadablePictures ? DesignLoader::unreadablePicturesAlert()
                                                       : DesignLoader::lostPicturesAlert();
        m_services.showAlert(
            AlertRequest{pictures.title, pictures.message, {QStringLiteral("OK")}});
    }
    if (load.couldNotOpen || !load.collage) {
        giveCouldNotBeOpenedError();
        return;
    }
    updateCollageSizes();
    setCurrentCollage(std::move(load.collage));
    setPrintInfoOrientation();
    // A save that was interrupted earlier was undone when the package was read: say so once
    // the window shows what it holds.
    if (const std::optional<Error>& notice = m_document.collageDocument().openingNotice()) {
        m_services.showAlert(AlertRequest{notice->title, notice->message, {tr("OK")}});
    }
}

void CollageCreatorController::giveCouldNotBeOpenedError() {
    const Error error = DesignLoader::couldNotOpenAlert();
    m_services.showAlert(AlertRequest{error.title, error.message, {tr("OK")}});
}

}  // namespace quillon
