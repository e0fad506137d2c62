/*
 * Tests the controller's outward commands: sharing to web services, mail and the desktop, printing
 * through an image viewer or the print panel, and handing out the picture arrangement. The
 * parameterised suites check the size arithmetic behind exported and printed pictures, using
 * worked numbers. The Outward fixture points TMPDIR at a folder the test owns, so every picture an
 * export writes can be found and counted. Exports run as a job behind a sheet, and some alerts
 * come only after the job, so the tests wait for alerts as well as for jobs.
 */
#include "controllertestsupport.h"
#include "pdfpages.h"

#include "app/core/printdrawingviewdelegate.h"
#include "app/core/printoperation.h"
#include "app/core/temporaryfolders.h"
#include "app/core/utilityfunctions.h"
#include "model/collagerenderer.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUrlQuery>

#include <unistd.h>

namespace quillon {
namespace {

using testing::ControllerTest;
using testing::processEventsUntil;
using Service = CollageCreatorController::SharingService;

// ---- Arithmetic ------------------------------------------------------------------------------

struct ShareSizeCase {
    // The collage size in pixels and the expected exported size.
    qint64 width, height;
    int expectWidth, expectHeight;
};
class ShareExportSize : public ::testing::TestWithParam<ShareSizeCase> {};

TEST_P(ShareExportSize, KeepsTheProportionsWithTheLongerSideAt9600AtMost) {
    const ShareSizeCase c = GetParam();
    EXPECT_EQ(CollageCreatorController::shareExportSize(c.width, c.height),
              QSize(c.expectWidth, c.expectHeight));
}

// 12000×8000 scales by 0.8 to 9600×6400. 10000×3 gives 3 × 0.96 = 2.88, kept as 2, and 48000×64
// gives 12.8, kept as 12, so fractions are cut off rather than rounded. Sizes whose longer side is
// 9600 or less, such as 9600×9000 and 720×540, are unchanged.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ShareExportSize,
    ::testing::Values(ShareSizeCase{12000, 8000, 9600, 6400},
                      ShareSizeCase{8000, 12000, 6400, 9600}, ShareSizeCase{9600, 9000, 9600, 9000},
                      ShareSizeCase{9601, 9601, 9600, 9600}, ShareSizeCase{10000, 3, 9600, 2},
                      ShareSizeCase{48000, 64, 9600, 12}, ShareSizeCase{64, 48000, 12, 9600},
                      ShareSizeCase{720, 540, 720, 540}));

// collage is in pixels, onDevice is the printed area in device pixels, and dpi is the device's
// resolution.
struct PrintSizeCase {
    QSizeF collage, onDevice;
    double dpi;
    QSize expect;
};
class PrintPictureSize : public ::testing::TestWithParam<PrintSizeCase> {};

TEST_P(PrintPictureSize, FollowsThePaperNotThePictures) {
    const PrintSizeCase c = GetParam();
    EXPECT_EQ(CollageCreatorController::printPictureSize(c.collage, c.onDevice, c.dpi), c.expect);
}

// At 96 dpi the device's own 400×300 pixels are used. 12000×9000 device pixels at 1200 dpi is
// 10×7.5 inches, which at 300 pixels per inch is 3000×2250. The 800×600 collage is smaller than
// that, so its size is used. The poster's 40000×30000 is cut, in its 4:3 proportions, to
// 9238×6928. A zero device area gives an empty size.
INSTANTIATE_TEST_SUITE_P(Sizes, PrintPictureSize,
                         ::testing::Values(
                             // A screen draws what it shows.
                             PrintSizeCase{{800, 600}, {400, 300}, 96, {400, 300}},
                             // 1200 dpi paper gets 300 pixels per inch.
                             PrintSizeCase{{7200, 5400}, {12000, 9000}, 1200, {3000, 2250}},
                             // Never more pixels than the collage has.
                             PrintSizeCase{{800, 600}, {12000, 9000}, 1200, {800, 600}},
                             // A poster is held to the pixel limit.
                             PrintSizeCase{{48000, 36000}, {160000, 120000}, 1200, {9238, 6928}},
                             PrintSizeCase{{800, 600}, {0, 0}, 1200, {}}));

// view is the shape to keep, area the printable rectangle, expect the centred result.
struct FitCase {
    QSizeF view;
    QRectF area, expect;
};
class FitOnPage : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitOnPage, FillsThePrintableAreaInTheViewsProportionsCentred) {
    const FitCase c = GetParam();
    EXPECT_EQ(fitOnPage(c.view, c.area), c.expect);
}

