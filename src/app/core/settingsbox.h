#pragma once

#include <QList>

namespace quillon {

// The boxes of the window's settings stack, named as the window's objects are; Separator stands
// for a horizontal line between two groups.
enum class SettingsBox {
    LayoutControls,
    GridLayoutControls,
    HexagonLayoutControls,
    BackgroundControls,
    BackgroundBehindTilesControls,
    ColorMatchingBordersControls,
    TilePictureManagemenetBordersControls,
    Separator,
};

using SettingsStack = QList<SettingsBox>;

}  // namespace quillon
