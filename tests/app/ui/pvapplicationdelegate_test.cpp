/*
 * Tests the application delegate: the getting-started window shown at launch unless a settings key
 * turns it off, help-menu links sent through the URL opener from every window, the alert for a
 * link that cannot be opened, menu commands for the shared windows, and a file menu that follows
 * the front window. The fixture isolates settings and clears the getting-started key before and
 * after each test. The delegate is built over a document controller and a recording opener.
 * ModalWatcher closes each modal window from the event loop, so the calls that block while the
 * window is shown return to the test.
 */
#include "app/ui/pvapplicationdelegate.h"

#include "windowtestsupport.h"

#include "app/core/urlopener.h"
#include "app/core/utilityfunctions.h"
#include "app/ui/mydocumentcontroller.h"
#include "app/ui/pvgettingstartedwindowcontroller.h"
#include "app/ui/pvpreferenceswindowcontroller.h"
#include "app/ui/pvsubscribetonlwindowcontroller.h"
#include "core/isolatedsettings.h"

#include <QClipboard>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <optional>
#include <vector>

namespace quillon {
namespace {

using testing::processEventsUntil;
using testing::trigger;

using testing::RecordingUrlOpener;

// Watches a modal window: each time it shows, notes whether it was application-modal and above
// every other window, then clicks its Close button from the event loop, as a user would.
class ModalWatcher : public QObject {
public:
    // Installs itself as an event filter on the window. The destructor removes it, so each watcher
    // lives in a scope inside the window's life.
    explicit ModalWatcher(QDialog* window) : m_window(window) { window->installEventFilter(this); }
    ~ModalWatcher() override { m_window->removeEventFilter(this); }

    int shows = 0;
    bool wasApplicationModal = false;

protected:
    // On each Show it counts and defers the check with a zero timer, so the check runs inside the
    // modal loop, where activeModalWidget names the window. It then clicks closeButton to end that
    // loop. Returning false lets the event through.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Show) {
            ++shows;
            QTimer::singleShot(0, this, [this] {
                wasApplicationModal = m_window->windowModality() == Qt::ApplicationModal &&
                                      QApplication::activeModalWidget() == m_window;
                m_window->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
            });
        }
        return false;
    }

private:
    QDialog* m_window;
};

class ApplicationDelegate : public ::testing::Test {
protected:
    // Settings are isolated before the key is removed, so only the test's own store is touched.
    void SetUp() override {
        isolateSettings();
        QSettings().remove(QLatin1StringView(PVGettingStartedWindowController::DontShowKey));
    }
    void TearDown() override {
        QSettings().remove(QLatin1StringView(PVGettingStartedWindowController::DontShowKey));
    }

    // Members are built in declaration order, so opener and documents exist before delegate takes
    // references to them.
    RecordingUrlOpener opener;
    MyDocumentController documents;
    PVApplicationDelegate delegate{documents, opener};
};

// Each case sets the key absent, true or false and gives how often launch must show the window:
// absent and false show it once, true not at all.
TEST_F(ApplicationDelegate, GettingStartedShowsModallyAtLaunchUnlessTurnedOff) {
    struct Case {
        std::optional<bool> dontShowGetStarted1;
        int shows;
    };
    PVGettingStartedWindowController* gettingStarted =
        PVGettingStartedWindowController::sharedGettingStartedWindowController();
    // A document window is opened once before the cases and shared by all three launches.
    documents.newDocument();
    for (const Case& c : {Case{std::nullopt, 1}, Case{true, 0}, Case{false, 1}}) {
        const char* label = !c.dontShowGetStarted1   ? "absent"
                            : *c.dontShowGetStarted1 ? "YES"
                                                     : "NO";
        QSettings settings;
        if (c.dontShowGetStarted1) {
            settings.setValue(QLatin1StringView(PVGettingStartedWindowController::DontShowKey),
                              *c.dontShowGetStarted1);
        } else {
            settings.remove(QLatin1StringView(PVGettingStartedWindowController::DontShowKey));
        }
        // A new watcher each pass resets shows and wasApplicationModal for that case.
        ModalWatcher watcher(gettingStarted);
        delegate.applicationDidFinishLaunching();
        // Shown, the call returns only once the window is closed again.
        EXPECT_EQ(watcher.shows, c.shows) << label;
        // Modality is expected only when the window was shown, and it must be hidden again after
        // launch returns.
        EXPECT_EQ(watcher.wasApplicationModal, c.shows == 1) << label;
        EXPECT_FALSE(gettingStarted->isVisible()) << label;
    }
    // The launch never writes the key.
    EXPECT_FALSE(QSettings()
                     .value(QLatin1StringView(PVGettingStartedWindowController::DontShowKey))
                     .toBool());
}