// 800×600 in 1000×2000 scales by min(1000/800, 2000/600) = 1.25 to 1000×750, centred with (2000 −
// 750) / 2 = 625 above it. A square view fills a square area and keeps its 10,20 offset. An empty
// view or an empty area gives a null rectangle.
INSTANTIATE_TEST_SUITE_P(
    Pages, FitOnPage,
    ::testing::Values(FitCase{{800, 600}, {0, 0, 1000, 2000}, {0, 625, 1000, 750}},
                      FitCase{{600, 800}, {0, 0, 2000, 1000}, {625, 0, 750, 1000}},
                      FitCase{{100, 100}, {10, 20, 300, 300}, {10, 20, 300, 300}},
                      FitCase{{0, 0}, {0, 0, 100, 100}, {}}, FitCase{{10, 10}, {}, {}}));

// ---- The window's commands -------------------------------------------------------------------

// The commands with a desktop the test prepares, and the system's temporary folder in a folder
// of the test's own, so that what they write there can be counted.
class Outward : public ControllerTest {
protected:
    // The base setup runs first; then TMPDIR is remembered for TearDown and pointed at the test's
    // folder, so the controller's temporary folders land there.
    void SetUp() override {
        ControllerTest::SetUp();
        ASSERT_TRUE(temporary.isValid());
        previousTemporary = qgetenv("TMPDIR");
        qputenv("TMPDIR", temporary.path().toLocal8Bit());
    }
    // Puts TMPDIR back to the value it had before the test.
    void TearDown() override {
        ControllerTest::TearDown();
        qputenv("TMPDIR", previousTemporary);
    }

    // A generated mosaic small enough to export quickly.
    void generateSmallMosaic(qint64 width = 800, qint64 height = 600) {
        // The size is set before the collage is prepared and generated; alerts and sheet titles
        // are then cleared, so each test sees only those its own commands cause.
        controller->collage().setWidth(width);
        controller->collage().setHeight(height);
        prepareGeneratableCollage();
        generate();
        ASSERT_FALSE(controller->collage().needsMosaicReGeneration());
        services.alerts.clear();
        services.sheetTitles.clear();
    }

    // What the commands left in the temporary folder: in Quillon's private folder there.
    QStringList temporaryEntries() const {
        // Lists one level below the per-user folder named after the effective user id: each
        // folder, then each file in it as "folder/file". An empty list means nothing was left
        // behind.
        QStringList entries;
        QDir root(temporary.filePath(QStringLiteral("quillon-") + QString::number(::geteuid())));
        for (const QString& folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            entries << folder;
            for (const QString& file : QDir(root.filePath(folder)).entryList(QDir::Files)) {
                entries << folder + QLatin1Char('/') + file;
            }
        }
        return entries;
    }

    // Pumps events until at least count alerts are recorded, failing the test if they do not come
    // in time.
    void waitForAlerts(std::size_t count) {
        ASSERT_TRUE(processEventsUntil([&] { return services.alerts.size() >= count; }, 10000));
    }

    // Runs a command that exports, and waits until its picture went out.
    void runAndWaitForExport(const std::function<void()>& command) {
        // A command that must answer an alert first waits for it inside the lambda; the export job
        // is waited for afterwards.
        command();
        nextTurn();
        waitForJob();
        nextTurn();
    }

