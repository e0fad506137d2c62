/*
 * Shows a CropImageController in a window-modal dialog whose opening and closing follow the
 * controller's sheetBegan and sheetEnded signals. Each button goes through press, which first
 * records the result code the dialog will end with and then runs the controller's action. When
 * sheetEnded arrives, the dialog closes with that recorded code. The controller is held through a
 * QPointer, and its destruction detaches the view and closes the dialog.
 */
#include "app/ui/cropsheet.h"

#include "app/core/cropimagecontroller.h"
#include "app/ui/cropview.h"
#include "ui_cropsheet.h"

#include <QLabel>
#include <QPushButton>

#include <cstdio>
#include <exception>

namespace quillon {

CropSheet::CropSheet(CropImageController& controller, QWidget* mainwin)
    : QDialog(mainwin), m_ui(std::make_unique<Ui::CropSheet>()), m_controller(&controller) {
    m_ui->setupUi(this);
    setWindowModality(Qt::WindowModal);
    m_ui->cropView->setDelegate(&controller);

    connect(&controller, &CropImageController::sheetBegan, this, &CropSheet::sheetBegan);
    connect(&controller, &CropImageController::sheetEnded, this, &CropSheet::sheetEnded);
    connect(&controller, &CropImageController::needsDisplay, m_ui->cropView,
            qOverload<>(&QWidget::update));
    connect(&controller, &CropImageController::cursorChanged, m_ui->cropView,
            [view = m_ui->cropView](Qt::CursorShape shape) { view->setCursor(shape); });
    connect(&controller, &CropImageController::displayWtoHChanged, m_ui->displayWtoHLabel,
            &QLabel::setText);
    // Calling the base reject closes the dialog without asking the controller to cancel, and the
    // view stops forwarding to the controller.
    connect(&controller, &QObject::destroyed, this, [this] {
        m_ui->cropView->setDelegate(nullptr);
        QDialog::reject();
    });

    connect(m_ui->cropButton, &QPushButton::clicked, this,
            [this] { press("Crop", QDialog::Accepted, [](CropImageController& c) { c.crop(); }); });
    connect(m_ui->removeCropButton, &QPushButton::clicked, this, [this] {
        press("Remove Crop", QDialog::Accepted, [](CropImageController& c) { c.deleteCrop(); });
    });
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &CropSheet::reject);
}

CropSheet::~CropSheet() = default;

CropView* CropSheet::cropView() const { return m_ui->cropView; }
QPushButton* CropSheet::cropButton() const { return m_ui->cropButton; }
QPushButton* CropSheet::removeCropButton() const { return m_ui->removeCropButton; }
QPushButton* CropSheet::cancelButton() const { return m_ui->cancelButton; }
QLabel* CropSheet::displayWtoHLabel() const { return m_ui->displayWtoHLabel; }

// While the controller's sheet is open, cancelling is the controller's cancel with a Rejected
// result. Otherwise the dialog simply closes.
void CropSheet::reject() {
    if (m_controller && m_controller->isSheetOpen()) {
        press("Cancel", QDialog::Rejected, [](CropImageController& c) { c.cancel(); });
    } else {
        QDialog::reject();
    }
}

template <class Action>
void CropSheet::press(const char* what, int resultCode, Action&& action) {
    if (!m_controller) return;
    // The code is set before the action runs, since the action may end the sheet and so reach
    // sheetEnded, which reads it.
    m_resultCode = resultCode;
    try {
        action(*m_controller);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Quillon: the crop sheet's %s failed: %s\n", what, error.what());
    }
}

void CropSheet::sheetBegan() {
    if (!m_controller) return;
    m_ui->removeCropButton->setVisible(m_controller->removeCropButtonVisible());
    m_ui->displayWtoHLabel->setText(m_controller->displayWtoH());
    m_ui->cropView->setCursor(m_controller->cursorShape());
    m_ui->cropButton->setDefault(true);
    m_ui->cropButton->setFocus();
    m_ui->cropView->update();
    // The sheet ends as Rejected unless a button sets another code.
    m_resultCode = QDialog::Rejected;
    // open() returns at once, so sheetBegan does not block while the sheet is shown.
    open();
}

void CropSheet::sheetEnded() { QDialog::done(m_resultCode); }

}  // namespace quillon
