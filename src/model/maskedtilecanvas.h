#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <memory>
#include <vector>

namespace quillon {

class CellCoverage;

// A small canvas on which one tile at a time is drawn, then cut out pixel by pixel by its cell's
// coverage and laid onto the target painter's device.
//
// Why: a painter's clip path is anti-aliased along every edge, so two tiles that share an edge
// each cover it partly and the background shows through as a thin line; and a clip path for every
// cell is slow to build. The canvas leaves the choice of each pixel to CellCoverage, and lays the
// tile down as one plain image draw, which honours the target's clip, opacity and composition.
//
// The pixels along the tile rectangle's edges, which the rectangle covers only in part, and those
// of a margin of kMargin pixels around it take the colours of the nearest whole row or column of
// the rectangle: a cell that reaches its rectangle (a flat hexagon's top and bottom edges), or
// reaches beyond it with a covering edge (CellCoverage), shows no background there.
//
// One canvas serves one painter on one thread; it keeps its pixels from tile to tile.
class MaskedTileCanvas {
public:
    // Pixels around the tile rectangle that a tile covers, at most: beyond
    // CellCoverage::kCoveringReach and the half pixel of a pixel's centre.
    static constexpr double kMargin = 2.0;

    MaskedTileCanvas() = default;
    MaskedTileCanvas(const MaskedTileCanvas&) = delete;
    MaskedTileCanvas& operator=(const MaskedTileCanvas&) = delete;
    ~MaskedTileCanvas();

    // Whether tiles can be drawn onto target through a canvas: its device is an image without a
    // device pixel ratio and its transform only scales and moves.
    static bool canDrawOn(const QPainter& target);

    // Starts a tile whose rectangle is rect, in target's drawing coordinates: the painter to draw
    // it with, in those same coordinates, with target's render hints but anti-aliasing (the
    // coverage cuts the tile); null when no pixel of the
    // rectangle reaches target's device and clip (nothing to draw then, and finish is not called).
    QPainter* begin(QPainter& target, const QRectF& rect);
    // Cuts the tile drawn since begin by coverage (in target's device coordinates, see
    // deviceTransform) and draws it onto target.
    void finish(QPainter& target, const CellCoverage& coverage);

    // From target's drawing coordinates to its device pixels, for the coverage.
    const QTransform& deviceTransform() const { return m_toDevice; }

private:
    // Makes the canvas at least size, keeping nothing.
    void reserve(QSize size);
    // Gives the rows and columns that the tile rectangle does not cover wholly the colours of
    // the nearest ones it does.
    void fillRectangleEdges();

    QImage m_image;
    QPainter m_painter;
    QTransform m_toDevice;
    // The tile rectangle in device pixels.
    QRectF m_deviceRect;
    // The canvas's pixels in device pixels (its top left at the canvas's origin), and the part of
    // them that reaches the device and is laid onto it.
    QRect m_area;
    QRect m_visible;
    std::vector<uchar> m_coverage;
};

}  // namespace quillon
