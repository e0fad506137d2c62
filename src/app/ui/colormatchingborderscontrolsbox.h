#pragma once

#include "app/ui/settingsboxwidget.h"

#include <memory>

namespace Ui {
class ColorMatchingBordersControlsBox;
}

namespace quillon {

// The settings box for the tiles' colorization and the spacing between them.
class ColorMatchingBordersControlsBox : public SettingsBoxWidget {
    Q_OBJECT
public:
    ColorMatchingBordersControlsBox(CollageCreatorController& controller,
                                    QWidget* parent = nullptr);
    ~ColorMatchingBordersControlsBox() override;

    void showCollageSettings() override;

private:
    std::unique_ptr<Ui::ColorMatchingBordersControlsBox> m_ui;
};

}  // namespace quillon
