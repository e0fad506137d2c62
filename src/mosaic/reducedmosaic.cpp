/*
 * Keeps a reduced picture of a grid mosaic for drawing it small. Level 0 gives each cell of a
 * window of the lattice a square block of cellSide pixels, and each further level halves the one
 * before, rounding up, down to one pixel. rebuild sizes the levels (reusing pictures of the same
 * sizes), prepares every picture's block, paints the cells on several threads and then fills the
 * halvings; updateArea repaints only the cells meeting a drawn area and the halvings above them.
 * Blocks are remembered per picture id, with the aspect, crop and face they were drawn for, in
 * m_shown under m_shownMutex, and are forgotten when the cell side changes. Level pictures are
 * premultiplied ARGB32, and all pixel arithmetic works on premultiplied values.
 */
#include "mosaic/reducedmosaic.h"

#include "base/parallelfor.h"
#include "base/programmererror.h"
#include "model/pictureplacement.h"
#include "mosaic/gridcollage.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <unordered_map>

namespace quillon {

namespace {

// A side of the little picture a tile is drawn on before it is reduced to its block.
constexpr int kAverageSide = 16;
// The most pixels blocks larger than one pixel may take in level 0 (64 MB, the halvings a third
// more): at 8 x 8 a cell, a mosaic of 250,000 cells.
constexpr qint64 kPixelBudget = qint64(16) << 20;

// The rounded mean of each premultiplied channel over all pixels. Rows are read as 32-bit pixels,
// so the picture must be of a 32-bit format (its one caller passes ARGB32_Premultiplied). An empty
// picture divides by 1 and gives transparent black.
QRgb averageOfPixels(const QImage& image) {
    double sums[4] = {0.0, 0.0, 0.0, 0.0};
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            sums[0] += qRed(row[x]);
            sums[1] += qGreen(row[x]);
            sums[2] += qBlue(row[x]);
            sums[3] += qAlpha(row[x]);
        }
    }
    const double count = std::max(1.0, double(image.width()) * double(image.height()));
    const auto channel = [&](int i) {
        return std::clamp(int(std::lround(sums[i] / count)), 0, 255);
    };
    return qRgba(channel(0), channel(1), channel(2), channel(3));
}

}  // namespace

// The smallest power of two larger than the device extent of a cell: 3.5 gives 4 (1, then 2, then
// 4, doubling while the extent is at least the side), so the block has at least as many pixels
// across as the cell covers. 0 means no reduced mosaic: for a negative, NaN or infinite extent,
// for a side past kLargestCellSide, or for more cells than the pixel budget holds at that side (at
// side 8, more than 262,144).
int ReducedMosaic::cellSideFor(double deviceW, double deviceH, qint64 cellCount) {
    const double across = std::max(deviceW, deviceH);
    if (!(across >= 0.0) || !std::isfinite(across)) return 0;
    int side = 1;
    while (side <= kLargestCellSide && !(across < double(side))) side *= 2;
    if (side > kLargestCellSide) return 0;
    if (side > 1 && cellCount > kPixelBudget / (qint64(side) * side)) return 0;
    return side;
}

