/*
 * Connects two sliders to the collage's colorization level and cell spacing. Both settings are
 * doubles held on the sliders as integers scaled by kSteps. A slider's press and release bracket
 * its drag as one undo gesture on the controller, each value change goes to the collage through
 * changeCollage, and showCollageSettings reads both values back inside showing.
 */
#include "app/ui/colormatchingborderscontrolsbox.h"

#include "app/core/collagecreatorcontroller.h"
#include "model/fixedgridcollage.h"

#include "ui_colormatchingborderscontrolsbox.h"

namespace quillon {

namespace {

// The sliders hold hundredths: a level of 0.37 sits at 37, and 37 / 100.0 gives 0.37 back.
constexpr double kSteps = 100.0;

}  // namespace

ColorMatchingBordersControlsBox::ColorMatchingBordersControlsBox(
    CollageCreatorController& controller, QWidget* parent)
    : SettingsBoxWidget(controller, parent),
      m_ui(std::make_unique<Ui::ColorMatchingBordersControlsBox>()) {
    m_ui->setupUi(this);
    m_ui->colorizationLevelSlider->setRange(int(Collage::kMinColorizationLevel * kSteps),
                                            int(Collage::kMaxColorizationLevel * kSteps));
    m_ui->cellSpacingSlider->setRange(int(FixedGridCollage::kMinCellSpacing * kSteps),
                                      int(FixedGridCollage::kMaxCellSpacing * kSteps));
    // A slider drag is one undo step.
    for (QSlider* slider : {m_ui->colorizationLevelSlider, m_ui->cellSpacingSlider}) {
        connect(slider, &QSlider::sliderPressed, this,
                [this] { this->controller().beginUndoGesture(); });
        connect(slider, &QSlider::sliderReleased, this,
                [this] { this->controller().endUndoGesture(); });
    }
    connect(m_ui->colorizationLevelSlider, &QSlider::valueChanged, this, [this](int value) {
        changeCollage([value](Collage& collage) { collage.setColorizationLevel(value / kSteps); });
    });
    connect(m_ui->cellSpacingSlider, &QSlider::valueChanged, this, [this](int value) {
        changeCollage([value](Collage& collage) {
            // Only a FixedGridCollage has a cell spacing; for any other collage this change does
            // nothing.
            if (auto* lattice = dynamic_cast<FixedGridCollage*>(&collage)) {
                lattice->setCellSpacing(value / kSteps);
            }
        });
    });
}

ColorMatchingBordersControlsBox::~ColorMatchingBordersControlsBox() = default;

void ColorMatchingBordersControlsBox::showCollageSettings() {
    showing([this] {
        const Collage& collage = controller().collage();
        // Adding 0.5 before the int cast rounds instead of truncating, so 0.29, whose product is
        // 28.999999999999996, still lands on 29 rather than 28.
        m_ui->colorizationLevelSlider->setValue(int(collage.colorizationLevel() * kSteps + 0.5));
        const auto* lattice = dynamic_cast<const FixedGridCollage*>(&collage);
        // Without a grid collage the spacing slider is disabled and parked at 0.
        m_ui->cellSpacingSlider->setEnabled(lattice != nullptr);
        m_ui->cellSpacingSlider->setValue(lattice ? int(lattice->cellSpacing() * kSteps + 0.5) : 0);
    });
}

}  // namespace quillon
