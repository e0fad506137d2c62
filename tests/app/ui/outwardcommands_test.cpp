/*
 * Tests the commands that send a finished collage out of the window: printing, the arrangement
 * listing sheet, the template information sheet, the share menu and printing through a picture
 * viewer. The OutwardWindow fixture builds a project window, puts a fake desktop-sharing service
 * and a recording URL opener into its services before showing it, and finds the OutwardCommands
 * child. Tests that need a generated mosaic call generateSmallMosaic first. Each test fires a
 * command by its action name through trigger, then pumps the event loop with processEventsUntil
 * until the panel, file or alert it expects turns up, and checks what the fakes recorded.
 */
#include "core/pdfpages.h"
#include "windowtestsupport.h"

#include "app/ui/outwardcommands.h"
#include "app/ui/picturearrangementsheet.h"
#include "app/ui/templateinfosheet.h"
#include "app/ui/widgetwindowservices.h"
#include "mosaic/gridcollage.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace quillon {
namespace {

using testing::FakeDesktopSharing;
using testing::processEventsUntil;
using testing::RecordingUrlOpener;
using testing::trigger;
using testing::waitForJob;

using testing::pdfPageSizes;

// A project window whose desktop the test prepares (no picture viewer unless given).
class OutwardWindow : public ::testing::Test {
protected:
    // The unique_ptrs are moved into the services, so raw pointers to the fakes are taken first;
    // tests later set fields on desktop and read what opener recorded.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        window = std::make_unique<CollageCreatorWindow>(std::make_unique<ProjectDocument>());
        auto sharing = std::make_unique<FakeDesktopSharing>();
        desktop = sharing.get();
        auto recorder = std::make_unique<RecordingUrlOpener>();
        opener = recorder.get();
        // A dynamic_cast to a reference throws std::bad_cast if the window's services are of
        // another type, so the fakes can only be installed on WidgetWindowServices.
        auto& services = dynamic_cast<WidgetWindowServices&>(window->controller().services());
        services.setDesktopSharing(std::move(sharing));
        services.setUrlOpener(std::move(recorder));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        outward = window->findChild<OutwardCommands*>(QStringLiteral("outwardCommands"));
        ASSERT_NE(outward, nullptr);
    }

    // Builds a 900 by 600 collage of 6 rows with duplicate spacing 1 from 12 written tiles and a
    // main picture. The import and the generation both run as jobs, so each one is awaited before
    // the next step. An ASSERT here ends only this helper, not the calling test.
    void generateSmallMosaic() {
        CollageCreatorController& controller = window->controller();
        controller.collage().setWidth(900);
        controller.collage().setHeight(600);
        dynamic_cast<GridCollage&>(controller.collage()).changeRowCount(6);
        controller.collage().setDuplicateSpacing(1);
        ASSERT_TRUE(controller.addImagesFromDirectoriesOrFiles(
            testing::writeTestPictures(folder.filePath(QStringLiteral("tiles")), 12)));
        waitForJob(*window);
        ASSERT_TRUE(controller.setBackgroundPicture(
            testing::writeMainPicture(folder.filePath(QStringLiteral("main.png")))));
        ASSERT_TRUE(controller.generateMosaicLayout());
        waitForJob(*window);
        ASSERT_FALSE(controller.collage().needsMosaicReGeneration());
    }

    // Polls until a visible child named printPanel exists, with 10000 as the limit. On timeout it
    // returns whatever was found last, which may be null or hidden, so callers assert on the
    // result.
    QPrintDialog* waitForPrintPanel() {
        QPrintDialog* found = nullptr;
        processEventsUntil(
            [&] {
                found = window->findChild<QPrintDialog*>(QStringLiteral("printPanel"));
                return found && found->isVisible();
            },
            10000);
        return found;
    }

    QTemporaryDir folder;
    std::unique_ptr<CollageCreatorWindow> window;
    FakeDesktopSharing* desktop = nullptr;
    RecordingUrlOpener* opener = nullptr;
    OutwardCommands* outward = nullptr;
};

TEST_F(OutwardWindow, PrintingToPdfGivesOnePageInTheCollagesOrientation) {
    generateSmallMosaic();
    // The first pass prints the 900 by 600 collage in landscape. The second changes the
    // orientation, checks that height now exceeds width, and generates the layout again before
    // printing.
    for (const bool portrait : {false, true}) {
        if (portrait) {
            window->controller().changeOrientation(1);
            QApplication::processEvents();
            ASSERT_LT(window->controller().collage().width(),
                      window->controller().collage().height());
            ASSERT_TRUE(window->controller().generateMosaicLayout());
            waitForJob(*window);
        }
        // The print panel prints to the file its printer names.
        const QString pdf = folder.filePath(portrait ? QStringLiteral("portrait.pdf")
                                                     : QStringLiteral("landscape.pdf"));
        // The shared printer keeps this file name, so accepting the panel writes the PDF here.
        outward->printer().setOutputFileName(pdf);
        trigger(window.get(), "printDocument");
        QPrintDialog* panel = waitForPrintPanel();
        ASSERT_NE(panel, nullptr);
        // The panel must be window-modal, and the printer must already face the collage's way when
        // the panel appears.
        EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
        EXPECT_EQ(outward->printer().pageLayout().orientation(),
                  portrait ? QPageLayout::Portrait : QPageLayout::Landscape);
        panel->accept();
        // Waits for the file to appear and then for the panel to be removed, so the next pass does
        // not find the old panel.
        ASSERT_TRUE(processEventsUntil([&] { return QFile::exists(pdf); }, 20000));
        ASSERT_TRUE(processEventsUntil(
            [&] { return !window->findChild<QPrintDialog*>(QStringLiteral("printPanel")); }));

        // The PDF must hold one page whose shape matches the pass: width below height only when
        // portrait. No alert may be left open.
        const std::vector<QSizeF> pages = pdfPageSizes(pdf);
        ASSERT_EQ(pages.size(), 1u) << portrait;
        EXPECT_EQ(pages[0].width() < pages[0].height(), portrait);
        EXPECT_TRUE(window->findChildren<QMessageBox*>().isEmpty());
    }
}

