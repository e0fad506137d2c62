/*
 * Tests the grid mosaic layout generator. Seeded random inputs from randomInput run through both
 * generateMosaicLayout and referenceGenerateMosaicLayout, and the two results must match field by
 * field. Separate tests check that inputs failing a precondition are refused with exact title and
 * message texts before any progress is reported. Another pins the exact sequence of progress
 * values and requires every report on the calling thread. The last test goes from a GridCollage
 * through makeGridGenerationInput and installGeneration and checks the whole lattice is filled and
 * spaced.
 */
#include "mosaic/gridgeneration.h"

#include "model/collagepicturesource.h"
#include "mosaic/gridcollage.h"
#include "mosaic/referencegeneration.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace quillon {
namespace {

// ---- Fixtures ----------------------------------------------------------------------------------

QRgb randomColour(std::mt19937& rng, const std::vector<QRgb>& palette) {
    // A non-empty palette is drawn from uniformly, so the same colours recur; with an empty one
    // each channel is drawn independently from 0 to 255.
    if (!palette.empty()) {
        return palette[std::uniform_int_distribution<std::size_t>(0, palette.size() - 1)(rng)];
    }
    std::uniform_int_distribution<int> byte(0, 255);
    return qRgb(byte(rng), byte(rng), byte(rng));
}

// A picture of random rectangles: colour statistics that differ by part, and edges.
QImage randomBlocks(std::mt19937& rng, int width, int height, int blocks,
                    const std::vector<QRgb>& palette, QImage::Format format) {
    // Painting happens in ARGB32 and only the finished picture is converted, so the same drawing
    // code yields tiles in several pixel formats.
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(randomColour(rng, palette));
    QPainter painter(&picture);
    for (int i = 0; i < blocks; ++i) {
        const int x = std::uniform_int_distribution<int>(0, width - 1)(rng);
        const int y = std::uniform_int_distribution<int>(0, height - 1)(rng);
        // Width and height reach the full picture size from any corner, so many rectangles run
        // past the edge and are clipped by the painter.
        const int w = std::uniform_int_distribution<int>(1, width)(rng);
        const int h = std::uniform_int_distribution<int>(1, height)(rng);
        painter.fillRect(x, y, w, h, QColor(randomColour(rng, palette)));
    }
    // The painter must be ended before the conversion below, since it is still painting on this
    // picture.
    painter.end();
    return picture.convertToFormat(format);
}

// One seeded scenario; every field except paletteSize and repeatedEntries is copied straight into
// GridGenerationInput.
struct RandomCase {
    unsigned seed;
    int tiles;
    int repeatedEntries;  // extra entries in the list naming a picture already in it
    qint64 rows, columns, spacing;
    bool edges, mirroring, useAll;
    int paletteSize;  // 0: any colour; small palettes make ties in gray level and distance
};

// Every value comes from one generator seeded with k.seed, so a case always gives the same input.
// Reordering any draw below shifts every later value and changes the whole case.
GridGenerationInput randomInput(const RandomCase& k) {
    std::mt19937 rng(k.seed);
    std::vector<QRgb> palette;
    for (int i = 0; i < k.paletteSize; ++i) palette.push_back(randomColour(rng, {}));
    // Draws 0 to 9, so a test of chance(rng) < 2 holds two times in ten.
    std::uniform_int_distribution<int> chance(0, 9);

    GridGenerationInput input;
    // The main picture is 60 to 240 pixels on each side with 25 blocks. A 300-row case therefore
    // has more rows than pixels.
    input.croppedMainImage = randomBlocks(rng, std::uniform_int_distribution<int>(60, 240)(rng),
                                          std::uniform_int_distribution<int>(60, 240)(rng), 25,
                                          palette, QImage::Format_RGBA8888_Premultiplied);
    const QImage::Format formats[] = {QImage::Format_ARGB32, QImage::Format_RGB888,
                                      QImage::Format_RGBA8888, QImage::Format_RGB32};
    for (int i = 0; i < k.tiles; ++i) {
        const QString id = QStringLiteral("tile%1").arg(i);
        input.images.append(id);
        const int width = std::uniform_int_distribution<int>(2, 16)(rng);
        const int height = std::uniform_int_distribution<int>(2, 16)(rng);
        input.tileImages[id] =
            randomBlocks(rng, width, height, 3, palette, formats[chance(rng) % 4]);
        if (chance(rng) < 2) {
            std::uniform_real_distribution<double> unit(0.0, 1.0);
            // Left and top lie in 0..1 and the size reaches 0.5, so a face rectangle may extend
            // past 1.
            input.faceRects[id] = QRectF(unit(rng), unit(rng), unit(rng) * 0.5, unit(rng) * 0.5);
        }
        if (chance(rng) < 2) {
            std::uniform_real_distribution<double> unit(0.0, 1.0);
            input.panZooms[id] =
                PanZoomPos(unit(rng), unit(rng), chance(rng) < 5 ? -1.0 : 0.2 + unit(rng));
        }
    }
    // Each extra entry copies an id already in the list and inserts it anywhere, including at the
    // end (the upper bound is the list size). A case with repeated entries needs at least one
    // tile.
    for (int i = 0; i < k.repeatedEntries; ++i) {
        const QString id = input.images[std::uniform_int_distribution<int>(0, k.tiles - 1)(rng)];
        input.images.insert(std::uniform_int_distribution<int>(0, int(input.images.size()))(rng),
                            id);
    }
    input.duplicateSpacing = k.spacing;
    input.allowCellMirroring = k.mirroring;
    input.doEdgeAnalysis = k.edges;
    input.useAllPictures = k.useAll;
    input.rowCount = k.rows;
    input.columnCount = k.columns;
    // The cell aspect is picked from the presets by the seed modulo their count, so different
    // seeds cover different aspects.
    input.cellWByH = GridCollage::kCellSizePresets[k.seed % GridCollage::kCellSizePresets.size()];
    return input;
}

// Every cell of the lattice holds a picture, and no picture shows twice within spacing cells.
void expectCompleteAndSpaced(const CellMap<Position>& cells, qint64 rows, qint64 columns,
                             qint64 spacing) {
    // The count must equal rows times columns and every key must decode into range. Together these
    // show no cell is left out.
    ASSERT_EQ(qint64(cells.size()), rows * columns);
    for (const auto& [key, position] : cells) {
        const qint64 row = GridCollage::getRowCountIndexFromDictPosIndex(key);
        const qint64 column = GridCollage::getColCountIndexFromDictPosIndex(key);
        ASSERT_TRUE(row >= 0 && row < rows && column >= 0 && column < columns) << key;
        ASSERT_FALSE(position.isEmpty()) << "cell " << key;
        // The window is a square reaching spacing cells each way, clipped to the lattice. For
        // example, spacing 1 at (0,0) of a 3 x 3 lattice checks (0,1), (1,0) and (1,1). With
        // spacing 0 only the cell itself is visited and skipped.
        for (qint64 i = std::max<qint64>(0, row - spacing); i <= std::min(rows - 1, row + spacing);
             ++i) {
            for (qint64 j = std::max<qint64>(0, column - spacing);
                 j <= std::min(columns - 1, column + spacing); ++j) {
                if (i == row && j == column) continue;
                const qint64 other = GridCollage::getDictPosIndexFromRowCountIndex(i, j);
                ASSERT_NE(cells.at(other).picture(), position.picture())
                    << "cells " << key << " and " << other;
            }
        }
    }
}

// Field by field, so that a failure names the first cell that differs.
void expectSameGeneration(const GridGenerationOutput& actual,
                          const GridGenerationOutput& expected) {
    // The importance order, the placed count and both analysis dictionaries must agree before the
    // cells are compared.
    EXPECT_EQ(actual.cellArrayByImportance, expected.cellArrayByImportance);
    EXPECT_EQ(actual.cellsPlacedInImportanceArray, expected.cellsPlacedInImportanceArray);
    EXPECT_TRUE(actual.backgroundImageAnalysisDict == expected.backgroundImageAnalysisDict);
    EXPECT_TRUE(actual.imageAnalysisDict == expected.imageAnalysisDict);
    // ASSERT rather than EXPECT stops at the first differing cell, so one fault does not flood the
    // output.
    ASSERT_EQ(actual.cells.size(), expected.cells.size());
    for (const auto& [key, position] : expected.cells) {
        const auto it = actual.cells.find(key);
        ASSERT_NE(it, actual.cells.end()) << "cell " << key;
        ASSERT_EQ(it->second.picture(), position.picture()) << "cell " << key;
        ASSERT_EQ(it->second.mirror(), position.mirror()) << "cell " << key;
        ASSERT_EQ(it->second.imageRiersemmaDiffWithCell(), position.imageRiersemmaDiffWithCell())
            << "cell " << key;
    }
}

// ---- The optimised pipeline against the plain one -------------------------------------------

class SameAsReference : public ::testing::TestWithParam<RandomCase> {};

// The reference result is computed once, and both thread counts must reproduce it exactly, so the
// number of workers cannot change the layout.
TEST_P(SameAsReference, ForOneAndEightThreads) {
    const RandomCase& k = GetParam();
    const GridGenerationInput input = randomInput(k);
    const Result<GridGenerationOutput> expected = referenceGenerateMosaicLayout(input);
    ASSERT_TRUE(expected.ok()) << expected.error().message.toStdString();
    for (int threads : {1, 8}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        // An empty callback runs the generation without progress reports.
        const Result<GridGenerationOutput> actual = generateMosaicLayout(input, {}, threads);
        ASSERT_TRUE(actual.ok());
        expectSameGeneration(actual.value(), expected.value());
        expectCompleteAndSpaced(actual.value().cells, k.rows, k.columns, k.spacing);
    }
}

// Fields are seed, tiles, repeats, rows, columns, spacing, edges, mirroring, useAll and palette.
// Each case has at least as many tiles as a square of side 2 x spacing + 1 clipped to the lattice.
// Seed 5 has exactly 13 x 13 = 169 for spacing 6, and the single row of seed 9 clips that window
// to 13 cells, below its 40 tiles.
INSTANTIATE_TEST_SUITE_P(SeededCases, SameAsReference,
                         ::testing::Values(RandomCase{1, 1, 0, 3, 4, 0, false, true, false, 0},
                                           RandomCase{2, 9, 3, 5, 5, 1, true, true, false, 0},
                                           RandomCase{3, 25, 5, 10, 10, 2, true, false, true, 3},
                                           RandomCase{4, 49, 0, 12, 9, 3, false, true, true, 0},
                                           RandomCase{5, 169, 20, 11, 13, 6, true, true, false, 4},
                                           RandomCase{6, 300, 0, 18, 18, 4, true, true, true, 2},
                                           RandomCase{7, 1500, 30, 40, 40, 1, true, true, true, 0},
                                           RandomCase{8, 3000, 0, 8, 8, 5, true, true, false, 0},
                                           RandomCase{9, 40, 0, 1, 40, 6, true, true, false, 0},
                                           RandomCase{10, 7, 7, 7, 1, 3, true, true, true, 0},
                                           RandomCase{11, 60, 0, 30, 30, 0, false, false, true, 2},
                                           RandomCase{12, 120, 10, 16, 16, 2, true, true, true, 5},
                                           // More rows than the main picture has pixels.
                                           RandomCase{13, 30, 0, 300, 20, 1, true, true, false,
                                                      0}));

TEST(PlaceGridTiles, ACellWithoutUsablePictureTakesTheNearestGray) {
    // Two pictures for a 3 x 3 lattice with spacing 1 (the preconditions would ask for 9): the
    // spacing rule cannot hold, yet every cell gets a picture, the same one in both versions.
    GridPlacementInput input;
    // Three entries but only two distinct pictures; the repeat must not act as a third picture.
    input.images = {"dark", "light", "dark"};
    ImageRGBInfo dark;
    dark.r = dark.g = dark.b = 0.2;
    ImageRGBInfo light;
    light.r = light.g = light.b = 0.8;
    input.imageAnalysisDict = {{"dark", dark}, {"light", light}};
    input.rowCount = 3;
    input.columnCount = 3;
    input.duplicateSpacing = 1;
    for (qint64 r = 0; r < 3; ++r) {
        for (qint64 c = 0; c < 3; ++c) {
            const qint64 key = GridCollage::getDictPosIndexFromRowCountIndex(r, c);
            ImageRGBInfo cell;
            // Cell gray levels rise in row-major order from 0.0 to 0.8, so each cell has a
            // different nearest picture distance.
            cell.r = cell.g = cell.b = 0.1 * double(r * 3 + c);
            input.backgroundImageAnalysisDict[key] = cell;
            // The importance order is row-major, which fixes the order in which cells are filled.
            input.cellArrayByImportance.push_back(key);
        }
    }
    const CellMap<Position> cells = placeGridTiles(input, {});
    EXPECT_EQ(cells, CellMap<Position>(referencePlaceGridTiles(input)));
    ASSERT_EQ(cells.size(), 9u);
    // Cells are filled row by row: (0,0) takes the dark picture, (0,1) the light one, (0,2)
    // the dark one again; (1,0) sees both in its window, so the nearer gray (dark) fills it.
    EXPECT_EQ(cells.at(0).picture(), "dark");
    EXPECT_EQ(cells.at(1).picture(), "light");
    EXPECT_EQ(cells.at(2).picture(), "dark");
    // Key 1000000 is row 1, column 0, since keys are row times 1000000 plus column. Its gray is
    // 0.3, which is 0.1 from dark and 0.5 from light, so dark wins.
    EXPECT_EQ(cells.at(1000000).picture(), "dark");
    for (const auto& [key, position] : cells) EXPECT_FALSE(position.isEmpty()) << key;
}

// ---- Preconditions ---------------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    bool mainPicture;
    // Ids cycle through p0 to p(distinctTiles - 1), so repeatedEntries adds entries without adding
    // pictures. With no tiles at all the loop body never runs.
    int distinctTiles, repeatedEntries;
    qint64 rows, columns, spacing;
    bool useAll;
    const char* title;
    const char* message;  // null: the run succeeds
};

