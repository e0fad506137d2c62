#pragma once

#include "app/ui/settingsboxwidget.h"

#include <memory>

namespace Ui {
class TilePictureManagemenetBordersControlsBox;
}

namespace quillon {

// The settings box for how the tile pictures are used: how far apart a picture may repeat,
// mirroring, and whether every picture must appear; and the commands on the selected tile.
class TilePictureManagemenetBordersControlsBox : public SettingsBoxWidget {
    Q_OBJECT
public:
    TilePictureManagemenetBordersControlsBox(CollageCreatorController& controller,
                                             QWidget* parent = nullptr);
    ~TilePictureManagemenetBordersControlsBox() override;

    void showCollageSettings() override;
    void showCommandsState() override;

private:
    std::unique_ptr<Ui::TilePictureManagemenetBordersControlsBox> m_ui;
};

}  // namespace quillon
