#pragma once

#include "app/ui/settingsboxwidget.h"

#include <memory>

namespace Ui {
class BackgroundControlsBox;
}

namespace quillon {

// The settings box for the main picture: choosing and cropping it, and how strongly it is laid
// over the tiles.
class BackgroundControlsBox : public SettingsBoxWidget {
    Q_OBJECT
public:
    BackgroundControlsBox(CollageCreatorController& controller, QWidget* parent = nullptr);
    ~BackgroundControlsBox() override;

    void showCollageSettings() override;
    void showCommandsState() override;

private:
    std::unique_ptr<Ui::BackgroundControlsBox> m_ui;
};

}  // namespace quillon
