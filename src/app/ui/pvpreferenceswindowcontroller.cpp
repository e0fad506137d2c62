/*
 * Runs the Preferences dialog. Its delete button starts a timer that advances the progress bar one
 * step per tick; only at the last step are the custom sizes removed from QSettings and
 * customSizesDeleted emitted. Whether the timer is active doubles as the in-progress flag, which
 * blocks a second start. One shared instance is made on first use and deleted when the application
 * quits.
 */
#include "app/ui/pvpreferenceswindowcontroller.h"

#include "model/pvcollagesize.h"
#include "ui_pvpreferenceswindowcontroller.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QSettings>

namespace quillon {

namespace {

// 100 ticks at 5 ms each give at least half a second of feedback before the removal; a busy event
// loop stretches it.
constexpr int PacingSteps = 100;
constexpr int PacingIntervalMilliseconds = 5;

}  // namespace

PVPreferencesWindowController::PVPreferencesWindowController(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::PVPreferencesWindowController>()) {
    m_ui->setupUi(this);
    m_ui->progressIndicator->hide();
    // Keeps its place in the layout while hidden, so the button does not jump.
    QSizePolicy policy = m_ui->progressIndicator->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_ui->progressIndicator->setSizePolicy(policy);
    m_pacing.setInterval(PacingIntervalMilliseconds);
    connect(&m_pacing, &QTimer::timeout, this, &PVPreferencesWindowController::step);
    connect(m_ui->deleteCustomSizesButton, &QPushButton::clicked, this,
            &PVPreferencesWindowController::deleteCustomSizes);
    // Closing only hides the window: a deletion under way still ends, and the next showWindow
    // brings back the same window.
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::close);
}

PVPreferencesWindowController::~PVPreferencesWindowController() = default;

PVPreferencesWindowController* PVPreferencesWindowController::sharedPreferencesWindowController() {
    static PVPreferencesWindowController* shared = nullptr;
    if (shared == nullptr) {
        shared = new PVPreferencesWindowController;
        // Widgets must go before the application object does.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
            delete shared;
            shared = nullptr;
        });
    }
    return shared;
}

void PVPreferencesWindowController::showWindow() {
    show();
    raise();
    activateWindow();
}

void PVPreferencesWindowController::deleteCustomSizes() {
    // A second request while the bar is running is dropped; the disabled button blocks clicks as
    // well.
    if (isDeleting()) return;
    m_ui->deleteCustomSizesButton->setEnabled(false);
    m_ui->progressIndicator->setValue(0);
    m_ui->progressIndicator->show();
    m_pacing.start();
}

void PVPreferencesWindowController::step() {
    QProgressBar* bar = m_ui->progressIndicator;
    // Each tick adds one, so the tick that brings the value to PacingSteps finishes the work.
    bar->setValue(bar->value() + 1);
    if (bar->value() < PacingSteps) return;
    m_pacing.stop();
    bar->hide();
    m_ui->deleteCustomSizesButton->setEnabled(true);
    QSettings settings;
    settings.remove(PVCollageSize::customSizesKey());
    // Writes the removal to storage before listeners of customSizesDeleted read the settings
    // again.
    settings.sync();
    emit customSizesDeleted();
}

}  // namespace quillon
