#pragma once

#include "model/panzoompos.h"

#include <QImage>
#include <QtGlobal>

#include <optional>

namespace quillon {

// What the crop sheet needs to let the user crop a picture: the picture, the width-to-height
// ratio of the window, the current crop (none: the centred fill), whether the ratio is locked,
// and the outline shape code that draws the cell's shape over the picture (-1 rectangle, 0 oval,
// 2 diamond, 3 flat-topped hexagon, 4 pointed-topped hexagon).
struct CropSheetRequest {
    QImage image;
    double widthToHeight = 1.0;
    std::optional<PanZoomPos> panZoom;
    bool constrainWToHRatio = true;
    qint64 shape = -1;
};

}  // namespace quillon
