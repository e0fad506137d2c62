#pragma once

#include "model/panzoompos.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QtGlobal>

#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace quillon {

class GridCollage;

// A grid mosaic reduced to one pixel a cell, for a canvas whose cells are smaller than a device
// pixel: there a full drawing would visit every cell to paint a fraction of a pixel each. A cell's
// pixel is the colour its tile shows on screen: the average of the part of its picture that the
// crop or face rule shows, tinted towards the cell's colour as drawing tints it, and thinned by
// the share of the cell the spacing leaves to the tile. Cell row r (from the top) is pixel row r.
//
// Besides that picture (level 0) the object keeps each halving of it (level k has a pixel for
// 2^k x 2^k cells), so that a drawing scales down by at most a half and every cell counts.
//
// It is kept in step with the collage by rebuilding it, or by refreshing only the cells that a
// change touched (the canvas's damage rectangles). The collage must not change meanwhile.
class ReducedMosaic {
public:
    // Every cell anew, on threadCount threads. An empty picture for a grid without cells or
    // waiting for a generation.
    void rebuild(const GridCollage& grid, int threadCount);
    // Only the cells that meet area (drawing coordinates of a canvas of zoomedSize), and the
    // halvings over them. Nothing when the picture is not of this grid's lattice.
    void updateArea(const GridCollage& grid, const QRectF& area, QSizeF zoomedSize);

    // Whether the picture has one pixel for each cell of grid's lattice.
    bool fits(const GridCollage& grid) const;
    bool isEmpty() const { return m_levels.empty(); }
    // Level 0 (a pixel a cell), then each halving, down to a single pixel.
    const std::vector<QImage>& levels() const { return m_levels; }
    void clear();
    // Takes other's picture and remembered averages; other is left empty.
    void takeFrom(ReducedMosaic& other);

private:
    struct Average {
        QRgb colour = 0;
        double cellWByH = 0.0;
        std::optional<PanZoomPos> panZoom;
        QRectF face;
    };

    // The pixels of rows firstRow..lastRow and columns firstColumn..lastColumn of level 0,
    // whose bits are given.
    void paintCells(const GridCollage& grid, uchar* bits, qint64 firstRow, qint64 lastRow,
                    qint64 firstColumn, qint64 lastColumn);
    // The halvings over the pixels x0..x1, y0..y1 of level 0.
    void updateHalvings(int x0, int y0, int x1, int y1);
    // The premultiplied average colour of picture id as a cell shows it, remembered while its
    // crop, face and the cell aspect stay.
    QRgb averageOf(const GridCollage& grid, const QString& id);

    std::vector<QImage> m_levels;
    std::mutex m_averagesMutex;
    std::map<QString, Average> m_averages;
};

}  // namespace quillon
