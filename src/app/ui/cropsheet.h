#pragma once

#include "app/core/cropimagecontroller.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QLabel;
class QPushButton;

namespace Ui {
class CropSheet;
}

namespace quillon {

class CropView;

// The crop sheet: a window-modal dialog over the project window that shows a
// CropImageController. The controller decides when it opens and closes (its crop(image, ...)
// opens it; Crop, Remove Crop and Cancel close it); the sheet shows it, forwards its view, its
// buttons, Return (Crop) and Escape (Cancel), and follows its cursor and ratio text.
class CropSheet : public QDialog {
    Q_OBJECT
public:
    // controller is not owned; when it goes first the sheet shows nothing more.
    CropSheet(CropImageController& controller, QWidget* mainwin);
    ~CropSheet() override;

    CropImageController* controller() const { return m_controller; }

    CropView* cropView() const;
    QPushButton* cropButton() const;
    QPushButton* removeCropButton() const;
    QPushButton* cancelButton() const;
    QLabel* displayWtoHLabel() const;

public slots:
    // Escape and the window's close button cancel the crop.
    void reject() override;

private:
    void sheetBegan();
    void sheetEnded();
    // Runs a button's action; a failure in an answer handler is reported on stderr, never
    // thrown into Qt's event loop.
    template <class Action>
    void press(const char* what, int resultCode, Action&& action);

    std::unique_ptr<Ui::CropSheet> m_ui;
    QPointer<CropImageController> m_controller;
    int m_resultCode = QDialog::Rejected;
};

}  // namespace quillon
