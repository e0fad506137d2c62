// The commands that send the mosaic out of the window: sharing, printing (in the desktop's
// picture viewer or through the print panel), the picture arrangement and the template
// information.

#include "app/core/collagecreatorcontroller.h"

#include "app/core/desktopsharing.h"
#include "app/core/jobrunner.h"
#include "app/core/printoperation.h"
#include "app/core/projectdocument.h"
#include "app/core/temporaryfolders.h"
#include "app/core/utilityfunctions.h"
#include "app/core/windowservices.h"
#include "base/parallelfor.h"
#include "document/collageexporter.h"
#include "model/collagerenderer.h"
#include "model/pvupdateprogress.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillon {

namespace {

// Each export writes its picture under one of these fixed names inside a folder made just for that
// export, so the name is never shared between two exports.
constexpr const char* kSharedPictureName = "Quillon.jpeg";
constexpr const char* kPrintedPictureName = "print-me.jpeg";

// Bands of the one-piece render of a shared or printed picture.
constexpr int kRenderBands = 64;

}  // namespace

// ---- Sharing ------------------------------------------------------------------------------

QList<CollageCreatorController::ShareMenuItem> CollageCreatorController::shareMenuItems() const {
    // Four services are always listed; Email and Set Desktop Picture appear only when the desktop
    // reports it can do them, and Flickr is always placed after the Email slot. FileManager is
    // never offered here, though share handles it.
    QList<ShareMenuItem> items = {
        {SharingService::Facebook, tr("Facebook"), QStringLiteral("web-browser")},
        {SharingService::Twitter, tr("Twitter"), QStringLiteral("web-browser")},
        {SharingService::Instagram, tr("Instagram"), QStringLiteral("phone")},
        {SharingService::WhatsApp, tr("WhatsApp"), QStringLiteral("phone")},
    };
    DesktopSharing& desktop = m_services.desktopSharing();
    if (desktop.canComposeEmail()) {
        items.append({SharingService::Email, tr("Email"), QStringLiteral("mail-message-new")});
    }
    items.append({SharingService::Flickr, tr("Flickr"), QStringLiteral("web-browser")});
    if (desktop.canSetDesktopPicture()) {
        items.append({SharingService::DesktopPicture, tr("Set Desktop Picture"),
                      QStringLiteral("preferences-desktop-wallpaper")});
    }
    return items;
}

void CollageCreatorController::share(SharingService service) {
    // Instagram and WhatsApp first show an explanatory alert; every other service goes straight to
    // the export.
    switch (service) {
        case SharingService::Facebook:
            fbShare();
            return;
        case SharingService::Twitter:
            twShare();
            return;
        case SharingService::Flickr:
            flShare();
            return;
        case SharingService::Instagram:
            instagramShare();
            return;
        case SharingService::WhatsApp:
            whatsappShare();
            return;
        case SharingService::Email:
            emShare();
            return;
        case SharingService::DesktopPicture:
            setDesktopPicture();
            return;
        case SharingService::FileManager:
            callExportBeforeShareOn(SharingService::FileManager);
            return;
    }
}

void CollageCreatorController::fbShare() { callExportBeforeShareOn(SharingService::Facebook); }

void CollageCreatorController::twShare() { callExportBeforeShareOn(SharingService::Twitter); }

void CollageCreatorController::flShare() { callExportBeforeShareOn(SharingService::Flickr); }

void CollageCreatorController::emShare() { callExportBeforeShareOn(SharingService::Email); }

void CollageCreatorController::setDesktopPicture() {
    callExportBeforeShareOn(SharingService::DesktopPicture);
}

// Button 0, "Show in File Manager", continues to the export in shareonInstagramOrWhatsappDidEnd;
// Cancel does nothing.
void CollageCreatorController::instagramShare() {
    if (isBusy()) return;
    m_services.showAlert(
        AlertRequest{tr("Posting to Instagram is a two step process"),
                     QStringLiteral("1. %1\n2. %2")
                         .arg(tr("Use the file manager to transfer picture to iPhone/iPad"),
                              tr("Use Instagram app on iPhone/iPad to post the picture.")),
                     {tr("Show in File Manager"), tr("Cancel")}},
        [this](int button) { shareonInstagramOrWhatsappDidEnd(button); });
}

void CollageCreatorController::whatsappShare() {
    if (isBusy()) return;
    m_services.showAlert(
        AlertRequest{tr("Posting to WhatsApp is a two step process"),
                     QStringLiteral("1. %1\n2. %2")
                         .arg(tr("Use the file manager to transfer picture to iPhone/iPad"),
                              tr("Use WhatsApp on iPhone/iPad to post the picture.")),
                     {tr("Show in File Manager"), tr("Cancel")}},
        [this](int button) { shareonInstagramOrWhatsappDidEnd(button); });
}

