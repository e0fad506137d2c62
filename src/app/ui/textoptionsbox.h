#pragma once

#include "app/ui/settingsboxwidget.h"

#include <memory>

class QButtonGroup;

namespace Ui {
class TextOptionsBox;
}

namespace quillon {

// The text panel: the selected text item's words, alignment, font, size and rotation. The window
// shows it only while a text item is selected.
class TextOptionsBox : public SettingsBoxWidget {
    Q_OBJECT
public:
    TextOptionsBox(CollageCreatorController& controller, QWidget* parent = nullptr);
    ~TextOptionsBox() override;

    void showCollageSettings() override;

private:
    void chooseFont();

    std::unique_ptr<Ui::TextOptionsBox> m_ui;
    QButtonGroup* m_alignment = nullptr;
};

}  // namespace quillon
