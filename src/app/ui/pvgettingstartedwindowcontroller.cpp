/*
 * Builds the Getting Started dialog. Each link button goes through openUrlOrTell with this dialog
 * as the parent of any alert, and the check box writes to QSettings the moment it toggles. One
 * shared instance is made on first use and deleted when the application is about to quit.
 * showEvent reloads the check box from settings with its signals blocked, and shouldShowAtLaunch
 * reads the same key, showing the window when the key is absent.
 */
#include "app/ui/pvgettingstartedwindowcontroller.h"

#include "app/core/utilityfunctions.h"
#include "app/ui/applicationicon.h"
#include "app/ui/desktopurlopener.h"
#include "ui_pvgettingstartedwindowcontroller.h"

#include <QApplication>
#include <QSettings>

namespace quillon {

PVGettingStartedWindowController::PVGettingStartedWindowController(UrlOpener& opener,
                                                                   QWidget* parent)
    : QDialog(parent),
      m_ui(std::make_unique<Ui::PVGettingStartedWindowController>()),
      m_opener(opener) {
    m_ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    // The icon is 64x64 logical pixels, rendered at the widget's device pixel ratio so it stays
    // sharp on high-density screens.
    m_ui->iconLabel->setPixmap(ApplicationIcon::icon().pixmap(QSize(64, 64), devicePixelRatioF()));

    connect(m_ui->showQuickStartButton, &QAbstractButton::clicked, this,
            &PVGettingStartedWindowController::showQuickStart);
    connect(m_ui->showSiblingTutorialVideosButton, &QAbstractButton::clicked, this,
            &PVGettingStartedWindowController::showSiblingTutorialVideos);
    connect(m_ui->showTwitterPageButton, &QAbstractButton::clicked, this,
            &PVGettingStartedWindowController::showTwitterPage);
    connect(m_ui->showFacebookPageButton, &QAbstractButton::clicked, this,
            &PVGettingStartedWindowController::showFacebookPage);
    connect(m_ui->closeButton, &QAbstractButton::clicked, this, &QDialog::accept);
    // The choice is saved on every toggle, not on close, so it holds however the dialog is
    // dismissed.
    connect(m_ui->dontShowGetStartedCheckBox, &QAbstractButton::toggled, this, [](bool on) {
        QSettings settings;
        settings.setValue(QLatin1StringView(DontShowKey), on);
    });
}

PVGettingStartedWindowController::~PVGettingStartedWindowController() = default;

PVGettingStartedWindowController*
PVGettingStartedWindowController::sharedGettingStartedWindowController() {
    static PVGettingStartedWindowController* shared = nullptr;
    if (shared == nullptr) {
        // The shared window has no parent and keeps a reference to the desktop opener for its
        // whole life.
        shared = new PVGettingStartedWindowController(DesktopUrlOpener::shared());
        // Widgets must go before the application object does.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
            delete shared;
            shared = nullptr;
        });
    }
    return shared;
}

bool PVGettingStartedWindowController::shouldShowAtLaunch() {
    const QSettings settings;
    return shouldShowAtLaunch(settings);
}

bool PVGettingStartedWindowController::shouldShowAtLaunch(const QSettings& settings) {
    // A missing key reads as false, so the window shows. A stored true makes this return false.
    return !settings.value(QLatin1StringView(DontShowKey), false).toBool();
}

// exec() blocks until accept or reject and returns the dialog's result code.
int PVGettingStartedWindowController::runModal() { return exec(); }

void PVGettingStartedWindowController::showEvent(QShowEvent* event) {
    // The check box tells what is stored, which may have changed since the window was made.
    const QSignalBlocker blocker(m_ui->dontShowGetStartedCheckBox);
    // With the signals blocked, syncing the box does not fire the toggled handler and write the
    // same value back.
    m_ui->dontShowGetStartedCheckBox->setChecked(!shouldShowAtLaunch());
    QDialog::showEvent(event);
}

void PVGettingStartedWindowController::showQuickStart() {
    openUrlOrTell(m_opener, UtilityFunctions::quickStartUrl(), this);
}

void PVGettingStartedWindowController::showSiblingTutorialVideos() {
    openUrlOrTell(m_opener, UtilityFunctions::siblingTutorialVideosUrl(), this);
}

void PVGettingStartedWindowController::showTwitterPage() {
    openUrlOrTell(m_opener, UtilityFunctions::twitterPageUrl(), this);
}

void PVGettingStartedWindowController::showFacebookPage() {
    openUrlOrTell(m_opener, UtilityFunctions::facebookPageUrl(), this);
}

}  // namespace quillon