    // QImageReader::size reads the dimensions without decoding the pixels; an unreadable file
    // gives an invalid size.
    static QSize pictureSize(const QString& path) { return QImageReader(path).size(); }

    // The folder TMPDIR points at during the test; QTemporaryDir removes it when the fixture goes.
    QTemporaryDir temporary;
    QByteArray previousTemporary;
};

TEST_F(Outward, SharingAndPrintingBeforeAGenerationAskForItAndWriteNothing) {
    // Both desktop features are on, so the mail and desktop-picture shares get as far as the
    // generation check.
    services.desktop.hasMailComposer = true;
    services.desktop.hasDesktopPicture = true;
    prepareGeneratableCollage();
    ASSERT_TRUE(controller->collage().needsMosaicReGeneration());
    services.sheetTitles.clear();

    // Six shares, each answered by a "Generate Mosaic" alert: alerts 0 to 5.
    for (Service service : {Service::Facebook, Service::Twitter, Service::Flickr, Service::Email,
                            Service::DesktopPicture, Service::FileManager}) {
        controller->share(service);
    }
    // Printing without a viewer asks before the print panel ...
    QSignalSpy printPanel(controller, &CollageCreatorController::printPanelRequested);
    // With no viewer named, printing asks for the generation at once: alert 6.
    controller->printDocument();
    // ... and with one, once the user chose the print panel or the viewer.
    services.desktop.viewerName = QStringLiteral("Image Viewer");
    // With a viewer, its question comes first (alerts 7 and 9), and whether the answer is the
    // print panel (0) or the viewer (1), the generation alert follows (8 and 10), making 11 alerts
    // in all.
    for (int answer : {0, 1}) {
        services.alertAnswer = answer;
        const std::size_t before = services.alerts.size();
        controller->printDocument();
        waitForAlerts(before + 2);
    }
    // Not even the print-panel answer reached the print panel.
    EXPECT_EQ(printPanel.count(), 0);

    ASSERT_EQ(services.alerts.size(), 11u);
    for (std::size_t i = 0; i < services.alerts.size(); ++i) {
        if (i == 7 || i == 9) continue;  // the viewer's own question
        EXPECT_EQ(services.alerts[i].messageText, QStringLiteral("Generate Mosaic")) << i;
        EXPECT_EQ(services.alerts[i].informativeText,
                  QStringLiteral("Please Generate Mosaic before Export."))
            << i;
    }
    // Nothing was written, no sheet shown, nothing opened, no mail sent and no desktop picture
    // set.
    EXPECT_TRUE(temporaryEntries().isEmpty()) << temporaryEntries().join(' ').toStdString();
    EXPECT_TRUE(services.sheetTitles.isEmpty());
    EXPECT_TRUE(services.opener.opened.empty());
    EXPECT_TRUE(services.desktop.emails.empty());
    EXPECT_TRUE(services.desktop.desktopPictures.isEmpty());

    // A print panel can print nothing either.
    const QString pdf = folder.filePath(QStringLiteral("early.pdf"));
    // printMosaic is the print panel's path; it refuses with the same text, and no PDF file
    // appears.
    QPdfWriter writer(pdf);
    const Status printed = controller->printMosaic(writer);
    ASSERT_FALSE(printed.ok());
    EXPECT_EQ(printed.error().message, QStringLiteral("Please Generate Mosaic before Export."));
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(Outward, ThePrintAlertOffersThePrintPanelFirstThenTheViewer) {
    generateSmallMosaic();
    services.desktop.viewerName = QStringLiteral("Image Viewer");
    QSignalSpy printPanel(controller, &CollageCreatorController::printPanelRequested);

    // Cancel writes nothing and prints nothing.
    services.alertAnswer = 2;
    // Answer 2 is the third button, Cancel.
    controller->printDocument();
    waitForAlerts(1);
    nextTurn();
    const AlertRequest& alert = services.alerts.at(0);
    EXPECT_EQ(alert.style, AlertStyle::Informational);
    EXPECT_EQ(alert.messageText, QStringLiteral("Print Mosaic from Image Viewer"));
    EXPECT_EQ(alert.informativeText,
              QStringLiteral("Open the image in Image Viewer and print it using File > Print menu "
                             "at the top of Image Viewer."));
    // The buttons come in the order Print..., viewer, Cancel, which is why answers 0, 1 and 2
    // stand for them in these tests.
    EXPECT_EQ(alert.buttons, (QStringList{QStringLiteral("Print..."),
                                          QStringLiteral("Open in Image Viewer to Print..."),
                                          QStringLiteral("Cancel")}));
    EXPECT_EQ(printPanel.count(), 0);

    // Print... is the print panel, with no picture written.
    services.alertAnswer = 0;
    // Answer 0 leads to printPanelRequested, which may come after the alert, so the test waits for
    // the signal.
    controller->printDocument();
    waitForAlerts(2);
    ASSERT_TRUE(processEventsUntil([&] { return printPanel.count() == 1; }, 10000));
    nextTurn();
    EXPECT_EQ(services.alerts.size(), 2u);

    EXPECT_FALSE(controller->isBusy());
    // Choosing the print panel exports nothing: no temporary picture, no sheet and nothing opened.
    EXPECT_TRUE(temporaryEntries().isEmpty());
    EXPECT_TRUE(services.sheetTitles.isEmpty());
    EXPECT_TRUE(services.opener.opened.empty());
}

TEST_F(Outward, PrintingFromTheViewerExportsTheWholeMosaicAndOpensIt) {
    generateSmallMosaic(800, 600);
    services.desktop.viewerName = QStringLiteral("Image Viewer");
    // Answer 1 opens the picture in the viewer.
    services.alertAnswer = 1;
    runAndWaitForExport([&] {
        controller->printDocument();
        waitForAlerts(1);
    });

    EXPECT_EQ(services.sheetTitles, QStringList{QStringLiteral("Exporting Mosaic...")});
    EXPECT_FALSE(services.sheetShown);
    ASSERT_EQ(services.opener.opened.size(), 1u);
    const QString printed = services.opener.opened[0].toLocalFile();
    // The viewer gets print-me.jpeg from the redirected temporary folder, at the collage's full
    // 800×600.
    EXPECT_EQ(QFileInfo(printed).fileName(), QStringLiteral("print-me.jpeg"));
    EXPECT_TRUE(printed.startsWith(temporary.path()));
    EXPECT_EQ(pictureSize(printed), QSize(800, 600));
    EXPECT_EQ(services.alerts.size(), 1u);

    // A viewer that does not open it is said, with where the picture is.
    services.opener.answer = false;
    runAndWaitForExport([&] {
        controller->printDocument();
        waitForAlerts(2);
    });
    // The failure alert comes after the export, as the third alert, and names the exported
    // picture's path.
    waitForAlerts(3);
    const AlertRequest& failure = services.alerts.at(2);
    EXPECT_EQ(failure.messageText, QStringLiteral("The mosaic could not be printed"));
    EXPECT_TRUE(failure.informativeText.startsWith(QStringLiteral("Image Viewer did not open")));
    EXPECT_TRUE(failure.informativeText.contains(services.opener.opened.back().toLocalFile()));
}

TEST_F(Outward, InstagramAndWhatsAppTakeTwoStepsThroughTheFileManager) {
    generateSmallMosaic();
    // Both services use a two-step flow; only the title and the second step differ.
    const struct {
        Service service;
        const char* message;
        const char* secondStep;
    } cases[] = {
        {Service::Instagram, "Posting to Instagram is a two step process",
         "Use Instagram app on iPhone/iPad to post the picture."},
        {Service::WhatsApp, "Posting to WhatsApp is a two step process",
         "Use WhatsApp on iPhone/iPad to post the picture."},
    };
    for (const auto& c : cases) {
        services.alerts.clear();
        services.opener.opened.clear();
        // Cancel does nothing.
        services.alertAnswer = 1;
        controller->share(c.service);
        waitForAlerts(1);
        nextTurn();
        const AlertRequest& alert = services.alerts.at(0);
        EXPECT_EQ(alert.messageText, QString::fromLatin1(c.message));
        // The informative text is a fixed first step followed by the service's own second step.
        EXPECT_EQ(
            alert.informativeText,
            QStringLiteral("1. Use the file manager to transfer picture to iPhone/iPad\n2. ") +
                QString::fromLatin1(c.secondStep));
        EXPECT_EQ(alert.buttons,
                  (QStringList{QStringLiteral("Show in File Manager"), QStringLiteral("Cancel")}));
        EXPECT_FALSE(controller->isBusy());
        EXPECT_TRUE(services.opener.opened.empty());

        // The first button shows the exported picture in its folder.
        services.alertAnswer = 0;
        // Answer 0 exports the picture and opens its folder, which holds only Quillon.jpeg at
        // 800×600.
        runAndWaitForExport([&] {
            controller->share(c.service);
            waitForAlerts(2);
        });
        ASSERT_EQ(services.opener.opened.size(), 1u);
        const QDir shown(services.opener.opened[0].toLocalFile());
        EXPECT_EQ(shown.entryList(QDir::Files), QStringList{QStringLiteral("Quillon.jpeg")});
        EXPECT_EQ(pictureSize(shown.filePath(QStringLiteral("Quillon.jpeg"))), QSize(800, 600));
    }
}

TEST_F(Outward, FacebookTwitterAndFlickrOpenTheirPagesBesideThePicture) {
    generateSmallMosaic();
    // These three shares show no alert; each one exports and then opens two URLs.
    runAndWaitForExport([&] { controller->share(Service::Facebook); });
    runAndWaitForExport([&] { controller->share(Service::Twitter); });
    runAndWaitForExport([&] { controller->share(Service::Flickr); });
    EXPECT_TRUE(services.alerts.empty());

    // Each share has a folder of its own with the picture, opened before its page.
    ASSERT_EQ(services.opener.opened.size(), 6u);
    QStringList folders;
    for (std::size_t folderIndex : {0u, 2u, 4u}) {
        const QDir shown(services.opener.opened[folderIndex].toLocalFile());
        EXPECT_TRUE(shown.exists(QStringLiteral("Quillon.jpeg"))) << folderIndex;
        EXPECT_EQ(pictureSize(shown.filePath(QStringLiteral("Quillon.jpeg"))), QSize(800, 600));
        folders << shown.path();
    }
    // Three paths remain after removing duplicates, so no two shares used the same folder.
    folders.removeDuplicates();
    EXPECT_EQ(folders.size(), 3);
    EXPECT_EQ(services.opener.opened[5],
              QUrl(QStringLiteral("https://www.flickr.com/photos/upload/")));
    const QUrl facebook = services.opener.opened[1];
    EXPECT_EQ(facebook.host(), QStringLiteral("www.facebook.com"));
    // The first page's u query item, decoded, is the download page.
    EXPECT_EQ(QUrlQuery(facebook).queryItemValue(QStringLiteral("u"), QUrl::FullyDecoded),
              UtilityFunctions::downloadPageUrl().toString());
    const QUrl twitter = services.opener.opened[3];
    EXPECT_EQ(twitter.host(), QStringLiteral("twitter.com"));
    // The second page's text item is the promotion sentence followed by the download page URL.
    EXPECT_EQ(QUrlQuery(twitter).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded),
              QStringLiteral("Checkout this photo mosaic I made using Quillon app! ") +
                  UtilityFunctions::downloadPageUrl().toString());
}

