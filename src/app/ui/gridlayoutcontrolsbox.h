#pragma once

#include "app/ui/settingsboxwidget.h"

#include <memory>

namespace Ui {
class GridLayoutControlsBox;
}

namespace quillon {

// The settings box for the rectangular grid's lattice: the tiles' shape and the number of rows
// (the columns follow from them and the canvas).
class GridLayoutControlsBox : public SettingsBoxWidget {
    Q_OBJECT
public:
    GridLayoutControlsBox(CollageCreatorController& controller, QWidget* parent = nullptr);
    ~GridLayoutControlsBox() override;

    void showCollageSettings() override;

private:
    std::unique_ptr<Ui::GridLayoutControlsBox> m_ui;
};

}  // namespace quillon
