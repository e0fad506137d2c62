#include "mosaic/generationinput.h"

#include "model/fixedgridcollage.h"

namespace quillon {

void takeGenerationInput(const FixedGridCollage& collage, GenerationInput& input) {
    if (!collage.mainImage().isNull()) input.croppedMainImage = collage.getCroppedMainImage();
    for (const QString& id : collage.images()) {
        if (id.isEmpty()) continue;
        input.images.append(id);
        if (input.tileImages.count(id)) continue;
        input.tileImages.emplace(id, collage.getNsImage(id, false));
        const auto face = collage.faceRectsDictionary().find(id);
        if (face != collage.faceRectsDictionary().end()) input.faceRects.emplace(id, face->second);
        const auto panZoom = collage.imagePanZoomDictionary().find(id);
        if (panZoom != collage.imagePanZoomDictionary().end()) {
            input.panZooms.emplace(id, panZoom->second);
        }
    }
    input.duplicateSpacing = collage.duplicateSpacing();
    input.allowCellMirroring = collage.allowCellMirroring();
    input.doEdgeAnalysis = collage.doEdgeAnalysis();
    input.useAllPictures = collage.useAllPictures();
    input.rowCount = collage.rowCount();
    input.columnCount = collage.columnCount();
}

}  // namespace quillon
