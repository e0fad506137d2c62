#include "app/ui/gridlayoutcontrolsbox.h"

#include "ui_gridlayoutcontrolsbox.h"

namespace quillon {

GridLayoutControlsBox::GridLayoutControlsBox(CollageCreatorController& controller, QWidget* parent)
    : SettingsBoxWidget(controller, parent), m_ui(std::make_unique<Ui::GridLayoutControlsBox>()) {
    m_ui->setupUi(this);
}

GridLayoutControlsBox::~GridLayoutControlsBox() = default;

}  // namespace quillon
