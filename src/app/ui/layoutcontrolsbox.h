#pragma once

#include "app/ui/settingsboxwidget.h"

#include <memory>

class QButtonGroup;

namespace Ui {
class LayoutControlsBox;
}

namespace quillon {

// The settings box for the mosaic's pattern (grid, circles, hexagons, diamonds), its output size
// and orientation, and the number of its tiles.
class LayoutControlsBox : public SettingsBoxWidget {
    Q_OBJECT
public:
    LayoutControlsBox(CollageCreatorController& controller, QWidget* parent = nullptr);
    ~LayoutControlsBox() override;

    void showCollageSettings() override;

private:
    // The size pop-up lists the controller's sizes afresh.
    void showCollageSizes();

    std::unique_ptr<Ui::LayoutControlsBox> m_ui;
    QButtonGroup* m_orientation = nullptr;
};

}  // namespace quillon