// A path inside a folder that does not exist cannot be written, so printOn is expected to return
// false and raise the named alert.
TEST_F(OutwardWindow, APrinterThatTakesNothingIsSaid) {
    generateSmallMosaic();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFileName(folder.filePath(QStringLiteral("no/such/folder/print.pdf")));
    EXPECT_FALSE(outward->printOn(printer));
    QMessageBox* alert = testing::waitForAlert(window.get());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("The mosaic could not be printed"));
    alert->close();
}

TEST_F(OutwardWindow, TheArrangementSheetShowsTheListingAndCopiesIt) {
    generateSmallMosaic();
    // The menu item opens the arrangement sheet as a window-modal panel. Its read-only text must
    // equal the collage's comma-separated arrangement.
    trigger(window.get(), "exportPictureArrangementMenuItem");
    PictureArrangementSheet& sheet = outward->pictureArrangementSheet();
    ASSERT_TRUE(processEventsUntil([&] { return sheet.isVisible(); }, 10000));
    EXPECT_EQ(sheet.objectName(), QStringLiteral("pictureArrangementPanel"));
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    const QString listed = window->controller().collage().getCommaSeparatedArrangement();
    EXPECT_EQ(sheet.pictureArrangementTextView()->toPlainText(), listed);
    EXPECT_TRUE(sheet.pictureArrangementTextView()->isReadOnly());

    // The clipboard is emptied first, so an equal text afterwards shows that the click copied it.
    QApplication::clipboard()->clear();
    QTest::mouseClick(sheet.copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), listed);
    QTest::mouseClick(sheet.closeButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());

    // The Mosaic menu copies it without the sheet.
    QApplication::clipboard()->clear();
    // After clearing the clipboard again, this command must copy the same listing while the sheet
    // stays closed.
    trigger(window.get(), "copyPictureArrangementToPasteboard");
    EXPECT_EQ(QApplication::clipboard()->text(), listed);
}

// Category 1 is set on the controller before the sheet opens, so the sheet is expected to load it
// into its field.
TEST_F(OutwardWindow, TheTemplateSheetEditsTheTemplateInformation) {
    CollageCreatorController& controller = window->controller();
    controller.templateCategory1 = QStringLiteral("Travel");
    trigger(window.get(), "templateInfoChange");
    TemplateInfoSheet& sheet = outward->templateInfoSheet();
    ASSERT_TRUE(processEventsUntil([&] { return sheet.isVisible(); }, 10000));
    EXPECT_EQ(sheet.objectName(), QStringLiteral("templateInfoChangePanel"));
    EXPECT_EQ(sheet.templateCategory1()->text(), QStringLiteral("Travel"));

    // Escape leaves the values as they were.
    sheet.templateCategory1()->setText(QStringLiteral("Abandoned"));
    // Escape closes the sheet and drops the typed text; the controller keeps its old value.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(controller.templateCategory1, QStringLiteral("Travel"));

    // On reopening, the field shows the controller's value again, not the abandoned text. Done
    // then writes all three edited fields back.
    trigger(window.get(), "templateInfoChange");
    ASSERT_TRUE(processEventsUntil([&] { return sheet.isVisible(); }, 10000));
    EXPECT_EQ(sheet.templateCategory1()->text(), QStringLiteral("Travel"));
    sheet.templateCategory2()->setText(QStringLiteral("Beach"));
    sheet.templateCategory3()->setText(QStringLiteral("Summer"));
    sheet.templateDescription()->setPlainText(QStringLiteral("Sand,\nsea."));
    QTest::mouseClick(sheet.doneButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(controller.templateCategory2, QStringLiteral("Beach"));
    EXPECT_EQ(controller.templateCategory3, QStringLiteral("Summer"));
    EXPECT_EQ(controller.templateDescription, QStringLiteral("Sand,\nsea."));
}

// The share menu is checked before any generation: it is enabled and is the toolbar button's menu,
// popping up instantly.
TEST_F(OutwardWindow, FileShareAndTheToolbarButtonListWhatTheDesktopOffers) {
    QMenu* menu = MenuBarBuilder::menuNamed(window.get(), QStringLiteral("shareMenu"));
    ASSERT_NE(menu, nullptr);
    auto* button = window->findChild<QToolButton*>(QStringLiteral("shareFromToolbarButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(menu->isEnabled());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->menu(), menu);
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);

    // Emitting aboutToShow makes the menu rebuild its entries from the desktop fake, so each call
    // reflects its current flags.
    const auto titles = [&] {
        // The menu lists the services when it opens.
        QMetaObject::invokeMethod(menu, "aboutToShow");
        QStringList listed;
        for (QAction* action : menu->actions()) listed << action->text();
        return listed;
    };
    // With the fake's defaults five services are listed. Turning on a mail composer and a desktop
    // picture inserts Email at index 4 and appends the desktop-picture entry.
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Facebook"), QStringLiteral("Twitter"),
                                     QStringLiteral("Instagram"), QStringLiteral("WhatsApp"),
                                     QStringLiteral("Flickr")}));
    desktop->hasMailComposer = true;
    desktop->hasDesktopPicture = true;
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Facebook"), QStringLiteral("Twitter"),
                                     QStringLiteral("Instagram"), QStringLiteral("WhatsApp"),
                                     QStringLiteral("Email"), QStringLiteral("Flickr"),
                                     QStringLiteral("Set Desktop Picture")}));

    // A choice before a generation asks for one.
    menu->actions().at(4)->trigger();
    QMessageBox* alert = testing::waitForAlert(window.get());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Please Generate Mosaic before Export."));
    alert->close();
}

