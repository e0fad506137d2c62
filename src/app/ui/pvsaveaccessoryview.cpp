/*
 * Keeps the save panel's type menu, its per-type option groups and the compression values in step.
 * Picking a type in the combo box stores it, shows only that type's group and emits
 * fileTypeChanged; setting the type in code does the same without the signal. JPEG compression is
 * kept as a 0 to 1 fraction mirrored from a slider counting in hundredths, while TIFF compression
 * is simply the popup's index.
 */
#include "app/ui/pvsaveaccessoryview.h"

#include "ui_pvsaveaccessoryview.h"

#include <QSignalBlocker>

#include <cmath>

namespace quillon {

PVSaveAccessoryView::PVSaveAccessoryView(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::PVSaveAccessoryView>()) {
    m_ui->setupUi(this);
    // activated fires only on a user choice, not on the setCurrentIndex calls below, so updating
    // the combo from code does not loop back here.
    connect(m_ui->typeSelection, &QComboBox::activated, this,
            &PVSaveAccessoryView::accessoryFileTypeChanged);
    connect(m_ui->jpegCompressionSlider, &QSlider::valueChanged, this,
            [this](int value) { m_jpegCompression = value / 100.0; });
    setupAccessoryViewStuff();
}

PVSaveAccessoryView::~PVSaveAccessoryView() = default;

void PVSaveAccessoryView::setCurrentFileType(ExportType type) {
    m_currentFileType = type;
    setupAccessoryViewStuff();
}

void PVSaveAccessoryView::setupAccessoryViewStuff() {
    // The combo index is the enum's value, so the items must stay in ExportType order.
    m_ui->typeSelection->setCurrentIndex(int(m_currentFileType));
    m_ui->jpegCustomView->setVisible(m_currentFileType == ExportType::Jpeg);
    m_ui->tiffCustomView->setVisible(m_currentFileType == ExportType::Tiff);
}

void PVSaveAccessoryView::accessoryFileTypeChanged(int item) {
    // An index outside the enum, such as -1, only restores the combo and the groups to the stored
    // type.
    if (item < 0 || item > int(ExportType::Tiff)) {
        setupAccessoryViewStuff();
        return;
    }
    setCurrentFileType(ExportType(item));
    emit fileTypeChanged(m_currentFileType);
}

double PVSaveAccessoryView::jpegCompression() const { return m_jpegCompression; }

void PVSaveAccessoryView::setJpegCompression(double compression) {
    // With the slider's signals blocked, the exact value is kept: 0.756 puts the slider at 76 but
    // stays 0.756 rather than being rounded by the handler.
    const QSignalBlocker quiet(m_ui->jpegCompressionSlider);
    m_ui->jpegCompressionSlider->setValue(int(std::lround(compression * 100.0)));
    m_jpegCompression = compression;
}

qint64 PVSaveAccessoryView::tiffCompression() const {
    return m_ui->tiffCompressionSelectionPopupButton->currentIndex();
}

void PVSaveAccessoryView::setTiffCompression(qint64 compression) {
    // Values outside 0 to 2 select item 1; for example, 5 selects item 1.
    m_ui->tiffCompressionSelectionPopupButton->setCurrentIndex(
        compression >= 0 && compression <= 2 ? int(compression) : 1);
}

}  // namespace quillon