class Preconditions : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Preconditions, RefuseWithTheExactTexts) {
    const RefusalCase& k = GetParam();
    GridGenerationInput input;
    if (k.mainPicture) {
        input.croppedMainImage = QImage(40, 30, QImage::Format_RGBA8888_Premultiplied);
        input.croppedMainImage.fill(Qt::darkCyan);
    }
    for (int i = 0; i < k.distinctTiles + k.repeatedEntries; ++i) {
        const QString id = QStringLiteral("p%1").arg(i % k.distinctTiles);
        input.images.append(id);
        // A repeated id overwrites the same tile, and its last fill wins.
        input.tileImages[id] = QImage(4, 4, QImage::Format_RGB32);
        input.tileImages[id].fill(QColor::fromHsv((i * 37) % 360, 200, 200));
    }
    input.rowCount = k.rows;
    input.columnCount = k.columns;
    input.duplicateSpacing = k.spacing;
    input.useAllPictures = k.useAll;
    bool progressed = false;
    const Result<GridGenerationOutput> result = generateMosaicLayout(
        input, [&](qint64, bool) { progressed = true; }, 2);
    if (!k.message) {
        ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
        expectCompleteAndSpaced(result.value().cells, k.rows, k.columns, k.spacing);
        return;
    }
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().title, QString(k.title));
    EXPECT_EQ(result.error().message, QString(k.message));
    EXPECT_FALSE(progressed);
}