TEST_F(Outward, ALongCollageIsSharedWithItsLongerSideAt9600) {
    Collage& collage = controller->collage();
    collage.setWidth(9700);
    collage.setHeight(100);
    // The picture's size is the point here, not its tiles.
    collage.setNeedsMosaicReGeneration(false);
    // 9700×100 scaled by 9600/9700 gives 9600×98.97, cut to 9600×98, as in the ShareExportSize
    // cases.
    runAndWaitForExport([&] { controller->share(Service::FileManager); });
    ASSERT_EQ(services.opener.opened.size(), 1u);
    EXPECT_EQ(
        pictureSize(
            QDir(services.opener.opened[0].toLocalFile()).filePath(QStringLiteral("Quillon.jpeg"))),
        QSize(9600, 98));
}

TEST_F(Outward, TheShareMenuListsWhatTheDesktopOffers) {
    // The trailing underscore keeps the lambda's name apart from the fixture's services member.
    const auto services_ = [&] {
        QList<Service> listed;
        QStringList titles;
        for (const auto& item : controller->shareMenuItems()) {
            listed << item.service;
            titles << item.title;
        }
        return std::make_pair(listed, titles);
    };
    auto [bare, bareTitles] = services_();
    // With neither a mail composer nor a desktop picture, five services are listed; the
    // file-manager share is not in the menu in either case.
    EXPECT_EQ(bare, (QList<Service>{Service::Facebook, Service::Twitter, Service::Instagram,
                                    Service::WhatsApp, Service::Flickr}));
    EXPECT_EQ(bareTitles, (QStringList{QStringLiteral("Facebook"), QStringLiteral("Twitter"),
                                       QStringLiteral("Instagram"), QStringLiteral("WhatsApp"),
                                       QStringLiteral("Flickr")}));

    services.desktop.hasMailComposer = true;
    services.desktop.hasDesktopPicture = true;
    auto [full, fullTitles] = services_();
    // Email goes in before Flickr and Set Desktop Picture goes last, so the extra entries have
    // fixed places rather than being appended.
    EXPECT_EQ(full, (QList<Service>{Service::Facebook, Service::Twitter, Service::Instagram,
                                    Service::WhatsApp, Service::Email, Service::Flickr,
                                    Service::DesktopPicture}));
    EXPECT_EQ(fullTitles.mid(4), (QStringList{QStringLiteral("Email"), QStringLiteral("Flickr"),
                                              QStringLiteral("Set Desktop Picture")}));
}

