// Export: the commands of the File menu, the export panel's answer, the export job behind the
// progress sheet, and the export counter.

#include "app/core/collagecreatorcontroller.h"

#include "app/core/jobrunner.h"
#include "app/core/projectdocument.h"
#include "app/core/utilityfunctions.h"
#include "app/core/windowservices.h"
#include "base/parallelfor.h"
#include "document/collagedocument.h"
#include "model/pvupdateprogress.h"
#include "mosaic/collagefactory.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <utility>

namespace quillon {

void CollageCreatorController::showAlertToGenerateMosaicBeforeExporting() {
    m_services.showAlert(AlertRequest{
        tr("Generate Mosaic"), tr("Please Generate Mosaic before Export."), {tr("OK")}});
}

void CollageCreatorController::showExportError(const Error& error) {
    // A message without a title says it all and is the alert's text; a title is the alert's
    // text and the message its detail (why the file could not be written).
    if (error.title.isEmpty()) {
        m_services.showAlert(AlertRequest{error.message, QString(), {tr("OK")}});
    } else {
        showError(error);
    }
}

void CollageCreatorController::saveDocumentTo(std::optional<ExportType> type) {
    if (isBusy()) return;
    if (m_collage->needsMosaicReGeneration()) {
        showAlertToGenerateMosaicBeforeExporting();
        return;
    }
    ExportPanelRequest panel;
    panel.title = tr("Export");
    // Beside the project, or else among the user's pictures.
    panel.directory = m_document.fileName().isEmpty()
                          ? QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)
                          : QFileInfo(m_document.fileName()).absolutePath();
    panel.suggestedName = m_document.displayName();
    panel.type =
        type.value_or(m_collage->backgroundIs() == Collage::kBackgroundIsNone ? ExportType::Png
                                                                              : ExportType::Jpeg);
    panel.jpegCompression = m_document.jpegCompression();
    panel.tiffCompression = m_document.tiffCompression();
    m_services.runExportPanel(panel, [this](const ExportPanelAnswer& answer) {
        m_document.setJpegCompression(answer.jpegCompression);
        m_document.setTiffCompression(answer.tiffCompression);
        if (!answer.path.isEmpty())
            saveToURL(exportFilePath(answer.path, answer.type), answer.type);
    });
}

void CollageCreatorController::saveToURL(const QString& path, ExportType type) {
    if (isBusy()) return;
    const qint64 width = m_collage->width();
    const qint64 height = m_collage->height();
    if (const Status fits = checkExportSize(type, width, height); !fits) {
        showExportError(fits.error());
        return;
    }
    exportToFileForFileType(type, m_document.jpegCompression(),
                            tiffCompressionCode(m_document.tiffCompression()), width, height, path,
                            false, QString(), [this, type](const std::optional<Error>& error) {
                                if (error) {
                                    showExportError(*error);
                                } else {
                                    savedSuccessfullyToFileType(type);
                                }
                            });
}

std::unique_ptr<Collage> CollageCreatorController::collageCopyForExport() const {
    // The undo snapshot's copy: the design as its dictionary holds it, without the dictionary's
    // write and read on this thread.
    std::unique_ptr<Collage> copy = undoSnapshotOf(*m_collage);
    if (!copy) return nullptr;
    copy->setPictureSource(&m_document.collageDocument());
    // The pictures already decoded are shared, not read again.
    copy->setNsImages(m_collage->nsImages());
    copy->setMainImage(m_collage->mainImage());
    return copy;
}

bool CollageCreatorController::exportToFileForFileType(ExportType type, double jpegCompression,
                                                       unsigned tiffCompressionCode, qint64 width,
                                                       qint64 height, const QString& path,
                                                       bool openForPrint, const QString& shareOn,
                                                       ExportCompletion completion) {
    if (isBusy()) return false;
    // The job draws a copy of its own, which nothing on this thread touches meanwhile.
    std::shared_ptr<const Collage> copy = collageCopyForExport();
    if (!copy) {
        if (completion) completion(exportSaveError(path));
        return true;
    }
    ExportRequest request;
    request.type = type;
    request.jpegQuality = jpegCompression;
    request.tiffCompressionCode = tiffCompressionCode;
    request.size = QSize(int(std::clamp<qint64>(width, 0, Collage::kMaxWidth)),
                         int(std::clamp<qint64>(height, 0, Collage::kMaxHeight)));
    m_services.showProgressSheet(tr("Exporting Mosaic..."), PVUpdateProgress::explanationText());
    // Written by the job, read by the completion once the job's thread has ended.
    auto cause = std::make_shared<QString>();
    return m_jobRunner->run<Status>(
        [copy, request, path, cause](PVUpdateProgress& progress) {
            return exportCollageToFile(*copy, request, defaultThreadCount(), &progress, path,
                                       nullptr, cause.get());
        },
        [this, path, openForPrint, shareOn, cause,
         completion = std::move(completion)](Result<Status> result) {
            m_services.endProgressSheet();
            std::optional<Error> error;
            if (!result) {
                error = result.error();
            } else if (!result.value()) {
                error = result.value().error();
                // The file could not be written: the message says so, the system says why.
                if (!cause->isEmpty()) error = Error{error->message, *cause};
            }
            if (completion) completion(error);
            if (error) return;
            if (openForPrint) {
                m_services.urlOpener().openUrl(QUrl::fromLocalFile(path));
            } else if (!shareOn.isEmpty()) {
                emit exportReadyToShare(path, shareOn);
            }
        });
}

void CollageCreatorController::savedSuccessfullyToFileType(ExportType) {
    QSettings settings;
    const QString key = UtilityFunctions::currentVersionImageSaveCountKey();
    settings.setValue(key, settings.value(key, 0).toLongLong() + 1);
}

}  // namespace quillon
