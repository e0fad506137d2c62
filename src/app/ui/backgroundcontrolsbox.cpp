/*
 * Links the main-picture settings box to the controller. Its buttons ask the controller to choose
 * or crop the main picture. Its slider edits the collage's overlay level in hundredths, and each
 * drag is bracketed as one undo gesture. showCollageSettings reads the level back into the slider
 * and then refreshes which buttons are enabled.
 */
#include "app/ui/backgroundcontrolsbox.h"

#include "app/core/collagecreatorcontroller.h"

#include "ui_backgroundcontrolsbox.h"

namespace quillon {

namespace {

// Slider steps per unit of overlay level: a level of 0.35 is slider value 35.
constexpr double kOverlaySteps = 100.0;

}  // namespace

BackgroundControlsBox::BackgroundControlsBox(CollageCreatorController& controller, QWidget* parent)
    : SettingsBoxWidget(controller, parent), m_ui(std::make_unique<Ui::BackgroundControlsBox>()) {
    m_ui->setupUi(this);
    // The slider's range is the collage's bounds times 100. The int cast truncates any fraction
    // beyond hundredths.
    m_ui->mainImageOverlayLevelSlider->setRange(
        int(Collage::kMinMainImageOverlayLevel * kOverlaySteps),
        int(Collage::kMaxMainImageOverlayLevel * kOverlaySteps));
    connect(m_ui->changeBackgroundImageBoxButton, &QPushButton::clicked, this,
            [this] { command([this] { this->controller().selectBackgroundPictureFile(); }); });
    connect(m_ui->cropMainPhotoButton, &QPushButton::clicked, this,
            [this] { command([this] { this->controller().cropMainPhoto(); }); });
    // A slider drag is one undo step.
    connect(m_ui->mainImageOverlayLevelSlider, &QSlider::sliderPressed, this,
            [this] { this->controller().beginUndoGesture(); });
    connect(m_ui->mainImageOverlayLevelSlider, &QSlider::sliderReleased, this,
            [this] { this->controller().endUndoGesture(); });
    // valueChanged fires on every step of a drag, and also on keyboard and wheel moves, so the
    // collage follows live. Only press and release open and close the undo gesture, so a keyboard
    // step has no gesture around it.
    connect(m_ui->mainImageOverlayLevelSlider, &QSlider::valueChanged, this, [this](int value) {
        changeCollage(
            [value](Collage& collage) { collage.setMainImageOverlayLevel(value / kOverlaySteps); });
    });
}

BackgroundControlsBox::~BackgroundControlsBox() = default;

void BackgroundControlsBox::showCollageSettings() {
    showing([this] {
        // Adding 0.5 before the int cast rounds to the nearest step when the level is not
        // negative: 0.346 gives 34.6 + 0.5 = 35.1, which becomes 35.
        m_ui->mainImageOverlayLevelSlider->setValue(
            int(controller().collage().mainImageOverlayLevel() * kOverlaySteps + 0.5));
    });
    // Called here as well, so one refresh of the collage settings also updates the buttons.
    showCommandsState();
}

void BackgroundControlsBox::showCommandsState() {
    const bool idle = !controller().isBusy();
    m_ui->changeBackgroundImageBoxButton->setEnabled(idle);
    // Cropping uses the controller's own test rather than the busy flag alone.
    m_ui->cropMainPhotoButton->setEnabled(controller().canCropMainPhoto());
}

}  // namespace quillon
