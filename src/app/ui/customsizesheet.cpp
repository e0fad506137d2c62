/*
 * Shows a CustomSizeSheetLogic in a window-modal dialog. Every edit in a field is written into the
 * logic, which holds the state, and edits to the width, height and resolution also revalidate and
 * show the resulting message. openCustomSizeWindow loads the logic and fills the fields from it.
 * Set Size validates, lets the logic build the size with QSettings, and emits customSizeAccepted,
 * while a close through reject emits customSizeCancelled. m_answered keeps a reject that follows
 * an answer from emitting a second signal.
 */
#include "app/ui/customsizesheet.h"

#include "app/core/urlopener.h"
#include "app/ui/desktopurlopener.h"
#include "ui_customsizesheet.h"

#include <QSettings>

namespace quillon {

CustomSizeSheet::CustomSizeSheet(UrlOpener& opener, QWidget* window)
    : QDialog(window), m_ui(std::make_unique<Ui::CustomSizeSheet>()), m_opener(opener) {
    m_ui->setupUi(this);
    setWindowModality(Qt::WindowModal);

    connect(m_ui->customSizeWidthTextField, &QLineEdit::textEdited, this,
            [this](const QString& text) {
                m_logic.setWidthText(text);
                validateCustomSizeWidthAndHeight();
            });
    connect(m_ui->customSizeHeightTextField, &QLineEdit::textEdited, this,
            [this](const QString& text) {
                m_logic.setHeightText(text);
                validateCustomSizeWidthAndHeight();
            });
    connect(m_ui->resolutionTextField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_logic.setResolutionText(text);
        validateCustomSizeWidthAndHeight();
    });
    // The name is not validated, so editing it changes no message.
    connect(m_ui->customSizeNameTextField, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_logic.setNameText(text); });
    // activated fires only on the user's choice, so showFields setting the index does not call
    // changeWSizeUnit again.
    connect(m_ui->customWidthUnitPopUpButton, &QComboBox::activated, this,
            &CustomSizeSheet::changeWSizeUnit);
    connect(m_ui->setSizeButton, &QPushButton::clicked, this, &CustomSizeSheet::setCustomSize);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &CustomSizeSheet::cancelCustomSize);
    connect(m_ui->helpButton, &QToolButton::clicked, this, &CustomSizeSheet::openSizeHelp);
}

CustomSizeSheet::~CustomSizeSheet() = default;

void CustomSizeSheet::openCustomSizeWindow(qint64 pixelWidth, qint64 pixelHeight,
                                           qint64 resolution) {
    m_logic.openCustomSizeWindow(pixelWidth, pixelHeight, resolution);
    // The logic is loaded first so that showFields shows its values; the previous opening's
    // message is cleared rather than recomputed.
    showFields();
    m_ui->customSizeErrorTextField->clear();
    // Each opening may be answered once again.
    m_answered = false;
    open();
    // Focus and selection come after open(), so the visible width field takes them and typing
    // replaces the old width.
    m_ui->customSizeWidthTextField->setFocus();
    m_ui->customSizeWidthTextField->selectAll();
}

void CustomSizeSheet::showFields() {
    m_ui->customSizeWidthTextField->setText(m_logic.widthText());
    m_ui->customSizeHeightTextField->setText(m_logic.heightText());
    m_ui->customSizeNameTextField->setText(m_logic.nameText());
    m_ui->resolutionTextField->setText(m_logic.resolutionText());
    m_ui->customWidthUnitPopUpButton->setCurrentIndex(int(m_logic.lastSelectedWUnitIndex()));
}

bool CustomSizeSheet::validateCustomSize() {
    const CustomSizeSheetLogic::Message message = m_logic.validateCustomSize();
    QLabel* field = m_ui->customSizeErrorTextField;
    // Errors in red; the estimate in the theme's own text colour, which is black on a light
    // theme and stays readable on a dark one.
    QPalette palette = field->palette();
    palette.setColor(QPalette::WindowText,
                     message.valid ? this->palette().color(QPalette::WindowText) : message.colour);
    field->setPalette(palette);
    field->setText(message.text);
    return message.valid;
}

void CustomSizeSheet::validateCustomSizeWidthAndHeight() { validateCustomSize(); }

void CustomSizeSheet::changeWSizeUnit(int index) {
    // Lengths cannot be converted without a usable resolution: the pop-up goes back and the
    // message says what to mend.
    m_logic.changeWSizeUnit(index);
    // The logic may have converted the lengths or put the unit back, so every field is refilled
    // from it.
    showFields();
    validateCustomSize();
}

void CustomSizeSheet::setCustomSize() {
    // A size that fails validation keeps the sheet open with its message. A size the logic refuses
    // to build also leaves the sheet open.
    if (!validateCustomSize()) return;
    QSettings settings;
    const std::optional<PVCollageSize> size = m_logic.setCustomSize(settings);
    if (!size) return;
    // Marked answered before accept(), so that a later reject emits no cancel. The sheet is closed
    // before the signal goes out.
    m_answered = true;
    accept();
    emit customSizeAccepted(*size);
}

void CustomSizeSheet::cancelCustomSize() { reject(); }

void CustomSizeSheet::reject() {
    // The base reject runs first, so the sheet closes even when it was already answered.
    QDialog::reject();
    if (m_answered) return;
    m_answered = true;
    emit customSizeCancelled();
}

void CustomSizeSheet::openSizeHelp() {
    openUrlOrTell(m_opener, CustomSizeSheetLogic::sizeHelpUrl(), this);
}

}  // namespace quillon
