// Loading the design the document read into the window.

#include "app/core/collagecreatorcontroller.h"

#include "app/core/projectdocument.h"
#include "app/core/windowservices.h"

#include <optional>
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
