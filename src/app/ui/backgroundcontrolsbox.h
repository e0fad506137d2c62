#pragma once

#include "app/ui/settingsboxwidget.h"

#include <memory>

namespace Ui {
class BackgroundControlsBox;
}

namespace quillon {

// The settings box for the background colour and the main picture laid over the tiles.
class BackgroundControlsBox : public SettingsBoxWidget {
    Q_OBJECT
public:
    BackgroundControlsBox(CollageCreatorController& controller, QWidget* parent = nullptr);
    ~BackgroundControlsBox() override;

    void showCollageSettings() override;

private:
    void chooseBackgroundColor();

    std::unique_ptr<Ui::BackgroundControlsBox> m_ui;
};

}  // namespace quillon