TEST_F(ApplicationDelegate, HelpMenuLinksOpenTheirPagesFromEveryWindow) {
    struct Case {
        const char* command;
        // The share link's query holds text, so only scheme, host and path are compared after
        // RemoveQuery.
        QUrl page;  // compared without its query when the query carries a text
        bool withoutQuery = false;
    };
    const std::vector<Case> cases = {
        {"showHelpPage", UtilityFunctions::helpPageUrl()},
        {"quickStartVideo", UtilityFunctions::quickStartUrl()},
        {"videoOverview", UtilityFunctions::siblingTutorialVideosUrl()},
        {"openSupportWebsite", UtilityFunctions::supportPageUrl()},
        {"gotoFacebookPage", UtilityFunctions::facebookPageUrl()},
        {"gotoTwitterPage", UtilityFunctions::twitterPageUrl()},
        {"showMacAppStoreAppForRateOrReview", UtilityFunctions::storePageUrl()},
        {"showSiblingCollageForIPhone", UtilityFunctions::siblingCollageForIPhoneUrl()},
        {"shareCollageCreatorOnTwitter", QUrl(QStringLiteral("https://twitter.com/share")), true},
        {"shareCollageCreatorOnFacebook",
         UtilityFunctions::facebookShareUrl(UtilityFunctions::webSiteUrl())},
    };
    // The second window comes from the first window's New command. Each command in both windows
    // must open exactly one URL, the one expected.
    CollageCreatorWindow* first = documents.newDocument();
    // File > New in the first window opens a second window of the same process.
    trigger(first, "newDocument");
    ASSERT_EQ(documents.documents().size(), 2);
    for (CollageCreatorWindow* window : documents.documents()) {
        for (const Case& c : cases) {
            opener.opened.clear();
            trigger(window, c.command);
            ASSERT_EQ(opener.opened.size(), 1u) << c.command;
            const QUrl opened =
                c.withoutQuery ? opener.opened[0].adjusted(QUrl::RemoveQuery) : opener.opened[0];
            EXPECT_EQ(opened, c.page) << c.command;
        }
    }
    opener.opened.clear();
    // This link may open either of two addresses, built with index 0 or 1, and either one passes.
    trigger(first, "showSiblingCollageForIPad");
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_TRUE(opener.opened[0] == UtilityFunctions::siblingCollageForIPadUrl(0) ||
                opener.opened[0] == UtilityFunctions::siblingCollageForIPadUrl(1));

    opener.opened.clear();
    // Copying the link must open nothing and put the store page address on the clipboard.
    trigger(first, "copyLinkToCollageCreator");
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), UtilityFunctions::storePageUrl().toString());
}

TEST_F(ApplicationDelegate, ALinkNoBrowserTakesIsNamedOnTheWindow) {
    CollageCreatorWindow* window = documents.newDocument();
    // The window is made active first. With opener.answer false the open fails, and the alert
    // named linkFailureAlert must mention the help page address.
    window->activateWindow();
    ASSERT_TRUE(processEventsUntil([&] { return QApplication::activeWindow() == window; }));
    opener.answer = false;
    trigger(window, "showHelpPage");
    QMessageBox* alert = testing::waitForAlert(window);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->objectName(), QStringLiteral("linkFailureAlert"));
    EXPECT_TRUE(alert->text().contains(UtilityFunctions::helpPageUrl().toString()));
    alert->close();
}

