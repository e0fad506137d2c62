/*
 * Links the settings box for the background behind the tiles to the controller. The pop-up and the
 * colour well send the user's choices on, the pop-up to the controller and the colour to the
 * collage. showCollageSettings reads the collage back into both widgets. The well shows the
 * current colour as its own background, and it is enabled only when the collage allows a colour to
 * be picked.
 */
#include "app/ui/backgroundbehindtilescontrolsbox.h"

#include "app/core/collagecreatorcontroller.h"

#include "ui_backgroundbehindtilescontrolsbox.h"

#include <QColorDialog>

namespace quillon {

BackgroundBehindTilesControlsBox::BackgroundBehindTilesControlsBox(
    CollageCreatorController& controller, QWidget* parent)
    : SettingsBoxWidget(controller, parent),
      m_ui(std::make_unique<Ui::BackgroundBehindTilesControlsBox>()) {
    m_ui->setupUi(this);
    // The pop-up's row index goes to changeBackgroundIs unchanged. QComboBox::activated fires only
    // on a user choice, so setCurrentIndex in showCollageSettings does not send the value back.
    connect(m_ui->backgroundIsPopUpButton, &QComboBox::activated, this, [this](int index) {
        command([this, index] { this->controller().changeBackgroundIs(index); });
    });
    connect(m_ui->backgroundColorWell, &QPushButton::clicked, this,
            &BackgroundBehindTilesControlsBox::chooseBackgroundColor);
}

BackgroundBehindTilesControlsBox::~BackgroundBehindTilesControlsBox() = default;

void BackgroundBehindTilesControlsBox::chooseBackgroundColor() {
    // No colour dialog opens while the controller is busy.
    if (controller().isBusy()) return;
    auto* dialog = new QColorDialog(controller().collage().backgroundColor(), window());
    // The dialog deletes itself when closed, so each click makes a fresh one. Opened window-modal,
    // it blocks only this window. colorSelected fires only when the user accepts a colour, not
    // while browsing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setOption(QColorDialog::ShowAlphaChannel, true);
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor& color) {
        changeCollage([color](Collage& collage) { collage.setBackgroundColor(color); });
    });
    dialog->open();
}

void BackgroundBehindTilesControlsBox::showCollageSettings() {
    showing([this] {
        const Collage& collage = controller().collage();
        m_ui->backgroundIsPopUpButton->setCurrentIndex(int(collage.indexOfSelectedBackgroundIs()));
        // The well is painted with the colour's #rrggbb name: pure red gives "background-color:
        // #ff0000;". Any alpha is not shown.
        m_ui->backgroundColorWell->setStyleSheet(
            QStringLiteral("background-color: %1;").arg(collage.backgroundColor().name()));
        m_ui->backgroundColorWell->setEnabled(collage.enableBackgroundColorPicker());
    });
}

}  // namespace quillon
