#pragma once

#include "app/core/newslettersignup.h"

#include <QDialog>
#include <QTimer>

#include <memory>

namespace Ui {
class PVSubscribeToNlWindowController;
}

namespace quillon {

// The newsletter sign-up window: name and e-mail address, posted as a form to our mailing list.
// It runs application-modal. A refused address shows the error and sends nothing; while the
// form is on its way the fields wait; a 2xx answer shows the thanks and closes the window; any
// other outcome says what went wrong and keeps what the user typed.
class PVSubscribeToNlWindowController : public QDialog {
    Q_OBJECT
public:
    // How often the window was offered (read only here); from 3 on it offers to stop.
    static constexpr const char* ShowCountKey = "showNlCount";
    static constexpr const char* DontShowKey = "dontShowNl";

    explicit PVSubscribeToNlWindowController(QWidget* parent = nullptr);
    ~PVSubscribeToNlWindowController() override;

    // The application's one window, made on first use.
    static PVSubscribeToNlWindowController* sharedSubscribeToNlWindowController();

    // Shows the window application-modal and returns once it is closed.
    int runModal();

    // Empty fields, no messages; the turn-off check box only from the third showing on. Runs
    // once, when the window is made: a later showing keeps what was typed.
    void initializeUI();

    bool isSending() const { return m_signUp.isSending(); }

public slots:
    // The turn-off check box.
    void dontShowSubscribeNlAgain(bool on);
    // The Join button.
    void joinList();

protected:
    void done(int result) override;

private:
    void signUpFinished(const Status& outcome);
    void setSending(bool sending);
    void stepThanks();

    std::unique_ptr<Ui::PVSubscribeToNlWindowController> m_ui;
    NewsletterSignUp m_signUp;
    QTimer m_thanksPacing;
};

}  // namespace quillon
