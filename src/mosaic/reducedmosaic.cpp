#include "mosaic/reducedmosaic.h"

#include "base/parallelfor.h"
#include "model/pictureplacement.h"
#include "mosaic/gridcollage.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace quillon {

namespace {

// A side of the little picture a tile's average is taken on.
constexpr int kAverageSide = 16;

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

bool ReducedMosaic::fits(const GridCollage& grid) const {
    return !m_levels.empty() && m_levels.front().width() == grid.columnCount() &&
           m_levels.front().height() == grid.rowCount();
}

void ReducedMosaic::clear() { m_levels.clear(); }

void ReducedMosaic::takeFrom(ReducedMosaic& other) {
    if (&other == this) return;
    m_levels = std::move(other.m_levels);
    other.m_levels.clear();
    std::scoped_lock lock(m_averagesMutex, other.m_averagesMutex);
    m_averages = std::move(other.m_averages);
    other.m_averages.clear();
}

void ReducedMosaic::rebuild(const GridCollage& grid, int threadCount) {
    m_levels.clear();
    if (grid.rowCount() < 1 || grid.columnCount() < 1 || grid.needsMosaicReGeneration() ||
        grid.picturePositionsDictionary().empty()) {
        return;
    }
    QImage base(int(grid.columnCount()), int(grid.rowCount()), QImage::Format_ARGB32_Premultiplied);
    if (base.isNull()) return;
    m_levels.push_back(std::move(base));
    for (QSize size = m_levels.back().size(); size.width() > 1 || size.height() > 1;) {
        size = QSize((size.width() + 1) / 2, (size.height() + 1) / 2);
        QImage level(size, QImage::Format_ARGB32_Premultiplied);
        if (level.isNull()) {
            m_levels.clear();
            return;
        }
        m_levels.push_back(std::move(level));
    }
    // The pictures' averages first, each on one thread, so that the cells only look them up.
    const QStringList& images = grid.images();
    parallelFor(std::size_t(images.size()), threadCount,
                [&](std::size_t i) { averageOf(grid, images[qsizetype(i)]); });
    // Rows by address: threads paint rows of their own of the picture, detached here once.
    uchar* const bits = m_levels.front().bits();
    const qint64 rows = grid.rowCount();
    const qint64 parts = std::min<qint64>(rows, std::max(1, threadCount) * 4);
    parallelFor(std::size_t(parts), threadCount, [&](std::size_t part) {
        const qint64 first = rows * qint64(part) / parts;
        const qint64 last = rows * qint64(part + 1) / parts - 1;
        if (last >= first) paintCells(grid, bits, first, last, 0, grid.columnCount() - 1);
    });
    updateHalvings(0, 0, m_levels.front().width() - 1, m_levels.front().height() - 1);
}

void ReducedMosaic::updateArea(const GridCollage& grid, const QRectF& area, QSizeF zoomedSize) {
    if (!fits(grid) || !(zoomedSize.height() > 0.0)) return;
    const double cellH = zoomedSize.height() / double(grid.rowCount());
    const double cellW = grid.cellWByH() * cellH;
    if (!(cellH > 0.0) || !(cellW > 0.0)) return;
    // A tile reaches a little beyond its cell on screen: a cell more on every side.
    const auto cell = [](double at, double size, qint64 count) {
        const double index = std::floor(at / size);
        return qint64(std::isnan(index) ? 0.0 : std::clamp(index, -1.0, double(count)));
    };
    const qint64 rows = grid.rowCount();
    const qint64 firstColumn =
        std::max<qint64>(0, cell(area.left(), cellW, grid.columnCount()) - 1);
    const qint64 lastColumn =
        std::min(grid.columnCount() - 1, cell(area.right(), cellW, grid.columnCount()) + 1);
    const qint64 lowestDrawingRow = std::max<qint64>(0, cell(area.top(), cellH, rows) - 1);
    const qint64 highestDrawingRow = std::min(rows - 1, cell(area.bottom(), cellH, rows) + 1);
    if (firstColumn > lastColumn || lowestDrawingRow > highestDrawingRow) return;
    const qint64 firstRow = rows - 1 - highestDrawingRow;
    const qint64 lastRow = rows - 1 - lowestDrawingRow;
    paintCells(grid, m_levels.front().bits(), firstRow, lastRow, firstColumn, lastColumn);
    updateHalvings(int(firstColumn), int(firstRow), int(lastColumn), int(lastRow));
}

QRgb ReducedMosaic::averageOf(const GridCollage& grid, const QString& id) {
    const auto panZoomIt = grid.imagePanZoomDictionary().find(id);
    const std::optional<PanZoomPos> panZoom = panZoomIt != grid.imagePanZoomDictionary().end()
                                                  ? std::optional<PanZoomPos>(panZoomIt->second)
                                                  : std::nullopt;
    const auto faceIt = grid.faceRectsDictionary().find(id);
    const QRectF face = faceIt != grid.faceRectsDictionary().end() ? faceIt->second : QRectF();
    {
        std::lock_guard lock(m_averagesMutex);
        const auto known = m_averages.find(id);
        if (known != m_averages.end() && known->second.cellWByH == grid.cellWByH() &&
            known->second.panZoom == panZoom && known->second.face == face) {
            return known->second.colour;
        }
    }
    // The tile drawn as a cell of the grid's aspect shows it, small, and averaged.
    const QImage picture = grid.getNsImage(id, false);
    const double aspect = grid.cellWByH();
    const QSize size(std::clamp(int(std::lround(kAverageSide * std::max(aspect, 1.0))), 1, 256),
                     std::clamp(int(std::lround(kAverageSide / std::min(aspect, 1.0))), 1, 256));
    QImage shown(size, QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    if (!picture.isNull()) {
        QPainter painter(&shown);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        PicturePlacement::drawNSImage1(painter, picture, QRectF(QPointF(0.0, 0.0), QSizeF(size)),
                                       panZoom, face, 1.0);
    }
    const QRgb colour = averageOfPixels(shown);
    std::lock_guard lock(m_averagesMutex);
    m_averages.insert_or_assign(id, Average{colour, aspect, panZoom, face});
    return colour;
}

void ReducedMosaic::paintCells(const GridCollage& grid, uchar* bits, qint64 firstRow,
                               qint64 lastRow, qint64 firstColumn, qint64 lastColumn) {
    const qsizetype bytesPerLine = m_levels.front().bytesPerLine();
    const auto& positions = grid.picturePositionsDictionary();
    const auto& cells = grid.backgroundImageAnalysisDict();
    // The share of a cell its tile covers on screen (the spacing inset, the overlap with the
    // neighbours), as getDrawRectForRow gives it for a cell of height 1.
    const double cellW = grid.cellWByH();
    const double height = double(grid.rowCount());
    const double spacing = grid.getCellSpacingWidthForCollageWidth(cellW, height);
    const QRectF tile = grid.getDrawRectForRow(0, 0, spacing, cellW, height, false);
    const double coverage =
        std::clamp(tile.width() * tile.height() / std::max(cellW, 1e-12), 0.0, 1.0);
    const double level = grid.colorizationLevel();
    std::unordered_map<const QChar*, QRgb> colours;
    QHash<QString, QRgb> coloursByText;
    for (qint64 row = firstRow; row <= lastRow; ++row) {
        auto* pixels = reinterpret_cast<QRgb*>(bits + qsizetype(row) * bytesPerLine);
        std::fill(pixels + firstColumn, pixels + lastColumn + 1, QRgb(0));
        const qint64 first = GridCollage::getDictPosIndexFromRowCountIndex(row, firstColumn);
        const qint64 last = GridCollage::getDictPosIndexFromRowCountIndex(row, lastColumn);
        auto cell = cells.lower_bound(first);
        for (auto it = positions.lower_bound(first); it != positions.end() && it->first <= last;
             ++it) {
            const auto& [key, position] = *it;
            if (position.isEmpty()) continue;
            // Cells of one picture mostly share its id's text: known by its address, the
            // colour costs no lookup by text and no lock.
            const QString& id = position.picture();
            auto known = colours.find(id.constData());
            if (known == colours.end()) {
                auto byText = coloursByText.find(id);
                if (byText == coloursByText.end()) {
                    byText = coloursByText.insert(id, averageOf(grid, id));
                }
                known = colours.emplace(id.constData(), *byText).first;
            }
            const QRgb average = known->second;
            double colour[4] = {double(qRed(average)), double(qGreen(average)),
                                double(qBlue(average)), double(qAlpha(average))};
            const auto& diff = position.imageRiersemmaDiffWithCell();
            // The cell records of the row come in the same key order: walked alongside.
            while (cell != cells.end() && cell->first < key) ++cell;
            if (diff && !diff->empty() && cell != cells.end() && cell->first == key) {
                const double alpha = FixedGridCollage::colorizationAlpha(diff->front(), level);
                if (alpha > 0.0) {
                    const auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
                    const double tint[3] = {unit(cell->second.r), unit(cell->second.g),
                                            unit(cell->second.b)};
                    for (int i = 0; i < 3; ++i) {
                        colour[i] = tint[i] * 255.0 * alpha + colour[i] * (1.0 - alpha);
                    }
                    colour[3] = 255.0 * alpha + colour[3] * (1.0 - alpha);
                }
            }
            const auto channel = [&](int i) {
                return std::clamp(int(std::lround(colour[i] * coverage)), 0, 255);
            };
            pixels[GridCollage::getColCountIndexFromDictPosIndex(key)] =
                qRgba(channel(0), channel(1), channel(2), channel(3));
        }
    }
}

void ReducedMosaic::updateHalvings(int x0, int y0, int x1, int y1) {
    for (std::size_t k = 1; k < m_levels.size(); ++k) {
        const QImage& finer = m_levels[k - 1];
        QImage& level = m_levels[k];
        x0 /= 2;
        y0 /= 2;
        x1 = std::min(x1 / 2, level.width() - 1);
        y1 = std::min(y1 / 2, level.height() - 1);
        for (int y = y0; y <= y1; ++y) {
            const int fy0 = 2 * y;
            const int fy1 = std::min(2 * y + 1, finer.height() - 1);
            const auto* top = reinterpret_cast<const QRgb*>(finer.constScanLine(fy0));
            const auto* bottom = reinterpret_cast<const QRgb*>(finer.constScanLine(fy1));
            auto* out = reinterpret_cast<QRgb*>(level.scanLine(y));
            for (int x = x0; x <= x1; ++x) {
                const int fx0 = 2 * x;
                const int fx1 = std::min(2 * x + 1, finer.width() - 1);
                const QRgb p[4] = {top[fx0], top[fx1], bottom[fx0], bottom[fx1]};
                const auto mean = [&](auto channel) {
                    return (channel(p[0]) + channel(p[1]) + channel(p[2]) + channel(p[3]) + 2) / 4;
                };
                out[x] = qRgba(
                    mean([](QRgb c) { return qRed(c); }), mean([](QRgb c) { return qGreen(c); }),
                    mean([](QRgb c) { return qBlue(c); }), mean([](QRgb c) { return qAlpha(c); }));
            }
        }
    }
}

}  // namespace quillon
