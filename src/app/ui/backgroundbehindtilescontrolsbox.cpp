#include "app/ui/backgroundbehindtilescontrolsbox.h"

#include "ui_backgroundbehindtilescontrolsbox.h"

namespace quillon {

BackgroundBehindTilesControlsBox::BackgroundBehindTilesControlsBox(
    CollageCreatorController& controller, QWidget* parent)
    : SettingsBoxWidget(controller, parent),
      m_ui(std::make_unique<Ui::BackgroundBehindTilesControlsBox>()) {
    m_ui->setupUi(this);
}

BackgroundBehindTilesControlsBox::~BackgroundBehindTilesControlsBox() = default;

}  // namespace quillon