TEST_F(Outward, EmailAttachesThePictureAndAComposerThatFailsIsSaid) {
    generateSmallMosaic();
    services.desktop.hasMailComposer = true;
    runAndWaitForExport([&] { controller->share(Service::Email); });
    ASSERT_EQ(services.desktop.emails.size(), 1u);
    // Each recorded email pairs the attachment path with the body.
    const auto& [attachment, body] = services.desktop.emails[0];
    EXPECT_EQ(QFileInfo(attachment).fileName(), QStringLiteral("Quillon.jpeg"));
    EXPECT_EQ(pictureSize(attachment), QSize(800, 600));
    // The body opens with a fixed greeting and ends with the download page URL followed by blank
    // lines.
    EXPECT_TRUE(
        body.startsWith(QStringLiteral("Hi,\n\nCheckout this Photo Mosaic!\n\nBest "
                                       "Regards,\n\n\n----------------------  ")));
    EXPECT_TRUE(body.endsWith(UtilityFunctions::downloadPageUrl().toString() +
                              QStringLiteral(" \n\n\n\n")));
    nextTurn();
    EXPECT_TRUE(services.alerts.empty());
    // The mail program may read the picture when the message is sent: it stays.
    EXPECT_TRUE(QFile::exists(attachment));

    // The fake composer now fails with this Error, whose two texts become the alert's message and
    // informative text.
    services.desktop.emailAnswer = Error{QStringLiteral("The mosaic could not be shared"),
                                         QStringLiteral("No mail program is set up.")};
    runAndWaitForExport([&] { controller->share(Service::Email); });
    waitForAlerts(1);
    EXPECT_EQ(services.alerts[0].messageText, QStringLiteral("The mosaic could not be shared"));
    EXPECT_EQ(services.alerts[0].informativeText, QStringLiteral("No mail program is set up."));
}

