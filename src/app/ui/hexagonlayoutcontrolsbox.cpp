#include "app/ui/hexagonlayoutcontrolsbox.h"

#include "ui_hexagonlayoutcontrolsbox.h"

namespace quillon {

HexagonLayoutControlsBox::HexagonLayoutControlsBox(CollageCreatorController& controller,
                                                   QWidget* parent)
    : SettingsBoxWidget(controller, parent),
      m_ui(std::make_unique<Ui::HexagonLayoutControlsBox>()) {
    m_ui->setupUi(this);
}

HexagonLayoutControlsBox::~HexagonLayoutControlsBox() = default;

}  // namespace quillon
