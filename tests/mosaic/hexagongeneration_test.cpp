/*
 * Tests the hexagon mosaic generator and its polygon colour sampler. Inputs are built from a
 * HexagonCollage lattice by makeHexagonGenerationInput and filled with pictures of random blocks
 * from fixed std::mt19937 seeds, so each case repeats. generateHexagonMosaicLayout's Result is
 * checked for full coverage, duplicate spacing, mirroring, independence from the thread count,
 * progress order and the exact refusal texts. Further tests hold hexagonTilePicturesNeeded and
 * findSpacingBetweenRow1 to fixed tables, probe getAverageColorForImage on cell polygons and tile
 * windows, and check that installHexagonGeneration writes an output back into a collage.
 */
#include "mosaic/hexagongeneration.h"

#include "base/programmererror.h"
#include "mosaic/hexagoncollage.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace quillon {
namespace {

using Hex = HexagonCollage;

// Fills the picture with one random colour, then paints `blocks` random rectangles over it. A
// rectangle may start anywhere inside and be up to the full width or height, so it can run past
// the right or bottom edge, where QPainter clips it.
QImage randomBlocks(std::mt19937& rng, int width, int height, int blocks) {
    std::uniform_int_distribution<int> byte(0, 255);
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(QColor(byte(rng), byte(rng), byte(rng)));
    QPainter painter(&picture);
    for (int i = 0; i < blocks; ++i) {
        painter.fillRect(std::uniform_int_distribution<int>(0, width - 1)(rng),
                         std::uniform_int_distribution<int>(0, height - 1)(rng),
                         std::uniform_int_distribution<int>(1, width)(rng),
                         std::uniform_int_distribution<int>(1, height)(rng),
                         QColor(byte(rng), byte(rng), byte(rng)));
    }
    return picture;
}

// A lattice of rows x columns of shape on a width x height canvas, with no pictures yet.
HexagonGenerationInput latticeInput(qint64 shape, qint64 rows, qint64 columns, qint64 width = 300,
                                    qint64 height = 200) {
    Hex hex;
    hex.setWidth(width);
    hex.setHeight(height);
    hex.setShape(shape);
    hex.setRowCount(rows);
    hex.setColumnCount(columns);
    HexagonGenerationInput input = makeHexagonGenerationInput(hex);
    // Later tests compare generation outputs with input.cellKeys, so this pins those keys to the
    // collage's lattice order. It is EXPECT rather than ASSERT because gtest's ASSERT macros only
    // work in functions returning void.
    EXPECT_EQ(input.cellKeys, hex.cellKeysInLatticeOrder());
    return input;
}

// One seeded scenario: the mt19937 seed, the shape, the lattice rows and columns, the duplicate
// spacing, the number of tile pictures, and switches for edge analysis, cell mirroring and
// use-all-pictures.
struct RandomCase {
    unsigned seed;
    qint64 shape, rows, columns, spacing;
    int tiles;
    bool edges, mirroring, useAll;
};

HexagonGenerationInput randomInput(const RandomCase& k) {
    std::mt19937 rng(k.seed);
    HexagonGenerationInput input = latticeInput(k.shape, k.rows, k.columns);
    // The main picture is 150 x 100 with 20 blocks; each tile is 3 to 20 pixels a side with 3
    // blocks.
    input.croppedMainImage = randomBlocks(rng, 150, 100, 20);
    for (int i = 0; i < k.tiles; ++i) {
        const QString id = QStringLiteral("tile%1").arg(i);
        input.images.append(id);
        input.tileImages[id] = randomBlocks(rng, std::uniform_int_distribution<int>(3, 20)(rng),
                                            std::uniform_int_distribution<int>(3, 20)(rng), 3);
        // Tiles 1, 6, 11, 16 and so on get a face rectangle, and tiles 2, 9, 16 and so on get a
        // pan-zoom. With 25 or more tiles, tile 16 carries both.
        if (i % 5 == 1) input.faceRects[id] = QRectF(0.2, 0.3, 0.2, 0.2);
        if (i % 7 == 2) input.panZooms[id] = PanZoomPos(0.4, 0.6, 0.5);
    }
    input.duplicateSpacing = k.spacing;
    input.doEdgeAnalysis = k.edges;
    input.allowCellMirroring = k.mirroring;
    input.useAllPictures = k.useAll;
    return input;
}

class SeededGeneration : public ::testing::TestWithParam<RandomCase> {};

TEST_P(SeededGeneration, FillsEveryCellKeepsTheSpacingAndIgnoresTheThreadCount) {
    const RandomCase k = GetParam();
    const HexagonGenerationInput input = randomInput(k);
    // The same input is run with 1 and then 8 threads, and the two outputs must compare equal, so
    // the layout cannot depend on scheduling.
    const Result<HexagonGenerationOutput> one = generateHexagonMosaicLayout(input, {}, 1);
    ASSERT_TRUE(one.ok()) << one.error().message.toStdString();
    const Result<HexagonGenerationOutput> eight = generateHexagonMosaicLayout(input, {}, 8);
    ASSERT_TRUE(eight.ok());
    EXPECT_TRUE(one.value() == eight.value());

    const HexagonGenerationOutput& out = one.value();
    std::vector<qint64> cells;
    for (const auto& [key, position] : out.cells) {
        // Every cell must hold a picture. Collecting the keys in the order out.cells yields them
        // and matching them with input.cellKeys rules out missing or extra cells.
        ASSERT_FALSE(position.isEmpty()) << key;
        cells.push_back(key);
    }
    EXPECT_EQ(cells, input.cellKeys);
    std::vector<qint64> order = out.cellArrayByImportance;
    // A sorted copy equal to input.cellKeys proves the importance order visits each cell exactly
    // once. This relies on cellKeys itself being ascending, which the comparison above already
    // implies.
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, input.cellKeys);
    // One background colour record per cell.
    EXPECT_EQ(out.backgroundImageAnalysisDict.size(), input.cellKeys.size());

