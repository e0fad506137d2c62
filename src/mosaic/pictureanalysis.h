#pragma once

#include "model/imagergbinfo.h"
#include "model/panzoompos.h"
#include "model/progressfunction.h"
#include "model/pvupdateprogress.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quillon {

class CellOutline;

// Byte sums of the pixels of one part of a sampled region, and how many pixels they hold.
struct ChannelSums {
    quint64 red = 0;
    quint64 green = 0;
    quint64 blue = 0;
    quint64 count = 0;
};

// The colour statistics of a region from the byte sums of its pixels: averages in 0..1; a
// quadrant or area without pixels takes the whole region's colour, except area 0, which then
// stays 0; a region without pixels gives the all-zero record. Both engines' samplers end here.
ImageRGBInfo imageRGBInfoFromSums(const ChannelSums& whole, quint64 alphaSum,
                                  const std::array<ChannelSums, 4>& quadrants,
                                  const std::array<ChannelSums, 9>& areas);

// A function that hears a generation's percentages, for tests and tools that watch a run
// without a window (see ProgressFunction). Generation reports only from the thread that runs it.
using GenerationProgress = ProgressFunction;

// A pixel rectangle of a picture, rows counted from the top. It may reach outside the picture:
// the sampler skips what lies outside.
struct PixelRegion {
    qint64 x = 0;
    qint64 y = 0;
    qint64 width = 0;
    qint64 height = 0;

    bool operator==(const PixelRegion&) const = default;
};

// The window of a picture that a cell shows of it, in the picture's pixels with y counted from
// its lower edge.
struct TileWindow {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    bool operator==(const TileWindow&) const = default;
};

// How an engine cuts a tile's window. The grid works in whole pixels (every length and position
// truncated), counts a picture exactly of the cell's aspect as the wider kind, and moves the
// window towards a face by both margins. The hexagon lattice keeps fractions of pixels, counts
// such a picture as the taller kind, and centres the window on the face as soon as the window is
// taller than the face's lower margin.
enum class TileWindowRules { Grid, Hexagon };

// The window of aspect cellWToH (width / height) that a cell shows of a picture of pictureSize:
// the crop window when panZoom is given (the face then plays no part); else the largest window
// of the cell's aspect. Across a wider picture it is centred, or centred on the face; along a
// taller one it is centred, then with a face moved up to reach 1.1 x the face's top and down to
// start no higher than the face's bottom / 1.1 (both measured from the lower edge, in whole
// pixels), and centred on the face when that still leaves the top out. It always stays inside
// the picture. faceRect is in unit picture coordinates with the origin at the lower left; an
// empty or not finite rectangle is no face. The crop is taken by value: sizing an unsized window
// never reaches the caller's copy. Both engines' samplers cut their tile windows here.
TileWindow getTileWindow(QSizeF pictureSize, double cellWToH, const std::optional<QRectF>& faceRect,
                         std::optional<PanZoomPos> panZoom, TileWindowRules rules);

// The grid's tile window (getTileWindow with TileWindowRules::Grid) as a pixel region, rows
// counted from the top; empty for a picture without pixels.
PixelRegion getCenterSquareWindow(QSize pictureSize, double cellWToH,
                                  const std::optional<QRectF>& faceRect,
                                  std::optional<PanZoomPos> panZoom);

// The colour statistics of region of bitmap (rows counted from the top), by the part rules of
// getAverageColorForImage; with an outline, of the pixels whose point (x, y) it contains only
// (the rest of the region, the outline's box, still decides the parts). Pixels outside the
// bitmap are skipped. Both engines' samplers measure here.
ImageRGBInfo measureRegion(const QImage& bitmap, const PixelRegion& region,
                           const CellOutline* outline = nullptr);

// measureRegion with the outline, for a cell of the main picture: a cell too small to hold the
// point of any pixel (one smaller than a pixel of the reduced picture) takes the pixel that its
// centre lies on, so that it measures the picture instead of reading as black. centre is in the
// bitmap's coordinates, rows counted from the top. An empty region is no cell and reads 0.
ImageRGBInfo measureCell(const QImage& bitmap, const PixelRegion& region,
                         const CellOutline& outline, QPointF centre);

// Truncation towards zero that stays defined for NaN (0) and for values no picture coordinate
// can reach (held within +-4e15), as the samplers need for coordinates of degenerate pictures.
qint64 truncatedCoordinate(double value);

// Colour statistics of one region of bitmap: the average alpha and colour of the whole region,
// of its quadrants and of its 3 x 3 areas, as the un-premultiplied 8-bit components / 255.
// With centerSquare false the region is (x, y, width, height); with centerSquare true those four
// are ignored and the region is getCenterSquareWindow(bitmap size, cellWToH, faceRect, panZoom).
// A quadrant or area without pixels takes the whole-region colour, except area 0 (upper left),
// which then reads 0; a region without any pixel of the picture reads 0 everywhere. Sums are
// kept exactly in integers, so the result does not depend on the order of the pixels.
// Format_RGBA8888, RGBX8888, ARGB32 and RGB32 pictures are read in place; any other format is
// converted region by region. Safe to call from several threads on the same picture.
ImageRGBInfo getAverageColorForImage(const QImage& bitmap, qint64 x, qint64 y, qint64 width,
                                     qint64 height, double cellWToH, bool centerSquare,
                                     const std::optional<QRectF>& faceRect,
                                     const std::optional<PanZoomPos>& panZoom);

// Colour of the main picture under every cell of a rowCount x columnCount lattice of cell aspect
// cellWByH, row by row (index row * columnCount + column; row 0 is the top of the picture),
// measured on croppedMainImage reduced to fit within 800 pixels; when the cells are narrower or
// shorter than a pixel there, on croppedMainImage scaled to one pixel per cell, each the mean of
// what its cell covers. No rows or no columns give no records. Reports floor(n / cells * 10 + 20)
// after the n-th cell (repeats of a value dropped), redraw false.
std::vector<ImageRGBInfo> analyseBackgroundImage(const QImage& croppedMainImage, qint64 rowCount,
                                                 qint64 columnCount, double cellWByH,
                                                 PVUpdateProgress* progress, int threadCount);

// One tile picture to measure, with what decides the window a cell shows of it.
struct TileToAnalyse {
    QImage picture;
    std::optional<QRectF> faceRect;
    std::optional<PanZoomPos> panZoom;
};

// Colour of every tile picture as cells of aspect cellWByH show it, in the order of tiles.
// Reports floor(i / count * 10 + 30) after the tile of index i (repeats dropped), redraw false.
std::vector<ImageRGBInfo> analyseLibraryImages(const std::vector<TileToAnalyse>& tiles,
                                               double cellWByH, PVUpdateProgress* progress,
                                               int threadCount);

// Edge passes of the importance order, strongest first.
inline constexpr int kEdgePassCount = 6;

// For every cell of the lattice, row by row, the first edge pass k (0..5) whose edge map holds an
// edge pixel inside the cell's area, or -1 when none does. Pass k runs the edge detector with
// thresholds 240 - 40k and 235 - 40k, kernel 5 and sigma 1 on croppedMainImage reduced to fit
// within 400 pixels; the six passes run on up to threadCount threads.
std::vector<std::int8_t> findFirstEdgePassOfCells(const QImage& croppedMainImage, qint64 rowCount,
                                                  qint64 columnCount, double cellWByH,
                                                  int threadCount);

}  // namespace quillon
