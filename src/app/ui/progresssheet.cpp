/*
 * Shows a window-modal busy sheet that only endSheetMessagePanel can take down. reject() is empty,
 * so Escape does nothing, and closeEvent ignores any close unless m_ending is set.
 * endSheetMessagePanel sets that flag only around done() and clears it afterwards, so later close
 * attempts are refused again.
 */
#include "app/ui/progresssheet.h"

#include "ui_progresssheet.h"

#include <QCloseEvent>

namespace quillon {

ProgressSheet::ProgressSheet(QWidget* window)
    : QDialog(window), m_ui(std::make_unique<Ui::ProgressSheet>()) {
    m_ui->setupUi(this);
    setWindowModality(Qt::WindowModal);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
}

ProgressSheet::~ProgressSheet() = default;

void ProgressSheet::showSheetMessagePanel(const QString& title, const QString& explanation) {
    m_ui->sheetMessageTitleTextField->setText(title);
    m_ui->sheetMessageExplanationTextField->setText(explanation);
    // A range of 0 to 0 turns the bar into an indeterminate busy indicator.
    m_ui->sheetMessageProgressIndicator->setRange(0, 0);
    // open() returns at once, so the caller's job keeps running while the sheet is up.
    open();
}

void ProgressSheet::setExplanation(const QString& explanation) {
    m_ui->sheetMessageExplanationTextField->setText(explanation);
}

void ProgressSheet::endSheetMessagePanel() {
    m_ending = true;
    done(QDialog::Accepted);
    m_ending = false;
}

QString ProgressSheet::title() const { return m_ui->sheetMessageTitleTextField->text(); }

QString ProgressSheet::explanation() const {
    return m_ui->sheetMessageExplanationTextField->text();
}

void ProgressSheet::reject() {}

void ProgressSheet::closeEvent(QCloseEvent* event) {
    if (!m_ending) event->ignore();
}

}  // namespace quillon