    // The spacing rule, checked over every pair (the use-all pass may break it by design).
    if (!k.useAll) {
        for (const auto& [a, first] : out.cells) {
            for (const auto& [b, second] : out.cells) {
                // Each unordered pair is checked once. Pairs closer than the duplicate spacing
                // must differ; with spacing 1 that means every two neighbours, whose spacing is 0.
                if (a >= b) continue;
                const qint64 spacing =
                    findSpacingBetweenRow1(k.shape, Hex::getRowCountIndexFromDictPosIndex(a),
                                           Hex::getColCountIndexFromDictPosIndex(a),
                                           Hex::getRowCountIndexFromDictPosIndex(b),
                                           Hex::getColCountIndexFromDictPosIndex(b));
                if (spacing < k.spacing) {
                    ASSERT_NE(first.picture(), second.picture()) << a << " and " << b;
                }
            }
        }
    } else {
        // Every picture shows in some whole cell.
        std::set<QString> shown;
        for (const auto& [key, position] : out.cells) {
            const qint64 r = Hex::getRowCountIndexFromDictPosIndex(key);
            const qint64 c = Hex::getColCountIndexFromDictPosIndex(key);
            // Keys whose row or column lies outside 0..rows-1 or 0..columns-1 are skipped, so a
            // picture seen only there does not count as shown.
            if (r >= 0 && r < k.rows && c >= 0 && c < k.columns) shown.insert(position.picture());
        }
        // The tile ids here are all distinct, so a count equal to images.size() means every
        // picture appears at least once.
        EXPECT_EQ(qsizetype(shown.size()), input.images.size());
    }
    if (!k.mirroring) {
        // With mirroring switched off, no position may be mirrored, whatever the picture.
        for (const auto& [key, position] : out.cells) EXPECT_FALSE(position.mirror()) << key;
    }
}

// The last two cases turn on use-all. Case 5 has spacing 0 with just 3 tiles, so repeats are
// allowed everywhere.
INSTANTIATE_TEST_SUITE_P(Cases, SeededGeneration,
                         ::testing::Values(RandomCase{1, 0, 9, 8, 1, 12, true, true, false},
                                           RandomCase{2, 1, 8, 9, 2, 30, false, true, false},
                                           RandomCase{3, 2, 7, 10, 1, 9, true, false, false},
                                           RandomCase{4, 3, 8, 8, 2, 30, false, true, false},
                                           RandomCase{5, 0, 10, 9, 0, 3, true, true, false},
                                           RandomCase{6, 3, 9, 9, 1, 25, true, true, true},
                                           RandomCase{7, 0, 11, 11, 1, 40, false, true, true}));

