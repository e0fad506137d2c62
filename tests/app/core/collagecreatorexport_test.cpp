/*
 * Tests the controller's export commands against recorded fake services. Covered cases: the alert
 * shown before generation, the type and compression the export panel proposes, writing the file
 * behind a progress sheet, and counting exports in QSettings. Failures covered are a missing
 * folder, a write cut short by RLIMIT_FSIZE and a PNG over the size limit, each reported as an
 * alert. The print and share path through exportToFileForFileType reports to a completion instead.
 * The fixture shrinks the mosaic to 480 x 360 pixels so each job ends quickly, and runExport waits
 * for the sheet to appear before waiting for the job.
 */
#include "controllertestsupport.h"

#include "app/core/utilityfunctions.h"
#include "document/collageexporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSettings>
#include <QSignalSpy>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

#include <sys/resource.h>

namespace quillon {
namespace {

using testing::ControllerTest;
using testing::processEventsUntil;

// Reads the export count stored under a versioned settings key, 0 when unset. Tests compare
// against a count read at their start, so earlier runs do not matter.
qint64 exportCount() {
    return QSettings().value(UtilityFunctions::currentVersionImageSaveCountKey(), 0).toLongLong();
}

// A mosaic of 480 x 360 pixels, small enough to export in a moment.
class CollageCreatorExport : public ControllerTest {
protected:
    void SetUp() override {
        // Base setup first, so grid() exists before it is resized.
        ControllerTest::SetUp();
        grid().setWidth(480);
        grid().setHeight(360);
        grid().setResolution(150);
    }

    // A fatal assertion here returns only from this helper, so the calling test carries on even if
    // generation left the mosaic stale.
    void prepareGenerated() {
        prepareGeneratableCollage();
        generate();
        ASSERT_FALSE(controller->collage().needsMosaicReGeneration());
    }

    // The export panel answers with path and these options.
    void answerPanel(const QString& path, ExportType type, double jpeg = 0.96, qint64 tiff = 1) {
        services.exportPanelAnswer = ExportPanelAnswer{path, type, jpeg, tiff};
    }

    // Runs an export command and waits for its job to end. The job's start is seen by its
    // progress sheet: a quick failure may have ended the job before the loop looks again.
    void runExport(const std::function<void()>& command) {
        // Sheets counted before the command, so only a new sheet counts as the job's start.
        const qsizetype sheets = services.sheetTitles.size();
        command();
        ASSERT_TRUE(processEventsUntil([&] { return services.sheetTitles.size() > sheets; }));
        waitForJob();
    }

