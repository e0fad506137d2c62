// Loading the design the document read into the window.

#include "app/core/collagecreatorcontroller.h"

#include "app/core/windowservices.h"

#include <utility>

namespace quillon {

void CollageCreatorController::setupInitialCollageWithDesignLoad(DesignLoad load) {
    if (!load.collage && !load.couldNotOpen && !load.lostPictures) return;
    startBusySpinner();
    if (load.lostPictures) {
        const Error lost = DesignLoader::lostPicturesAlert();
        // Shown as it stands in every language, like its texts.
        m_services.showAlert(AlertRequest{lost.title, lost.message, {QStringLiteral("OK")}});
    }
    if (load.couldNotOpen || !load.collage) {
        giveCouldNotBeOpenedError();
        return;
    }
    updateCollageSizes();
    setCurrentCollage(std::move(load.collage));
    setPrintInfoOrientation();
}

void CollageCreatorController::giveCouldNotBeOpenedError() {
    const Error error = DesignLoader::couldNotOpenAlert();
    m_services.showAlert(AlertRequest{error.title, error.message, {tr("OK")}});
}

}  // namespace quillon
