/*
 * Runs the newsletter sign-up dialog: the typed address is checked, then name and address go to a
 * NewsletterSignUp whose finished signal reports the outcome. joinList starts the send, and
 * setSending locks the fields and shows a busy bar while the answer is pending. signUpFinished
 * either shows the error text or starts m_thanksPacing, whose timeouts advance the bar in
 * stepThanks until the dialog accepts itself. done, which accept and reject both go through, drops
 * any pending send and stops the pacing, so the next showing starts idle.
 */
#include "app/ui/pvsubscribetonlwindowcontroller.h"

#include "app/core/utilityfunctions.h"
#include "ui_pvsubscribetonlwindowcontroller.h"

#include <QApplication>
#include <QSettings>

namespace quillon {

namespace {

// The thanks stay up while the bar fills: 400 steps, about two seconds.
constexpr int ThanksSteps = 400;
// The bar counts steps, not time: 400 timeouts at 5 ms each make 2000 ms, so a slow timer
// lengthens the thanks rather than cutting them short.
constexpr int ThanksIntervalMilliseconds = 5;

// Changes only this label's own palette, so only its text turns red.
void showInRed(QLabel* label) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(Qt::red));
    label->setPalette(palette);
}

}  // namespace

PVSubscribeToNlWindowController::PVSubscribeToNlWindowController(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::PVSubscribeToNlWindowController>()) {
    m_ui->setupUi(this);
    // While exec runs, every other window of the application is blocked.
    setWindowModality(Qt::ApplicationModal);
    showInRed(m_ui->emailErrorTextField);
    showInRed(m_ui->sendErrorTextField);
    // Only the interval is set here; the timer starts in signUpFinished after a successful answer.
    m_thanksPacing.setInterval(ThanksIntervalMilliseconds);

    connect(&m_thanksPacing, &QTimer::timeout, this, &PVSubscribeToNlWindowController::stepThanks);
    // Success and failure both come back through finished, so signUpFinished is the one place
    // where sending ends.
    connect(&m_signUp, &NewsletterSignUp::finished, this,
            &PVSubscribeToNlWindowController::signUpFinished);
    connect(m_ui->joinListButton, &QAbstractButton::clicked, this,
            &PVSubscribeToNlWindowController::joinList);
    // Close goes through reject and then done, so a pending send is dropped.
    connect(m_ui->closeButton, &QAbstractButton::clicked, this, &QDialog::reject);
    // The choice is stored on each toggle, not when the window closes.
    connect(m_ui->dontShowAgainButton, &QAbstractButton::toggled, this,
            &PVSubscribeToNlWindowController::dontShowSubscribeNlAgain);
    // The fields are cleared only here, when the shared window is made.
    initializeUI();
}

PVSubscribeToNlWindowController::~PVSubscribeToNlWindowController() = default;

PVSubscribeToNlWindowController*
PVSubscribeToNlWindowController::sharedSubscribeToNlWindowController() {
    // A plain pointer lets the window be deleted at aboutToQuit and reset to null, so a later call
    // would make a new one.
    static PVSubscribeToNlWindowController* shared = nullptr;
    if (shared == nullptr) {
        shared = new PVSubscribeToNlWindowController;
        // Widgets must go before the application object does.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
            delete shared;
            shared = nullptr;
        });
    }
    return shared;
}

// Returns Accepted once the thanks have run out, and Rejected for Close.
int PVSubscribeToNlWindowController::runModal() { return exec(); }

void PVSubscribeToNlWindowController::initializeUI() {
    m_ui->nameTextField->clear();
    m_ui->emailTextField->clear();
    m_ui->emailErrorTextField->hide();
    m_ui->sendErrorTextField->hide();
    m_ui->thanksTextField1->hide();
    m_ui->thanksTextField2->hide();
    m_ui->progressIndicator->hide();
    const QSettings settings;
    // A missing key reads as 0; a stored count of 2 hides the check box, and 3 or more shows it.
    m_ui->dontShowAgainButton->setVisible(
        settings.value(QLatin1StringView(ShowCountKey), 0).toLongLong() >= 3);
}

void PVSubscribeToNlWindowController::dontShowSubscribeNlAgain(bool on) {
    QSettings settings;
    settings.setValue(QLatin1StringView(DontShowKey), on);
}

void PVSubscribeToNlWindowController::joinList() {
    // Clicks while an answer is pending or the thanks are counting are ignored, so one press sends
    // at most one form.
    if (isSending() || m_thanksPacing.isActive()) return;
    const QString name = m_ui->nameTextField->text();
    const QString email = m_ui->emailTextField->text();
    m_ui->sendErrorTextField->hide();
    // An empty or malformed address shows the error and puts the focus back in the field; nothing
    // is sent.
    if (email.isEmpty() || !UtilityFunctions::NSStringIsValidEmail(email)) {
        m_ui->emailErrorTextField->show();
        m_ui->emailTextField->setFocus();
        return;
    }
    m_ui->emailErrorTextField->hide();
    const QSettings settings;
    const Status started =
        m_signUp.joinList(name, email, NewsletterSignUp::endpoint(settings), QDate::currentDate());
    // A Status that is not ok means the request never started, and it is shown like a failed
    // answer.
    if (!started) {
        signUpFinished(started);
        return;
    }
    setSending(true);
}

void PVSubscribeToNlWindowController::setSending(bool sending) {
    m_ui->nameTextField->setEnabled(!sending);
    m_ui->emailTextField->setEnabled(!sending);
    m_ui->joinListButton->setEnabled(!sending);
    // A range of 0..0 draws the bar as a busy indicator; signUpFinished sets a real range for the
    // thanks.
    m_ui->progressIndicator->setRange(0, 0);  // busy until the answer
    m_ui->progressIndicator->setVisible(sending);
}

void PVSubscribeToNlWindowController::signUpFinished(const Status& outcome) {
    // The fields come back on in both outcomes, and on an error they keep what was typed so the
    // user can try again.
    setSending(false);
    if (!outcome.ok()) {
        m_ui->sendErrorTextField->setText(outcome.error().title + QLatin1Char('\n') +
                                          outcome.error().message);
        m_ui->sendErrorTextField->show();
        return;
    }
    // Join stays off after success, so the same address is not sent again while the thanks show.
    m_ui->joinListButton->setEnabled(false);
    m_ui->thanksTextField1->show();
    m_ui->thanksTextField2->show();
    m_ui->progressIndicator->setRange(0, ThanksSteps);
    m_ui->progressIndicator->setValue(0);
    m_ui->progressIndicator->show();
    m_thanksPacing.start();
}

void PVSubscribeToNlWindowController::stepThanks() {
    QProgressBar* bar = m_ui->progressIndicator;
    // For example, after the 400th timeout the value reaches ThanksSteps and accept closes the
    // window.
    bar->setValue(bar->value() + 1);
    if (bar->value() >= ThanksSteps) accept();
}

void PVSubscribeToNlWindowController::done(int result) {
    // Closing while the form is on its way drops it: the user chose not to wait.
    m_signUp.abort();
    // This also hides the bar and re-enables the fields.
    setSending(false);
    // The thanks are stopped and hidden so they do not carry over into the next showing.
    m_thanksPacing.stop();
    m_ui->thanksTextField1->hide();
    m_ui->thanksTextField2->hide();
    QDialog::done(result);
}

}  // namespace quillon