void CollageCreatorController::shareonInstagramOrWhatsappDidEnd(int button) {
    // Only the first button leads on; the export then ends by opening the picture's folder.
    if (button == 0) callExportBeforeShareOn(SharingService::FileManager);
}

// The longer side is capped at kMaximumShareSide and the other side is scaled with it; a square
// takes the second branch, and sizes within the cap pass through unchanged. With the 9600 cap, 100
// x 50000 becomes 19 x 9600, and 1 x 50000 gives 0 x 9600 before being clamped to 1 x 9600.
QSize CollageCreatorController::shareExportSize(qint64 width, qint64 height) {
    qint64 w = width;
    qint64 h = height;
    // In whole numbers, so that 12000 x 8000 gives 9600 x 6400 and not 6399.
    if (w > h && w > kMaximumShareSide) {
        h = h * kMaximumShareSide / w;
        w = kMaximumShareSide;
    } else if (w <= h && h > kMaximumShareSide) {
        w = w * kMaximumShareSide / h;
        h = kMaximumShareSide;
    }
    // A sliver of a collage keeps at least one pixel.
    return QSize(int(std::max<qint64>(w, 1)), int(std::max<qint64>(h, 1)));
}

// The text is the translated sentence, one space and the download page address.
QString CollageCreatorController::twitterShareText() {
    return tr("Checkout this photo mosaic I made using Quillon app!") + QLatin1Char(' ') +
           UtilityFunctions::downloadPageUrl().toString();
}

QString CollageCreatorController::emailShareBody() {
    return tr("Hi,\n\nCheckout this Photo Mosaic!\n\nBest Regards,\n\n\n----------------------  "
              "----------------------  ----------------------\nMosaic created using Quillon "
              "software: ") +
           UtilityFunctions::downloadPageUrl().toString() + QStringLiteral(" \n\n\n\n");
}

// Nothing is exported while busy or while the mosaic needs regenerating. Each share gets its own
// temporary folder; the folder is removed again only when the export fails. The folder and path
// are captured by value because the export finishes later.
void CollageCreatorController::callExportBeforeShareOn(SharingService service) {
    if (isBusy()) return;
    if (m_collage->needsMosaicReGeneration()) {
        showAlertToGenerateMosaicBeforeExporting();
        return;
    }
    const QSize size = shareExportSize(m_collage->width(), m_collage->height());
    Result<QString> folder = m_temporaryFolders->makeFolder();
    if (!folder) {
        showOutwardError(folder.error());
        return;
    }
    const QString path = QDir(folder.value()).filePath(QString::fromLatin1(kSharedPictureName));
    exportForSharingOrPrinting(path, size,
                               [this, folder = folder.value(), path, service](Status exported) {
                                   if (!exported) {
                                       m_temporaryFolders->remove(folder);
                                       showOutwardError(exported.error());
                                       return;
                                   }
                                   callShareOnServiceAfterSuccessfulExport(path, service);
                               });
}

void CollageCreatorController::callShareOnServiceAfterSuccessfulExport(const QString& picture,
                                                                       SharingService service) {
    // The folder that holds the picture is the one the file manager is asked to open.
    UrlOpener& opener = m_services.urlOpener();
    const QString folder = QFileInfo(picture).absolutePath();
    // A web page or the phone takes the picture from the file manager.
    const auto showInFileManager = [&] {
        // Returns false after reporting the picture's path, so callers can stop.
        if (opener.openUrl(QUrl::fromLocalFile(folder))) return true;
        showOutwardError(Error{tr("The mosaic could not be shared"),
                               tr("No file manager opened the folder of the picture. You find "
                                  "it here:\n%1")
                                   .arg(QDir::toNativeSeparators(picture))});
        return false;
    };
    // The file manager is opened first so the user can pick up the picture; only if that works is
    // the share page opened, and each failure is reported on its own. Both helpers capture by
    // reference and run only within this call, while the locals still exist.
    const auto openSharePage = [&](const QUrl& page) {
        if (!showInFileManager()) return;
        if (opener.openUrl(page)) return;
        showOutwardError(Error{tr("The mosaic could not be shared"),
                               tr("No web browser took the address. You can open it by "
                                  "hand:\n%1")
                                   .arg(page.toString())});
    };
    // The desktop answers later; the window may be gone by then.
    QPointer<CollageCreatorController> self(this);
    // For every service except a successful desktop picture, the temporary folder is left in
    // place, because the file manager, the share page or the mail draft still needs the file.
    switch (service) {
        case SharingService::Facebook:
            openSharePage(UtilityFunctions::facebookShareUrl(UtilityFunctions::downloadPageUrl()));
            return;
        case SharingService::Twitter:
            openSharePage(UtilityFunctions::twitterShareUrl(twitterShareText()));
            return;
        case SharingService::Flickr:
            openSharePage(UtilityFunctions::flickrUploadUrl());
            return;
        case SharingService::Instagram:
        case SharingService::WhatsApp:
        case SharingService::FileManager:
            showInFileManager();
            return;
        case SharingService::Email:
            m_services.desktopSharing().composeEmail(
                picture, emailShareBody(), [self](Status composed) {
                    // A failure is shown only if the controller still exists when the desktop
                    // answers.
                    if (self && !composed) {
                        self->showOutwardError(composed.error());
                    }
                });
            return;
        case SharingService::DesktopPicture:
            m_services.desktopSharing().setDesktopPicture(picture, [self, folder](Status set) {
                if (!self) return;
                // On failure the folder is kept and only the error is shown.
                if (!set) {
                    self->showOutwardError(set.error());
                    return;
                }
                // The desktop keeps a copy of its own.
                self->m_temporaryFolders->remove(folder);
                self->m_services.showPopUpNotification(tr("Set as Desktop Picture"));
            });
            return;
    }
}

