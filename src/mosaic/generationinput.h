#pragma once

#include "model/panzoompos.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <map>

namespace quillon {

class FixedGridCollage;

// What a generation of either engine reads of the collage, taken on the GUI thread so that the
// generation itself can run anywhere without touching the collage. The engines add their
// lattice's own values.
struct GenerationInput {
    // The main picture cut to the collage's aspect, long side 1000 pixels; null when the collage
    // has no main picture.
    QImage croppedMainImage;
    // Tile picture ids in user order; the same id may stand more than once.
    QStringList images;
    // Screen-size picture of every id of images.
    std::map<QString, QImage> tileImages;
    // Face rectangle and crop window of the ids that have one.
    std::map<QString, QRectF> faceRects;
    std::map<QString, PanZoomPos> panZooms;
    qint64 duplicateSpacing = 4;
    bool allowCellMirroring = true;
    bool doEdgeAnalysis = true;
    bool useAllPictures = false;
    qint64 rowCount = 0;
    qint64 columnCount = 0;
};

// Fills input from collage. Runs on the GUI thread: it loads the screen-size tile pictures
// through the collage's picture source (and so fills its cache). Empty ids are left out of the
// tile list.
void takeGenerationInput(const FixedGridCollage& collage, GenerationInput& input);

}  // namespace quillon
