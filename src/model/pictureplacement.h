#pragma once

#include "model/panzoompos.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

class QPainter;

namespace quillon {

// Which part of a picture fills a target rectangle (a cell, or the whole collage), and drawing
// a picture by that rule.
//
// Source rectangles are in the picture's own pixel units with the origin at its LOWER left, as
// crop windows and face rectangles are; target rectangles are in collage drawing coordinates
// (y grows upwards). Every rule is scale-invariant: a picture decoded at half size gives half
// the source rectangle, so callers may draw from reduced copies of a picture.
class PicturePlacement {
public:
    // The source rectangle for a target of targetRect's size: the crop-window rule when
    // panZoom is given (which may size an unsized window: see below), else the centred fill.
    static QRectF getImageInsetRect(QSizeF pictureSize, const QRectF& targetRect,
                                    PanZoomPos* panZoom);
    static QRectF getImageInsetRect(const QImage& picture, const QRectF& targetRect,
                                    PanZoomPos* panZoom);
    // The crop-window rule for a picture (its size).
    static QRectF getImageInsetRectWithPanZoomSpecified(const QImage& picture, QSizeF targetSize,
                                                        PanZoomPos* panZoom);
    // The crop-window rule: the window of width l x picture width around (cx, cy), with the
    // target's aspect. An unsized window (l < 0) is first sized to the largest centred window
    // of the target's shape and that l is written back into *panZoom. A window reaching
    // outside the picture is replaced by the largest one of the target's shape around the
    // same centre that stays inside (*panZoom is then left as it was). panZoom must not be
    // null.
    static QRectF getImageInsetRectWithPanZoomSpecifiedImageSize(QSizeF imageSize,
                                                                 QSizeF targetSize,
                                                                 PanZoomPos* panZoom);
    // The centred fill: the largest centred part of the picture with the target's aspect.
    static QRectF getCenteredFillRect(QSizeF pictureSize, QSizeF targetSize);
    // The face-aware fill: the centred fill moved to keep the face rectangle (unit picture
    // coordinates, origin lower left) in view; an empty face rectangle means no face.
    static QRectF getFaceAwareFillRect(QSizeF pictureSize, QSizeF targetSize,
                                       const QRectF& faceRect);

    // Draws picture into targetRect at opacity alpha (source-over): by its crop window when
    // there is one, else by the face-aware fill. A null picture draws nothing. The crop window
    // is taken by value: drawing never changes the collage's stored windows, so any number of
    // threads may draw the same collage.
    static void drawNSImage1(QPainter& painter, const QImage& picture, const QRectF& targetRect,
                             std::optional<PanZoomPos> panZoom, const QRectF& faceRect,
                             double alpha);
    // The same by the crop window, or by the centred fill when there is none.
    static void drawNSImage1(QPainter& painter, const QImage& picture, const QRectF& targetRect,
                             std::optional<PanZoomPos> panZoom, double alpha);
    // The same by the face-aware fill.
    static void drawNSImage1(QPainter& painter, const QImage& picture, const QRectF& targetRect,
                             const QRectF& faceRect, double alpha);

    // The editing handle of the text layer: an 8 x 8 square around pt, grown to whole
    // units, outlined black (width 2) and filled white.
    static void drawHandleAtPoint(QPainter& painter, const QPointF& pt);

    static double distanceBetweenPt1(const QPointF& pt1, const QPointF& pt2);
    // (min x, min y, max x - min x, max y - min y) of the points; an empty list is a
    // programmer error.
    static QRectF getBoundingRectOfPts(const std::vector<QPointF>& pts);
};

}  // namespace quillon
