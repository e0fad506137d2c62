/*
 * Measures colour statistics of picture regions and chooses which part of a tile picture a cell
 * shows. A region is clipped to the bitmap and split into column segments at its quadrant and
 * thirds boundaries. It is then walked row by row through the runs a row function gives (the whole
 * row, or a cell outline's runs), summing into whole, four quadrant and nine area totals that
 * imageRGBInfoFromSums turns into means. getTileWindow picks the tile window. The background,
 * library and edge analyses apply these per cell or tile through parallelFor, each task writing
 * only its own slot.
 */
#include "mosaic/pictureanalysis.h"

#include "base/parallelfor.h"
#include "model/collage.h"
#include "model/pictureutilities.h"
#include "mosaic/cannyedgedetection.h"
#include "mosaic/celloutline.h"
#include "mosaic/progresssteps.h"

#include <QColor>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>

namespace quillon {

namespace {

// Truncation towards zero that stays defined for NaN and for values no picture coordinate can
// reach (a crop window of a degenerate picture may compute either).
qint64 truncated(double value) {
    // NaN maps to 0, and every other value, infinities included, is clamped to ±4e15, so the cast
    // to qint64 is always defined.
    if (std::isnan(value)) return 0;
    constexpr double kLimit = 4.0e15;
    return static_cast<qint64>(std::clamp(value, -kLimit, kLimit));
}

// Mean of 8-bit components as a fraction of 255: a sum of 510 over 2 pixels gives 1.0. A zero
// count would divide by zero, so callers test the count first.
double average(quint64 sum, quint64 count) { return double(sum) / (255.0 * double(count)); }

// A run of pixels of one row that falls into a single quadrant column and area column.
struct ColumnSegment {
    // First and last column of the run, both inclusive.
    qint64 first;
    qint64 last;
    // 0 for the left quadrant, 1 for the right.
    int quadrantColumn;
    // 0, 1 or 2 for the left, middle or right third.
    int areaColumn;
};

// Where a pixel of a picture row lies; reads the row in the picture's own layout.
class RowReader {
public:
    // Reads bitmap, or a copy of its part (x0, y0, ...) converted to Format_RGBA8888 when the
    // format is not one read in place.
    RowReader(const QImage& bitmap, qint64 x0, qint64 y0, qint64 width, qint64 height) {
        // Four formats are read in place: the RGBA8888 kinds byte by byte, and ARGB32 and RGB32 as
        // QRgb words. Any other format is copied and converted over the requested part only, and
        // the offsets then map picture coordinates into that copy.
        switch (bitmap.format()) {
            case QImage::Format_RGBA8888:
            case QImage::Format_RGBX8888:
                m_image = bitmap;
                m_bytes = true;
                break;
            case QImage::Format_ARGB32:
            case QImage::Format_RGB32:
                m_image = bitmap;
                m_bytes = false;
                break;
            default:
                m_image = bitmap.copy(int(x0), int(y0), int(width), int(height))
                              .convertToFormat(QImage::Format_RGBA8888);
                m_bytes = true;
                m_offsetX = x0;
                m_offsetY = y0;
                break;
        }
    }

