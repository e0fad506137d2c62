/*
 * Edits a template's three categories and its description. The controller's
 * templateInfoSheetRequested signal runs showTemplateInfo, which copies the controller's texts
 * into the fields and opens the sheet window-modal. Done hands the edited texts back through
 * templateInfoChangeDone and closes the sheet. The controller pointer is checked before each use.
 */
#include "app/ui/templateinfosheet.h"

#include "app/core/collagecreatorcontroller.h"
#include "ui_templateinfosheet.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace quillon {

TemplateInfoSheet::TemplateInfoSheet(CollageCreatorController& controller, QWidget* window)
    : QDialog(window), m_ui(std::make_unique<Ui::TemplateInfoSheet>()), m_controller(&controller) {
    m_ui->setupUi(this);
    setWindowModality(Qt::WindowModal);
    connect(&controller, &CollageCreatorController::templateInfoSheetRequested, this,
            &TemplateInfoSheet::showTemplateInfo);
    connect(m_ui->templateInfoChangeDoneButton, &QPushButton::clicked, this,
            &TemplateInfoSheet::templateInfoChangeDone);
}

TemplateInfoSheet::~TemplateInfoSheet() = default;

void TemplateInfoSheet::showTemplateInfo() {
    // With no controller, nothing is filled and the sheet does not open.
    if (!m_controller) return;
    m_ui->templateCategory1->setText(m_controller->templateCategory1);
    m_ui->templateCategory2->setText(m_controller->templateCategory2);
    m_ui->templateCategory3->setText(m_controller->templateCategory3);
    m_ui->templateDescription->setPlainText(m_controller->templateDescription);
    // The focus is put on the first category before the sheet appears.
    m_ui->templateCategory1->setFocus();
    // open returns at once and blocks only the parent window, not the whole application.
    open();
}

void TemplateInfoSheet::templateInfoChangeDone() {
    if (m_controller) {
        m_controller->templateInfoChangeDone(
            m_ui->templateCategory1->text(), m_ui->templateCategory2->text(),
            m_ui->templateCategory3->text(), m_ui->templateDescription->toPlainText());
    }
    // The sheet closes even with no controller; the typed texts are then dropped.
    accept();
}

// These widgets belong to the sheet through setupUi and live as long as it does.
QLineEdit* TemplateInfoSheet::templateCategory1() const { return m_ui->templateCategory1; }
QLineEdit* TemplateInfoSheet::templateCategory2() const { return m_ui->templateCategory2; }
QLineEdit* TemplateInfoSheet::templateCategory3() const { return m_ui->templateCategory3; }
QPlainTextEdit* TemplateInfoSheet::templateDescription() const { return m_ui->templateDescription; }
QPushButton* TemplateInfoSheet::doneButton() const { return m_ui->templateInfoChangeDoneButton; }

}  // namespace quillon
