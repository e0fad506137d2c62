#include "mosaic/pictureanalysis.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace quillon {
namespace {

struct WindowCase {
    const char* name;
    int width, height;
    double cellWToH;
    std::optional<QRectF> face;
    std::optional<PanZoomPos> panZoom;
    PixelRegion expected;
};

class CenterSquareWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(CenterSquareWindow, CutsTheCellsShapeAroundCropOrFace) {
    const WindowCase& k = GetParam();
    const PixelRegion window =
        getCenterSquareWindow(QSize(k.width, k.height), k.cellWToH, k.face, k.panZoom);
    EXPECT_EQ(window.x, k.expected.x) << k.name;
    EXPECT_EQ(window.y, k.expected.y) << k.name;
    EXPECT_EQ(window.width, k.expected.width) << k.name;
    EXPECT_EQ(window.height, k.expected.height) << k.name;
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, CenterSquareWindow,
    ::testing::Values(
        WindowCase{"square picture, square cell", 200, 200, 1.0, {}, {}, {0, 0, 200, 200}},
        WindowCase{"wide picture centred", 400, 100, 1.0, {}, {}, {150, 0, 100, 100}},
        // The face centre at 0.9 starts the window at 310, pulled back inside to 300.
        WindowCase{"wide picture, face at the right",
                   400,
                   100,
                   1.0,
                   QRectF(0.85, 0.3, 0.1, 0.4),
                   {},
                   {300, 0, 100, 100}},
        WindowCase{"wide picture, empty face rect",
                   400,
                   100,
                   1.0,
                   QRectF(0.85, 0.3, 0.0, 0.4),
                   {},
                   {150, 0, 100, 100}},
        WindowCase{"tall picture centred", 100, 400, 1.0, {}, {}, {0, 150, 100, 100}},
        // The face top 280 x 1.1 = 308 lies above the centred window: it moves up to 208.
        WindowCase{"tall picture, face high",
                   100,
                   400,
                   1.0,
                   QRectF(0.3, 0.6, 0.4, 0.1),
                   {},
                   {0, 92, 100, 100}},
        // The face bottom 40 / 1.1 pulls the window down to start at 36 from the bottom.
        WindowCase{"tall picture, face low",
                   100,
                   400,
                   1.0,
                   QRectF(0.3, 0.1, 0.4, 0.05),
                   {},
                   {0, 264, 100, 100}},
        WindowCase{"wide cell on a tall picture", 300, 400, 16.0 / 9.0, {}, {}, {0, 116, 300, 168}},
        // The crop window (300 wide around x = 300) overflows at the right and shrinks to the
        // largest square around its centre; the face plays no part.
        WindowCase{"overflowing crop",
                   400,
                   300,
                   1.0,
                   QRectF(0.0, 0.0, 0.5, 0.5),
                   PanZoomPos(0.75, 0.5, 0.75),
                   {200, 50, 200, 200}},
        WindowCase{
            "unsized crop", 400, 300, 1.0, {}, PanZoomPos(0.5, 0.5, -1.0), {50, 0, 300, 300}},
        WindowCase{"null picture", 0, 0, 1.0, {}, {}, {0, 0, 0, 0}}));

// A 5 x 5 picture whose red grows with x (0, 50, ... 200) and green with y: every average then
// tells which columns and rows fed it.
QImage gradientPicture() {
    QImage picture(5, 5, QImage::Format_ARGB32);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) picture.setPixel(x, y, qRgba(50 * x, 50 * y, 255, 255));
    }
    return picture;
}

double level(double byteValue) { return byteValue / 255.0; }

TEST(GetAverageColorForImage, SplitsQuadrantsAndAreasByIntegerDivision) {
    const ImageRGBInfo info = getAverageColorForImage(gradientPicture(), 0, 0, 5, 5, 1.0, false,
                                                      std::nullopt, std::nullopt);
    EXPECT_DOUBLE_EQ(info.a, 1.0);
    EXPECT_DOUBLE_EQ(info.r, level(100));
    EXPECT_DOUBLE_EQ(info.g, level(100));
    EXPECT_DOUBLE_EQ(info.b, 1.0);
    // Quadrant columns and rows split 3 / 2: x <= 0 + 5 div 2.
    EXPECT_DOUBLE_EQ(info.r0, level(50));
    EXPECT_DOUBLE_EQ(info.g0, level(50));
    EXPECT_DOUBLE_EQ(info.r1, level(175));
    EXPECT_DOUBLE_EQ(info.g1, level(50));
    EXPECT_DOUBLE_EQ(info.r2, level(50));
    EXPECT_DOUBLE_EQ(info.g2, level(175));
    EXPECT_DOUBLE_EQ(info.r3, level(175));
    EXPECT_DOUBLE_EQ(info.g3, level(175));
    // Area columns and rows split 2 / 2 / 1: x <= 5 div 3, x <= 10 div 3.
    const double columnMeans[3] = {level(25), level(125), level(200)};
    const std::pair<double ImageRGBInfo::*, double ImageRGBInfo::*> areas[9] = {
        {&ImageRGBInfo::ra0, &ImageRGBInfo::ga0}, {&ImageRGBInfo::ra1, &ImageRGBInfo::ga1},
        {&ImageRGBInfo::ra2, &ImageRGBInfo::ga2}, {&ImageRGBInfo::ra3, &ImageRGBInfo::ga3},
        {&ImageRGBInfo::ra4, &ImageRGBInfo::ga4}, {&ImageRGBInfo::ra5, &ImageRGBInfo::ga5},
        {&ImageRGBInfo::ra6, &ImageRGBInfo::ga6}, {&ImageRGBInfo::ra7, &ImageRGBInfo::ga7},
        {&ImageRGBInfo::ra8, &ImageRGBInfo::ga8}};
    for (int area = 0; area < 9; ++area) {
        EXPECT_DOUBLE_EQ(info.*areas[area].first, columnMeans[area % 3]) << "area " << area;
        EXPECT_DOUBLE_EQ(info.*areas[area].second, columnMeans[area / 3]) << "area " << area;
    }
}

