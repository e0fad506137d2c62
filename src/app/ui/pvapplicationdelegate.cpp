/*
 * Wires the application-wide commands into each project window's menu actions and keeps track of
 * which project window is in front, so the File menu accessors can find that window's menus. The
 * constructor wires the windows that are already open and every window the document controller
 * opens later. A focus change moves the front window only when a project window gains the focus.
 * Web links pass through a wrapper that reports a link it cannot open on the active window. The
 * shared modal windows are brought forward rather than run again while showing.
 */
#include "app/ui/pvapplicationdelegate.h"

#include "app/core/urlopener.h"
#include "app/core/utilityfunctions.h"
#include "app/ui/collagecreatorwindow.h"
#include "app/ui/desktopurlopener.h"
#include "app/ui/menubarbuilder.h"
#include "app/ui/mydocumentcontroller.h"
#include "app/ui/pvgettingstartedwindowcontroller.h"
#include "app/ui/pvpreferenceswindowcontroller.h"
#include "app/ui/pvsubscribetonlwindowcontroller.h"

#include <QApplication>
#include <QMenu>
#include <QWindow>

#include <utility>

namespace quillon {

namespace {

// The Help menu's links: a page that no browser takes is named in an alert on the window the
// user chose it in, so that it can be typed in by hand.
class TellingUrlOpener final : public UrlOpener {
public:
    // Keeps only a reference, so the wrapped opener must outlive this object.
    explicit TellingUrlOpener(UrlOpener& opener) : m_opener(opener) {}
    bool openUrl(const QUrl& url) override {
        // The alert's parent is whichever window is active at the moment of the click, not the
        // window stored as front.
        return openUrlOrTell(m_opener, url, QApplication::activeWindow());
    }

private:
    UrlOpener& m_opener;
};

// A modal window that is up already is brought forward rather than run a second time.
template <class Window>
void runModalOnce(Window* window) {
    // Only a hidden window starts a modal session; a visible one already has its session and is
    // just raised and activated.
    if (window->isVisible()) {
        window->raise();
        window->activateWindow();
        return;
    }
    window->runModal();
}

}  // namespace

// m_linkOpener is declared before m_utilityFunctions, so it is built first and UtilityFunctions
// gets a reference to a live opener. Swapping the two fields would hand it an unbuilt one.
PVApplicationDelegate::PVApplicationDelegate(MyDocumentController& documents, UrlOpener& opener,
                                             QObject* parent)
    : QObject(parent),
      m_documents(documents),
      m_linkOpener(std::make_unique<TellingUrlOpener>(opener)),
      m_utilityFunctions(std::make_unique<UtilityFunctions>(*m_linkOpener)) {
    // Windows opened later arrive through this signal; the loop below wires the windows that are
    // open already.
    connect(&documents, &MyDocumentController::documentWindowOpened, this,
            &PVApplicationDelegate::connectApplicationCommands);
    for (CollageCreatorWindow* window : documents.documents()) connectApplicationCommands(window);
    connect(qApp, &QGuiApplication::focusWindowChanged, this,
            &PVApplicationDelegate::noteFocusedWindow);
}

PVApplicationDelegate::~PVApplicationDelegate() = default;

// Returns only after Getting Started closes, or at once when the stored setting turns it off.
void PVApplicationDelegate::applicationDidFinishLaunching() {
    if (PVGettingStartedWindowController::shouldShowAtLaunch()) showGettingStartedWindow();
}

void PVApplicationDelegate::showGettingStartedWindow() {
    runModalOnce(PVGettingStartedWindowController::sharedGettingStartedWindowController());
}

void PVApplicationDelegate::showPreferencesWindow() {
    PVPreferencesWindowController::sharedPreferencesWindowController()->showWindow();
}

void PVApplicationDelegate::showSubscribeToNlWindow() {
    runModalOnce(PVSubscribeToNlWindowController::sharedSubscribeToNlWindowController());
}

QMenu* PVApplicationDelegate::fileMenu() const {
    // Looks up the menu by object name in the current front window.
    return MenuBarBuilder::menuNamed(frontWindow(), QStringLiteral("fileMenu"));
}

QAction* PVApplicationDelegate::exportPictureSeparatorMenuItem() const {
    return MenuBarBuilder::actionNamed(frontWindow(),
                                       QStringLiteral("exportPictureSeparatorMenuItem"));
}

QAction* PVApplicationDelegate::exportPictureArrangementMenuItem() const {
    return MenuBarBuilder::actionNamed(frontWindow(),
                                       QStringLiteral("exportPictureArrangementMenuItem"));
}

void PVApplicationDelegate::connectApplicationCommands(CollageCreatorWindow* window) {
    MenuBarBuilder::connectAction(window, "showGettingStartedWindow", this,
                                  &PVApplicationDelegate::showGettingStartedWindow);
    MenuBarBuilder::connectAction(window, "showPreferencesWindow", this,
                                  &PVApplicationDelegate::showPreferencesWindow);
    MenuBarBuilder::connectAction(window, "showSubscribeToNlWindow", this,
                                  &PVApplicationDelegate::showSubscribeToNlWindow);

    // Every window's link actions target this single UtilityFunctions object. Each row pairs an
    // action's object name with a slot that takes no arguments, so adding a link means adding one
    // row.
    UtilityFunctions* links = m_utilityFunctions.get();
    const std::pair<const char*, void (UtilityFunctions::*)()> webLinks[] = {
        {"showHelpPage", &UtilityFunctions::showHelpPage},
        {"quickStartVideo", &UtilityFunctions::quickStartVideo},
        {"videoOverview", &UtilityFunctions::videoOverview},
        {"openSupportWebsite", &UtilityFunctions::openSupportWebsite},
        {"gotoFacebookPage", &UtilityFunctions::gotoFacebookPage},
        {"gotoTwitterPage", &UtilityFunctions::gotoTwitterPage},
        {"shareCollageCreatorOnTwitter", &UtilityFunctions::shareCollageCreatorOnTwitter},
        {"shareCollageCreatorOnFacebook", &UtilityFunctions::shareCollageCreatorOnFacebook},
        {"copyLinkToCollageCreator", &UtilityFunctions::copyLinkToCollageCreator},
        {"showMacAppStoreAppForRateOrReview", &UtilityFunctions::showMacAppStoreAppForRateOrReview},
        {"showSiblingCollageForIPhone", &UtilityFunctions::showSiblingCollageForIPhone},
        {"showSiblingCollageForIPad", &UtilityFunctions::showSiblingCollageForIPad},
    };
    for (const auto& [name, slot] : webLinks) {
        MenuBarBuilder::connectAction(window, QString::fromLatin1(name), links, slot);
    }
    // A window opens in front of the others.
    m_frontWindow = window;
}

// Only a focused window whose native handle matches a project window changes the front window. A
// null focus returns early, so it never matches a window that has no handle yet.
void PVApplicationDelegate::noteFocusedWindow(QWindow* focused) {
    // Getting Started, an alert or a panel taking the focus leaves the front project window as
    // it was.
    if (!focused) return;
    for (CollageCreatorWindow* window : m_documents.documents()) {
        if (window->windowHandle() == focused) m_frontWindow = window;
    }
}

CollageCreatorWindow* PVApplicationDelegate::frontWindow() const {
    // m_frontWindow is a QPointer, so it reads null once that window is destroyed. The fallback is
    // then the last window in the controller's list, or null when the list is empty.
    if (m_frontWindow) return m_frontWindow;
    const QList<CollageCreatorWindow*> open = m_documents.documents();
    return open.isEmpty() ? nullptr : open.last();
}

}  // namespace quillon
