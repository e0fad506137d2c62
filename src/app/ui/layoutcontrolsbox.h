#pragma once

#include "app/ui/settingsboxwidget.h"

#include <memory>

namespace Ui {
class LayoutControlsBox;
}

namespace quillon {

// The settings box for the mosaic's pattern (grid, circles, hexagons, diamonds) and its tiles.
class LayoutControlsBox : public SettingsBoxWidget {
    Q_OBJECT
public:
    LayoutControlsBox(CollageCreatorController& controller, QWidget* parent = nullptr);
    ~LayoutControlsBox() override;

    void showCollageSettings() override;

private:
    std::unique_ptr<Ui::LayoutControlsBox> m_ui;
};

}  // namespace quillon