    // Adds the components of the pixels first..last of row y to sums and alpha.
    void add(qint64 y, qint64 first, qint64 last, ChannelSums& sums, quint64& alpha) const {
        // Row and column are shifted by the offsets, which stay zero unless the part was copied.
        const uchar* line = m_image.constScanLine(int(y - m_offsetY));
        // Sums gather in locals and reach the caller's totals once per run.
        quint64 r = 0, g = 0, b = 0, a = 0;
        if (m_bytes) {
            const uchar* p = line + 4 * (first - m_offsetX);
            for (qint64 x = first; x <= last; ++x, p += 4) {
                r += p[0];
                g += p[1];
                b += p[2];
                a += p[3];
            }
        } else {
            const QRgb* p = reinterpret_cast<const QRgb*>(line) + (first - m_offsetX);
            for (qint64 x = first; x <= last; ++x, ++p) {
                r += quint64(qRed(*p));
                g += quint64(qGreen(*p));
                b += quint64(qBlue(*p));
                a += quint64(qAlpha(*p));
            }
        }
        sums.red += r;
        sums.green += g;
        sums.blue += b;
        // Every pixel of the run counts, whatever its alpha.
        sums.count += quint64(last - first + 1);
        alpha += a;
    }

private:
    QImage m_image;
    bool m_bytes = true;
    qint64 m_offsetX = 0;
    qint64 m_offsetY = 0;
};

// Measures the pixels of the region (x0, y0, w, h) of bitmap that lie in the runs that
// rowRuns(y, first, last, runs) gives for each row y, within first..last. pixelCount, when
// given, hears how many pixels were read.
template <class RowRuns>
ImageRGBInfo measureRegionRuns(const QImage& bitmap, const PixelRegion& region,
                               const RowRuns& rowRuns, quint64* pixelCount = nullptr) {
    if (pixelCount) *pixelCount = 0;
    ImageRGBInfo info;
    const qint64 x0 = region.x;
    const qint64 y0 = region.y;
    const qint64 w = region.width;
    const qint64 h = region.height;
    if (w < 1 || h < 1 || bitmap.isNull()) return info;

    // Clipping limits the pixels read to those inside the bitmap, while the quadrant and area
    // bounds below still come from the unclipped region.
    const qint64 firstX = std::max<qint64>(x0, 0);
    const qint64 lastX = std::min<qint64>(x0 + w - 1, bitmap.width() - 1);
    const qint64 firstY = std::max<qint64>(y0, 0);
    const qint64 lastY = std::min<qint64>(y0 + h - 1, bitmap.height() - 1);
    if (firstX > lastX || firstY > lastY) return info;

    // Last column of the left quadrant and of the first two area columns; likewise for rows.
    const qint64 quadrantX = x0 + w / 2;
    // Each boundary column belongs to the part before it. For x0 = 0 and w = 10: quadrantX = 5, so
    // columns 0..5 are left and 6..9 right; areaX1 = 3 and areaX2 = 6 give the thirds 0..3, 4..6
    // and 7..9.
    const qint64 areaX1 = x0 + w / 3;
    const qint64 areaX2 = x0 + (2 * w) / 3;
    // Rows split the same way, counted from the top of the bitmap, so quadrant row 0 is the upper
    // half.
    const qint64 quadrantY = y0 + h / 2;
    const qint64 areaY1 = y0 + h / 3;
    const qint64 areaY2 = y0 + (2 * h) / 3;

    // Every row splits at the same columns into at most four runs of one quadrant and area.
    std::array<qint64, 3> cuts = {quadrantX, areaX1, areaX2};
    // The quadrant cut may fall between the area cuts or equal one, so sorting lets a single pass
    // emit the segments in ascending order.
    std::sort(cuts.begin(), cuts.end());
    std::vector<ColumnSegment> segments;
    qint64 start = firstX;
    for (qint64 cut : cuts) {
        // A cut before the current start, or at or after lastX, would make an empty segment or a
        // repeat of the last one, so it is skipped. Each segment then lies wholly on one side of
        // every cut, which is why its first column decides both labels.
        if (cut < start || cut >= lastX) continue;
        segments.push_back({start, cut, 0, 0});
        start = cut + 1;
    }
    segments.push_back({start, lastX, 0, 0});
    for (ColumnSegment& segment : segments) {
        segment.quadrantColumn = segment.first <= quadrantX ? 0 : 1;
        segment.areaColumn = segment.first <= areaX1 ? 0 : (segment.first <= areaX2 ? 1 : 2);
    }

    // Built once per region, so a format that is not read in place is converted once, over the
    // clipped part only.
    const RowReader reader(bitmap, firstX, firstY, lastX - firstX + 1, lastY - firstY + 1);
    ChannelSums whole;
    quint64 alpha = 0;
    std::array<ChannelSums, 4> quadrants;
    std::array<ChannelSums, 9> areas;
    std::vector<CellOutline::Run> runs;
    for (qint64 y = firstY; y <= lastY; ++y) {
        const int quadrantRow = y <= quadrantY ? 0 : 1;
        const int areaRow = y <= areaY1 ? 0 : (y <= areaY2 ? 1 : 2);
        rowRuns(y, firstX, lastX, runs);
        for (const ColumnSegment& segment : segments) {
            ChannelSums sums;
            for (const CellOutline::Run& run : runs) {
                // Each run is cut at the segment's bounds, so the pixels it sums are credited to
                // that segment's quadrant and area.
                const qint64 first = std::max(run.first, segment.first);
                const qint64 last = std::min(run.last, segment.last);
                if (first <= last) reader.add(y, first, last, sums, alpha);
            }
            // The segment's sums go to the whole, to quadrant row * 2 + column (0 upper left, 3
            // lower right) and to area row * 3 + column.
            for (ChannelSums* target :
                 {&whole, &quadrants[std::size_t(quadrantRow * 2 + segment.quadrantColumn)],
                  &areas[std::size_t(areaRow * 3 + segment.areaColumn)]}) {
                target->red += sums.red;
                target->green += sums.green;
                target->blue += sums.blue;
                target->count += sums.count;
            }
        }
    }

    // measureCell takes a zero here to mean that the cell shape covered no pixel.
    if (pixelCount) *pixelCount = whole.count;
    return imageRGBInfoFromSums(whole, alpha, quadrants, areas);
}

// The picture as the analyses read it: in a format that every sampler call reads in place.
QImage readablePicture(const QImage& picture) {
    // These are the four formats RowReader reads in place, so converting once here spares a copy
    // in every sampler call on the picture.
    switch (picture.format()) {
        case QImage::Format_RGBA8888:
        case QImage::Format_RGBX8888:
        case QImage::Format_ARGB32:
        case QImage::Format_RGB32:
            return picture;
        default:
            return picture.convertToFormat(QImage::Format_RGBA8888);
    }
}

}  // namespace

qint64 truncatedCoordinate(double value) { return truncated(value); }

ImageRGBInfo measureRegion(const QImage& bitmap, const PixelRegion& region,
                           const CellOutline* outline) {
    // Without an outline each row is one run over the clipped columns, so the whole rectangle is
    // read.
    if (!outline) {
        return measureRegionRuns(
            bitmap, region,
            [](qint64, qint64 first, qint64 last, std::vector<CellOutline::Run>& runs) {
                runs.assign(1, CellOutline::Run{first, last});
            });
    }
    return measureRegionRuns(
        bitmap, region,
        [outline](qint64 y, qint64 first, qint64 last, std::vector<CellOutline::Run>& runs) {
            outline->rowRuns(y, first, last, runs);
        });
}

ImageRGBInfo measureCell(const QImage& bitmap, const PixelRegion& region,
                         const CellOutline& outline, QPointF centre) {
    quint64 pixelCount = 0;
    const ImageRGBInfo info = measureRegionRuns(
        bitmap, region,
        [&outline](qint64 y, qint64 first, qint64 last, std::vector<CellOutline::Run>& runs) {
            outline.rowRuns(y, first, last, runs);
        },
        &pixelCount);
    // A region of positive size whose outline held no pixel, such as a cell thinner than a pixel,
    // falls back to the 1x1 region under floor(centre). An empty region keeps the empty result.
    if (pixelCount > 0 || region.width < 1 || region.height < 1) return info;
    return measureRegion(bitmap, PixelRegion{truncated(std::floor(centre.x())),
                                             truncated(std::floor(centre.y())), 1, 1});
}

TileWindow getTileWindow(QSizeF pictureSize, double cellWToH, const std::optional<QRectF>& faceRect,
                         std::optional<PanZoomPos> panZoom, TileWindowRules rules) {
    // Grid rules truncate every coordinate to whole pixels; the other rules keep fractions.
    const bool wholePixels = rules == TileWindowRules::Grid;
    const auto cut = [wholePixels](double value) {
        return wholePixels ? double(truncated(value)) : value;
    };
    const double w = pictureSize.width();
    const double h = pictureSize.height();
    const double r = cellWToH;
    // A pan-zoom crop alone decides the window, and any face is ignored. The crop is computed for
    // a cell of 1000 r by 1000, which carries the aspect r.
    if (panZoom) {
        const QRectF rect = Collage::getImageInsetRectWithPanZoomSpecifiedImageSize(
            QSizeF(w, h), QSizeF(1000.0 * r, 1000.0), &*panZoom);
        return {cut(rect.x()), cut(rect.y()), cut(rect.width()), cut(rect.height())};
    }
    // A face counts only when its rectangle is non-empty and all four values are finite; otherwise
    // the centred window stands.
    const bool hasFace = faceRect && !faceRect->isEmpty() && std::isfinite(faceRect->x()) &&
                         std::isfinite(faceRect->y()) && std::isfinite(faceRect->width()) &&
                         std::isfinite(faceRect->height());
    // The rules differ only at equal aspects: there Grid takes the full-height branch and the
    // other rules the full-width one.
    const bool wider = wholePixels ? r <= w / h : w / h > r;
    // Example, w = 400, h = 200, r = 1: cw = 200 and the centred x is 100. A face centred at 0.9
    // gives 360 - 100 = 260, and since 260 + 200 >= 400, x becomes 200.
    if (wider) {
        const double ch = h;
        const double cw = cut(h * r);
        double x = cut((w - cw) / 2.0);
        if (hasFace) {
            const double faceCentre = faceRect->x() + faceRect->width() / 2.0;
            x = cut(double(truncated(w * faceCentre)) - cw / 2.0);
            if (x + cw >= w) x = w - cw;
            x = std::max(0.0, x);
        }
        return {x, 0.0, cw, ch};
    }
    // Full width; y is measured from the lower edge, like the face.
    const double cw = w;
    const double ch = cut(w / r);
    const double centred = cut((h - ch) / 2.0);
    double y = centred;
    if (hasFace) {
        const double fy = faceRect->y();
        const double fh = faceRect->height();
        // Both margins are measured from the lower edge: 1.1 times the height of the face's top,
        // the height of its bottom divided by 1.1.
        const double top = double(truncated(h * (fy + fh))) * 1.1;
        const double bottom = double(truncated(h * fy)) / 1.1;
        const double onFace = cut(double(truncated(h * (fy + fh / 2.0))) - ch / 2.0);
        // Under the non-grid rules, a window taller than the bottom margin is simply centred on
        // the face.
        if (!wholePixels && ch > bottom) {
            y = onFace;
        } else {
            // Grid example, w = 100, h = 400, r = 1, face y 0.5 and height 0.25: ch = 100, centred
            // = 150, top = 330, bottom about 181.8, onFace = 250 - 50 = 200. The window's top,
            // 250, lies below 330, so y = 230. That is above bottom, so y = 181, but its top, 281,
            // is still below 330, so y = onFace = 200.
            if (centred + ch < top) y = cut(top - ch);
            if (y > bottom) y = cut(bottom);
            if (y + ch < top) y = onFace;
        }
    }
    // Clamping into the picture comes last and overrides the face rules at the edges.
    if (y + ch >= h) y = h - ch;
    y = std::max(0.0, y);
    return {0.0, y, cw, ch};
}

PixelRegion getCenterSquareWindow(QSize pictureSize, double cellWToH,
                                  const std::optional<QRectF>& faceRect,
                                  std::optional<PanZoomPos> panZoom) {
    // An empty picture gets a default region, and getTileWindow is not called.
    if (pictureSize.width() < 1 || pictureSize.height() < 1) return {};
    const TileWindow window =
        getTileWindow(QSizeF(pictureSize), cellWToH, faceRect, panZoom, TileWindowRules::Grid);
    const qint64 x = qint64(window.x);
    const qint64 y = qint64(window.y);
    const qint64 cw = qint64(window.width);
    const qint64 ch = qint64(window.height);
    // The window's y counts from the lower edge, bitmap rows from the top: for h = 400, y = 200
    // and ch = 100 the region starts at row 100.
    return PixelRegion{x, pictureSize.height() - (y + ch), cw, ch};
}

ImageRGBInfo getAverageColorForImage(const QImage& bitmap, qint64 x, qint64 y, qint64 width,
                                     qint64 height, double cellWToH, bool centerSquare,
                                     const std::optional<QRectF>& faceRect,
                                     const std::optional<PanZoomPos>& panZoom) {
    if (bitmap.isNull()) return ImageRGBInfo();
    const PixelRegion region =
        centerSquare ? getCenterSquareWindow(bitmap.size(), cellWToH, faceRect, panZoom)
                     : PixelRegion{x, y, width, height};
    return measureRegion(bitmap, region);
}

std::vector<ImageRGBInfo> analyseBackgroundImage(const QImage& croppedMainImage, qint64 rowCount,
                                                 qint64 columnCount, double cellWByH,
                                                 PVUpdateProgress* progress, int threadCount) {
    if (rowCount < 1 || columnCount < 1) return {};
    const QSize smallSize =
        croppedMainImage.isNull() ? QSize(0, 0) : getSmallImageSize(croppedMainImage.size(), 800);
    // Cell sizes stay fractional here; only sampling origins and sizes are truncated.
    const double cellH = double(smallSize.height()) / double(rowCount);
    const double cellW = cellWByH * cellH;
    // Cells narrower or shorter than a pixel of the reduced picture (a long strip of many
    // columns) would hold no pixel of it and read as black: the picture is then analysed at one
    // pixel per cell, each the mean of what its cell covers. Only the picture measured is made.
    const bool pixelPerCell = truncated(cellW) < 1 || truncated(cellH) < 1;
    const QImage picture = readablePicture(getScaledImage(
        croppedMainImage, pixelPerCell ? QSize(int(columnCount), int(rowCount)) : smallSize));
    // Each cell reads a truncated size from a truncated origin, so neighbours may leave pixels
    // between them unread. With cellW = 112.5, column 1 reads 112..223 and column 2 starts at 225.
    const qint64 width = pixelPerCell ? 1 : truncated(cellW);
    const qint64 height = pixelPerCell ? 1 : truncated(cellH);
    const std::size_t cellCount = std::size_t(rowCount) * std::size_t(columnCount);

    std::vector<ImageRGBInfo> infos(cellCount);
    ProgressSteps steps(progress);
    parallelFor(
        cellCount, threadCount,
        [&](std::size_t index) {
            // Cells are indexed row-major, matching the order of infos.
            const qint64 row = qint64(index) / columnCount;
            const qint64 column = qint64(index) % columnCount;
            const qint64 x = pixelPerCell ? column : truncated(double(column) * cellW);
            const qint64 y = pixelPerCell ? row : truncated(double(row) * cellH);
            infos[index] = getAverageColorForImage(picture, x, y, width, height, cellWByH, false,
                                                   std::nullopt, std::nullopt);
        },
        [&](std::size_t done) {
            steps.reportEach(done, [&](std::size_t n) {
                // n of cellCount cells done gives 20..30; half of them gives 25.
                return qint64(std::floor(double(n) / double(cellCount) * 10.0 + 20.0));
            });
        });
    return infos;
}

std::vector<ImageRGBInfo> analyseLibraryImages(const std::vector<TileToAnalyse>& tiles,
                                               double cellWByH, PVUpdateProgress* progress,
                                               int threadCount) {
    std::vector<ImageRGBInfo> infos(tiles.size());
    ProgressSteps steps(progress);
    parallelFor(
        tiles.size(), threadCount,
        [&](std::size_t index) {
            const TileToAnalyse& tile = tiles[index];
            // With centerSquare the position arguments are ignored, and the window comes from the
            // tile's own face and pan-zoom.
            infos[index] = getAverageColorForImage(tile.picture, 0, 0, 0, 0, cellWByH, true,
                                                   tile.faceRect, tile.panZoom);
        },
        [&](std::size_t done) {
            steps.reportEach(done, [&](std::size_t n) {
                // Using n - 1 makes the first finished tile report 30 and keeps the last below 40:
                // with 4 tiles, 30, 32, 35, 37.
                return qint64(std::floor(double(n - 1) / double(tiles.size()) * 10.0 + 30.0));
            });
        });
    return infos;
}

std::vector<std::int8_t> findFirstEdgePassOfCells(const QImage& croppedMainImage, qint64 rowCount,
                                                  qint64 columnCount, double cellWByH,
                                                  int threadCount) {
    if (rowCount < 1 || columnCount < 1) return {};
    const std::size_t cellCount = std::size_t(rowCount) * std::size_t(columnCount);
    const QImage small = getSmallImage(croppedMainImage, 400);

    // Whether a cell holds an edge does not depend on the passes before it, so the passes run
    // side by side and the earliest one that holds an edge wins afterwards.
    std::vector<std::vector<char>> hits(kEdgePassCount);
    parallelFor(
        kEdgePassCount, threadCount,
        [&](std::size_t pass) {
            // Each pass lowers the upper threshold by 40 from 240 at pass 0, with the lower one 5
            // below it.
            const double maxThreshold = 240.0 - 40.0 * double(pass);
            const CannyEdgeDetection detector(small, maxThreshold, maxThreshold - 5.0, 5, 1.0);
            const TwoDimensionalIntegerMutableArray& edgeMap = detector.edgeMap();
            // The edge map is indexed by column first: its rowCount is the width, and rowData(x)
            // holds column x by y.
            const qint64 mapWidth = edgeMap.rowCount();
            const qint64 mapHeight = edgeMap.columnCount();
            // Each pass fills a vector of its own, so the parallel tasks never write the same
            // memory.
            std::vector<char>& passHits = hits[pass];
            passHits.assign(cellCount, 0);
            if (mapWidth < 1 || mapHeight < 1) return;
            const double cellH = double(detector.height()) / double(rowCount);
            const double cellW = cellWByH * cellH;
            for (qint64 row = 0; row < rowCount; ++row) {
                // Cell bounds are floored from fractional sizes, so adjacent cells share no pixel;
                // a cell that floors to no row or column finds no edge.
                const qint64 firstY =
                    std::max<qint64>(truncated(std::floor(double(row) * cellH)), 0);
                const qint64 lastY = std::min<qint64>(
                    truncated(std::floor(double(row + 1) * cellH)) - 1, mapHeight - 1);
                if (firstY > lastY) continue;
                for (qint64 column = 0; column < columnCount; ++column) {
                    const qint64 firstX =
                        std::max<qint64>(truncated(std::floor(double(column) * cellW)), 0);
                    const qint64 lastX = std::min<qint64>(
                        truncated(std::floor(double(column + 1) * cellW)) - 1, mapWidth - 1);
                    bool edge = false;
                    for (qint64 x = firstX; x <= lastX && !edge; ++x) {
                        const qint64* values = edgeMap.rowData(x);
                        for (qint64 y = firstY; y <= lastY; ++y) {
                            // 255 marks an edge pixel, and the scan of the cell stops at the first
                            // one.
                            if (values[y] == 255) {
                                edge = true;
                                break;
                            }
                        }
                    }
                    if (edge) passHits[std::size_t(row * columnCount + column)] = 1;
                }
            }
        },
        {});

    std::vector<std::int8_t> firstPass(cellCount, -1);
    // Walking the passes from last to first lets every earlier hit overwrite, leaving the lowest
    // pass; cells with no hit keep -1.
    for (int pass = kEdgePassCount - 1; pass >= 0; --pass) {
        const std::vector<char>& passHits = hits[std::size_t(pass)];
        for (std::size_t cell = 0; cell < cellCount; ++cell) {
            if (passHits[cell]) firstPass[cell] = std::int8_t(pass);
        }
    }
    return firstPass;
}

ImageRGBInfo imageRGBInfoFromSums(const ChannelSums& whole, quint64 alphaSum,
                                  const std::array<ChannelSums, 4>& quadrants,
                                  const std::array<ChannelSums, 9>& areas) {
    ImageRGBInfo info;
    // No pixel read leaves every field at its default, alpha included.
    if (whole.count == 0) return info;
    info.a = average(alphaSum, whole.count);
    info.r = average(whole.red, whole.count);
    info.g = average(whole.green, whole.count);
    info.b = average(whole.blue, whole.count);
    // A part with pixels gets its own means. An empty quadrant copies the whole means, while an
    // empty area keeps its default values when it is area 0 and copies the whole means otherwise.
    const auto store = [&](const std::array<double ImageRGBInfo::*, 3>& fields,
                           const ChannelSums& sums, bool zeroWhenEmpty) {
        if (sums.count > 0) {
            info.*fields[0] = average(sums.red, sums.count);
            info.*fields[1] = average(sums.green, sums.count);
            info.*fields[2] = average(sums.blue, sums.count);
        } else if (!zeroWhenEmpty) {
            info.*fields[0] = info.r;
            info.*fields[1] = info.g;
            info.*fields[2] = info.b;
        }
    };
    for (std::size_t i = 0; i < quadrants.size(); ++i) {
        // Quadrants fill kImageRGBInfoParts entries 1..4 and areas entries 5..13, in the same
        // row-major order as the sums.
        store(kImageRGBInfoParts[1 + i], quadrants[i], false);
    }
    for (std::size_t i = 0; i < areas.size(); ++i) {
        store(kImageRGBInfoParts[5 + i], areas[i], i == 0);
    }
    return info;
}

}  // namespace quillon
