/*
 * Tests that CellOutline's row runs and its point test agree. Lattice cells, ovals, outlines with
 * edges on pixel points, and broken outlines are each scanned row by row against contains() under
 * several bounds. A per-pixel reference sampler built on contains() then checks that measureRegion
 * and getAverageColorForImage give the same whole, quadrant and nine-area statistics on seeded
 * noise. outlineOf and regionOf both derive from boxOf, so the outline and the region measured
 * share one box.
 */
#include "mosaic/celloutline.h"

#include "model/hexagonposition.h"
#include "mosaic/hexagongeneration.h"
#include "mosaic/pictureanalysis.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace quillon {
namespace {

// The box around vertices.
QRectF boxOf(const QList<QPointF>& vertices) {
    // Both bounds start at the first vertex, so the list must not be empty; a NaN coordinate in
    // any later vertex leaves the bounds unchanged, since every comparison with NaN is false.
    double left = vertices.front().x(), right = left;
    double top = vertices.front().y(), bottom = top;
    for (const QPointF& p : vertices) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(left, top, right - left, bottom - top);
}

// An outline in bitmap rows, as the samplers build it: the polygon through the vertices, or the
// oval in their box for the circle.
CellOutline outlineOf(const QList<QPointF>& vertices, bool oval) {
    // The box given is the vertices' own bounds, which for the oval is the box the ellipse fills.
    return CellOutline(vertices, oval, boxOf(vertices));
}

// Floors the box's corner and ceils its size: a box at x 19.37 and 4.6 wide gives x 19 and width
// 5.
PixelRegion regionOf(const QList<QPointF>& vertices) {
    const QRectF box = boxOf(vertices);
    return {qint64(std::floor(box.left())), qint64(std::floor(box.top())),
            qint64(std::ceil(box.width())), qint64(std::ceil(box.height()))};
}

// One outline under test: a label for failure messages, its vertices, and whether it is the oval
// in their box rather than the polygon.
struct OutlineCase {
    const char* name;
    QList<QPointF> vertices;
    bool oval;
};

// Lattice cells of every shape at several sizes and fractions of a pixel, cells cut by the
// picture's edges, outlines whose edges and vertices fall exactly on pixel points, and broken
// ones.
std::vector<OutlineCase> outlineCases() {
    std::vector<OutlineCase> cases;
    // A side of 1.3 makes cells small enough to hold few or no pixel points.
    const double sides[] = {1.3, 4.0, 9.75, 23.1};
    // Origins on whole pixels, on half pixels, at arbitrary fractions, and one at negative x so
    // the cell crosses the picture's left edge.
    const QPointF origins[] = {{20.0, 12.0}, {20.5, 12.5}, {19.37, 11.81}, {-6.2, 40.4}};
    // Shapes 0 to 3 at four sides and four origins give 64 lattice cases; only the circle shape is
    // read as an oval.
    for (qint64 shape = 0; shape <= 3; ++shape) {
        for (const double side : sides) {
            for (const QPointF& origin : origins) {
                cases.push_back({"lattice cell",
                                 HexagonPosition::getBoundingVerticesSideLength(side, origin.x(),
                                                                                origin.y(), shape),
                                 shape == HexagonPosition::HexShapeCircle});
            }
        }
    }
    cases.push_back({"diamond on pixel points", {{10, 2}, {18, 10}, {10, 18}, {2, 10}}, false});
    cases.push_back(
        {"hexagon on pixel points", {{6, 3}, {14, 3}, {18, 9}, {14, 15}, {6, 15}, {2, 9}}, false});
    cases.push_back({"square on pixel points", {{3, 3}, {11, 3}, {11, 11}, {3, 11}}, false});
    cases.push_back({"circle in a whole box", {{4, 4}, {20, 4}, {20, 20}, {4, 20}}, true});
    cases.push_back({"circle in a half box", {{4.5, 4.5}, {19.5, 4.5}, {19.5, 19.5}}, true});
    cases.push_back({"flat oval", {{3, 7}, {40, 7}, {40, 7.4}}, true});
    cases.push_back({"concave", {{2, 2}, {30, 2}, {16, 10}, {30, 20}, {2, 20}}, false});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The NaN is not the first vertex, so boxOf ignores it and only the outline meets the
    // undefined coordinate.
    cases.push_back({"vertex without a value", {{2, 2}, {30, 4}, {nan, 9}, {5, 20}}, false});
    // Two vertices enclose no area; the statistics test skips this case.
    cases.push_back({"two vertices", {{2, 2}, {30, 20}}, false});
    return cases;
}

// The runs of a row hold exactly the points of the point test, whatever the bounds.
TEST(CellOutlineRuns, HoldExactlyThePointsOfThePointTest) {
    for (const OutlineCase& c : outlineCases()) {
        const CellOutline outline = outlineOf(c.vertices, c.oval);
        std::vector<CellOutline::Run> runs;
        // Rows from -10 to 70 reach past every case's box, negative origins included.
        for (qint64 y = -10; y <= 70; ++y) {
            for (const auto& [first, last] :
                 {std::pair<qint64, qint64>{-12, 80}, {8, 14}, {15, 15}, {30, 29}}) {
                outline.rowRuns(y, first, last, runs);
                // The max with 0 keeps the size from going negative for the empty window.
                std::vector<char> inRuns(std::size_t(std::max<qint64>(last - first + 1, 0)), 0);
                // Starting two below first lets a run begin at first, while the check below
                // demands a gap of at least one pixel between runs, so touching runs that were not
                // merged fail.
                qint64 previous = first - 2;
                for (const CellOutline::Run& run : runs) {
                    ASSERT_LE(run.first, run.last) << c.name;
                    ASSERT_GE(run.first, first) << c.name;
                    ASSERT_LE(run.last, last) << c.name;
                    ASSERT_GT(run.first, previous + 1) << c.name << ": runs apart and in order";
                    previous = run.last;
                    for (qint64 x = run.first; x <= run.last; ++x) inRuns[x - first] = 1;
                }
                // Each pixel in bounds is checked both ways: in a run exactly when contains()
                // accepts it.
                for (qint64 x = first; x <= last; ++x) {
                    ASSERT_EQ(bool(inRuns[x - first]), outline.contains(double(x), double(y)))
                        << c.name << " at " << x << ", " << y;
                }
            }
        }
    }
}

// The sampler's statistics, one pixel at a time through the point test, as the rules read.
ImageRGBInfo perPixel(const QImage& bitmap, const PixelRegion& r, const CellOutline& outline) {
    ChannelSums whole;
    quint64 alpha = 0;
    std::array<ChannelSums, 4> quadrants;
    std::array<ChannelSums, 9> areas;
    // An empty region gives the default statistics without reading any pixel.
    if (r.width < 1 || r.height < 1) return ImageRGBInfo();
    for (qint64 x = r.x; x < r.x + r.width; ++x) {
        for (qint64 y = r.y; y < r.y + r.height; ++y) {
            // Pixels outside the bitmap are skipped, so cells across the edge count only their
            // inside part.
            if (x < 0 || y < 0 || x >= bitmap.width() || y >= bitmap.height()) continue;
            if (!outline.contains(double(x), double(y))) continue;
            const QRgb pixel = bitmap.pixel(int(x), int(y));
            // Integer halves: with x 10 and width 5, 10 + 2 = 12, so columns 10 to 12 are left and
            // 13 to 14 right.
            const int column = x <= r.x + r.width / 2 ? 0 : 1;
            const int row = y <= r.y + r.height / 2 ? 0 : 1;
            // Integer thirds: with x 10 and width 5, the cuts are 11 and 13, so 10 and 11 fall in
            // column 0, 12 and 13 in column 1, and 14 in column 2.
            const int areaColumn =
                x <= r.x + r.width / 3 ? 0 : (x <= r.x + 2 * r.width / 3 ? 1 : 2);
            const int areaRow = y <= r.y + r.height / 3 ? 0 : (y <= r.y + 2 * r.height / 3 ? 1 : 2);
            for (ChannelSums* sums : {&whole, &quadrants[std::size_t(row * 2 + column)],
                                      &areas[std::size_t(areaRow * 3 + areaColumn)]}) {
                sums->red += quint64(qRed(pixel));
                sums->green += quint64(qGreen(pixel));
                sums->blue += quint64(qBlue(pixel));
                ++sums->count;
            }
            // Alpha is summed once per pixel, not once per part.
            alpha += quint64(qAlpha(pixel));
        }
    }
    return imageRGBInfoFromSums(whole, alpha, quadrants, areas);
}

void expectSame(const ImageRGBInfo& measured, const ImageRGBInfo& expected, const char* name) {
    EXPECT_EQ(measured, expected) << name << ": r " << measured.r << " / " << expected.r;
}

QImage noise(int width, int height) {
    // A fixed seed gives every run the same picture, alpha included.
    std::mt19937 rng(12);
    std::uniform_int_distribution<int> byte(0, 255);
    QImage picture(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.setPixelColor(x, y, QColor(byte(rng), byte(rng), byte(rng), byte(rng)));
        }
    }
    return picture;
}

