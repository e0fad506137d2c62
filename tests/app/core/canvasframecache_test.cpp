#include "app/core/canvasframecache.h"
#include "app/core/canvaseditdamage.h"
#include "mosaic/gridcollage.h"
#include "mosaic/hexagoncollage.h"
#include "mosaic/reducedmosaic.h"

#include "model/uniformdistances.h"
#include "testpictures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineF>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <ostream>

namespace quillon {
namespace {

class Pictures : public CollagePictureSource {
public:
    QImage getDrawingSizeImage(const QString& id, qint64) override {
        return testing::makeTestPicture(id.toInt());
    }
    QImage getCompleteSizeImage(const QString& id) override { return getDrawingSizeImage(id, 0); }
};

int worstDifference(const QImage& a, const QImage& b) {
    EXPECT_EQ(a.size(), b.size());
    if (a.size() != b.size()) return 255;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return worst;
}

qint64 area(const QRegion& region) {
    qint64 pixels = 0;
    for (const QRect& rect : region) pixels += qint64(rect.width()) * rect.height();
    return pixels;
}

// A generated mosaic: every cell filled, distances for the tint, a main picture laid over.
void fill(FixedGridCollage& collage, const std::vector<qint64>& keys) {
    collage.setMainImage(testing::makeTestPicture(99, 160, 120));
    collage.setMainImageOverlayLevel(0.2);
    collage.setCellSpacing(0.05);
    int n = 0;
    for (const qint64 key : keys) {
        Position cell(QString::number(n % 17));
        cell.setMirror(n % 3 == 0);
        cell.setImageRiersemmaDiffWithCell(uniformDistances(double(n % 5) * 60.0));
        collage.picturePositionsDictionary()[key] = cell;
        ImageRGBInfo colour;
        colour.r = (n % 7) / 7.0;
        colour.g = (n % 11) / 11.0;
        colour.b = 0.4;
        collage.backgroundImageAnalysisDict()[key] = colour;
        ++n;
    }
    collage.setNeedsMosaicReGeneration(false);
}

// A grid of rows rows, every cell filled.
std::unique_ptr<FixedGridCollage> filledGrid(qint64 rows) {
    auto grid = std::make_unique<GridCollage>();
    grid->changeRowCount(rows);
    std::vector<qint64> keys;
    for (qint64 r = 0; r < grid->rowCount(); ++r) {
        for (qint64 c = 0; c < grid->columnCount(); ++c) {
            keys.push_back(GridCollage::getDictPosIndexFromRowCountIndex(r, c));
        }
    }
    fill(*grid, keys);
    return grid;
}

struct FrameCase {
    const char* name;
    std::function<std::unique_ptr<FixedGridCollage>()> make;
    double zoom;
    QPointF centre;
};

void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.name; }

class CanvasFrameUpdate : public ::testing::TestWithParam<FrameCase> {};

// A press on one tile, a drag across the canvas and a release on another (a swap), each step
// drawn again only where it changed: the frame stays what a whole render gives, and each step
// draws a small part of it.
TEST_P(CanvasFrameUpdate, AGestureRedrawsOnlyTheCellsItTouches) {
    Pictures pictures;
    std::unique_ptr<FixedGridCollage> collage = GetParam().make();
    collage->setPictureSource(&pictures);
    const CanvasTransform view(QSizeF(420, 300),
                               QSizeF(double(collage->width()), double(collage->height())),
                               GetParam().zoom, GetParam().centre);
    const QSizeF zoomed = view.zoomedSize();
    // Two tiles apart from each other, both in view, pressed at their centres.
    const auto tileNear = [&](QPointF viewPoint) {
        qint64 nearest = -1;
        double best = 1e300;
        for (const auto& [key, position] : collage->picturePositionsDictionary()) {
            const QPointF centre = view.drawingToView().map(
                CanvasEditDamage::cellRect(*collage, key, zoomed)->center());
            const double distance = QLineF(centre, viewPoint).length();
            if (distance < best) {
                best = distance;
                nearest = key;
            }
        }
        return nearest;
    };
    const qint64 fromKey = tileNear(QPointF(120, 110));
    const qint64 toKey = tileNear(QPointF(300, 190));
    ASSERT_NE(fromKey, toKey);
    const QPointF from = CanvasEditDamage::cellRect(*collage, fromKey, zoomed)->center();
    const QPointF to = CanvasEditDamage::cellRect(*collage, toKey, zoomed)->center();
    ASSERT_EQ(collage->ptLiesIn(from, zoomed.width(), zoomed.height()), fromKey);
    ASSERT_EQ(collage->ptLiesIn(to, zoomed.width(), zoomed.height()), toKey);
    collage->picturePositionsDictionary().at(toKey).setPicture(QStringLiteral("20"));
    const QString fromPicture = collage->picturePositionsDictionary().at(fromKey).picture();
    const QString toPicture = collage->picturePositionsDictionary().at(toKey).picture();

    CanvasFrameCache cache;
    cache.render(*collage, view, 1.0, 1, 2);
    const qint64 frameArea = qint64(cache.frame().width()) * cache.frame().height();

    quint64 version = 1;
    const auto step = [&](const char* what, QPointF at, const std::function<void()>& call) {
        const CanvasEditDamage damage(*collage, zoomed, at);
        call();
        const std::optional<std::vector<QRectF>> rects = damage.changedRects(*collage);
        ASSERT_TRUE(rects) << what;
        std::vector<QRectF> inView;
        for (const QRectF& rect : *rects) inView.push_back(view.drawingToView().mapRect(rect));
        cache.update(*collage, view, 1.0, inView, ++version, 2);
        EXPECT_LE(
            worstDifference(cache.frame(), CanvasFrameCache::renderFrame(*collage, view, 1.0, 1)),
            1)
            << what;
        EXPECT_LT(area(cache.lastDrawnRegion()), frameArea / 5) << what;
    };
    step("press", from, [&] { collage->mouseDownAt(from, zoomed.width(), zoomed.height(), {}); });
    EXPECT_FALSE(cache.lastDrawnRegion().isEmpty());
    const QPointF middle = (from + to) / 2.0;
    step("drag", middle,
         [&] { collage->mouseDraggedAt(middle, zoomed.width(), zoomed.height(), {}); });
    step("drag on", to, [&] { collage->mouseDraggedAt(to, zoomed.width(), zoomed.height(), {}); });
    step("release", to, [&] { collage->mouseUpAt(to, zoomed.width(), zoomed.height(), {}); });
    EXPECT_EQ(collage->picturePositionsDictionary().at(toKey).picture(), fromPicture);
    EXPECT_EQ(collage->picturePositionsDictionary().at(fromKey).picture(), toPicture);
    // A press on the selected tile shows nothing new.
    step("press again", to, [&] { collage->mouseDownAt(to, zoomed.width(), zoomed.height(), {}); });
    EXPECT_TRUE(cache.lastDrawnRegion().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Engines, CanvasFrameUpdate,
    ::testing::Values(
        FrameCase{"gridFitted", [] { return filledGrid(14); }, 1.0, QPointF(0.5, 0.5)},
        FrameCase{"gridZoomedOffCentre", [] { return filledGrid(40); }, 3.0, QPointF(0.3, 0.6)},
        FrameCase{"circles",
                  [] {
                      auto hexagon = std::make_unique<HexagonCollage>();
                      hexagon->setShape(HexagonPosition::HexShapeCircle);
                      hexagon->setRowCount(13);
                      hexagon->setColumnCount(17);
                      fill(*hexagon, hexagon->cellKeysInLatticeOrder());
                      return std::unique_ptr<FixedGridCollage>(std::move(hexagon));
                  },
                  1.0, QPointF(0.5, 0.5)},
        FrameCase{"pointedHexagonsZoomed",
                  [] {
                      auto hexagon = std::make_unique<HexagonCollage>();
                      hexagon->setShape(HexagonPosition::HexShapePointedHexagon);
                      hexagon->setRowCount(31);
                      hexagon->setColumnCount(41);
                      fill(*hexagon, hexagon->cellKeysInLatticeOrder());
                      return std::unique_ptr<FixedGridCollage>(std::move(hexagon));
                  },
                  2.5, QPointF(0.6, 0.4)}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

TEST(CanvasFrameCache, AFrameForAnotherViewIsDrawnWhole) {
    Pictures pictures;
    GridCollage grid;
    grid.setPictureSource(&pictures);
    const QSizeF size(double(grid.width()), double(grid.height()));
    CanvasFrameCache cache;
    cache.render(grid, CanvasTransform(QSizeF(200, 150), size), 1.0, 1, 1);
    const CanvasTransform zoomed(QSizeF(200, 150), size, 2.0);
    EXPECT_FALSE(cache.showsView(zoomed, 1.0));
    cache.update(grid, zoomed, 1.0, {QRectF(0, 0, 10, 10)}, 2, 1);
    EXPECT_TRUE(cache.isCurrent(zoomed, 1.0, 2));
    EXPECT_EQ(cache.lastDrawnRegion(), QRegion(cache.frame().rect()));
}

// The mean of each block x block square of a picture, as 4 channels a block.
std::vector<double> blockMeans(const QImage& image, int block) {
    std::vector<double> means;
    for (int y0 = 0; y0 + block <= image.height(); y0 += block) {
        for (int x0 = 0; x0 + block <= image.width(); x0 += block) {
            double sums[4] = {0, 0, 0, 0};
            for (int y = y0; y < y0 + block; ++y) {
                for (int x = x0; x < x0 + block; ++x) {
                    const QRgb p = image.pixel(x, y);
                    sums[0] += qRed(p);
                    sums[1] += qGreen(p);
                    sums[2] += qBlue(p);
                    sums[3] += qAlpha(p);
                }
            }
            for (const double sum : sums) means.push_back(sum / (block * block));
        }
    }
    return means;
}

// The largest difference of a channel's mean over block x block squares between frame (a view
// of collage at one device pixel a point) and the tiles drawn one by one where every cell has
// pixels of its own (eight device pixels a point).
double worstBlockAgainstTiles(const Collage& collage, const CanvasTransform& view,
                              const QImage& frame, int block) {
    const std::vector<double> drawn = blockMeans(frame, block);
    const std::vector<double> tiles =
        blockMeans(CanvasFrameCache::renderFrame(collage, view, 8.0, 4), 8 * block);
    EXPECT_EQ(drawn.size(), tiles.size());
    if (drawn.size() != tiles.size()) return 255.0;
    double worst = 0.0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        worst = std::max(worst, std::abs(drawn[i] - tiles[i]));
    }
    return worst;
}

struct ReducedCase {
    const char* name;
    qint64 rows;
    double zoom;
    QPointF centre;
    // Blocks of the frame compared, in device pixels, and the largest difference of a channel's
    // mean there: a block's edge blends a little of its neighbours, far less than a tile turned
    // over or not mirrored (26 and more where the cells are 3 pixels or more).
    int block;
    double worst;
};

void PrintTo(const ReducedCase& c, std::ostream* out) { *out << c.name; }

class ReducedCells : public ::testing::TestWithParam<ReducedCase> {};

// Cells a few device pixels wide or less are drawn from the mosaic reduced to a block of pixels
// a cell: it shows what the tiles show (their top rows up, mirrored where they are, tinted), as
// far as its pixels can, and a swap drawn under its damage leaves the frame a whole render gives.
TEST_P(ReducedCells, ShowWhatTheTilesShowAndFollowASwap) {
    Pictures pictures;
    const qint64 rows = GetParam().rows;
    std::unique_ptr<FixedGridCollage> collage = filledGrid(rows);
    collage->setPictureSource(&pictures);
    const CanvasTransform view(QSizeF(120, 90),
                               QSizeF(double(collage->width()), double(collage->height())),
                               GetParam().zoom, GetParam().centre);
    const QSizeF zoomed = view.zoomedSize();
    ASSERT_LT(zoomed.height() / double(rows), double(ReducedMosaic::kLargestCellSide));

    CanvasFrameCache cache;
    cache.render(*collage, view, 1.0, 1, 4);
    // Compared with the tiles drawn one by one, block by block.
    EXPECT_LT(worstBlockAgainstTiles(*collage, view, cache.frame(), GetParam().block),
              GetParam().worst);

    // A swap of two tiles far apart in view, of pictures of other colours, drawn under its
    // damage only.
    const QRectF shown = view.visiblePart();
    const auto keyAt = [&](double x, double y) {
        const QPointF at((shown.x() + x * shown.width()) * zoomed.width(),
                         (shown.y() + y * shown.height()) * zoomed.height());
        const double cellH = zoomed.height() / double(rows);
        const double cellW = static_cast<const GridCollage&>(*collage).cellWByH() * cellH;
        return GridCollage::getDictPosIndexFromRowCountIndex(rows - 1 - qint64(at.y() / cellH),
                                                             qint64(at.x() / cellW));
    };
    const qint64 fromKey = keyAt(0.3, 0.7);
    const qint64 toKey = keyAt(0.9, 0.2);
    ASSERT_TRUE(collage->picturePositionsDictionary().count(fromKey));
    ASSERT_TRUE(collage->picturePositionsDictionary().count(toKey));
    collage->picturePositionsDictionary().at(fromKey).setPicture(QStringLiteral("3"));
    collage->picturePositionsDictionary().at(toKey).setPicture(QStringLiteral("12"));
    cache.render(*collage, view, 1.0, 2, 4);
    const QImage before = cache.frame();
    const QPointF from = CanvasEditDamage::cellRect(*collage, fromKey, zoomed)->center();
    const QPointF to = CanvasEditDamage::cellRect(*collage, toKey, zoomed)->center();
    quint64 version = 2;
    for (const auto& [at, call] : std::vector<std::pair<QPointF, std::function<void()>>>{
             {from, [&] { collage->mouseDownAt(from, zoomed.width(), zoomed.height(), {}); }},
             {to, [&] { collage->mouseDraggedAt(to, zoomed.width(), zoomed.height(), {}); }},
             {to, [&] { collage->mouseUpAt(to, zoomed.width(), zoomed.height(), {}); }}}) {
        const CanvasEditDamage damage(*collage, zoomed, at);
        call();
        const std::optional<std::vector<QRectF>> rects = damage.changedRects(*collage);
        ASSERT_TRUE(rects);
        std::vector<QRectF> inView;
        for (const QRectF& rect : *rects) inView.push_back(view.drawingToView().mapRect(rect));
        cache.update(*collage, view, 1.0, inView, ++version, 4);
        EXPECT_LT(area(cache.lastDrawnRegion()), 120 * 90 / 5);
    }
    ASSERT_EQ(collage->picturePositionsDictionary().at(toKey).picture(), QStringLiteral("3"));
    CanvasFrameCache fresh;
    fresh.render(*collage, view, 1.0, version, 4);
    EXPECT_LE(worstDifference(cache.frame(), fresh.frame()), 1);
    EXPECT_GT(worstDifference(cache.frame(), before), 8);
}

INSTANTIATE_TEST_SUITE_P(
    CellSizes, ReducedCells,
    ::testing::Values(ReducedCase{"subPixel", 150, 1.0, {0.5, 0.5}, 10, 6.0},
                      ReducedCase{"onePixelAndAHalf", 60, 1.0, {0.5, 0.5}, 3, 12.0},
                      ReducedCase{"threePixels", 30, 1.0, {0.5, 0.5}, 2, 16.0},
                      ReducedCase{"sixPixels", 15, 1.0, {0.5, 0.5}, 2, 16.0},
                      // A part of the mosaic in view: the picture holds only that part.
                      ReducedCase{"threePixelsZoomedOffCentre", 120, 4.0, {0.3, 0.6}, 2, 16.0},
                      ReducedCase{"subPixelZoomedToACorner", 300, 2.0, {0.8, 0.2}, 10, 6.0}),
    [](const ::testing::TestParamInfo<ReducedCase>& info) { return info.param.name; });

// A lattice of shape with rows x columns places, every cell filled, each picture over patches
// of some twenty places across: far larger than a pixel, so that the frame shows the pictures'
// colours.
std::unique_ptr<FixedGridCollage> filledLattice(qint64 shape, qint64 rows, qint64 columns) {
    auto hexagon = std::make_unique<HexagonCollage>();
    hexagon->setShape(shape);
    hexagon->setRowCount(rows);
    hexagon->setColumnCount(columns);
    fill(*hexagon, hexagon->cellKeysInLatticeOrder());
    for (const qint64 key : hexagon->cellKeysInLatticeOrder()) {
        const qint64 row = HexagonCollage::getRowCountIndexFromDictPosIndex(key) + 2;
        const qint64 column = HexagonCollage::getColCountIndexFromDictPosIndex(key) + 2;
        hexagon->picturePositionsDictionary().at(key).setPicture(
            QString::number((row / 20 * 7 + column / 20) % 17));
    }
    return hexagon;
}

struct SmallLatticeCase {
    const char* name;
    qint64 shape;
    // The lattice's places: cells of half a device pixel at 260 x 300, of one and a half at
    // 90 x 100.
    qint64 rows;
    qint64 columns;
    double zoom;
    QPointF centre;
};

void PrintTo(const SmallLatticeCase& c, std::ostream* out) { *out << c.name; }

class SmallLatticeCells : public ::testing::TestWithParam<SmallLatticeCase> {};

// Circles, hexagons and diamonds of a device pixel or two are drawn as their tiles' colours over
// their areas: block by block the frame shows what the tiles drawn one by one show, and a change
// drawn under its damage leaves the frame a whole render gives.
TEST_P(SmallLatticeCells, ShowTheirTilesColoursAndFollowASwap) {
    Pictures pictures;
    std::unique_ptr<FixedGridCollage> collage =
        filledLattice(GetParam().shape, GetParam().rows, GetParam().columns);
    collage->setPictureSource(&pictures);
    const CanvasTransform view(QSizeF(120, 90),
                               QSizeF(double(collage->width()), double(collage->height())),
                               GetParam().zoom, GetParam().centre);
    const QSizeF zoomed = view.zoomedSize();
    const QSizeF cell = HexagonPosition::getPictureContainingRectSpacingWidth(
                            0.0, 0.0,
                            static_cast<const HexagonCollage&>(*collage).latticeFor(
                                zoomed.width(), zoomed.height()),
                            0, 0)
                            .size();
    ASSERT_LT(std::max(cell.width(), cell.height()), 2.0);

    CanvasFrameCache cache;
    cache.render(*collage, view, 1.0, 1, 4);
    // Compared with the tiles drawn one by one in 10 x 10 pixel blocks: a block's edge takes some
    // cells of its neighbours and the lattice's edge fades a little differently (the worst block's
    // channel differs by 1 to 4), far less than wrong tile colours do (red and blue swapped: 31 to
    // 60).
    EXPECT_LT(worstBlockAgainstTiles(*collage, view, cache.frame(), 10), 8.0);

    // Three tiles side by side given another picture and no tint, drawn under their damage only.
    const QRectF shown = view.visiblePart();
    const QPointF target((shown.x() + 0.3 * shown.width()) * zoomed.width(),
                         (shown.y() + 0.6 * shown.height()) * zoomed.height());
    const qint64 key = collage->ptLiesIn(target, zoomed.width(), zoomed.height());
    ASSERT_GE(key, 0);
    cache.render(*collage, view, 1.0, 2, 4);
    const QImage before = cache.frame();
    std::vector<QRectF> damage;
    for (const qint64 changed : {key, key + 2, key + 4}) {
        Position& position = collage->picturePositionsDictionary().at(changed);
        position.setPicture(position.picture() == QStringLiteral("12") ? QStringLiteral("5")
                                                                       : QStringLiteral("12"));
        position.setImageRiersemmaDiffWithCell(std::nullopt);
        damage.push_back(
            view.drawingToView().mapRect(*CanvasEditDamage::cellRect(*collage, changed, zoomed)));
    }
    cache.update(*collage, view, 1.0, damage, 3, 4);
    EXPECT_LT(area(cache.lastDrawnRegion()), 120 * 90 / 20);
    CanvasFrameCache fresh;
    fresh.render(*collage, view, 1.0, 3, 4);
    EXPECT_LE(worstDifference(cache.frame(), fresh.frame()), 1);
    EXPECT_GT(worstDifference(cache.frame(), before), 0);
}

// A lattice of one picture, untinted, is one even colour inside its edges: no beat between the
// lattice's rows and columns and the pixels shows as stripes (covering each pixel only as far
// as the cells' rectangles meet it gives stripes of up to 39 levels).
TEST_P(SmallLatticeCells, ALatticeOfOnePictureIsEven) {
    Pictures pictures;
    std::unique_ptr<FixedGridCollage> collage =
        filledLattice(GetParam().shape, GetParam().rows, GetParam().columns);
    collage->setPictureSource(&pictures);
    collage->setMainImageOverlayLevel(0.0);
    for (const qint64 key : static_cast<HexagonCollage&>(*collage).cellKeysInLatticeOrder()) {
        Position& position = collage->picturePositionsDictionary().at(key);
        position.setPicture(QStringLiteral("4"));
        position.setImageRiersemmaDiffWithCell(std::nullopt);
    }
    const CanvasTransform view(QSizeF(120, 90),
                               QSizeF(double(collage->width()), double(collage->height())),
                               GetParam().zoom, GetParam().centre);
    CanvasFrameCache cache;
    cache.render(*collage, view, 1.0, 1, 4);
    const QImage& frame = cache.frame();
    // The pixels of the middle of the view, well inside the lattice.
    int least = 3 * 255;
    int most = 0;
    for (int y = 35; y < 55; ++y) {
        for (int x = 30; x < 90; ++x) {
            const QRgb pixel = frame.pixel(x, y);
            const int level = qRed(pixel) + qGreen(pixel) + qBlue(pixel);
            least = std::min(least, level);
            most = std::max(most, level);
        }
    }
    EXPECT_LE(most - least, 6);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SmallLatticeCells,
    ::testing::Values(
        SmallLatticeCase{
            "flatHexagons", HexagonPosition::HexShapeFlatHexagon, 260, 300, 1.0, {0.5, 0.5}},
        SmallLatticeCase{
            "pointedHexagons", HexagonPosition::HexShapePointedHexagon, 260, 300, 1.0, {0.5, 0.5}},
        SmallLatticeCase{
            "circlesZoomedOffCentre", HexagonPosition::HexShapeCircle, 260, 300, 1.5, {0.3, 0.6}},
        SmallLatticeCase{"diamonds", HexagonPosition::HexShapeDiamond, 260, 300, 1.0, {0.5, 0.5}},
        SmallLatticeCase{"flatHexagonsOfAPixelAndAHalf",
                         HexagonPosition::HexShapeFlatHexagon,
                         90,
                         100,
                         1.0,
                         {0.5, 0.5}},
        SmallLatticeCase{
            "circlesOfAPixelAndAHalf", HexagonPosition::HexShapeCircle, 90, 100, 1.0, {0.5, 0.5}}),
    [](const ::testing::TestParamInfo<SmallLatticeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quillon
