/*
 * Binds the grid box's cell-size pop-up and row-count spin box to the controller, and shows a grid
 * collage's values in them. User changes reach the controller inside command. showCollageSettings
 * reads back the selected cell size, the row count and the column count that follows from them.
 */
#include "app/ui/gridlayoutcontrolsbox.h"

#include "app/core/collagecreatorcontroller.h"
#include "mosaic/gridcollage.h"

#include "ui_gridlayoutcontrolsbox.h"

namespace quillon {

GridLayoutControlsBox::GridLayoutControlsBox(CollageCreatorController& controller, QWidget* parent)
    : SettingsBoxWidget(controller, parent), m_ui(std::make_unique<Ui::GridLayoutControlsBox>()) {
    m_ui->setupUi(this);
    // The spin box offers only counts from FixedGridCollage's minimum to GridCollage's maximum, so
    // a count outside those bounds cannot be typed in.
    m_ui->rowCountTextField->setRange(int(FixedGridCollage::kMinRowCount),
                                      int(GridCollage::kMaxRowCount));
    connect(m_ui->cellSizePopUpButton, &QComboBox::activated, this, [this](int index) {
        command([this, index] { this->controller().changeCellSize(index); });
    });
    // Without keyboard tracking the count changes when the typing is done (Return or leaving the
    // field) or an arrow is used, never at every digit.
    connect(m_ui->rowCountTextField, &QSpinBox::valueChanged, this, [this](int rows) {
        command([this, rows] { this->controller().changeRowCount(rows); });
    });
}

GridLayoutControlsBox::~GridLayoutControlsBox() = default;

void GridLayoutControlsBox::showCollageSettings() {
    // When the collage is not a GridCollage, the fields are left as they are.
    const auto* grid = dynamic_cast<const GridCollage*>(&controller().collage());
    if (!grid) return;
    showing([this, grid] {
        m_ui->cellSizePopUpButton->setCurrentIndex(int(grid->indexOfSelectedCellSize()));
        m_ui->rowCountTextField->setValue(int(grid->rowCountBinding()));
        const qint64 columns = grid->columnCountBinding();
        // Example: a column count of 1 shows "× 1 column", and 4 shows "× 4 columns".
        m_ui->columnCountTextField->setText(columns == 1 ? tr("\u00D7 1 column")
                                                         : tr("\u00D7 %1 columns").arg(columns));
    });
}

}  // namespace quillon
