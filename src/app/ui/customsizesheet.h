#pragma once

#include "app/core/customsizesheetlogic.h"
#include "model/pvcollagesize.h"

#include <QDialog>

#include <memory>

namespace Ui {
class CustomSizeSheet;
}

namespace quillon {

class UrlOpener;

// The sheet in which the user types a size of their own. It opens window-modal on its project
// window, checks the fields as they are typed, and answers the confirmed size, already stored
// among the user's sizes (unless an equal one was there), through customSizeAccepted; Cancel,
// Escape and the close box answer customSizeCancelled. Either way the sheet closes; a confirm
// with invalid input keeps it open with the message.
class CustomSizeSheet : public QDialog {
    Q_OBJECT
public:
    CustomSizeSheet(UrlOpener& opener, QWidget* window);
    ~CustomSizeSheet() override;

    // Prefills the fields from the collage (its pixel size and resolution, in pixels, no name)
    // and opens the sheet on the window with the width field focused.
    void openCustomSizeWindow(qint64 pixelWidth, qint64 pixelHeight, qint64 resolution);

    const CustomSizeSheetLogic& logic() const { return m_logic; }

signals:
    void customSizeAccepted(const quillon::PVCollageSize& size);
    void customSizeCancelled();

public slots:
    // Checks the fields and shows the error or the estimate.
    void validateCustomSizeWidthAndHeight();
    // The unit pop-up: rewrites both lengths in the chosen unit.
    void changeWSizeUnit(int index);
    // The confirm button.
    void setCustomSize();
    void cancelCustomSize();
    // Our help page, at its section on custom sizes.
    void openSizeHelp();

protected:
    void reject() override;

private:
    bool validateCustomSize();
    void showFields();

    std::unique_ptr<Ui::CustomSizeSheet> m_ui;
    UrlOpener& m_opener;
    CustomSizeSheetLogic m_logic;
    bool m_answered = false;
};

}  // namespace quillon
