/*
 * Connects the text panel's controls to the controller and fills them back in from it. Each
 * control's signal is wrapped in command around a single controller call, and showCollageSettings
 * writes the selected text and its alignment back into the controls inside showing. The four
 * alignment buttons share a QButtonGroup whose ids are the segment numbers, both sent to
 * changeTextAlignment and read back from indexOfAlignment. The font button opens a window-modal
 * font dialog that starts from the selected text's font and answers through a signal, not a nested
 * loop.
 */
#include "app/ui/textoptionsbox.h"

#include "app/core/collagecreatorcontroller.h"

#include "ui_textoptionsbox.h"

#include <QButtonGroup>
#include <QFontDialog>

namespace quillon {

TextOptionsBox::TextOptionsBox(CollageCreatorController& controller, QWidget* parent)
    : SettingsBoxWidget(controller, parent),
      m_ui(std::make_unique<Ui::TextOptionsBox>()),
      m_alignment(new QButtonGroup(this)) {
    m_ui->setupUi(this);
    // The segments in the alignment control's order: left, centre, right, justified.
    m_alignment->addButton(m_ui->alignLeftButton, 0);
    m_alignment->addButton(m_ui->alignCenterButton, 1);
    m_alignment->addButton(m_ui->alignRightButton, 2);
    m_alignment->addButton(m_ui->alignJustifiedButton, 3);
    // idClicked passes the id given in addButton, so a click on the right-alignment button calls
    // changeTextAlignment(2).
    connect(m_alignment, &QButtonGroup::idClicked, this, [this](int segment) {
        command([this, segment] { this->controller().changeTextAlignment(segment); });
    });
    // textChanged also fires when showCollageSettings calls setPlainText; that call is made only
    // when the shown text differs from the item's.
    connect(m_ui->currentSelectedTextField, &QPlainTextEdit::textChanged, this, [this] {
        command([this] {
            this->controller().setCurrentSelectedText(
                m_ui->currentSelectedTextField->toPlainText());
        });
    });
    // Binds a button to a controller method that takes no arguments; every click runs that method
    // on the controller inside command.
    const auto connectButton = [this](QAbstractButton* button,
                                      void (CollageCreatorController::*run)()) {
        connect(button, &QAbstractButton::clicked, this,
                [this, run] { command([this, run] { (this->controller().*run)(); }); });
    };
    connectButton(m_ui->decreaseFontSizeButton, &CollageCreatorController::decreaseFontSize);
    connectButton(m_ui->increaseFontSizeButton, &CollageCreatorController::increaseFontSize);
    connectButton(m_ui->rotateTextAntiClockWiseButton,
                  &CollageCreatorController::rotateTextAntiClockWise);
    connectButton(m_ui->rotateTextClockWiseButton, &CollageCreatorController::rotateTextClockWise);
    connectButton(m_ui->rotateTextTo0Button, &CollageCreatorController::rotateTextTo0);
    connectButton(m_ui->sizeToFitSelectedButton, &CollageCreatorController::sizeToFitSelected);
    connectButton(m_ui->removeSelectedTextButton, &CollageCreatorController::removeSelectedText);
    connect(m_ui->changeTextFontButton, &QToolButton::clicked, this, &TextOptionsBox::chooseFont);
}

TextOptionsBox::~TextOptionsBox() = default;

// No dialog opens when the controller gives no font for the selection or is busy.
void TextOptionsBox::chooseFont() {
    const std::optional<QFont> font = controller().selectedTextFont();
    if (!font || controller().isBusy()) return;
    // WA_DeleteOnClose frees the dialog once it closes, and open() returns at once. fontSelected
    // is emitted only when the user accepts, so cancelling changes nothing.
    auto* dialog = new QFontDialog(*font, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFontDialog::fontSelected, this, [this](const QFont& chosen) {
        command([this, chosen] { this->controller().changeTextFont(chosen); });
    });
    dialog->open();
}

void TextOptionsBox::showCollageSettings() {
    showing([this] {
        const Collage& collage = controller().collage();
        // The field keeps its cursor while the text it shows is the item's.
        const QString text = controller().getCurrentSelectedText();
        if (m_ui->currentSelectedTextField->toPlainText() != text) {
            m_ui->currentSelectedTextField->setPlainText(text);
        }
        // An exclusive group will not let its checked button be unchecked. Turning exclusivity off
        // for the loop lets every segment be cleared, so none shows as checked when no text item
        // is selected.
        m_alignment->setExclusive(false);
        for (QAbstractButton* button : m_alignment->buttons()) button->setChecked(false);
        m_alignment->setExclusive(true);
        if (collage.textInDrawingViewSelected()) {
            // The alignment index is used directly as the button id from the constructor, so index
            // 3 checks the justified segment.
            m_alignment->button(int(collage.indexOfAlignment()))->setChecked(true);
        }
    });
}

}  // namespace quillon
