/*
 * Tests exporting a generated mosaic from a project window. generate() sizes the grid collage,
 * adds 16 written tiles and a main picture, and runs layout generation, waiting for each
 * background job so that export has a mosaic to write. The export panel is a QFileDialog found by
 * object name; its accessory view holds the type, JPEG quality and TIFF compression controls.
 * Tests check the panel's defaults and how options and file name follow the type. They also check
 * that accepting writes the file and counts one save, the alert shown before generation, and that
 * quitting mid-export leaves no file.
 */
#include "windowtestsupport.h"

#include "app/core/utilityfunctions.h"
#include "app/ui/mydocumentcontroller.h"
#include "mosaic/gridcollage.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QLineEdit>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

namespace quillon {
namespace {

using testing::clickButton;
using testing::processEventsUntil;
using testing::trigger;
using testing::waitForAlert;
using testing::waitForJob;

class ExportFromTheWindow : public ::testing::Test {
protected:
    // Every tile, picture and export is written inside this temporary folder.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // A generated mosaic of width x height pixels.
    void generate(CollageCreatorWindow& window, qint64 width, qint64 height) {
        CollageCreatorController& controller = window.controller();
        // A reference dynamic_cast throws std::bad_cast, failing the test, if the window's collage
        // is not a grid.
        auto& grid = dynamic_cast<GridCollage&>(controller.collage());
        grid.setWidth(width);
        grid.setHeight(height);
        grid.changeRowCount(6);
        grid.setDuplicateSpacing(1);
        // Lets queued events from the size and row changes run before tiles are added.
        QApplication::processEvents();
        const QString tiles = folder.filePath(QStringLiteral("tiles"));
        testing::writeTestPictures(tiles, 16);
        ASSERT_TRUE(controller.addImagesFromDirectoriesOrFiles({tiles}));
        waitForJob(window);
        ASSERT_TRUE(controller.setBackgroundPicture(
            testing::writeMainPicture(folder.filePath(QStringLiteral("main.png")))));
        QApplication::processEvents();
        trigger(&window, "generateMosaicLayout");
        waitForJob(window);
        // Generation must have left nothing to regenerate, or export would be refused.
        ASSERT_FALSE(controller.collage().needsMosaicReGeneration());
    }

    // Polls for up to 10 seconds and returns null if the panel never shows, which callers assert.
    static QFileDialog* waitForExportPanel(QWidget& window) {
        QFileDialog* panel = nullptr;
        processEventsUntil(
            [&] {
                panel = window.findChild<QFileDialog*>(QStringLiteral("exportPanel"));
                return panel && panel->isVisible();
            },
            10000);
        return panel;
    }

    // setCurrentIndex alone does not emit activated, so the signal is emitted as a user's choice
    // would.
    static void chooseType(QFileDialog& panel, int item) {
        auto* type = panel.findChild<QComboBox*>(QStringLiteral("typeSelection"));
        type->setCurrentIndex(item);
        emit type->activated(item);
    }