// ---- Printing -----------------------------------------------------------------------------

void CollageCreatorController::printDocument() {
    // Nothing is printed while busy; once the orientation is refreshed, a known picture viewer
    // leads to the alert that offers both roads, and without one the print panel is used directly.
    if (isBusy()) return;
    // The collage may have turned since the orientation was last set (an undo does not set
    // it): the print follows the collage as it is now.
    setPrintInfoOrientation();
    const QString viewer = m_services.desktopSharing().defaultPictureViewerName();
    if (!viewer.isEmpty()) {
        printUsingPreview(viewer);
        return;
    }
    runPrintPanel();
}

// The buttons map to indexes 0 (the print panel), 1 (open in the viewer) and 2 (Cancel), which
// printUsingAppsDidEnd interprets.
void CollageCreatorController::printUsingPreview(const QString& viewerName) {
    // The print panel comes first: it is how a desktop program prints. The viewer is the other
    // road, for a user who prints pictures from there.
    m_services.showAlert(
        AlertRequest{tr("Print Mosaic from %1").arg(viewerName),
                     tr("Open the image in %1 and print it using File > Print menu at the top of "
                        "%1.")
                         .arg(viewerName),
                     {tr("Print..."), tr("Open in %1 to Print...").arg(viewerName), tr("Cancel")},
                     AlertStyle::Informational},
        [this, viewerName](int button) { printUsingAppsDidEnd(button, viewerName); });
}

// Only a signal is emitted; the page drawing happens later through printMosaic with the device the
// panel supplies.
void CollageCreatorController::runPrintPanel() {
    if (isBusy()) return;
    if (m_collage->needsMosaicReGeneration()) {
        showAlertToGenerateMosaicBeforeExporting();
        return;
    }
    emit printPanelRequested();
}

void CollageCreatorController::printUsingAppsDidEnd(int button, const QString& viewerName) {
    // The print panel does its own busy and regeneration checks, which is why this button returns
    // before the checks below.
    if (button == 0) {
        runPrintPanel();
        return;
    }
    // Cancel and any other index end here, as does the viewer road while busy.
    if (button != 1 || isBusy()) return;
    if (m_collage->needsMosaicReGeneration()) {
        showAlertToGenerateMosaicBeforeExporting();
        return;
    }
    Result<QString> folder = m_temporaryFolders->makeFolder();
    if (!folder) {
        showOutwardError(folder.error());
        return;
    }
    const QString path = QDir(folder.value()).filePath(QString::fromLatin1(kPrintedPictureName));
    // The viewer gets the collage at full size, unlike a shared picture, which is capped by
    // shareExportSize.
    const QSize size(int(m_collage->width()), int(m_collage->height()));
    exportForSharingOrPrinting(
        path, size, [this, folder = folder.value(), path, viewerName](Status exported) {
            if (!exported) {
                m_temporaryFolders->remove(folder);
                showOutwardError(exported.error());
                return;
            }
            // On success the file and its folder are left for the viewer to read.
            if (m_services.urlOpener().openUrl(QUrl::fromLocalFile(path))) return;
            showOutwardError(Error{tr("The mosaic could not be printed"),
                                   tr("%1 did not open the picture. You can open it by hand and "
                                      "print it:\n%2")
                                       .arg(viewerName, QDir::toNativeSeparators(path))});
        });
}

// Refusals are returned as Error values instead of being shown as alerts, so the caller decides
// how to report them.
Status CollageCreatorController::printMosaic(QPagedPaintDevice& device) {
    if (isBusy()) {
        return Error{tr("The mosaic could not be printed"),
                     tr("Print again when the work in progress has ended.")};
    }
    if (m_collage->needsMosaicReGeneration()) {
        return Error{tr("Generate Mosaic"), tr("Please Generate Mosaic before Export.")};
    }
    return runPrintOperation(
        device, QSizeF(double(m_collage->width()), double(m_collage->height())), *this);
}