// Finds the upload service's entry by its title after rebuilding the menu.
TEST_F(OutwardWindow, ShareFlickrOpensTheUploadPageAndThePicturesFolder) {
    generateSmallMosaic();
    QMenu* menu = MenuBarBuilder::menuNamed(window.get(), QStringLiteral("shareMenu"));
    ASSERT_NE(menu, nullptr);
    QMetaObject::invokeMethod(menu, "aboutToShow");
    QAction* flickr = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Flickr")) flickr = action;
    }
    ASSERT_NE(flickr, nullptr);
    flickr->trigger();
    // Two URLs are expected, in order: the folder holding the exported Quillon.jpeg, then the
    // upload page. No alert may remain.
    ASSERT_TRUE(processEventsUntil([&] { return opener->opened.size() == 2; }, 20000));
    const QDir shown(opener->opened[0].toLocalFile());
    EXPECT_TRUE(shown.exists(QStringLiteral("Quillon.jpeg")));
    EXPECT_EQ(opener->opened[1], QUrl(QStringLiteral("https://www.flickr.com/photos/upload/")));
    EXPECT_TRUE(window->findChildren<QMessageBox*>().isEmpty());
}

// Once the fake reports a viewer name, printing first asks how to print in an information box. Its
// default button goes to the print panel and Escape maps to Cancel.
TEST_F(OutwardWindow, WithAViewerPrintAsksPrintFirstAndTheViewerGetsThePicture) {
    generateSmallMosaic();
    desktop->viewerName = QStringLiteral("ImageMagick");

    // EXPECT is used inside the lambda because gtest's ASSERT macros need a function that returns
    // void, and this one returns the alert.
    const auto askPrint = [&] {
        trigger(window.get(), "printDocument");
        QMessageBox* alert = testing::waitForAlert(window.get());
        EXPECT_NE(alert, nullptr);
        return alert;
    };
    QMessageBox* alert = askPrint();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->icon(), QMessageBox::Information);
    EXPECT_EQ(alert->text(), QStringLiteral("Print Mosaic from ImageMagick"));
    EXPECT_EQ(alert->defaultButton()->text(), QStringLiteral("Print..."));
    EXPECT_EQ(alert->escapeButton()->text(), QStringLiteral("Cancel"));
    testing::clickButton(alert, QStringLiteral("Print..."));
    QPrintDialog* panel = waitForPrintPanel();
    ASSERT_NE(panel, nullptr);
    // The 900 by 600 collage sets the printer to landscape. The panel is rejected and awaited
    // until gone, so the second question starts clean.
    EXPECT_EQ(outward->printer().pageLayout().orientation(), QPageLayout::Landscape);
    panel->reject();
    ASSERT_TRUE(processEventsUntil(
        [&] { return !window->findChild<QPrintDialog*>(QStringLiteral("printPanel")); }));

    alert = askPrint();
    ASSERT_NE(alert, nullptr);
    // The viewer button hands the opener a file named print-me.jpeg. Its header size 900 by 600
    // matches the collage, and no print panel opens on this path.
    testing::clickButton(alert, QStringLiteral("Open in ImageMagick to Print..."));
    ASSERT_TRUE(processEventsUntil([&] { return !opener->opened.empty(); }, 20000));
    const QString printed = opener->opened[0].toLocalFile();
    EXPECT_EQ(QFileInfo(printed).fileName(), QStringLiteral("print-me.jpeg"));
    EXPECT_EQ(QImageReader(printed).size(), QSize(900, 600));
    EXPECT_EQ(window->findChild<QPrintDialog*>(QStringLiteral("printPanel")), nullptr);
}

}  // namespace
}  // namespace quillon