// The main-picture check comes first even with no tiles. Spacing 2 needs 25 pictures, and 24 are
// refused even when six repeats raise the list to 30. A 2 x 2 grid with spacing 1 and four
// pictures succeeds because the window is clipped to the grid.
INSTANTIATE_TEST_SUITE_P(
    Messages, Preconditions,
    ::testing::Values(
        RefusalCase{"no main picture, no tiles", false, 0, 0, 10, 10, 0, false, "No Main Picture",
                    "Please add a Main Picture."},
        RefusalCase{"spacing 2 needs 25", true, 24, 0, 10, 10, 2, false,
                    "Add Tile Pictures or reduce Duplicate Spacing.",
                    "Need atleast 25 Tile Pictures for a Duplicate Spacing of 2.\n\nYou have "
                    "added 24 Tile Pictures."},
        RefusalCase{"repeated ids count once", true, 24, 6, 10, 10, 2, false,
                    "Add Tile Pictures or reduce Duplicate Spacing.",
                    "Need atleast 25 Tile Pictures for a Duplicate Spacing of 2.\n\nYou have "
                    "added 24 Tile Pictures."},
        RefusalCase{"use-all with more pictures than cells", true, 101, 0, 10, 10, 0, true,
                    "Increase the number of rows or columns.",
                    "Your mosaic of 10 rows and 10 columns has 100 positions to fill, while you "
                    "have added 101 tile pictures.\n\nIf you're looking to use each tile picture "
                    "atleast once, please increase the number of rows or columns."},
        RefusalCase{"no rows", true, 4, 0, 0, 10, 1, false, "The mosaic has no cells.",
                    "Set at least one row and one column, then generate the mosaic again."},
        RefusalCase{"no columns", true, 4, 0, 5, 0, 1, false, "The mosaic has no cells.",
                    "Set at least one row and one column, then generate the mosaic again."},
        RefusalCase{"grid smaller than the window", true, 4, 0, 2, 2, 1, false, nullptr, nullptr},
        RefusalCase{"spacing 0, one picture", true, 1, 3, 4, 5, 0, true, nullptr, nullptr}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            // Parameter names may hold only letters, digits and underscores, so every other
            // character becomes '_'. The cast keeps negative chars out of isalnum.
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

// ---- Progress ----------------------------------------------------------------------------------

TEST(GenerateMosaicLayout, ReportsEveryStepOnTheCallingThread) {
    // Seed 21, three tiles plus one repeat, a 2 x 3 lattice, spacing 0 and edge analysis on.
    RandomCase k{21, 3, 1, 2, 3, 0, true, true, false, 0};
    const GridGenerationInput input = randomInput(k);
    std::vector<std::pair<qint64, bool>> values;
    bool otherThread = false;
    const auto thread = std::this_thread::get_id();
    const Result<GridGenerationOutput> result = generateMosaicLayout(
        input,
        [&](qint64 percent, bool redraw) {
            values.emplace_back(percent, redraw);
            // Once set, the flag stays set, so one report from a worker thread fails the test.
            otherThread = otherThread || std::this_thread::get_id() != thread;
        },
        8);
    ASSERT_TRUE(result.ok());
    // The exact sequence for this input with eight threads. 5 and 30 come twice, and the redraw
    // flag turns true from 48 onward.
    const std::vector<std::pair<qint64, bool>> expected = {
        {5, false},  {5, false},  {7, false},  {10, false}, {12, false}, {15, false},
        {17, false}, {21, false}, {23, false}, {25, false}, {26, false}, {28, false},
        {30, false}, {30, false}, {33, false}, {36, false}, {48, true},  {56, true},
        {65, true},  {73, true},  {81, true},  {90, true}};
    EXPECT_EQ(values, expected);
    EXPECT_FALSE(otherThread);
}

// ---- A whole run on a collage ----------------------------------------------------------------

// Pictures made up on request: "dark..." ids are near black, "light..." ids near white.
class MadeUpPictures : public CollagePictureSource {
public:
    // The shade depends on the id's last digit. For example, "dark3" gives 10 + 9 = 19 and
    // "light7" gives 245 - 21 = 224.
    QImage getDrawingSizeImage(const QString& id, qint64) override {
        // Counts every request so the test can check each distinct picture is fetched once.
        ++requests;
        const int variation = id.back().digitValue() * 3;
        const int shade = id.startsWith("dark") ? 10 + variation : 245 - variation;
        QImage picture(24, 18, QImage::Format_RGB32);
        picture.fill(QColor(shade, shade, shade));
        return picture;
    }
    // Full-size requests go through the drawing-size path and are counted there too.
    QImage getCompleteSizeImage(const QString& id) override { return getDrawingSizeImage(id, 0); }
    int requests = 0;
};

TEST(GenerateMosaicLayout, FillsACollageEndToEnd) {
    GridCollage collage;
    MadeUpPictures pictures;
    collage.setPictureSource(&pictures);
    collage.changeRowCount(12);  // 12 x 16 cells on the 7200 x 5400 canvas
    // The main picture: white above, black below.
    QImage main(800, 600, QImage::Format_RGB32);
    main.fill(Qt::black);
    // The temporary painter ends at the end of this statement, leaving the upper 300 rows white.
    QPainter(&main).fillRect(0, 0, 800, 300, Qt::white);
    collage.setMainImagePath("main");
    collage.setMainImage(main);
    QStringList ids;
    for (int i = 0; i < 10; ++i) ids << QStringLiteral("dark%1").arg(i);
    for (int i = 0; i < 10; ++i) ids << QStringLiteral("light%1").arg(i);
    ids << "dark3";  // the same picture twice is analysed and counted once
    collage.setImages(ids);
    collage.setDuplicateSpacing(1);
    // A selection is set here so the test can check that installing a generation clears it to -1.
    collage.setSelectedImagePosition(5);

    GridGenerationInput input = makeGridGenerationInput(collage);
    // The cropped main picture keeps the 4:3 shape shared by the 800 x 600 source and the 7200 x
    // 5400 canvas.
    EXPECT_EQ(input.croppedMainImage.size(), QSize(1000, 750));
    // 21 ids but 20 requests: the repeated "dark3" is fetched once.
    EXPECT_EQ(pictures.requests, 20);
    Result<GridGenerationOutput> result = generateMosaicLayout(input, {}, 4);
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_EQ(result.value().imageAnalysisDict.size(), 20u);
    installGeneration(collage, std::move(result).value());

    EXPECT_EQ(collage.selectedImagePosition(), -1);
    EXPECT_TRUE(collage.needsMosaicReGeneration());
    expectCompleteAndSpaced(collage.picturePositionsDictionary(), 12, 16, 1);
    for (const auto& [key, position] : collage.picturePositionsDictionary()) {
        // Rows 0 to 5 cover the white half of 12 rows and must hold light pictures; rows 6 to 11
        // must hold dark ones.
        const bool upper = GridCollage::getRowCountIndexFromDictPosIndex(key) < 6;
        EXPECT_EQ(position.picture().startsWith("light"), upper) << "cell " << key;
    }
    // The edge between the halves lies between rows 5 and 6: those cells come first.
    const qint64 firstRow =
        GridCollage::getRowCountIndexFromDictPosIndex(collage.cellArrayByImportance().front());
    EXPECT_TRUE(firstRow == 5 || firstRow == 6) << firstRow;
    // The importance order and the background statistics each cover all 192 cells.
    EXPECT_EQ(collage.cellArrayByImportance().size(), 12u * 16u);
    EXPECT_EQ(collage.backgroundImageAnalysisDict().size(), 12u * 16u);
    ASSERT_TRUE(collage.imageAnalysisDict().has_value());
    EXPECT_EQ(collage.imageAnalysisDict()->size(), 20u);
}

}  // namespace
}  // namespace quillon