// The cells of the lattice that area meets, with columns as x and rows counted from the top as y.
// area is in drawing coordinates of the zoomed mosaic, y growing upwards. The result is widened by
// one cell on every side and clipped to the lattice, and it is empty for an empty lattice or a
// size without height. Example: 10 rows over height 100 give cellH 10; an area from y 25 to 45
// spans drawing rows 2 to 4, widened to 1 to 5, which are cell rows 4 to 8.
QRect ReducedMosaic::cellsMeeting(const GridCollage& grid, const QRectF& area, QSizeF zoomedSize) {
    const qint64 rows = grid.rowCount();
    const qint64 columns = grid.columnCount();
    if (rows < 1 || columns < 1 || !(zoomedSize.height() > 0.0)) return {};
    const double cellH = zoomedSize.height() / double(rows);
    const double cellW = grid.cellWByH() * cellH;
    if (!(cellH > 0.0) || !(cellW > 0.0)) return {};
    // Index of the cell holding at, clamped to -1..count so that the later one-cell widening and
    // the casts stay small; NaN gives 0.
    const auto cell = [](double at, double size, qint64 count) {
        const double index = std::floor(at / size);
        return qint64(std::isnan(index) ? 0.0 : std::clamp(index, -1.0, double(count)));
    };
    const qint64 firstColumn = std::max<qint64>(0, cell(area.left(), cellW, columns) - 1);
    const qint64 lastColumn = std::min(columns - 1, cell(area.right(), cellW, columns) + 1);
    const qint64 lowestDrawingRow = std::max<qint64>(0, cell(area.top(), cellH, rows) - 1);
    const qint64 highestDrawingRow = std::min(rows - 1, cell(area.bottom(), cellH, rows) + 1);
    if (firstColumn > lastColumn || lowestDrawingRow > highestDrawingRow) return {};
    // Drawing rows count from the bottom, cell rows from the top.
    return QRect(QPoint(int(firstColumn), int(rows - 1 - highestDrawingRow)),
                 QPoint(int(lastColumn), int(rows - 1 - lowestDrawingRow)));
}

// True only when levels exist and were built for a lattice of the grid's size, with level 0
// matching the current window and side; updateArea works only then.
bool ReducedMosaic::fits(const GridCollage& grid) const {
    return !m_levels.empty() && m_lattice == QSize(int(grid.columnCount()), int(grid.rowCount())) &&
           m_levels.front().size() == m_window.size() * m_cellSide;
}

void ReducedMosaic::clear() { m_levels.clear(); }

// Moves the levels, geometry and remembered blocks out of other, leaving other without levels so
// that it no longer fits any grid. The self test is needed because scoped_lock would otherwise
// lock the same mutex twice. Both mutexes are taken together, so two opposite takeFrom calls
// cannot deadlock.
void ReducedMosaic::takeFrom(ReducedMosaic& other) {
    if (&other == this) return;
    m_levels = std::move(other.m_levels);
    other.m_levels.clear();
    m_cellSide = other.m_cellSide;
    m_lattice = other.m_lattice;
    m_window = other.m_window;
    std::scoped_lock lock(m_shownMutex, other.m_shownMutex);
    m_shown = std::move(other.m_shown);
    other.m_shown.clear();
}

