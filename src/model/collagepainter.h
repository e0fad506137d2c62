#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSize>

namespace quillon {

// The one place where collage drawing coordinates meet QPainter's.
//
// Collage drawing coordinates have their origin at the LOWER left of the canvas and y grows
// upwards; picture source rectangles likewise start at the picture's lower left. QPainter and
// QImage count rows from the top. Everything that draws a collage works in drawing coordinates
// on a painter set up by setUpBand, and draws pictures only through drawImage, which keeps them
// upright. Nothing else converts.
class CollagePainter {
public:
    // Sets the painter's transform (replacing any) so that drawing coordinates of a canvas
    // canvasHeight units high land on a device that shows the horizontal band starting yFrag
    // units below the canvas top, at scale device pixels per unit: drawing point (x, y) goes to
    // device point (x * scale, (canvasHeight - yFrag - y) * scale). A band bandHeight units high
    // thus fills a device bandHeight * scale pixels high.
    static void setUpBand(QPainter& painter, double canvasHeight, double yFrag, double scale = 1.0);

    // The source rectangle (picture units, origin at the picture's lower left) as QImage pixel
    // coordinates (origin at the top left) of a picture of the given height.
    static QRectF toImageRect(const QRectF& source, double pictureHeight);

    // Draws the source part of picture upright into target (drawing coordinates) at opacity
    // alpha, combined with the destination by mode. Nothing happens for a null picture or an
    // empty source or target. The painter's state is as before afterwards.
    static void drawImage(QPainter& painter, const QImage& picture, const QRectF& target,
                          const QRectF& source, double alpha,
                          QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);

    // A transparent image of the given pixel size in the format the renderer draws fastest
    // into.
    static QImage makeCanvas(QSize size);
};

}  // namespace quillon
