/*
 * Connects the hexagon box's four step buttons to the controller's matching position commands. It
 * shows the lattice size and which steps are possible. Each click runs its controller step inside
 * command. showCollageSettings writes the rows × columns text and then refreshes the buttons
 * through showCommandsState.
 */
#include "app/ui/hexagonlayoutcontrolsbox.h"

#include "app/core/collagecreatorcontroller.h"
#include "mosaic/hexagoncollage.h"

#include "ui_hexagonlayoutcontrolsbox.h"

namespace quillon {

HexagonLayoutControlsBox::HexagonLayoutControlsBox(CollageCreatorController& controller,
                                                   QWidget* parent)
    : SettingsBoxWidget(controller, parent),
      m_ui(std::make_unique<Ui::HexagonLayoutControlsBox>()) {
    m_ui->setupUi(this);
    // Wires a button to a pointer to a controller member function, so all four buttons share one
    // connection pattern. The member is called on controller() at click time, not at construction.
    const auto connectButton = [this](QToolButton* button,
                                      void (CollageCreatorController::*step)()) {
        connect(button, &QToolButton::clicked, this,
                [this, step] { command([this, step] { (this->controller().*step)(); }); });
    };
    connectButton(m_ui->fastDecreasePositionsButton,
                  &CollageCreatorController::fastDecreasePositions);
    connectButton(m_ui->decreasePositionsButton, &CollageCreatorController::decreasePositions);
    connectButton(m_ui->increasePositionsButton, &CollageCreatorController::increasePositions);
    connectButton(m_ui->fastIncreasePositionsButton,
                  &CollageCreatorController::fastIncreasePositions);
}

HexagonLayoutControlsBox::~HexagonLayoutControlsBox() = default;

void HexagonLayoutControlsBox::showCollageSettings() {
    const auto* hexagon = dynamic_cast<const HexagonCollage*>(&controller().collage());
    if (!hexagon) return;
    // Example: a lattice of 7 rows and 9 columns shows "7 rows × 9 columns".
    m_ui->latticeTextField->setText(
        tr("%1 rows \u00D7 %2 columns").arg(hexagon->rowCount()).arg(hexagon->columnCount()));
    showCommandsState();
}

void HexagonLayoutControlsBox::showCommandsState() {
    const bool decrease = controller().canDecreasePositions();
    // Both decrease buttons follow canDecreasePositions and both increase buttons follow
    // canChangePositions. So the single and fast steps in one direction are enabled or disabled
    // together.
    const bool increase = controller().canChangePositions();
    m_ui->fastDecreasePositionsButton->setEnabled(decrease);
    m_ui->decreasePositionsButton->setEnabled(decrease);
    m_ui->increasePositionsButton->setEnabled(increase);
    m_ui->fastIncreasePositionsButton->setEnabled(increase);
}

}  // namespace quillon