struct NeedCase {
    qint64 shape, spacing, need;
};

class Need : public ::testing::TestWithParam<NeedCase> {};

TEST_P(Need, CountsTheCellsWithinTheSpacing) {
    const NeedCase k = GetParam();
    // The table follows 1 + 3s(s + 1) for shapes 0 to 2 (1, 7, 19 for s = 0, 1, 2) and (2s + 1)²
    // for shape 3 (1, 9, 25).
    EXPECT_EQ(hexagonTilePicturesNeeded(k.shape, k.spacing), k.need);
}

INSTANTIATE_TEST_SUITE_P(Shapes, Need,
                         ::testing::Values(NeedCase{0, 1, 7}, NeedCase{2, 1, 7}, NeedCase{1, 1, 7},
                                           NeedCase{3, 1, 9}, NeedCase{0, 2, 19},
                                           NeedCase{3, 2, 25}, NeedCase{0, 0, 1},
                                           NeedCase{3, 0, 1}));

TEST(HexagonGeneration, PreconditionsRefuseWithTheExactTextsAndChangeNothing) {
    HexagonGenerationInput input = latticeInput(0, 8, 8);
    std::vector<qint64> reported;
    // Every progress report is recorded; the final check requires that no refusal reports any
    // progress.
    const GenerationProgress record = [&](qint64 p, bool) { reported.push_back(p); };

    // The input has no main picture yet, so this is the first refusal to trigger.
    Result<HexagonGenerationOutput> result = generateHexagonMosaicLayout(input, record, 1);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().title, "No Main Picture");
    EXPECT_EQ(result.error().message, "Please add a Main Picture.");

    input.croppedMainImage = QImage(30, 20, QImage::Format_RGB32);
    input.croppedMainImage.fill(Qt::gray);
    input.duplicateSpacing = 2;
    for (int i = 0; i < 18; ++i) input.images.append(QStringLiteral("p%1").arg(i));
    // 19 entries hold 18 distinct ids. Spacing 2 needs 19, and the message reports 18 added.
    input.images.append("p0");  // a repeated id counts once
    result = generateHexagonMosaicLayout(input, record, 1);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().title, "Add Tile Pictures or reduce Duplicate Spacing.");
    EXPECT_EQ(result.error().message,
              "Need atleast 19 Tile Pictures for a Duplicate Spacing of 2.\n\nYou have added 18 "
              "Tile Pictures.");

    // Fewer cells than the spacing would ask for: the cells are the need.
    HexagonGenerationInput tiny = latticeInput(0, 1, 1, 50, 50);
    tiny.croppedMainImage = input.croppedMainImage;
    tiny.duplicateSpacing = 3;
    tiny.images = {"a"};
    result = generateHexagonMosaicLayout(tiny, {}, 1);
    ASSERT_FALSE(result.ok());
    // The expected need is the lattice's key count, not the table's value for spacing 3.
    EXPECT_EQ(result.error().message,
              QStringLiteral("Need atleast %1 Tile Pictures for a Duplicate Spacing of 3.\n\nYou "
                             "have added 1 Tile Pictures.")
                  .arg(tiny.cellKeys.size()));

    // Whole cells only count for use-all: 32 whole cells, 33 pictures.
    input.duplicateSpacing = 0;
    input.useAllPictures = true;
    input.images.clear();
    for (int i = 0; i < 33; ++i) input.images.append(QStringLiteral("p%1").arg(i));
    ASSERT_GT(input.cellKeys.size(), 33u);
    result = generateHexagonMosaicLayout(input, record, 1);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().title, "Increase the number of cells.");
    EXPECT_EQ(result.error().message,
              "Your mosaic has 32 cells to fill, while you have added 33 tile pictures.\n\nIf "
              "you're looking to use each tile picture atleast once, please increase the number "
              "of cells.");
    EXPECT_TRUE(reported.empty());
}

TEST(HexagonGeneration, ShapeFourNeedsImplementation) {
    HexagonGenerationInput input = latticeInput(0, 8, 8);
    input.shape = 4;
    // Both the layout and the spacing helper reject shape 4 by throwing ProgrammerError rather
    // than returning an error Result.
    EXPECT_THROW((void)generateHexagonMosaicLayout(input, {}, 1), ProgrammerError);
    EXPECT_THROW(findSpacingBetweenRow1(4, 0, 0, 2, 0), ProgrammerError);
}

