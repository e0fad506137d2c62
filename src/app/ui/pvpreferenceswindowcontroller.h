#pragma once

#include <QDialog>
#include <QTimer>

#include <memory>

namespace Ui {
class PVPreferencesWindowController;
}

namespace quillon {

// The Preferences window: one command, deleting every size the user defined. Not modal.
class PVPreferencesWindowController : public QDialog {
    Q_OBJECT
public:
    explicit PVPreferencesWindowController(QWidget* parent = nullptr);
    ~PVPreferencesWindowController() override;

    // The application's one window, made on first use.
    static PVPreferencesWindowController* sharedPreferencesWindowController();

    // Brings the window to the front and gives it the keyboard.
    void showWindow();

    bool isDeleting() const { return m_pacing.isActive(); }

public slots:
    // Runs the progress bar for a moment, then removes the stored custom sizes. The bar only
    // paces the feedback: it runs on timer ticks, so the windows stay responsive.
    void deleteCustomSizes();

signals:
    // The custom sizes are gone; size menus that want to drop them now can rebuild.
    void customSizesDeleted();

private:
    void step();

    std::unique_ptr<Ui::PVPreferencesWindowController> m_ui;
    QTimer m_pacing;
};

}  // namespace quillon
