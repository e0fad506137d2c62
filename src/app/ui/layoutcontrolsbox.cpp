#include "app/ui/layoutcontrolsbox.h"

#include "app/core/collagecreatorcontroller.h"
#include "model/fixedgridcollage.h"

#include "ui_layoutcontrolsbox.h"

namespace quillon {

LayoutControlsBox::LayoutControlsBox(CollageCreatorController& controller, QWidget* parent)
    : SettingsBoxWidget(controller, parent), m_ui(std::make_unique<Ui::LayoutControlsBox>()) {
    m_ui->setupUi(this);
    connect(m_ui->collageTypePopUpButton, &QComboBox::activated, this,
            [this](int index) { this->controller().changeCollageType(index); });
}

LayoutControlsBox::~LayoutControlsBox() = default;

void LayoutControlsBox::showCollageSettings() {
    showing([this] {
        m_ui->collageTypePopUpButton->setCurrentIndex(controller().selectedCollageTypeIndex());
        const auto* lattice = dynamic_cast<const FixedGridCollage*>(&controller().collage());
        m_ui->tileCountTextField->setText(
            lattice && controller().collage().collageType() == QLatin1String("grid")
                ? tr("%1 \u00D7 %2").arg(lattice->columnCount()).arg(lattice->rowCount())
                : QString::number(controller().collage().numberOfCellsForDisplay()));
    });
}

}  // namespace quillon