    // Hidden files are listed too, so a leftover hidden temporary file would fail the emptiness
    // checks.
    QStringList filesIn(const QString& path) const {
        return QDir(path).entryList(QDir::Files | QDir::Hidden);
    }
};

TEST_F(CollageCreatorExport, BeforeGenerationEveryExportShowsTheAlertAndNothingElse) {
    prepareGeneratableCollage();
    // With no mosaic generated, each of the four commands must raise exactly one alert. None may
    // open a panel or start a job.
    const std::vector<std::function<void()>> commands = {
        [&] { controller->saveDocumentTo(); }, [&] { controller->exportAsJpeg(); },
        [&] { controller->exportAsPng(); }, [&] { controller->exportAsTiff(); }};
    for (const auto& command : commands) {
        services.alerts.clear();
        command();
        ASSERT_EQ(services.alerts.size(), 1u);
        EXPECT_EQ(services.alerts[0].messageText, QStringLiteral("Generate Mosaic"));
        EXPECT_EQ(services.alerts[0].informativeText,
                  QStringLiteral("Please Generate Mosaic before Export."));
    }
    EXPECT_TRUE(services.exportPanels.empty());
    EXPECT_FALSE(services.sheetTitles.contains(QStringLiteral("Exporting Mosaic...")));
}

struct ProposalCase {
    // No command is the plain saveDocumentTo(), whose proposed type depends on the background.
    std::optional<ExportType> command;
    qint64 backgroundIs;
    ExportType proposed;
};

TEST_F(CollageCreatorExport, ThePanelProposesTheCommandsTypeElseOneForTheBackground) {
    prepareGenerated();
    document->setJpegCompression(0.8);
    document->setTiffCompression(2);
    // Without a command, a colour or main-image background proposes JPEG and no background
    // proposes PNG (keeping transparency). A command's type wins over the background.
    const std::vector<ProposalCase> cases = {
        {std::nullopt, Collage::kBackgroundIsColor, ExportType::Jpeg},
        {std::nullopt, Collage::kBackgroundIsMainImage, ExportType::Jpeg},
        {std::nullopt, Collage::kBackgroundIsNone, ExportType::Png},
        {ExportType::Jpeg, Collage::kBackgroundIsNone, ExportType::Jpeg},
        {ExportType::Tiff, Collage::kBackgroundIsColor, ExportType::Tiff},
        {ExportType::Png, Collage::kBackgroundIsColor, ExportType::Png}};
    answerPanel(QString(), ExportType::Jpeg, 0.8, 2);  // cancelled
    for (const ProposalCase& k : cases) {
        controller->collage().setBackgroundIs(k.backgroundIs);
        services.exportPanels.clear();
        controller->saveDocumentTo(k.command);
        ASSERT_EQ(services.exportPanels.size(), 1u);
        const ExportPanelRequest& panel = services.exportPanels[0];
        EXPECT_EQ(panel.type, k.proposed) << k.backgroundIs;
        // The panel is offered the document's compressions, set to 0.8 and 2 above.
        EXPECT_EQ(panel.jpegCompression, 0.8);
        EXPECT_EQ(panel.tiffCompression, 2);
        EXPECT_EQ(panel.suggestedName, document->displayName());
        nextTurn();
    }
}

TEST_F(CollageCreatorExport, AnExportWritesTheFileBehindTheSheetAndCountsIt) {
    prepareGenerated();
    const qint64 before = exportCount();
    const int undoSteps = undoStack().count();
    const QString path = folder.filePath(QStringLiteral("mosaic.tiff"));
    answerPanel(path, ExportType::Tiff, 0.5, 2);
    // The command asks for JPEG but the panel answers TIFF to a .tiff path.
    runExport([&] { controller->exportAsJpeg(); });  // the panel's type is what counts

    QImageReader reader(path);
    // TIFF data at full mosaic size shows the panel's answer was used.
    EXPECT_EQ(reader.format(), QByteArray("tiff"));
    EXPECT_EQ(reader.size(), QSize(480, 360));
    EXPECT_TRUE(services.sheetTitles.contains(QStringLiteral("Exporting Mosaic...")));
    EXPECT_TRUE(services.sheetTexts.contains(QStringLiteral("This will take a few minutes...")));
    // The last sheet text carries a progress percentage after the fixed message.
    EXPECT_TRUE(services.sheetTexts.last().startsWith("This will take a few minutes... ") &&
                services.sheetTexts.last().endsWith("%"))
        << services.sheetTexts.join(" | ").toStdString();
    // By the time the job has ended, the sheet is hidden and no alert was raised.
    EXPECT_FALSE(services.sheetShown);
    EXPECT_TRUE(services.alerts.empty());
    // The accessory's values stay with the project; the export is no change of the project.
    EXPECT_EQ(document->jpegCompression(), 0.5);
    EXPECT_EQ(document->tiffCompression(), 2);
    // Exporting adds no undo step.
    EXPECT_EQ(undoStack().count(), undoSteps);
    EXPECT_EQ(exportCount(), before + 1);

    // Two JPEGs more count two more; the file name gets the type's extension.
    answerPanel(folder.filePath(QStringLiteral("second")), ExportType::Jpeg);
    for (int i = 0; i < 2; ++i) {
        runExport([&] { controller->saveDocumentTo(); });
    }
    // The bare name "second" gained ".jpg".
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("second.jpg"))));
    EXPECT_EQ(exportCount(), before + 3);
}

