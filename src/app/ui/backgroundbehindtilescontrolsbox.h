#pragma once

#include "app/ui/settingsboxwidget.h"

#include <memory>

namespace Ui {
class BackgroundBehindTilesControlsBox;
}

namespace quillon {

// The settings box for what shows between and behind the tiles: a colour, the main picture or
// nothing, and the colour.
class BackgroundBehindTilesControlsBox : public SettingsBoxWidget {
    Q_OBJECT
public:
    BackgroundBehindTilesControlsBox(CollageCreatorController& controller,
                                     QWidget* parent = nullptr);
    ~BackgroundBehindTilesControlsBox() override;

    void showCollageSettings() override;

private:
    void chooseBackgroundColor();

    std::unique_ptr<Ui::BackgroundBehindTilesControlsBox> m_ui;
};

}  // namespace quillon