TEST_F(ApplicationDelegate, MenusOpenGettingStartedPreferencesAndTheNewsletter) {
    CollageCreatorWindow* window = documents.newDocument();

    PVGettingStartedWindowController* gettingStarted =
        PVGettingStartedWindowController::sharedGettingStartedWindowController();
    {
        ModalWatcher watcher(gettingStarted);
        trigger(window, "showGettingStartedWindow");
        EXPECT_EQ(watcher.shows, 1);
        EXPECT_TRUE(watcher.wasApplicationModal);
    }
    PVSubscribeToNlWindowController* newsletter =
        PVSubscribeToNlWindowController::sharedSubscribeToNlWindowController();
    {
        ModalWatcher watcher(newsletter);
        trigger(window, "showSubscribeToNlWindow");
        EXPECT_EQ(watcher.shows, 1);
        EXPECT_TRUE(watcher.wasApplicationModal);
        EXPECT_FALSE(newsletter->isVisible());
    }

    // Preferences opens without blocking: the shared window becomes visible while no modal widget
    // is active, so the test closes it itself.
    QAction* preferences = MenuBarBuilder::actionNamed(window, "showPreferencesWindow");
    ASSERT_NE(preferences, nullptr);
    EXPECT_FALSE(preferences->shortcut().isEmpty());
    trigger(window, "showPreferencesWindow");
    PVPreferencesWindowController* shared =
        PVPreferencesWindowController::sharedPreferencesWindowController();
    EXPECT_TRUE(shared->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    shared->close();
}

TEST_F(ApplicationDelegate, EveryFileMenuHoldsTheExportArrangementItemsOfTheFrontWindow) {
    // With no windows there is no file menu. In each window the arrangement item is visible and
    // sits right after its separator; index above 0 keeps arrangement - 1 valid.
    EXPECT_EQ(delegate.fileMenu(), nullptr);
    CollageCreatorWindow* first = documents.newDocument();
    CollageCreatorWindow* second = documents.newDocument();
    for (CollageCreatorWindow* window : {first, second}) {
        QMenu* file = MenuBarBuilder::menuNamed(window, QStringLiteral("fileMenu"));
        ASSERT_NE(file, nullptr);
        const QList<QAction*> items = file->actions();
        const qsizetype arrangement =
            items.indexOf(MenuBarBuilder::actionNamed(window, "exportPictureArrangementMenuItem"));
        ASSERT_GT(arrangement, 0);
        EXPECT_TRUE(items[arrangement]->isVisible());
        EXPECT_EQ(items[arrangement - 1]->objectName(),
                  QStringLiteral("exportPictureSeparatorMenuItem"));
        EXPECT_TRUE(items[arrangement - 1]->isSeparator());
    }
    // The delegate's items are those of the window in front: the one opened last, then the one
    // the user brings forward.
    EXPECT_EQ(delegate.fileMenu(), MenuBarBuilder::menuNamed(second, QStringLiteral("fileMenu")));
    first->activateWindow();
    ASSERT_TRUE(processEventsUntil([&] { return QApplication::activeWindow() == first; }));
    EXPECT_EQ(delegate.fileMenu(), MenuBarBuilder::menuNamed(first, QStringLiteral("fileMenu")));
    EXPECT_EQ(delegate.exportPictureArrangementMenuItem(),
              MenuBarBuilder::actionNamed(first, "exportPictureArrangementMenuItem"));
    EXPECT_EQ(delegate.exportPictureSeparatorMenuItem(),
              MenuBarBuilder::actionNamed(first, "exportPictureSeparatorMenuItem"));
    delete first;
    EXPECT_EQ(delegate.fileMenu(), MenuBarBuilder::menuNamed(second, QStringLiteral("fileMenu")));
}

}  // namespace
}  // namespace quillon