TEST_F(CollageCreatorExport, ACancelledPanelWritesNothingAndKeepsTheOptions) {
    prepareGenerated();
    const qint64 before = exportCount();
    // A cancelled panel still returns 0.7 and 0, and these are stored on the document.
    answerPanel(QString(), ExportType::Png, 0.7, 0);
    controller->exportAsPng();
    // After two turns, no job has started from the cancelled panel.
    nextTurn();
    nextTurn();
    EXPECT_FALSE(controller->isBusy());
    EXPECT_EQ(document->jpegCompression(), 0.7);
    EXPECT_EQ(document->tiffCompression(), 0);
    EXPECT_FALSE(services.sheetTitles.contains(QStringLiteral("Exporting Mosaic...")));
    EXPECT_EQ(exportCount(), before);
}

TEST_F(CollageCreatorExport, FailuresAreAlertsAndAreNotCounted) {
    prepareGenerated();
    const qint64 before = exportCount();

    // A folder that is not there.
    const QString missing = folder.filePath(QStringLiteral("gone/mosaic.jpg"));
    answerPanel(missing, ExportType::Jpeg);
    runExport([&] { controller->exportAsJpeg(); });
    ASSERT_EQ(services.alerts.size(), 1u);
    EXPECT_EQ(services.alerts[0].messageText,
              QStringLiteral("An error occured while saving to %1\n\nPlease save to a different "
                             "file location.")
                  .arg(missing));
    // The system's reason is the detail.
    EXPECT_EQ(services.alerts[0].informativeText, QString::fromLocal8Bit(std::strerror(ENOENT)));
    EXPECT_FALSE(services.sheetShown);

    // A disk that fills up during the write: the process may write files of 2000 bytes at most.
    {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
        // The soft limit is saved so it can be restored. Lowering it to 2000 bytes makes the
        // JPEG's write fail partway.
        rlimit previous{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
        rlimit small = previous;
        small.rlim_cur = 2000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        services.alerts.clear();
        const QString full = folder.filePath(QStringLiteral("full.jpg"));
        answerPanel(full, ExportType::Jpeg);
        runExport([&] { controller->exportAsJpeg(); });
        // Limit and signal are restored before the assertions below, so a failing check cannot
        // leave the process limited.
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &previous), 0);
        std::signal(SIGXFSZ, SIG_DFL);
        ASSERT_EQ(services.alerts.size(), 1u);
        EXPECT_TRUE(services.alerts[0].messageText.startsWith(
            QStringLiteral("An error occured while saving to %1").arg(full)));
        EXPECT_TRUE(services.alerts[0].informativeText.contains(
            QString::fromLocal8Bit(std::strerror(EFBIG))))
            << services.alerts[0].informativeText.toStdString();
        // A write that failed partway must leave no partial file behind.
        EXPECT_FALSE(QFileInfo::exists(full));
    }

    // A PNG wider than PNG and TIFF may be: refused before any work.
    grid().setWidth(15001);
    grid().setHeight(100);
    // Clears the regeneration flag the size change may set, so the size check, not the generate
    // alert, answers.
    grid().setNeedsMosaicReGeneration(false);
    services.alerts.clear();
    const int sheets = services.sheetTitles.size();
    answerPanel(folder.filePath(QStringLiteral("wide.png")), ExportType::Png);
    controller->exportAsPng();
    nextTurn();
    nextTurn();
    EXPECT_FALSE(controller->isBusy());
    ASSERT_EQ(services.alerts.size(), 1u);
    EXPECT_EQ(services.alerts[0].messageText.toStdString(),
              "Please export as a JPEG image.\n\nYou can export a PNG or a TIFF image of a maximum "
              "size of 15000 X 15000 pixels. You're trying to export an image of size 15001 X 100 "
              "pixels.\n\nPlease export as a JPEG image.");
    // No sheet appeared: the request was refused before any job.
    EXPECT_EQ(services.sheetTitles.size(), sheets);
    EXPECT_EQ(exportCount(), before);
    // Only main.png remains, so none of the three failures left a file.
    EXPECT_EQ(filesIn(folder.path()), QStringList{QStringLiteral("main.png")});
}