TEST(GetAverageColorForImage, EmptyPartsFallBackToTheWholeRegionExceptAreaZero) {
    // Region x -3..2, y 0..0: the left third lies outside the picture and there is one row.
    const ImageRGBInfo info = getAverageColorForImage(gradientPicture(), -3, 0, 6, 1, 1.0, false,
                                                      std::nullopt, std::nullopt);
    EXPECT_DOUBLE_EQ(info.r, level(50));
    EXPECT_DOUBLE_EQ(info.r0, level(0));   // x <= 0
    EXPECT_DOUBLE_EQ(info.r1, level(75));  // x 1..2
    EXPECT_DOUBLE_EQ(info.r2, info.r);     // no lower rows
    EXPECT_DOUBLE_EQ(info.b3, info.b);
    EXPECT_EQ(info.ra0, 0.0);  // area 0 empty reads 0
    EXPECT_EQ(info.ba0, 0.0);
    EXPECT_DOUBLE_EQ(info.ra1, level(25));   // x 0..1
    EXPECT_DOUBLE_EQ(info.ra2, level(100));  // x 2
    EXPECT_DOUBLE_EQ(info.ra3, info.r);      // other empty areas read the whole region
    EXPECT_DOUBLE_EQ(info.ba8, info.b);

    const ImageRGBInfo outside = getAverageColorForImage(gradientPicture(), 10, 10, 4, 4, 1.0,
                                                         false, std::nullopt, std::nullopt);
    EXPECT_EQ(outside, ImageRGBInfo());
    const ImageRGBInfo noWidth = getAverageColorForImage(gradientPicture(), 0, 0, 0, 4, 1.0, false,
                                                         std::nullopt, std::nullopt);
    EXPECT_EQ(noWidth, ImageRGBInfo());
}

TEST(GetAverageColorForImage, ReadsUnpremultipliedComponentsOfAnyFormat) {
    QImage premultiplied(3, 2, QImage::Format_ARGB32_Premultiplied);
    premultiplied.fill(QColor(255, 0, 0, 128));
    const ImageRGBInfo info =
        getAverageColorForImage(premultiplied, 0, 0, 3, 2, 1.0, false, std::nullopt, std::nullopt);
    EXPECT_DOUBLE_EQ(info.r, 1.0);
    EXPECT_DOUBLE_EQ(info.a, 128 / 255.0);

    // The same picture in formats read in place and converted gives the same statistics.
    const QImage reference = gradientPicture();
    const ImageRGBInfo expected =
        getAverageColorForImage(reference, 1, 1, 4, 3, 1.0, false, std::nullopt, std::nullopt);
    for (QImage::Format format : {QImage::Format_RGBA8888, QImage::Format_RGB32,
                                  QImage::Format_RGB888, QImage::Format_RGBA64}) {
        const ImageRGBInfo converted = getAverageColorForImage(
            reference.convertToFormat(format), 1, 1, 4, 3, 1.0, false, std::nullopt, std::nullopt);
        EXPECT_EQ(converted, expected) << "format " << format;
    }
}

