#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class ProgressSheet;
}

namespace quillon {

// The sheet that covers a project window while a job runs: a title, an explanation that the job
// updates, and a busy indicator. It is window-modal, so the window takes no input meanwhile, and
// the user cannot dismiss it; the job's end does.
class ProgressSheet : public QDialog {
    Q_OBJECT
public:
    explicit ProgressSheet(QWidget* window);
    ~ProgressSheet() override;

    void showSheetMessagePanel(const QString& title, const QString& explanation);
    void setExplanation(const QString& explanation);
    void endSheetMessagePanel();

    QString title() const;
    QString explanation() const;

public slots:
    // Escape and the close button do nothing.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::ProgressSheet> m_ui;
    bool m_ending = false;
};

}  // namespace quillon