TEST_F(Outward, TheDesktopPictureShowsItsNoticeAndItsTemporaryPictureGoes) {
    generateSmallMosaic();
    services.desktop.hasDesktopPicture = true;
    runAndWaitForExport([&] { controller->share(Service::DesktopPicture); });
    // The notice comes through the notification service, possibly after the job ends, so the test
    // waits for it.
    ASSERT_TRUE(processEventsUntil([&] { return !services.notifications.isEmpty(); }, 10000));
    EXPECT_EQ(services.notifications, QStringList{QStringLiteral("Set as Desktop Picture")});
    ASSERT_EQ(services.desktop.desktopPictures.size(), 1);
    // The desktop keeps a copy of its own.
    EXPECT_TRUE(temporaryEntries().isEmpty());
    EXPECT_TRUE(controller->temporaryFolders().folders().isEmpty());

    // With the desktop failing, the alert shows the error's informative text and no second notice
    // is posted.
    services.desktop.desktopPictureAnswer =
        Error{QStringLiteral("The mosaic could not be shared"), QStringLiteral("No.")};
    runAndWaitForExport([&] { controller->share(Service::DesktopPicture); });
    waitForAlerts(1);
    EXPECT_EQ(services.alerts[0].informativeText, QStringLiteral("No."));
    EXPECT_EQ(services.notifications.size(), 1);
}