struct SpacingCase {
    qint64 shape, r2, c2, spacing;
};

class Spacing : public ::testing::TestWithParam<SpacingCase> {};

TEST_P(Spacing, CountsTheCellsInBetween) {
    const SpacingCase k = GetParam();
    // Distances are measured from (4, 4). For shape 0, (6, 4) and (5, 5) touch it (0), while (4,
    // 6) and (8, 4) have one cell between (1). The same cell, and (4, 5), whose row plus column is
    // odd like the non-cell centre (3, 2) below, give -1.
    EXPECT_EQ(findSpacingBetweenRow1(k.shape, 4, 4, k.r2, k.c2), k.spacing);
}

INSTANTIATE_TEST_SUITE_P(Places, Spacing,
                         ::testing::Values(SpacingCase{0, 6, 4, 0}, SpacingCase{0, 5, 5, 0},
                                           SpacingCase{0, 4, 6, 1}, SpacingCase{0, 8, 4, 1},
                                           SpacingCase{0, 4, 10, 5}, SpacingCase{2, 3, 3, 0},
                                           SpacingCase{1, 4, 6, 0}, SpacingCase{1, 6, 4, 1},
                                           SpacingCase{3, 4, 6, 0}, SpacingCase{3, 6, 6, 1},
                                           SpacingCase{3, 5, 5, 0}, SpacingCase{0, 4, 5, -1},
                                           SpacingCase{0, 4, 4, -1}));

TEST(HexagonGeneration, WithoutEdgesTheOrderStartsNextToAMixedParityCentre) {
    // A 7 x 5 flat lattice with spacing 0, 2 tiles and edge analysis off. The centre is (7 / 2, 5
    // / 2) = (3, 2), whose row plus column is odd.
    HexagonGenerationInput input = randomInput({9, 0, 7, 5, 0, 2, false, true, false});
    // Centre (3, 2) is no cell: the seed is (3, 1).
    const Result<HexagonGenerationOutput> out = generateHexagonMosaicLayout(input, {}, 2);
    ASSERT_TRUE(out.ok());
    ASSERT_FALSE(out.value().cellArrayByImportance.empty());
    EXPECT_EQ(out.value().cellArrayByImportance.front(),
              Hex::getDictPosIndexFromRowCountIndex(3, 1));
    // The first ring is the seed's six neighbours.
    std::vector<qint64> ring(out.value().cellArrayByImportance.begin() + 1,
                             out.value().cellArrayByImportance.begin() + 7);
    std::vector<qint64> expected;
    // The six neighbours of a flat cell, listed by row and then column, which is the order the
    // ring must follow.
    for (const auto& [dr, dc] :
         std::vector<std::pair<int, int>>{{-2, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}, {2, 0}}) {
        expected.push_back(Hex::getDictPosIndexFromRowCountIndex(3 + dr, 1 + dc));
    }
    EXPECT_EQ(ring, expected);
}

