#pragma once

#include <QImage>
#include <QSize>
#include <QtGlobal>

namespace quillon {

class Collage;
class PVUpdateProgress;
class RenderPictureCache;

// Renders the horizontal band of rows [yFrag, yFrag + bandHeight) (counted from the top) of a
// canvasSize rendering of the collage, into a new premultiplied ARGB image bandHeight rows
// high. Stacking the bands of a canvas gives the whole rendering. pictureCache may be null
// (the pictures then come from getNsImage), updater too.
QImage renderCollageBand(const Collage& collage, QSize canvasSize, int yFrag, int bandHeight,
                         bool actual, RenderPictureCache* pictureCache, PVUpdateProgress* updater,
                         qint64 initialProgress = 0, qint64 taskProgress = 100);

// Draws the band of rows [yFrag, yFrag + band.height()) of a canvasSize rendering into band (a
// premultiplied ARGB image of the canvas's width), which is cleared first.
void drawCollageBand(const Collage& collage, QImage& band, QSize canvasSize, int yFrag,
                     bool actual, RenderPictureCache* pictureCache);

// Renders the whole collage at outputSize (the canvas width and height in drawing units, one
// pixel each) as bandCount horizontal bands drawn by threadCount threads (each with its own
// painter), straight into one premultiplied ARGB image. The pictures are decoded once for
// the whole render (RenderPictureCache). The pixels do not depend on threadCount, and renders
// in different numbers of bands agree within one level per channel. Progress goes to updater (may
// be null) from initialProgress over taskProgress, never backwards, from whichever thread advances
// it. The collage must not change meanwhile. Counts below 1 count as 1; there are never more bands
// than rows.
QImage renderCollage(const Collage& collage, QSize outputSize, bool actual, int bandCount,
                     int threadCount, PVUpdateProgress* updater, qint64 initialProgress = 0,
                     qint64 taskProgress = 100);

}  // namespace quillon
