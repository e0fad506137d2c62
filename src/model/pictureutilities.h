#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

namespace quillon {

// The picture reduced to fit inside fitInside x fitInside pixels with its aspect kept, smoothly
// scaled, as premultiplied RGBA (Format_RGBA8888_Premultiplied). A picture that already fits
// keeps its size: nothing is ever enlarged. A very thin picture keeps at least one pixel on its
// short side, and a limit below 1 counts as 1. A null picture gives a null picture.
QImage getSmallImage(const QImage& image, int fitInside);
// The size getSmallImage gives a picture of the given size, for decoders that reduce while they
// read.
QSize getSmallImageSize(QSize size, int fitInside);
// The picture scaled to size, its aspect not kept, as getSmallImage scales it (each pixel the mean
// of what it covers, or stretched where the picture has fewer pixels), in the same format. A null
// picture gives a null picture.
QImage getScaledImage(const QImage& image, QSize size);

// A contrast colour for outlines drawn over the colour: each of red, green and blue becomes 0 or 1,
// the opposite of the component rounded (so a component of exactly one half gives 0). Dark gives
// white, light gives black; alpha is kept.
QColor getSimpleComplementColor(const QColor& color);

}  // namespace quillon