// Empty sizes give an empty result, which the drawing step treats as nothing to draw. The scale is
// lowered when the device's dpi exceeds kPrintPixelsPerInch, is never more than one collage pixel
// per output pixel, and the area is then capped at kMaximumPrintPixels by scaling both sides by
// the square root, which keeps the aspect ratio. A 2000 x 1000 collage over 8000 x 4000 device
// pixels at a low dpi gives scale min(1, 0.25, 0.25), so 2000 x 1000.
QSize CollageCreatorController::printPictureSize(QSizeF collageSize, QSizeF onDevice, double dpi) {
    if (collageSize.isEmpty() || onDevice.isEmpty()) return {};
    double scale = dpi > kPrintPixelsPerInch ? kPrintPixelsPerInch / dpi : 1.0;
    scale = std::min(
        {scale, collageSize.width() / onDevice.width(), collageSize.height() / onDevice.height()});
    QSizeF pixels = onDevice * scale;
    const double area = pixels.width() * pixels.height();
    if (area > kMaximumPrintPixels) pixels *= std::sqrt(kMaximumPrintPixels / area);
    return QSize(std::max(1, int(std::lround(pixels.width()))),
                 std::max(1, int(std::lround(pixels.height()))));
}

void CollageCreatorController::drawOnCurrentContextForPrintingInBounds(QPainter& painter,
                                                                       const QRectF& bounds) {
    if (isBusy() || bounds.isEmpty()) return;
    startBusySpinner();
    // One picture as large as the page needs, so that a print of thousands of tiles weighs
    // what its page does and not what its pictures do.
    const QPaintDevice* device = painter.device();
    // Without a device, or with a reported dpi of zero, 96 is assumed.
    const double dpi = device && device->logicalDpiX() > 0 ? device->logicalDpiX() : 96.0;
    // The bounds are mapped through the painter's transform to get their size in device pixels.
    const QSize size =
        printPictureSize(bounds.size(), painter.transform().mapRect(bounds).size(), dpi);
    const QImage picture = size.isEmpty() ? QImage()
                                          : renderCollage(*m_collage, size, true, kRenderBands,
                                                          defaultThreadCount(), nullptr);
    // A null picture draws nothing, but the spinner is still stopped below; save and restore keep
    // the smoothing hint from reaching later drawing.
    if (!picture.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(bounds, picture);
        painter.restore();
    }
    m_spinnerRunning = false;
    m_services.stopBusySpinner();
}

// ---- The export behind sharing and printing ------------------------------------------------

void CollageCreatorController::exportForSharingOrPrinting(const QString& path, QSize size,
                                                          std::function<void(Status)> done) {
    // The export's own job: it draws a copy of the collage in stages, whatever the size.
    const bool started = exportToFileForFileType(
        ExportType::Jpeg, kOutwardJpegQuality, tiffCompressionCode(1), size.width(), size.height(),
        path, false, QString(),
        [done](const std::optional<Error>& error) { done(error ? Status(*error) : Status()); });
    // When the export job does not start, done is called at once with an error, so every caller's
    // cleanup and reporting runs on this path as well.
    if (!started) {
        done(Error{tr("The mosaic could not be exported"),
                   tr("Try again when the work in progress has ended.")});
    }
}

// An error with an empty title is shown under a generic export title, keeping its message.
void CollageCreatorController::showOutwardError(const Error& error) {
    m_services.showAlert(
        AlertRequest{error.title.isEmpty() ? tr("The mosaic could not be exported") : error.title,
                     error.message,
                     {tr("OK")}});
}

// ---- Picture arrangement and template information ------------------------------------------

void CollageCreatorController::exportPictureArrangement() {
    if (isBusy()) return;
    // The same comma-separated arrangement text is shown in a sheet here and copied to the
    // clipboard below.
    emit pictureArrangementSheetRequested(m_collage->getCommaSeparatedArrangement());
}

void CollageCreatorController::copyPictureArrangementToPasteboard() {
    if (isBusy()) return;
    // Without a clipboard, the copy is silently skipped.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(m_collage->getCommaSeparatedArrangement());
    }
}

void CollageCreatorController::templateInfoChange() {
    if (isBusy()) return;
    // The sheet reports back through templateInfoChangeDone.
    emit templateInfoSheetRequested();
}

void CollageCreatorController::templateInfoChangeDone(const QString& category1,
                                                      const QString& category2,
                                                      const QString& category3,
                                                      const QString& description) {
    // The four values are stored exactly as given; nothing else is updated here.
    templateCategory1 = category1;
    templateCategory2 = category2;
    templateCategory3 = category3;
    templateDescription = description;
}

}  // namespace quillon