// Builds all levels for window: the whole lattice when window is empty, else its part inside the
// lattice. Throws for a side that is not a power of two up to kLargestCellSide. Any other failure
// leaves no levels: a grid without cells, needing regeneration, without positions or with more
// than int rows or columns; a window outside the lattice; a level 0 too large; or a level picture
// that could not be allocated.
void ReducedMosaic::rebuild(const GridCollage& grid, int threadCount, int cellSide, QRect window) {
    if (cellSide < 1 || cellSide > kLargestCellSide || (cellSide & (cellSide - 1)) != 0) {
        throw ProgrammerError("ReducedMosaic::rebuild: a cell side of 1, 2, 4 or 8");
    }
    // The pictures of the last build are used again where they have the same sizes: a canvas
    // builds anew on every change of the design, and fresh memory costs its first touch.
    std::vector<QImage> previous = std::move(m_levels);
    m_levels.clear();
    if (grid.rowCount() < 1 || grid.columnCount() < 1 || grid.needsMosaicReGeneration() ||
        grid.picturePositionsDictionary().empty() ||
        grid.rowCount() > std::numeric_limits<int>::max() ||
        grid.columnCount() > std::numeric_limits<int>::max()) {
        return;
    }
    const QRect lattice(0, 0, int(grid.columnCount()), int(grid.rowCount()));
    window = window.isEmpty() ? lattice : window.intersected(lattice);
    if (window.isEmpty()) return;
    const qint64 width = qint64(window.width()) * cellSide;
    const qint64 height = qint64(window.height()) * cellSide;
    // A row of 4-byte pixels must keep its bytes per line within int.
    if (width > std::numeric_limits<int>::max() / 4 || height > std::numeric_limits<int>::max()) {
        return;
    }
    // Blocks of another side would not match anyway; rememberedBlock also checks the width.
    if (cellSide != m_cellSide) {
        std::lock_guard lock(m_shownMutex);
        m_shown.clear();
    }
    m_cellSide = cellSide;
    m_lattice = lattice.size();
    m_window = window;
    // Level sizes halve, rounding up, until 1 x 1: 5 x 3 gives 3 x 2, then 2 x 1, then 1 x 1. A
    // reused picture keeps its old pixels until paintCells and updateHalvings overwrite all of
    // them across the window.
    for (QSize size{int(width), int(height)};;) {
        const std::size_t k = m_levels.size();
        if (k < previous.size() && previous[k].size() == size) {
            m_levels.push_back(std::move(previous[k]));
        } else {
            QImage level(size, QImage::Format_ARGB32_Premultiplied);
            if (level.isNull()) {
                m_levels.clear();
                return;
            }
            m_levels.push_back(std::move(level));
        }
        if (size.width() <= 1 && size.height() <= 1) break;
        size = QSize((size.width() + 1) / 2, (size.height() + 1) / 2);
    }
    // The pictures' blocks first, each on one thread, so that the cells only look them up.
    const QStringList& images = grid.images();
    // Those remembered are taken under one lock.
    QHash<QString, QImage> prepared;
    prepared.reserve(images.size());
    std::vector<QString> missing;
    {
        std::lock_guard lock(m_shownMutex);
        for (const QString& id : images) {
            if (const QImage* known = rememberedBlock(id, shownSettings(grid, id))) {
                prepared.insert(id, *known);
            } else {
                missing.push_back(id);
            }
        }
    }
    // Missing blocks are drawn in parallel; shownBlock holds the mutex only to look up and to
    // store, so the drawing itself runs concurrently.
    std::vector<QImage> made(missing.size());
    parallelFor(missing.size(), threadCount,
                [&](std::size_t i) { made[i] = shownBlock(grid, missing[i]); });
    for (std::size_t i = 0; i < missing.size(); ++i) prepared.insert(missing[i], made[i]);
    // Rows by address: threads paint rows of their own of the picture, detached here once.
    uchar* const bits = m_levels.front().bits();
    const qint64 rows = window.height();
    // At most four parts per thread, and never more parts than rows.
    const qint64 parts = std::min<qint64>(rows, std::max(1, threadCount) * 4);
    parallelFor(std::size_t(parts), threadCount, [&](std::size_t part) {
        // Part p covers rows top + rows * p / parts up to the next part's first row - 1: 10 rows
        // in 4 parts give 0-1, 2-4, 5-6 and 7-9, so no two threads write the same pixel row.
        const qint64 first = window.top() + rows * qint64(part) / parts;
        const qint64 last = window.top() + rows * qint64(part + 1) / parts - 1;
        if (last >= first) {
            paintCells(grid, bits, first, last, window.left(), window.right(), &prepared);
        }
    });
    // The whole of level 0 is new, so every halving is recomputed.
    updateHalvings(0, 0, m_levels.front().width() - 1, m_levels.front().height() - 1, threadCount);
}

// Repaints the cells that meet area (see cellsMeeting) and lie inside the window, then the pixels
// above them in each halving, all on the calling thread. Without a build that fits this grid it
// does nothing.
void ReducedMosaic::updateArea(const GridCollage& grid, const QRectF& area, QSizeF zoomedSize) {
    if (!fits(grid)) return;
    const QRect cells = cellsMeeting(grid, area, zoomedSize).intersected(m_window);
    if (cells.isEmpty()) return;
    paintCells(grid, m_levels.front().bits(), cells.top(), cells.bottom(), cells.left(),
               cells.right());
    // The cells' pixel rectangle in level 0, relative to the window's corner.
    const QRect pixels((cells.topLeft() - m_window.topLeft()) * m_cellSide,
                       cells.size() * m_cellSide);
    updateHalvings(pixels.left(), pixels.top(), pixels.right(), pixels.bottom(), 1);
}