TEST(GetAverageColorForImage, CenterSquareMeasuresTheFaceWindow) {
    // Rows 92..191 (from the top) are red, the rest blue: the high-face window of a 100 x 400
    // picture sees red only, which also shows that the window's rows count from the top.
    QImage picture(100, 400, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QPainter(&picture).fillRect(0, 92, 100, 100, Qt::red);
    const ImageRGBInfo info = getAverageColorForImage(picture, 7, 7, 7, 7, 1.0, true,
                                                      QRectF(0.3, 0.6, 0.4, 0.1), std::nullopt);
    EXPECT_DOUBLE_EQ(info.r, 1.0);
    EXPECT_DOUBLE_EQ(info.b, 0.0);
    EXPECT_DOUBLE_EQ(info.ba8, 0.0);
}

// Records the progress and the threads it came from.
struct ProgressLog : PVUpdateProgress {
    std::vector<std::pair<qint64, bool>> values;
    std::vector<std::thread::id> threads;
    void updateProgressWithString(const QString&) override { ADD_FAILURE() << "text progress"; }
    void updateProgress(qint64 percent, bool redraw) override {
        values.emplace_back(percent, redraw);
        threads.push_back(std::this_thread::get_id());
    }
    bool onlyFrom(std::thread::id thread) const {
        for (const auto& id : threads) {
            if (id != thread) return false;
        }
        return true;
    }
};

TEST(AnalyseBackgroundImage, MeasuresCellsRowByRowFromTheTop) {
    // Top half white, bottom half black; 2 x 3 cells of aspect 1 on the 600 x 400 picture.
    QImage main(600, 400, QImage::Format_RGBA8888_Premultiplied);
    main.fill(Qt::black);
    QPainter(&main).fillRect(0, 0, 600, 200, Qt::white);
    for (int threads : {1, 4}) {
        ProgressLog log;
        const std::vector<ImageRGBInfo> cells =
            analyseBackgroundImage(main, 2, 3, 1.0, &log, threads);
        ASSERT_EQ(cells.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_DOUBLE_EQ(cells[i].grayScale(), i < 3 ? 1.0 : 0.0) << "cell " << i;
        }
        const std::vector<std::pair<qint64, bool>> expected = {
            {21, false}, {23, false}, {25, false}, {26, false}, {28, false}, {30, false}};
        EXPECT_EQ(log.values, expected) << threads << " threads";
        EXPECT_TRUE(log.onlyFrom(std::this_thread::get_id()));
    }
    EXPECT_TRUE(analyseBackgroundImage(main, 0, 3, 1.0, {}, 2).empty());
}

TEST(AnalyseLibraryImages, KeepsTheOrderOfTheTilesWhateverTheThreads) {
    std::vector<TileToAnalyse> tiles;
    for (int i = 0; i < 40; ++i) {
        QImage picture(3 + i % 5, 2 + i % 7, QImage::Format_RGB32);
        picture.fill(QColor(i * 6, 255 - i * 6, (i * 37) % 256));
        tiles.push_back(TileToAnalyse{picture, std::nullopt, std::nullopt});
    }
    ProgressLog sequential;
    const std::vector<ImageRGBInfo> one = analyseLibraryImages(tiles, 1.0, &sequential, 1);
    ProgressLog parallel;
    const std::vector<ImageRGBInfo> eight = analyseLibraryImages(tiles, 1.0, &parallel, 8);
    EXPECT_EQ(one, eight);
    ASSERT_EQ(one.size(), tiles.size());
    EXPECT_DOUBLE_EQ(one[5].r, 30 / 255.0);
    EXPECT_EQ(sequential.values.front(), std::make_pair(qint64(30), false));
    EXPECT_EQ(sequential.values.back(), std::make_pair(qint64(39), false));
    EXPECT_EQ(sequential.values, parallel.values);
    EXPECT_TRUE(parallel.onlyFrom(std::this_thread::get_id()));
}

TEST(FindFirstEdgePassOfCells, StrongEdgesComeFirstWeakOnesLater) {
    // 1 x 4 cells of 100 x 100: a faint step (gray 40 to black) at x = 50 in cell 0, a black to
    // white step at x = 250 in cell 2, nothing in cells 1 and 3.
    QImage main(400, 100, QImage::Format_RGBA8888_Premultiplied);
    main.fill(Qt::black);
    {
        QPainter painter(&main);
        painter.fillRect(0, 0, 50, 100, QColor(40, 40, 40));
        painter.fillRect(250, 0, 150, 100, Qt::white);
    }
    const std::vector<std::int8_t> passes = findFirstEdgePassOfCells(main, 1, 4, 1.0, 1);
    ASSERT_EQ(passes.size(), 4u);
    EXPECT_GE(passes[0], 1);
    EXPECT_LE(passes[0], 5);
    EXPECT_EQ(passes[1], -1);
    EXPECT_EQ(passes[2], 0);
    EXPECT_EQ(passes[3], -1);
    EXPECT_EQ(findFirstEdgePassOfCells(main, 1, 4, 1.0, 6), passes);

    QImage flat(50, 50, QImage::Format_RGBA8888_Premultiplied);
    flat.fill(Qt::gray);
    EXPECT_EQ(findFirstEdgePassOfCells(flat, 2, 2, 1.0, 3), std::vector<std::int8_t>(4, -1));
}

}  // namespace
}  // namespace quillon