// The road that share and print take: their own size and file, no panel, no counting.
TEST_F(CollageCreatorExport, ExportToFileForFileTypeHandsOverToPrintAndShare) {
    prepareGenerated();
    const qint64 before = exportCount();
    // Receives (path, service name) when a share export is ready.
    QSignalSpy shared(controller, &CollageCreatorController::exportReadyToShare);
    std::vector<std::optional<Error>> heard;
    const auto completion = [&](const std::optional<Error>& error) { heard.push_back(error); };

    const QString print = folder.filePath(QStringLiteral("print-me.jpeg"));
    // The width and height arguments set the output size, 240 x 180. With true, the finished file
    // is opened through services.opener; with false and a service name, it is announced through
    // exportReadyToShare.
    ASSERT_TRUE(controller->exportToFileForFileType(ExportType::Jpeg, 0.96, 5, 240, 180, print,
                                                    true, QString(), completion));
    // One job at a time.
    EXPECT_FALSE(controller->exportToFileForFileType(ExportType::Jpeg, 0.96, 5, 240, 180, print,
                                                     true, QString(), completion));
    waitForJob();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_FALSE(heard[0].has_value());
    EXPECT_EQ(QImageReader(print).size(), QSize(240, 180));
    ASSERT_EQ(services.opener.opened.size(), 1u);
    EXPECT_EQ(services.opener.opened[0], QUrl::fromLocalFile(print));

    const QString share = folder.filePath(QStringLiteral("Quillon.jpeg"));
    ASSERT_TRUE(controller->exportToFileForFileType(ExportType::Jpeg, 0.96, 5, 240, 180, share,
                                                    false, QStringLiteral("email"), completion));
    waitForJob();
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(shared[0][0].toString(), share);
    EXPECT_EQ(shared[0][1].toString(), QStringLiteral("email"));

    // A failure goes to the completion only: no alert, no viewer, nothing to share.
    const QString nowhere = folder.filePath(QStringLiteral("gone/Quillon.jpeg"));
    ASSERT_TRUE(controller->exportToFileForFileType(ExportType::Jpeg, 0.96, 5, 240, 180, nowhere,
                                                    false, QStringLiteral("email"), completion));
    waitForJob();
    // Three completions from the three accepted jobs; only the third carries an error.
    ASSERT_EQ(heard.size(), 3u);
    ASSERT_TRUE(heard[2].has_value());
    // Its title is the same message the alert path builds for that path, and its detail is the
    // system's reason.
    EXPECT_EQ(heard[2]->title, exportSaveError(nowhere).message);
    EXPECT_EQ(heard[2]->message, QString::fromLocal8Bit(std::strerror(ENOENT)));
    EXPECT_EQ(shared.size(), 1);
    EXPECT_TRUE(services.alerts.empty());
    EXPECT_EQ(services.opener.opened.size(), 1u);
    EXPECT_EQ(exportCount(), before);
}

TEST_F(CollageCreatorExport, ClosingTheWindowDuringAnExportEndsTheJobAndLeavesNoFile) {
    prepareGenerated();
    // A dedicated folder, so the check sees only files this export might leave.
    const QString out = folder.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkdir(out));
    bool heard = false;
    // Large enough that the job is still drawing when the window goes.
    ASSERT_TRUE(controller->exportToFileForFileType(
        ExportType::Png, 0.96, 5, 6000, 4500, out + QStringLiteral("/mosaic.png"), false, QString(),
        [&](const std::optional<Error>&) { heard = true; }));
    // Destroying the document mid-job must end the job silently: no completion and no file,
    // partial or temporary.
    document.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(heard);
    EXPECT_TRUE(filesIn(out).isEmpty()) << filesIn(out).join(", ").toStdString();
}

}  // namespace
}  // namespace quillon