// The settings a picture's block depends on: the grid's cell aspect, plus the picture's crop and
// face when the grid holds them.
ReducedMosaic::Shown ReducedMosaic::shownSettings(const GridCollage& grid, const QString& id) {
    Shown settings;
    settings.cellWByH = grid.cellWByH();
    const auto panZoom = grid.imagePanZoomDictionary().find(id);
    if (panZoom != grid.imagePanZoomDictionary().end()) settings.panZoom = panZoom->second;
    const auto face = grid.faceRectsDictionary().find(id);
    if (face != grid.faceRectsDictionary().end()) settings.face = face->second;
    return settings;
}

// A remembered block for id, drawn with equal settings and at the current side, or null. It reads
// m_shown unguarded, so callers hold m_shownMutex. The pointer stays valid only until m_shown
// changes.
const QImage* ReducedMosaic::rememberedBlock(const QString& id, const Shown& settings) const {
    const auto known = m_shown.find(id);
    if (known != m_shown.end() && known->second.cellWByH == settings.cellWByH &&
        known->second.panZoom == settings.panZoom && known->second.face == settings.face &&
        known->second.block.width() == m_cellSide) {
        return &known->second.block;
    }
    return nullptr;
}

// The block of side x side pixels showing picture id as a cell does. It comes from memory when the
// settings match; otherwise it is drawn and remembered. Two threads missing the same id both draw
// it, and the later store wins. A null picture gives a transparent block.
QImage ReducedMosaic::shownBlock(const GridCollage& grid, const QString& id) {
    Shown settings = shownSettings(grid, id);
    const int side = m_cellSide;
    {
        std::lock_guard lock(m_shownMutex);
        if (const QImage* known = rememberedBlock(id, settings)) return *known;
    }
    // The tile drawn as a cell of the grid's aspect shows it, small, then reduced to its block:
    // drawing coordinates grow upwards, so the painter is turned over to put the top row first.
    const QImage picture = grid.getNsImage(id, false);
    const double aspect = settings.cellWByH;
    // The drawing is at least 16 pixels, and at least twice the side, along its shorter edge; the
    // aspect sets the longer edge, and both are held to 1..256. Aspect 1.5 at side 4 gives 24 x
    // 16, and aspect 0.5 gives 16 x 32.
    const int least = std::max(kAverageSide, 2 * side);
    const QSize size(std::clamp(int(std::lround(least * std::max(aspect, 1.0))), 1, 256),
                     std::clamp(int(std::lround(least / std::min(aspect, 1.0))), 1, 256));
    QImage shown(size, QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    if (!picture.isNull()) {
        QPainter painter(&shown);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setTransform(QTransform(1.0, 0.0, 0.0, -1.0, 0.0, double(size.height())));
        PicturePlacement::drawNSImage1(painter, picture, QRectF(QPointF(0.0, 0.0), QSizeF(size)),
                                       settings.panZoom, settings.face, 1.0);
    }
    QImage block;
    // A one-pixel block is the exact mean of the drawing. Larger blocks are smooth scalings that
    // ignore the aspect, since the drawing already holds it.
    if (side == 1) {
        block = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        block.setPixel(0, 0, averageOfPixels(shown));
    } else {
        block = shown.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    std::lock_guard lock(m_shownMutex);
    settings.block = block;
    m_shown.insert_or_assign(id, std::move(settings));
    return block;
}

// Paints into level 0, through bits, the cells of rows firstRow..lastRow and columns
// firstColumn..lastColumn, all inside the window; cells without a picture stay transparent. Blocks
// come from prepared when it holds them, else from shownBlock. rebuild's threads pass disjoint
// rows.
void ReducedMosaic::paintCells(const GridCollage& grid, uchar* bits, qint64 firstRow,
                               qint64 lastRow, qint64 firstColumn, qint64 lastColumn,
                               const QHash<QString, QImage>* prepared) {
    const qsizetype bytesPerLine = m_levels.front().bytesPerLine();
    const int side = m_cellSide;
    const auto& positions = grid.picturePositionsDictionary();
    const auto& cells = grid.backgroundImageAnalysisDict();
    // The share of a cell its tile covers on screen (the spacing inset, the overlap with the
    // neighbours), as getDrawRectForRow gives it for a cell of height 1.
    const double cellW = grid.cellWByH();
    const double height = double(grid.rowCount());
    const double spacing = grid.getCellSpacingWidthForCollageWidth(cellW, height);
    const QRectF tile = grid.getDrawRectForRow(0, 0, spacing, cellW, height, false);
    // Example: cellW 1.5 with a tile of 1.4 x 0.9 gives 1.26 / 1.5 = 0.84, the factor applied to
    // every channel of the blocks.
    const double coverage =
        std::clamp(tile.width() * tile.height() / std::max(cellW, 1e-12), 0.0, 1.0);
    const double level = grid.colorizationLevel();
    // Blocks drawn here live in others: a deque keeps their addresses as it grows, which the
    // pointers stored in blocks rely on.
    std::unordered_map<const QChar*, const QImage*> blocks;
    std::deque<QImage> others;
    // Rows and columns of the lattice, at their places in the window.
    const qint64 windowColumn = m_window.left();
    const auto pixelRow = [&](qint64 row, int y) {
        return reinterpret_cast<QRgb*>(bits +
                                       (qsizetype(row - m_window.top()) * side + y) * bytesPerLine);
    };
    // Clearing the cells first makes empty positions and cells without a position transparent, and
    // wipes whatever a reused level picture held.
    for (qint64 row = firstRow; row <= lastRow; ++row) {
        for (int y = 0; y < side; ++y) {
            std::fill(pixelRow(row, y) + (firstColumn - windowColumn) * side,
                      pixelRow(row, y) + (lastColumn + 1 - windowColumn) * side, QRgb(0));
        }
        const qint64 first = GridCollage::getDictPosIndexFromRowCountIndex(row, firstColumn);
        const qint64 last = GridCollage::getDictPosIndexFromRowCountIndex(row, lastColumn);
        auto cell = cells.lower_bound(first);
        for (auto it = positions.lower_bound(first); it != positions.end() && it->first <= last;
             ++it) {
            const auto& [key, position] = *it;
            if (position.isEmpty()) continue;
            // Cells of one picture mostly share its id's text: known by its address, the
            // block costs no lookup by text and no lock.
            const QString& id = position.picture();
            auto known = blocks.find(id.constData());
            if (known == blocks.end()) {
                const QImage* block = nullptr;
                if (prepared) {
                    const auto found = prepared->constFind(id);
                    if (found != prepared->constEnd()) block = &found.value();
                }
                if (!block) block = &others.emplace_back(shownBlock(grid, id));
                known = blocks.emplace(id.constData(), block).first;
            }
            const QImage& block = *known->second;
            // The tint: colour = tint * alpha + colour * (1 - alpha), then the coverage.
            double keep = coverage;
            double add[4] = {0.0, 0.0, 0.0, 0.0};
            const auto& diff = position.imageRiersemmaDiffWithCell();
            // The cell records of the row come in the same key order: walked alongside.
            while (cell != cells.end() && cell->first < key) ++cell;
            // Example: premultiplied pixel (100, 50, 0, 255), red tint, alpha 0.5, coverage 0.8
            // give keep 0.4 and 102 added to red and alpha. The result is (142, 20, 0, 204), still
            // premultiplied.
            if (diff && !diff->empty() && cell != cells.end() && cell->first == key) {
                const double alpha = FixedGridCollage::colorizationAlpha(diff->front(), level);
                if (alpha > 0.0) {
                    const auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
                    const double tint[3] = {unit(cell->second.r), unit(cell->second.g),
                                            unit(cell->second.b)};
                    for (int i = 0; i < 3; ++i) add[i] = tint[i] * 255.0 * alpha * coverage;
                    add[3] = 255.0 * alpha * coverage;
                    keep = (1.0 - alpha) * coverage;
                }
            }
            const auto channel = [&](int value, int i) {
                // Both terms are never negative: rounding is adding a half.
                return std::min(int(double(value) * keep + add[i] + 0.5), 255);
            };
            const qint64 column = GridCollage::getColCountIndexFromDictPosIndex(key);
            // Mirroring reverses each block row; a single pixel has nothing to mirror.
            const bool mirror = position.mirror() && side > 1;
            for (int y = 0; y < side && y < block.height(); ++y) {
                const auto* from = reinterpret_cast<const QRgb*>(block.constScanLine(y));
                QRgb* to = pixelRow(row, y) + (column - windowColumn) * side;
                for (int x = 0; x < side && x < block.width(); ++x) {
                    const QRgb p = from[mirror ? side - 1 - x : x];
                    to[x] = qRgba(channel(qRed(p), 0), channel(qGreen(p), 1), channel(qBlue(p), 2),
                                  channel(qAlpha(p), 3));
                }
            }
        }
    }
}

// Recomputes, level by level, the pixels of each halving that lie above the finer level's
// rectangle x0..x1, y0..y1 (inclusive). The rectangle halves with each level, so pixels 8..15 of
// level 0 become 4..7, then 2..3, then 1, then 0. Each pixel is the rounded mean of its 2 x 2
// finer pixels; at an odd edge the last finer row or column is counted twice.
void ReducedMosaic::updateHalvings(int x0, int y0, int x1, int y1, int threadCount) {
    for (std::size_t k = 1; k < m_levels.size(); ++k) {
        const QImage& finer = m_levels[k - 1];
        QImage& level = m_levels[k];
        x0 /= 2;
        y0 /= 2;
        x1 = std::min(x1 / 2, level.width() - 1);
        y1 = std::min(y1 / 2, level.height() - 1);
        if (y1 < y0 || x1 < x0) return;
        const int lx0 = x0;
        const int lx1 = x1;
        uchar* const bits = level.bits();
        const qsizetype bytesPerLine = level.bytesPerLine();
        const auto halveRow = [&](int y) {
            const int fy0 = 2 * y;
            const int fy1 = std::min(2 * y + 1, finer.height() - 1);
            const auto* top = reinterpret_cast<const QRgb*>(finer.constScanLine(fy0));
            const auto* bottom = reinterpret_cast<const QRgb*>(finer.constScanLine(fy1));
            auto* out = reinterpret_cast<QRgb*>(bits + qsizetype(y) * bytesPerLine);
            for (int x = lx0; x <= lx1; ++x) {
                const int fx0 = 2 * x;
                const int fx1 = std::min(2 * x + 1, finer.width() - 1);
                const QRgb p[4] = {top[fx0], top[fx1], bottom[fx0], bottom[fx1]};
                const auto mean = [&](auto channel) {
                    // Adding 2 before dividing by 4 rounds the mean to the nearest value.
                    return (channel(p[0]) + channel(p[1]) + channel(p[2]) + channel(p[3]) + 2) / 4;
                };
                out[x] = qRgba(
                    mean([](QRgb c) { return qRed(c); }), mean([](QRgb c) { return qGreen(c); }),
                    mean([](QRgb c) { return qBlue(c); }), mean([](QRgb c) { return qAlpha(c); }));
            }
        };
        const qint64 rows = qint64(y1) - y0 + 1;
        // Small areas (a swap's few cells) are not worth a thread.
        const qint64 parts = (qint64(x1) - x0 + 1) * rows < 65536
                                 ? 1
                                 : std::min<qint64>(rows, std::max(1, threadCount) * 4);
        const int firstY = y0;
        parallelFor(std::size_t(parts), parts > 1 ? threadCount : 1, [&](std::size_t part) {
            const qint64 first = firstY + rows * qint64(part) / parts;
            const qint64 last = firstY + rows * qint64(part + 1) / parts - 1;
            for (qint64 y = first; y <= last; ++y) halveRow(int(y));
        });
    }
}

}  // namespace quillon
