#pragma once

#include "model/panzoompos.h"

#include <QHash>
#include <QImage>
#include <QRect>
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

// A grid mosaic reduced to a few pixels a cell, for a canvas whose cells are only a few device
// pixels wide: there a full drawing would pay a painter's whole set-up for every cell to paint a
// handful of pixels each. Each cell is a square block of cellSide() x cellSide() pixels (one
// pixel, 2 x 2, 4 x 4 or 8 x 8) showing its tile: the part of its picture that the crop or face
// rule shows, reduced to the block (a single pixel is its average), mirrored as the cell is,
// tinted towards the cell's colour as drawing tints it, and thinned by the share of the cell the
// spacing leaves to the tile.
//
// The picture covers a window of the lattice's cells (the whole lattice unless told), so that a
// zoomed canvas pays for the cells it shows, not for the mosaic: cell row r (from the top) and
// column c are the block (c - window().x(), r - window().y()).
//
// Besides that picture (level 0) the object keeps each halving of it, down to a single pixel, so
// that a drawing scales down by at most a half and every cell counts.
//
// It is kept in step with the collage by rebuilding it, or by refreshing only the cells that a
// change touched (the canvas's damage rectangles). The collage must not change meanwhile.
class ReducedMosaic {
public:
    // The largest block side; cells drawn larger than it on the device are drawn tile by tile.
    static constexpr int kLargestCellSide = 8;
    // The block side for cells of deviceW x deviceH device pixels: the smallest that has more
    // pixels than the device across, so that drawing it only ever scales down. 0 where the cells
    // are to be drawn tile by tile: too large on the device, or blocks of that side for
    // cellCount cells would pass the memory the picture may take.
    static int cellSideFor(double deviceW, double deviceH, qint64 cellCount);

    // The cells (columns across, rows from the top) a canvas of zoomedSize shows of grid where
    // its visible part is area (drawing coordinates), and a cell more on every side, since a tile
    // reaches a little beyond its cell on screen. Empty when none shows.
    static QRect cellsMeeting(const GridCollage& grid, const QRectF& area, QSizeF zoomedSize);

    // The cells of window (the whole lattice when it is empty) anew in blocks of cellSide (1, 2,
    // 4 or 8), on threadCount threads. An empty picture for a grid without cells or waiting for
    // a generation.
    void rebuild(const GridCollage& grid, int threadCount, int cellSide = 1, QRect window = {});
    // Only the cells of the window that meet area (drawing coordinates of a canvas of
    // zoomedSize), and the halvings over them. Nothing when the picture is not of this grid's
    // lattice.
    void updateArea(const GridCollage& grid, const QRectF& area, QSizeF zoomedSize);

    // Whether the picture is one of grid's lattice, with a block for each cell of its window.
    bool fits(const GridCollage& grid) const;
    int cellSide() const { return m_cellSide; }
    QRect window() const { return m_window; }
    bool isEmpty() const { return m_levels.empty(); }
    // Level 0 (a block a cell), then each halving, down to a single pixel.
    const std::vector<QImage>& levels() const { return m_levels; }
    void clear();
    // Takes other's picture and remembered blocks; other is left empty.
    void takeFrom(ReducedMosaic& other);

private:
    // Picture id as a cell shows it: a block of the side it was made for (its pixels
    // premultiplied, the top row first), remembered while its crop, face and the cell aspect stay.
    struct Shown {
        QImage block;
        double cellWByH = 0.0;
        std::optional<PanZoomPos> panZoom;
        QRectF face;
    };

    // The blocks of rows firstRow..lastRow and columns firstColumn..lastColumn of level 0,
    // whose bits are given. prepared (when given) holds the blocks of the grid's pictures, read
    // by several threads at once without a lock.
    void paintCells(const GridCollage& grid, uchar* bits, qint64 firstRow, qint64 lastRow,
                    qint64 firstColumn, qint64 lastColumn,
                    const QHash<QString, QImage>* prepared = nullptr);
    // The halvings over the pixels x0..x1, y0..y1 of level 0, the rows of each shared among
    // threadCount threads.
    void updateHalvings(int x0, int y0, int x1, int y1, int threadCount);
    // The block of picture id, made for the current cell side.
    QImage shownBlock(const GridCollage& grid, const QString& id);
    // How grid shows picture id now: its crop, face and the cell aspect, without a block.
    static Shown shownSettings(const GridCollage& grid, const QString& id);
    // The block remembered for picture id, if it was made with settings at the current cell
    // side; the caller holds m_shownMutex.
    const QImage* rememberedBlock(const QString& id, const Shown& settings) const;

    std::vector<QImage> m_levels;
    int m_cellSide = 1;
    QSize m_lattice;
    QRect m_window;
    std::mutex m_shownMutex;
    std::map<QString, Shown> m_shown;
};

}  // namespace quillon
