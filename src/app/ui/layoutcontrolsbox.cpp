/*
 * Wires the layout box's type and size pop-ups, custom-size button and landscape/portrait pair to
 * the controller. It shows the collage's type, size, orientation and tile count. The size list is
 * refilled whenever the controller emits collageSizesChanged, and each refill also reshows the
 * settings so the selection matches the new list. User actions reach the controller inside
 * command.
 */
#include "app/ui/layoutcontrolsbox.h"

#include "app/core/collagecreatorcontroller.h"
#include "model/fixedgridcollage.h"

#include "ui_layoutcontrolsbox.h"

#include <QButtonGroup>

namespace quillon {

LayoutControlsBox::LayoutControlsBox(CollageCreatorController& controller, QWidget* parent)
    : SettingsBoxWidget(controller, parent),
      m_ui(std::make_unique<Ui::LayoutControlsBox>()),
      m_orientation(new QButtonGroup(this)) {
    m_ui->setupUi(this);
    // Ids 0 and 1 are the segment numbers passed to changeOrientation and compared with
    // indexOfOrientation when shown.
    m_orientation->addButton(m_ui->landscapeButton, 0);
    m_orientation->addButton(m_ui->portraitButton, 1);

    connect(m_ui->collageTypePopUpButton, &QComboBox::activated, this, [this](int index) {
        command([this, index] { this->controller().changeCollageType(index); });
    });
    connect(m_ui->collageSizePopUpButton, &QComboBox::activated, this, [this](int index) {
        command([this, index] { this->controller().changeCollageSize(index); });
    });
    connect(m_ui->changeCollageSizeButton, &QToolButton::clicked, this,
            [this] { command([this] { this->controller().openCustomSizeWindow(); }); });
    // On the button that becomes checked, whether by a click, the keyboard or an accessibility
    // tool's toggle (which checks a button without clicking it).
    connect(m_orientation, &QButtonGroup::idToggled, this, [this](int segment, bool checked) {
        // idToggled fires both for the button being unchecked and for the one being checked. Only
        // the checked one sends, so one change reaches the controller once.
        if (!checked) return;
        command([this, segment] { this->controller().changeOrientation(segment); });
    });
    connect(&controller, &CollageCreatorController::collageSizesChanged, this,
            &LayoutControlsBox::showCollageSizes);
    // The first fill happens here, since no collageSizesChanged has arrived yet.
    showCollageSizes();
}

LayoutControlsBox::~LayoutControlsBox() = default;

void LayoutControlsBox::showCollageSizes() {
    showing([this] {
        QComboBox* sizes = m_ui->collageSizePopUpButton;
        sizes->clear();
        for (const PVCollageSize& size : controller().collageSizesArray()) {
            sizes->addItem(size.displayName());
        }
    });
    showCollageSettings();
}

void LayoutControlsBox::showCollageSettings() {
    showing([this] {
        const Collage& collage = controller().collage();
        m_ui->collageTypePopUpButton->setCurrentIndex(controller().selectedCollageTypeIndex());

        // A size the list does not hold shows as its pixels.
        QComboBox* sizes = m_ui->collageSizePopUpButton;
        // The placeholder appears only when the selected index is -1, that is when the controller
        // reports no matching list entry; for example, "1500 × 1000 px".
        sizes->setPlaceholderText(tr("%1 \u00D7 %2 px").arg(collage.width()).arg(collage.height()));
        sizes->setCurrentIndex(controller().getSelectedCollageSizeIndex());

        // A square collage has neither orientation.
        const qint64 orientation = collage.indexOfOrientation();
        // An exclusive group will not leave both buttons unchecked. Turning exclusivity off lets
        // an orientation other than 0 or 1 show neither button checked.
        m_orientation->setExclusive(false);
        m_ui->landscapeButton->setChecked(orientation == 0);
        m_ui->portraitButton->setChecked(orientation == 1);
        m_orientation->setExclusive(true);

        const auto* lattice = dynamic_cast<const FixedGridCollage*>(&collage);
        // Only a FixedGridCollage whose type is "grid" shows columns × rows, for example "6 × 4".
        // Every other collage shows its cell count as a plain number.
        m_ui->tileCountTextField->setText(
            lattice && collage.collageType() == QLatin1String("grid")
                ? tr("%1 \u00D7 %2").arg(lattice->columnCount()).arg(lattice->rowCount())
                : QString::number(collage.numberOfCellsForDisplay()));
    });
}

}  // namespace quillon