TEST(HexagonGeneration, ReportsEveryStepInOrderOnTheCallingThread) {
    const HexagonGenerationInput input = randomInput({11, 0, 8, 8, 1, 30, true, true, true});
    std::vector<std::pair<qint64, bool>> reported;
    const std::thread::id caller = std::this_thread::get_id();
    bool elsewhere = false;
    const Result<HexagonGenerationOutput> out = generateHexagonMosaicLayout(
        input,
        [&](qint64 p, bool redraw) {
            // The generator runs on 4 threads, yet every report must arrive on the thread that
            // called it.
            if (std::this_thread::get_id() != caller) elsewhere = true;
            reported.emplace_back(p, redraw);
        },
        4);
    ASSERT_TRUE(out.ok()) << out.error().message.toStdString();
    EXPECT_FALSE(elsewhere);
    ASSERT_GE(reported.size(), 8u);
    EXPECT_EQ(reported.front().first, 5);
    const std::vector<std::pair<qint64, bool>> edges(reported.begin() + 1, reported.begin() + 7);
    // With edge analysis on, the first report is 5, followed by six non-redraw steps from 5 to 17.
    EXPECT_EQ(edges,
              (std::vector<std::pair<qint64, bool>>{
                  {5, false}, {7, false}, {10, false}, {12, false}, {15, false}, {17, false}}));
    // Cell colours: once per lattice row, 10 (r + 2) / (rows + 3) + 20, ending at exactly 30.
    std::vector<qint64> cellSteps;
    for (const auto& [p, redraw] : reported) {
        // The edge steps stop at 17, so non-redraw reports between 20 and 30 are the cell-colour
        // steps alone.
        if (p >= 20 && p <= 30 && !redraw) cellSteps.push_back(p);
    }
    ASSERT_FALSE(cellSteps.empty());
    EXPECT_EQ(cellSteps.front(), 20);
    EXPECT_TRUE(std::find(cellSteps.begin(), cellSteps.end(), 30) != cellSteps.end());
    for (std::size_t i = 1; i < reported.size(); ++i) {
        // Progress never goes backwards, and once a report asks for a redraw, every later one does
        // too.
        EXPECT_GE(reported[i].first, reported[i - 1].first) << i;
        if (reported[i - 1].second) {
            EXPECT_TRUE(reported[i].second) << i;
        }
    }
    EXPECT_TRUE(reported.back().second);
    // The last report asks for a redraw and is at least 90.
    EXPECT_GE(reported.back().first, 90);
}

// ---- The polygon sampler --------------------------------------------------------------------

