#pragma once

#include <QDialog>

#include <memory>

class QSettings;

namespace Ui {
class PVGettingStartedWindowController;
}

namespace quillon {

class UrlOpener;

// The Getting Started window: links to the quick-start and tutorial videos and to our social
// pages, and a check box that keeps it from showing at launch. It runs application-modal above
// the project windows; Close (or the close box, or Escape) ends the modal session.
class PVGettingStartedWindowController : public QDialog {
    Q_OBJECT
public:
    // The settings key of the check box.
    static constexpr const char* DontShowKey = "dontShowGetStarted1";

    explicit PVGettingStartedWindowController(UrlOpener& opener, QWidget* parent = nullptr);
    ~PVGettingStartedWindowController() override;

    // The application's one window, made on first use; it opens links in the web browser.
    static PVGettingStartedWindowController* sharedGettingStartedWindowController();

    // Whether the window shows at launch: unless the user turned it off.
    static bool shouldShowAtLaunch();
    static bool shouldShowAtLaunch(const QSettings& settings);

    // Shows the window application-modal and returns once it is closed.
    int runModal();

public slots:
    void showQuickStart();
    void showSiblingTutorialVideos();
    void showTwitterPage();
    void showFacebookPage();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::PVGettingStartedWindowController> m_ui;
    UrlOpener& m_opener;
};

}  // namespace quillon
