#include "app/ui/backgroundcontrolsbox.h"

#include "app/core/collagecreatorcontroller.h"

#include "ui_backgroundcontrolsbox.h"

#include <QColorDialog>

namespace quillon {

namespace {

constexpr double kOverlaySteps = 100.0;

}  // namespace

BackgroundControlsBox::BackgroundControlsBox(CollageCreatorController& controller, QWidget* parent)
    : SettingsBoxWidget(controller, parent), m_ui(std::make_unique<Ui::BackgroundControlsBox>()) {
    m_ui->setupUi(this);
    m_ui->mainImageOverlayLevelSlider->setRange(
        int(Collage::kMinMainImageOverlayLevel * kOverlaySteps),
        int(Collage::kMaxMainImageOverlayLevel * kOverlaySteps));
    connect(m_ui->backgroundColorWell, &QPushButton::clicked, this,
            &BackgroundControlsBox::chooseBackgroundColor);
    // A slider drag is one undo step.
    connect(m_ui->mainImageOverlayLevelSlider, &QSlider::sliderPressed, this,
            [this] { this->controller().beginUndoGesture(); });
    connect(m_ui->mainImageOverlayLevelSlider, &QSlider::sliderReleased, this,
            [this] { this->controller().endUndoGesture(); });
    connect(m_ui->mainImageOverlayLevelSlider, &QSlider::valueChanged, this, [this](int value) {
        changeCollage(
            [value](Collage& collage) { collage.setMainImageOverlayLevel(value / kOverlaySteps); });
    });
}

BackgroundControlsBox::~BackgroundControlsBox() = default;

void BackgroundControlsBox::chooseBackgroundColor() {
    if (controller().isBusy()) return;
    auto* dialog = new QColorDialog(controller().collage().backgroundColor(), window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setOption(QColorDialog::ShowAlphaChannel, true);
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor& color) {
        changeCollage([color](Collage& collage) { collage.setBackgroundColor(color); });
    });
    dialog->open();
}

void BackgroundControlsBox::showCollageSettings() {
    showing([this] {
        const Collage& collage = controller().collage();
        m_ui->backgroundColorWell->setStyleSheet(
            QStringLiteral("background-color: %1;").arg(collage.backgroundColor().name()));
        m_ui->mainImageOverlayLevelSlider->setValue(
            int(collage.mainImageOverlayLevel() * kOverlaySteps + 0.5));
    });
}

}  // namespace quillon