QImage solid(QColor colour, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

TEST(HexagonSampler, FlipsTheCellToBitmapRows) {
    // Top half red, bottom half blue; a cell near y = 0 (bottom, y up) reads blue.
    QImage image = solid(Qt::red, 40, 40);
    // Bitmap rows 20 to 39, the lower half, are blue. The cell's vertices count y upwards, so a
    // cell near y = 0 reads pure blue only if the sampler flips rows.
    QPainter(&image).fillRect(0, 20, 40, 20, Qt::blue);
    const QList<QPointF> low = HexagonPosition::getBoundingVerticesSideLength(8.0, 16.0, 2.0, 0);
    const ImageRGBInfo info = getAverageColorForImage(image, 0, low, false, {}, {});
    EXPECT_DOUBLE_EQ(info.b, 1.0);
    EXPECT_DOUBLE_EQ(info.r, 0.0);
    // An empty vertex list reads nothing.
    EXPECT_DOUBLE_EQ(getAverageColorForImage(image, 0, {}, false, {}, {}).a, 0.0);
}

// A cell of the main picture smaller than a pixel holds no pixel's corner point: it reads the
// pixel under its centre instead of black, in every shape.
TEST(HexagonSampler, ACellSmallerThanAPixelReadsThePixelUnderItsCentre) {
    QImage image(6, 6, QImage::Format_RGB32);
    for (int y = 0; y < 6; ++y) {
        // Each pixel's red is 40 x and its green 40 y, so an exact read of the colour names the
        // single pixel sampled.
        for (int x = 0; x < 6; ++x) image.setPixel(x, y, qRgb(40 * x, 40 * y, 200));
    }
    for (qint64 shape : {0, 1, 2, 3}) {
        const QList<QPointF> tiny =
            HexagonPosition::getBoundingVerticesSideLength(0.2, 2.3, 3.4, shape);
        const QRectF box = QPolygonF(tiny).boundingRect();
        // Counted upwards in the cell, downwards in the bitmap.
        const int x = int(std::floor(box.center().x()));
        // Bitmap rows count down from the top, so the centre's drawing y is flipped against the
        // image height of 6.
        const int y = int(std::floor(6.0 - box.center().y()));
        ASSERT_GE(x, 0);
        ASSERT_LT(y, 6);
        const ImageRGBInfo info = getAverageColorForImage(image, shape, tiny, false, {}, {});
        // Exact equality means no averaging with neighbouring pixels, in all four shapes, and
        // alpha 1 shows the cell was not read as empty.
        EXPECT_DOUBLE_EQ(info.r, 40.0 * x / 255.0) << shape;
        EXPECT_DOUBLE_EQ(info.g, 40.0 * y / 255.0) << shape;
        EXPECT_DOUBLE_EQ(info.a, 1.0) << shape;
        EXPECT_DOUBLE_EQ(info.ra8, info.r) << shape;
    }
}

TEST(HexagonSampler, ReadsOnlyThePixelsInsideTheShape) {
    // White inside a flat hexagon, black elsewhere: the cell reads pure white.
    const QList<QPointF> cell = HexagonPosition::getBoundingVerticesSideLength(20.0, 20.0, 5.0, 0);
    QImage image = solid(Qt::black, 60, 50);
    {
        QPainter painter(&image);
        QPolygonF flipped;
        for (const QPointF& p : cell) flipped << QPointF(p.x(), 50.0 - p.y());
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        // Grown by a pixel so that the rasterised border holds no mixed pixel.
        painter.setPen(QPen(Qt::white, 3.0));
        painter.drawPolygon(flipped);
    }
    const ImageRGBInfo info = getAverageColorForImage(image, 0, cell, false, {}, {});
    EXPECT_DOUBLE_EQ(info.r, 1.0);
    EXPECT_DOUBLE_EQ(info.g, 1.0);
    // The same region as a bare rectangle would read black corners.
    EXPECT_DOUBLE_EQ(info.r0, 1.0);
    EXPECT_DOUBLE_EQ(info.ra8, 1.0);
}

TEST(HexagonSampler, TileWindowsFollowTheShape) {
    // A square picture, black outside a centred disc of the whole width: a circle tile sees a
    // larger circle than the picture (its square has the side sqrt(3) x height and stands on the
    // bottom edge), a diamond sees only the picture's inscribed diamond, which the disc covers.
    QImage disc = solid(Qt::black, 60, 60);
    {
        QPainter painter(&disc);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        // The ellipse overhangs the 60 x 60 picture by a pixel on each side, so the disc touches
        // all four edges.
        painter.drawEllipse(QRectF(-1.0, -1.0, 62.0, 62.0));
    }
    // An empty vertex list with the tile flag set reads the picture through the shape's own
    // window. The diamond stays inside the disc; the circle reaches into the black corners, so its
    // red falls between 0.5 and 0.99.
    const ImageRGBInfo diamond = getAverageColorForImage(disc, 3, {}, true, {}, {});
    EXPECT_DOUBLE_EQ(diamond.r, 1.0);
    const ImageRGBInfo circle = getAverageColorForImage(disc, 2, {}, true, {}, {});
    EXPECT_LT(circle.r, 0.99);
    EXPECT_GT(circle.r, 0.5);
    // A crop window in the left half of a half-red picture reads red only.
    QImage halves = solid(Qt::green, 80, 40);
    QPainter(&halves).fillRect(0, 0, 40, 40, Qt::red);
    const ImageRGBInfo cropped =
        getAverageColorForImage(halves, 3, {}, true, {}, PanZoomPos(0.25, 0.5, 0.5));
    EXPECT_DOUBLE_EQ(cropped.r, 1.0);
}

TEST(HexagonGeneration, InstallsIntoTheCollage) {
    Hex hex;
    hex.setWidth(300);
    hex.setHeight(200);
    hex.setRowCount(6);
    hex.setColumnCount(6);
    // A selection made before installing must be cleared by it.
    hex.setSelectedImagePosition(5);
    HexagonGenerationInput input = makeHexagonGenerationInput(hex);
    std::mt19937 rng(3);
    input.croppedMainImage = randomBlocks(rng, 90, 60, 5);
    input.images = {"a", "b", "c", "d", "e", "f", "g", "h"};
    for (const QString& id : input.images) input.tileImages[id] = randomBlocks(rng, 8, 8, 2);
    // Spacing 1 needs 7 pictures, and 8 are supplied.
    input.duplicateSpacing = 1;
    Result<HexagonGenerationOutput> out = generateHexagonMosaicLayout(input, {}, 1);
    ASSERT_TRUE(out.ok());
    installHexagonGeneration(hex, std::move(out).value());
    EXPECT_EQ(hex.selectedImagePosition(), -1);
    // Installing fills every possible position and records one analysis per tile picture, 8 here.
    EXPECT_EQ(qint64(hex.picturePositionsDictionary().size()),
              hex.maxPossibleNumberOfPositionsToFill());
    ASSERT_TRUE(hex.imageAnalysisDict());
    EXPECT_EQ(hex.imageAnalysisDict()->size(), 8u);
}

}  // namespace
}  // namespace quillon
