/*
 * A window-modal dialog that fills its text view with the arrangement and opens whenever the
 * controller emits pictureArrangementSheetRequested. Its copy button calls back to the controller,
 * and its close button accepts the dialog.
 */
#include "app/ui/picturearrangementsheet.h"

#include "app/core/collagecreatorcontroller.h"
#include "ui_picturearrangementsheet.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace quillon {

PictureArrangementSheet::PictureArrangementSheet(CollageCreatorController& controller,
                                                 QWidget* window)
    : QDialog(window),
      m_ui(std::make_unique<Ui::PictureArrangementSheet>()),
      m_controller(&controller) {
    m_ui->setupUi(this);
    setWindowModality(Qt::WindowModal);
    connect(&controller, &CollageCreatorController::pictureArrangementSheetRequested, this,
            &PictureArrangementSheet::showArrangement);
    connect(m_ui->copyPictureArrangementToPasteboardButton, &QPushButton::clicked, this, [this] {
        if (m_controller) m_controller->copyPictureArrangementToPasteboard();
    });
    connect(m_ui->closePictureArrangementPanelButton, &QPushButton::clicked, this,
            &QDialog::accept);
}

PictureArrangementSheet::~PictureArrangementSheet() = default;

void PictureArrangementSheet::showArrangement(const QString& arrangement) {
    m_ui->pictureArrangementTextView->setPlainText(arrangement);
    // open() shows the sheet window-modal and returns at once, unlike exec(), which would run a
    // local event loop.
    open();
}

QPlainTextEdit* PictureArrangementSheet::pictureArrangementTextView() const {
    return m_ui->pictureArrangementTextView;
}

QPushButton* PictureArrangementSheet::copyButton() const {
    return m_ui->copyPictureArrangementToPasteboardButton;
}

QPushButton* PictureArrangementSheet::closeButton() const {
    return m_ui->closePictureArrangementPanelButton;
}

}  // namespace quillon