TEST_F(Outward, AFolderThatCannotBeMadeIsSaidAndNothingIsExported) {
    generateSmallMosaic();
    // The temporary folder is a file.
    const QString notAFolder = folder.filePath(QStringLiteral("not-a-folder"));
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // TMPDIR is changed in the middle of the test; TearDown restores the value from before the
    // test.
    qputenv("TMPDIR", notAFolder.toLocal8Bit());

    // The share fails when making its folder, before any sheet or job starts.
    controller->share(Service::Facebook);
    waitForAlerts(1);
    EXPECT_EQ(services.alerts[0].messageText, QStringLiteral("The mosaic could not be prepared"));
    EXPECT_FALSE(controller->isBusy());
    EXPECT_TRUE(services.sheetTitles.isEmpty());
    EXPECT_TRUE(services.opener.opened.empty());
}

TEST_F(Outward, PicturesHandedOutOutliveTheWindowUntilAStartADayLater) {
    generateSmallMosaic();
    services.desktop.hasMailComposer = true;
    runAndWaitForExport([&] { controller->share(Service::Email); });
    ASSERT_EQ(services.desktop.emails.size(), 1u);
    const QString attachment = services.desktop.emails[0].first;
    ASSERT_TRUE(QFile::exists(attachment));

    // The window goes; the mail program may not have read the picture yet, nor when Quillon
    // quits and starts again.
    document.reset();
    const QDateTime now = QDateTime::currentDateTime();
    // removeLeftovers takes the current time as an argument: an hour after the export the folder
    // is too young and none is removed; two days later the one folder goes and nothing remains.
    EXPECT_EQ(TemporaryFolders::removeLeftovers(now.addSecs(3600)), 0);
    EXPECT_TRUE(QFile::exists(attachment));
    EXPECT_EQ(TemporaryFolders::removeLeftovers(now.addDays(2)), 1);
    EXPECT_TRUE(temporaryEntries().isEmpty());
}

// ---- Printing through the print panel --------------------------------------------------------

using testing::pdfPageSizes;

