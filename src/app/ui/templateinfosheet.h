#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace Ui {
class TemplateInfoSheet;
}

namespace quillon {

class CollageCreatorController;

// The template-information sheet ("templateInfoChangePanel"): a window-modal dialog over the
// project window with the project's three template categories and its description. It opens
// with the controller's values when the controller asks for it; Done gives the edited values to
// the controller, Escape leaves them as they were.
class TemplateInfoSheet : public QDialog {
    Q_OBJECT
public:
    TemplateInfoSheet(CollageCreatorController& controller, QWidget* window);
    ~TemplateInfoSheet() override;

    void showTemplateInfo();

    QLineEdit* templateCategory1() const;
    QLineEdit* templateCategory2() const;
    QLineEdit* templateCategory3() const;
    QPlainTextEdit* templateDescription() const;
    QPushButton* doneButton() const;

private:
    void templateInfoChangeDone();

    std::unique_ptr<Ui::TemplateInfoSheet> m_ui;
    QPointer<CollageCreatorController> m_controller;
};

}  // namespace quillon
