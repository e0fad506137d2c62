#pragma once

#include "model/panzoompos.h"

#include <QVariantMap>

namespace quillon {

// The crop the user confirmed: the frame's width-to-height ratio and the frame as a crop window
// of the picture.
struct CropResult {
    double wh = 1.0;
    PanZoomPos pz;
};

// Who receives the crop sheet's answers. Cancel answers nothing.
class CropImageControllerDelegate {
public:
    virtual ~CropImageControllerDelegate() = default;

    // Crop was chosen. identifyingData is what the opener passed, unchanged (the main window
    // passes {"main_photo": true} for the main picture; the engines pass nothing).
    virtual void cropSelectedTo(const CropResult& result, const QVariantMap& identifyingData) = 0;
    // Remove Crop was chosen.
    virtual void removeCropFromSelected() = 0;
};

}  // namespace quillon
