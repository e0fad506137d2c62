#pragma once

#include "app/ui/settingsboxwidget.h"

#include <memory>

namespace Ui {
class HexagonLayoutControlsBox;
}

namespace quillon {

// The settings box for the hexagon, circle and diamond lattice: more or fewer tiles, one step
// or five at a time.
class HexagonLayoutControlsBox : public SettingsBoxWidget {
    Q_OBJECT
public:
    HexagonLayoutControlsBox(CollageCreatorController& controller, QWidget* parent = nullptr);
    ~HexagonLayoutControlsBox() override;

    void showCollageSettings() override;
    void showCommandsState() override;

private:
    std::unique_ptr<Ui::HexagonLayoutControlsBox> m_ui;
};

}  // namespace quillon
