/*
 * Binds the tile-picture settings (duplicate spacing, cell mirroring, use of all pictures) to the
 * Collage through changeCollage, and binds the crop and remove buttons to controller commands
 * through command. showCollageSettings copies the collage's current values into the controls
 * inside showing and then calls showCommandsState. That call sets whether each command button is
 * enabled from the controller's answer.
 */
#include "app/ui/tilepicturemanagemenetborderscontrolsbox.h"

#include "app/core/collagecreatorcontroller.h"

#include "ui_tilepicturemanagemenetborderscontrolsbox.h"

namespace quillon {

TilePictureManagemenetBordersControlsBox::TilePictureManagemenetBordersControlsBox(
    CollageCreatorController& controller, QWidget* parent)
    : SettingsBoxWidget(controller, parent),
      m_ui(std::make_unique<Ui::TilePictureManagemenetBordersControlsBox>()) {
    m_ui->setupUi(this);
    // The field's range comes from the collage's own limits. QSpinBox clamps values typed or set
    // outside it, so setDuplicateSpacing only gets values in that range.
    m_ui->duplicateSpacingField->setRange(int(Collage::kMinDuplicateSpacing),
                                          int(Collage::kMaxDuplicateSpacing));
    // Digits typed into the field are taken when the typing is done (Return or leaving the
    // field): one change, not one at every digit.
    m_ui->duplicateSpacingField->setKeyboardTracking(false);
    // Besides user edits, this also fires when showCollageSettings sets a different value through
    // setValue.
    connect(m_ui->duplicateSpacingField, &QSpinBox::valueChanged, this, [this](int value) {
        changeCollage([value](Collage& collage) { collage.setDuplicateSpacing(value); });
    });
    connect(m_ui->allowCellMirroringCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        changeCollage([on](Collage& collage) { collage.setAllowCellMirroring(on); });
    });
    connect(m_ui->useAllPicturesCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        changeCollage([on](Collage& collage) { collage.setUseAllPictures(on); });
    });
    connect(m_ui->cropSelectedImageButton, &QPushButton::clicked, this,
            [this] { command([this] { this->controller().cropSelectedImage(); }); });
    connect(m_ui->removeSelectedPictureButton, &QPushButton::clicked, this,
            [this] { command([this] { this->controller().removeSelectedPictureOrText(); }); });
}

TilePictureManagemenetBordersControlsBox::~TilePictureManagemenetBordersControlsBox() = default;

void TilePictureManagemenetBordersControlsBox::showCollageSettings() {
    showing([this] {
        const Collage& collage = controller().collage();
        m_ui->duplicateSpacingField->setValue(int(collage.duplicateSpacing()));
        m_ui->allowCellMirroringCheckBox->setChecked(collage.allowCellMirroring());
        m_ui->useAllPicturesCheckBox->setChecked(collage.useAllPictures());
    });
    // Called after showing returns, so the button states are refreshed on every settings refresh
    // as well as on their own.
    showCommandsState();
}

// Each button is enabled only while the controller reports that its command can run on the current
// selection.
void TilePictureManagemenetBordersControlsBox::showCommandsState() {
    m_ui->cropSelectedImageButton->setEnabled(controller().canCropSelected());
    m_ui->removeSelectedPictureButton->setEnabled(controller().canRemoveSelectedPictureOrText());
}

}  // namespace quillon