// Measuring along the runs gives the statistics of the point test, pixel by pixel, part by part,
// in cells inside and across the picture's edges.
TEST(CellOutlineRuns, MeasureTheSameStatisticsAsThePointTest) {
    const QImage bitmap = noise(48, 36);
    for (const OutlineCase& c : outlineCases()) {
        // A polygon under three vertices is skipped; an oval is kept whatever its vertex count.
        if (c.vertices.size() < 3 && !c.oval) continue;
        const CellOutline outline = outlineOf(c.vertices, c.oval);
        const PixelRegion region = regionOf(c.vertices);
        expectSame(measureRegion(bitmap, region, &outline), perPixel(bitmap, region, outline),
                   c.name);
    }
}

// The hexagon sampler over a lattice cell and a tile window, against the point test on the same
// flipped cell.
TEST(CellOutlineRuns, HexagonSamplerMatchesThePointTest) {
    const QImage bitmap = noise(61, 47);
    for (qint64 shape = 0; shape <= 3; ++shape) {
        for (const double side : {3.7, 11.0, 30.2}) {
            const QList<QPointF> cell =
                HexagonPosition::getBoundingVerticesSideLength(side, 17.3, 9.6, shape);
            QList<QPointF> flipped;
            // The reference is given the cell mirrored about the bitmap's height of 47, so a
            // vertex at y 9.6 becomes 37.4.
            for (const QPointF& p : cell) flipped.append({p.x(), 47.0 - p.y()});
            const bool oval = shape == HexagonPosition::HexShapeCircle;
            expectSame(getAverageColorForImage(bitmap, shape, cell, false, {}, {}),
                       perPixel(bitmap, regionOf(flipped), outlineOf(flipped, oval)), "cell");
        }
    }
}

}  // namespace
}  // namespace quillon