TEST_F(Outward, APrintIsOnePageInTheDevicesOrientationHoldingTheMosaic) {
    generateSmallMosaic(800, 600);
    // Both orientations are tried on an A4 writer, which is scoped so the PDF is finished before
    // it is read.
    for (auto orientation : {QPageLayout::Landscape, QPageLayout::Portrait}) {
        const QString pdf = folder.filePath(QStringLiteral("print-%1.pdf").arg(int(orientation)));
        {
            QPdfWriter writer(pdf);
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setPageOrientation(orientation);
            ASSERT_TRUE(controller->printMosaic(writer).ok());
        }
        const std::vector<QSizeF> pages = pdfPageSizes(pdf);
        ASSERT_EQ(pages.size(), 1u) << int(orientation);
        // The page is wider than it is tall exactly when landscape was asked for.
        EXPECT_EQ(pages[0].width() > pages[0].height(), orientation == QPageLayout::Landscape);
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The raw PDF holds an image object, so the mosaic went onto the page as a picture.
        EXPECT_TRUE(file.readAll().contains("/Subtype /Image"));
    }
    // No spinner is left running after printing.
    EXPECT_FALSE(services.spinning);
}

TEST_F(Outward, TheDrawnPrintIsTheMosaicAtTheDevicesSize) {
    generateSmallMosaic(800, 600);
    // A 400×300 page painted at a 0.5 scale stands for a device at half of the collage's 800×600
    // bounds.
    QImage page(400, 300, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        painter.scale(0.5, 0.5);
        controller->drawOnCurrentContextForPrintingInBounds(painter, QRectF(0, 0, 800, 600));
    }
    // The reference rendering, at the same 400×300 and in the same pixel format.
    const QImage expected =
        renderCollage(controller->collage(), QSize(400, 300), true, 64, 2, nullptr)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int worst = 0;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 400; ++x) {
            const QRgb a = page.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    }
    // Each colour channel may differ by at most 1, allowing for rounding between the two drawing
    // paths.
    EXPECT_LE(worst, 1);
}

TEST_F(Outward, ThePrintOrientationIsTheCollagesWhenPrinting) {
    generateSmallMosaic(800, 600);
    // An 800×600 collage prints landscape.
    ASSERT_EQ(document->printOrientation(), QPageLayout::Landscape);
    // Changing the orientation through the controller sets the print settings to portrait.
    controller->changeOrientation(1);
    nextTurn();
    ASSERT_EQ(document->printOrientation(), QPageLayout::Portrait);
    // Undo turns the collage back without telling the print settings.
    ASSERT_TRUE(controller->undo());
    ASSERT_GT(controller->collage().width(), controller->collage().height());

    QSignalSpy printPanel(controller, &CollageCreatorController::printPanelRequested);
    // With a generated mosaic and no viewer named, printing goes straight to the print panel, and
    // on the way it sets the print orientation back to the collage's landscape.
    controller->printDocument();
    EXPECT_EQ(printPanel.count(), 1);
    EXPECT_EQ(document->printOrientation(), QPageLayout::Landscape);
}

// ---- Picture arrangement and template information --------------------------------------------

TEST_F(Outward, TheArrangementSheetAndTheClipboardGetTheCollagesListing) {
    generateSmallMosaic();
    // The sheet request carries the listing as its first argument.
    QSignalSpy sheet(controller, &CollageCreatorController::pictureArrangementSheetRequested);
    controller->exportPictureArrangement();
    ASSERT_EQ(sheet.count(), 1);
    const QString listed = sheet.at(0).at(0).toString();
    EXPECT_EQ(listed, controller->collage().getCommaSeparatedArrangement());
    // Listing entries are labelled by row and column, starting at R1/C1.
    EXPECT_TRUE(listed.contains(QStringLiteral("R1/C1,")));

    // The clipboard is cleared first, so the comparison cannot pass on text left from earlier.
    QGuiApplication::clipboard()->clear();
    controller->copyPictureArrangementToPasteboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), listed);
}

}  // namespace
}  // namespace quillon