    QTemporaryDir folder;
};

TEST_F(ExportFromTheWindow, ExportAsPngWritesTheFileThePanelNamed) {
    CollageCreatorWindow window(std::make_unique<ProjectDocument>());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    generate(window, 600, 450);
    const QString key = UtilityFunctions::currentVersionImageSaveCountKey();
    // Read first so that the check is an increase of one, whatever count the settings already
    // held.
    const qint64 counted = QSettings().value(key, 0).toLongLong();

    trigger(&window, "exportAsPng");
    QFileDialog* panel = waitForExportPanel(window);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    auto* accessory = panel->findChild<QWidget*>(QStringLiteral("PVSaveAccessoryView"));
    ASSERT_NE(accessory, nullptr);
    auto* type = accessory->findChild<QComboBox*>(QStringLiteral("typeSelection"));
    auto* jpegOptions = accessory->findChild<QWidget*>(QStringLiteral("jpegCustomView"));
    auto* tiffOptions = accessory->findChild<QWidget*>(QStringLiteral("tiffCustomView"));
    auto* quality = accessory->findChild<QSlider*>(QStringLiteral("jpegCompressionSlider"));
    auto* compression =
        accessory->findChild<QComboBox*>(QStringLiteral("tiffCompressionSelectionPopupButton"));
    auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(type && jpegOptions && tiffOptions && quality && compression && name);
    EXPECT_EQ(type->currentText(), QStringLiteral("PNG"));
    EXPECT_FALSE(jpegOptions->isVisible());
    EXPECT_FALSE(tiffOptions->isVisible());
    EXPECT_EQ(name->text(), QStringLiteral("Untitled.png"));
    EXPECT_EQ(quality->value(), 96);
    EXPECT_EQ(compression->currentText(), QStringLiteral("LZW"));

    // The options follow the type, and the name its extension.
    chooseType(*panel, 0);
    EXPECT_TRUE(jpegOptions->isVisible());
    EXPECT_FALSE(tiffOptions->isVisible());
    EXPECT_EQ(name->text(), QStringLiteral("Untitled.jpg"));
    // The quality slider's 50 becomes the document's 0.5, and TIFF compression index 2 is kept
    // too, though the file is finally written as PNG.
    quality->setValue(50);
    chooseType(*panel, 2);
    EXPECT_FALSE(jpegOptions->isVisible());
    EXPECT_TRUE(tiffOptions->isVisible());
    EXPECT_EQ(name->text(), QStringLiteral("Untitled.tiff"));
    compression->setCurrentIndex(2);
    chooseType(*panel, 1);

    const QString path = folder.filePath(QStringLiteral("mosaic.png"));
    panel->selectFile(path);
    // accept is called through QDialog, where it is public; the file dialog's own override still
    // runs.
    static_cast<QDialog*>(panel)->accept();
    ASSERT_TRUE(processEventsUntil([&] { return window.progressSheet().isVisible(); }));
    EXPECT_EQ(window.progressSheet().title(), QStringLiteral("Exporting Mosaic..."));
    waitForJob(window);
    EXPECT_FALSE(window.progressSheet().isVisible());

    QImageReader reader(path);
    EXPECT_EQ(reader.format(), QByteArray("png"));
    EXPECT_EQ(reader.size(), QSize(600, 450));
    EXPECT_EQ(window.document().jpegCompression(), 0.5);
    EXPECT_EQ(window.document().tiffCompression(), 2);
    EXPECT_EQ(QSettings().value(key, 0).toLongLong(), counted + 1);
    // A successful export shows no message box.
    for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
        EXPECT_FALSE(box->isVisible()) << box->text().toStdString();  // success says nothing
    }
}

// With no generated mosaic, the export action gives an alert and never creates the panel.
TEST_F(ExportFromTheWindow, BeforeGenerationTheAlertComesInsteadOfThePanel) {
    CollageCreatorWindow window(std::make_unique<ProjectDocument>());
    window.show();
    trigger(&window, "exportAsPng");
    QMessageBox* alert = waitForAlert(&window);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Generate Mosaic"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Please Generate Mosaic before Export."));
    EXPECT_EQ(window.findChild<QFileDialog*>(QStringLiteral("exportPanel")), nullptr);
    clickButton(alert, QStringLiteral("OK"));
}

// A 7200x5400 mosaic keeps the export busy long enough to quit during it. Terminate goes through
// the document controller, and "Don't Save" lets every document close. The out folder must then
// hold no files, hidden ones included, so not even a partial export remains.
TEST_F(ExportFromTheWindow, QuittingDuringAnExportEndsItAndLeavesNoFile) {
    MyDocumentController documents;
    CollageCreatorWindow* window = documents.newDocument();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    generate(*window, 7200, 5400);
    const QString out = folder.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkdir(out));

    trigger(window, "saveDocumentTo");
    QFileDialog* panel = waitForExportPanel(*window);
    ASSERT_NE(panel, nullptr);
    chooseType(*panel, 1);
    panel->selectFile(out + QStringLiteral("/mosaic.png"));
    static_cast<QDialog*>(panel)->accept();
    ASSERT_TRUE(processEventsUntil([&] { return window->controller().isBusy(); }));

    bool nothingOpen = false;
    QObject::connect(&documents, &MyDocumentController::nothingLeftOpen,
                     [&] { nothingOpen = true; });
    trigger(window, "terminate");
    QMessageBox* ask = waitForAlert(window);
    ASSERT_NE(ask, nullptr);
    clickButton(ask, QStringLiteral("Don't Save"));
    ASSERT_TRUE(processEventsUntil([&] { return nothingOpen; }));
    EXPECT_TRUE(QDir(out).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
}  // namespace quillon
