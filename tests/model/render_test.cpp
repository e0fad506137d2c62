/*
 * Tests three things: how a collage picks the part of a picture to draw, how whole and banded
 * renders lay down the background, main picture, overlay and transparency, and how
 * RenderPictureCache decodes, reduces and lets go of tile pictures. Placement cases run as a
 * parameter table through the centred, face-aware and pan-zoom rules. Render cases use a tile-less
 * TestEngine, so each pixel comes from the background and main picture, and they are checked row
 * by row with rowIs. Cache cases give the collage a CountingSource and real JPEG files in a
 * temporary directory, then check sizes and counts to see which source each decode used.
 */
#include "base/programmererror.h"
#include "model/collage.h"
#include "model/collagerenderer.h"
#include "model/fixedgridcollage.h"
#include "model/originalpicture.h"
#include "model/pictureplacement.h"
#include "model/renderpicturecache.h"
#include "model/testengine.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace quillon {
namespace {

// The smallest engine: the base classes are only ever used through one. It draws no tiles, so
// renders show the background, the overlay and the transparency pass alone.
using TestCollage = TestEngine;

// Solid pictures, counting the full-size requests.
class CountingSource : public CollagePictureSource {
public:
    // Drawing-size requests always get a 20 x 20 solid picture and are not counted.
    QImage getDrawingSizeImage(const QString&, qint64) override { return solid(20, 20); }
    QImage getCompleteSizeImage(const QString& id) override {
        ++completeRequests;
        // Ids beginning with "missing" get a null image, which lets the cache test see a failed
        // decode.
        return id.startsWith("missing") ? QImage() : solid(400, 300);
    }
    QImage getOriginalImage(const QString& path,
                            const std::function<QSize(QSize)>& sizeFor) override {
        // Original-file reads go to the shared test reader together with the caller's size rule.
        return testing::readOriginalPicture(path, sizeFor);
    }
    static QImage solid(int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image;
    }
    // Atomic because the threaded cache test makes requests from eight threads at once before
    // reading it.
    std::atomic<int> completeRequests{0};
};

// A picture whose upper half (QImage rows from the top) is `top` and lower half `bottom`.
QImage halves(int w, int h, QColor top, QColor bottom) {
    // The lower colour fills everything first; with an odd height the extra row stays in the lower
    // part, since the top fill covers h / 2 rows.
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(bottom);
    QPainter painter(&image);
    // Source mode replaces pixels instead of blending, so a transparent or half-transparent top
    // colour is stored as given rather than leaving the lower fill showing through.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(0, 0, w, h / 2, top);
    return image;
}

::testing::AssertionResult rowIs(const QImage& image, int y, QColor expected, int tolerance = 1) {
    // Fails on the first pixel whose worst channel, alpha included, differs by more than the
    // tolerance; the default of 1 absorbs rounding from scaling and blending, while 0 demands
    // exact transparency.
    for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixelColor(x, y).rgba();
        const int worst = std::max(
            {std::abs(qRed(p) - expected.red()), std::abs(qGreen(p) - expected.green()),
             std::abs(qBlue(p) - expected.blue()), std::abs(qAlpha(p) - expected.alpha())});
        if (worst > tolerance) {
            return ::testing::AssertionFailure()
                   << "pixel (" << x << ", " << y << ") is " << qRed(p) << "," << qGreen(p) << ","
                   << qBlue(p) << "," << qAlpha(p);
        }
    }
    return ::testing::AssertionSuccess();
}

// ---- Placement rules ----------------------------------------------------------------------

enum class Rule { Centred, Face, Crop };

// Picture and target are sizes, face is the face box as fractions of the picture, crop is the
// starting pan-zoom, and expected is the source rectangle in picture pixels.
struct PlacementCase {
    const char* name;
    Rule rule;
    QSizeF picture;
    QSizeF target;
    QRectF face;
    PanZoomPos crop;
    QRectF expected;
    double expectedL;  // the crop's l afterwards (crop rule only)
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, GivesTheSourceRectangle) {
    const PlacementCase c = GetParam();
    // A copy, because the crop rule writes the sized l back through the pointer.
    PanZoomPos crop = c.crop;
    QRectF source;
    switch (c.rule) {
        case Rule::Centred:
            source = PicturePlacement::getCenteredFillRect(c.picture, c.target);
            // The target's offset at (5, 7) must not shift the centred rectangle away from the one
            // PicturePlacement gives.
            EXPECT_EQ(source,
                      Collage::getImageInsetRect(QImage(c.picture.toSize(), QImage::Format_RGB32),
                                                 QRectF(QPointF(5, 7), c.target), nullptr));
            break;
        case Rule::Face:
            source = PicturePlacement::getFaceAwareFillRect(c.picture, c.target, c.face);
            break;
        case Rule::Crop:
            // For CropInside, l = 0.5 makes the window 200 wide and, at the target's 2 : 1 shape,
            // 100 high; its centre at 0.75 x 300 = 225 gives y = 175. In the overflowing case the
            // window shrinks to 80 x 80 around x = 360, with y = 150 - 40 = 110, while l stays
            // 0.5.
            source =
                Collage::getImageInsetRectWithPanZoomSpecifiedImageSize(c.picture, c.target, &crop);
            // An unsized crop (l = -1) is given the largest window's share of the width: 300 / 400
            // = 0.75 for the wide picture, 300 / 300 = 1.0 for the tall one.
            EXPECT_DOUBLE_EQ(crop.l(), c.expectedL);
            break;
    }
    // Compared with a tolerance because the face and crop rules compute in floating point.
    EXPECT_NEAR(source.x(), c.expected.x(), 1e-9);
    EXPECT_NEAR(source.y(), c.expected.y(), 1e-9);
    EXPECT_NEAR(source.width(), c.expected.width(), 1e-9);
    EXPECT_NEAR(source.height(), c.expected.height(), 1e-9);
}

// Square targets take a 300 x 300 window, the largest the picture holds: in 400 x 300 it starts at
// x = (400 - 300) / 2 = 50, and with no face the face rule gives the same. For the right-edge
// face, the centre at 400 x 0.875 = 350 puts x at 200, and 200 + 300 > 400 holds it at 100. For
// the face at the top, hi = 400 x 0.95 x 1.1 = 418 would start the window at 118, and holding it
// inside the picture starts it at 100.
INSTANTIATE_TEST_SUITE_P(
    Rules, Placement,
    ::testing::Values(
        PlacementCase{
            "WideIntoSquare", Rule::Centred, {400, 300}, {100, 100}, {}, {}, {50, 0, 300, 300}, 0},
        PlacementCase{
            "TallIntoSquare", Rule::Centred, {300, 400}, {100, 100}, {}, {}, {0, 50, 300, 300}, 0},
        PlacementCase{
            "NoFaceIsCentred", Rule::Face, {400, 300}, {100, 100}, {}, {}, {50, 0, 300, 300}, 0},
        // x = 400 x 0.15 - 150 = -90, held at the left edge.
        PlacementCase{"FaceNearTheLeftEdge",
                      Rule::Face,
                      {400, 300},
                      {100, 100},
                      {0.1, 0.2, 0.1, 0.2},
                      {},
                      {0, 0, 300, 300},
                      0},
        PlacementCase{"FaceNearTheRightEdge",
                      Rule::Face,
                      {400, 300},
                      {100, 100},
                      {0.8, 0.2, 0.15, 0.2},
                      {},
                      {100, 0, 300, 300},
                      0},
        // hi = 400 x 0.8 x 1.1 = 352 lies above the centred window (50..350): moved up to 52.
        PlacementCase{"FaceTopAboveTheWindow",
                      Rule::Face,
                      {300, 400},
                      {100, 100},
                      {0.3, 0.6, 0.2, 0.2},
                      {},
                      {0, 52, 300, 300},
                      0},
        // A face taller than the window: centred on the face (230 - 150).
        PlacementCase{"FaceTallerThanTheWindow",
                      Rule::Face,
                      {300, 400},
                      {100, 100},
                      {0.3, 0.2, 0.4, 0.75},
                      {},
                      {0, 80, 300, 300},
                      0},
        // Moved up to the face top, then held inside the picture.
        PlacementCase{"FaceAtTheTop",
                      Rule::Face,
                      {300, 400},
                      {100, 100},
                      {0.3, 0.5, 0.4, 0.45},
                      {},
                      {0, 100, 300, 300},
                      0},
        PlacementCase{"UnsizedCropIsSized",
                      Rule::Crop,
                      {400, 300},
                      {100, 100},
                      {},
                      {0.5, 0.5, -1},
                      {50, 0, 300, 300},
                      0.75},
        PlacementCase{"UnsizedCropOfATallPicture",
                      Rule::Crop,
                      {300, 400},
                      {100, 100},
                      {},
                      {0.5, 0.5, -1},
                      {0, 50, 300, 300},
                      1.0},
        PlacementCase{"CropInside",
                      Rule::Crop,
                      {400, 300},
                      {200, 100},
                      {},
                      {0.25, 0.75, 0.5},
                      {0, 175, 200, 100},
                      0.5},
        // w = 200 would reach 460 > 400: the largest window around (0.9, 0.5) is 80 wide.
        PlacementCase{"OverflowingCropShrinks",
                      Rule::Crop,
                      {400, 300},
                      {100, 100},
                      {},
                      {0.9, 0.5, 0.5},
                      {320, 110, 80, 80},
                      0.5}),
    [](const auto& info) { return std::string(info.param.name); });

// A null crop pointer and an empty point list both throw ProgrammerError instead of producing a
// rectangle.
TEST(Placement, BadArgumentsAreProgrammerErrors) {
    EXPECT_THROW(Collage::getImageInsetRectWithPanZoomSpecifiedImageSize({4, 3}, {1, 1}, nullptr),
                 ProgrammerError);
    EXPECT_THROW(PicturePlacement::getBoundingRectOfPts({}), ProgrammerError);
}

TEST(Placement, PointOperations) {
    // (1, 1) to (4, 5) is a 3-4-5 triangle. A single point bounds to an empty rectangle at itself;
    // the three points span x from -1 to 3 and y from -2 to 6.
    EXPECT_DOUBLE_EQ(PicturePlacement::distanceBetweenPt1({1, 1}, {4, 5}), 5.0);
    EXPECT_EQ(PicturePlacement::getBoundingRectOfPts({{3, 4}}), QRectF(3, 4, 0, 0));
    EXPECT_EQ(PicturePlacement::getBoundingRectOfPts({{3, 4}, {-1, 6}, {2, -2}}),
              QRectF(-1, -2, 4, 8));
}

// ---- Render entry ---------------------------------------------------------------------------

class RenderEntry : public ::testing::Test {
protected:
    // Generation is marked done, so renders follow the background mode rather than the
    // before-generation screen preview that BackgroundModes tests.
    void SetUp() override {
        c.setWidth(40);
        c.setHeight(30);
        c.setNeedsMosaicReGeneration(false);
    }
    QImage render(bool actual, QSize size = {40, 30}) {
        return renderCollage(c, size, actual, 1, 1, nullptr);
    }
    TestCollage c;
};

TEST_F(RenderEntry, MainPictureStaysUprightWholeAndInBands) {
    c.setBackgroundIs(Collage::kBackgroundIsMainImage);
    c.setMainImage(halves(80, 60, Qt::red, Qt::blue));
    // The red upper half must land on row 0, so the main picture is drawn upright.
    const QImage whole = render(true);
    EXPECT_TRUE(rowIs(whole, 0, Qt::red));
    EXPECT_TRUE(rowIs(whole, 29, Qt::blue));

    // Bands starting at rows 0 and 20 must match the same rows of the whole render, each as its
    // own image 10 rows high.
    const QImage top = renderCollageBand(c, {40, 30}, 0, 10, true, nullptr, nullptr);
    const QImage bottom = renderCollageBand(c, {40, 30}, 20, 10, true, nullptr, nullptr);
    ASSERT_EQ(top.size(), QSize(40, 10));
    for (int y = 0; y < 10; ++y) {
        EXPECT_TRUE(rowIs(top, y, Qt::red));
        EXPECT_TRUE(rowIs(bottom, y, Qt::blue));
    }
}

TEST_F(RenderEntry, CropWindowsCountFromThePicturesLowerEdge) {
    // A window centred at three quarters of the height shows the upper half only.
    c.setHeight(15);
    c.setBackgroundIs(Collage::kBackgroundIsMainImage);
    c.setMainImage(halves(80, 60, Qt::red, Qt::blue));
    // l = 1 makes the window all 80 pixels wide and 80 x 15 / 40 = 30 high; its centre, 0.75 x 60
    // = 45 up from the lower edge, is row 15 from the top, so rows 0 to 29, the red half, fill the
    // canvas.
    c.setMainImagePanZoom(PanZoomPos(0.5, 0.75, 1.0));
    const QImage image = render(true, {40, 15});
    for (int y = 0; y < 15; ++y) EXPECT_TRUE(rowIs(image, y, Qt::red)) << y;
}

TEST_F(RenderEntry, BackgroundModes) {
    // No mode has been set yet, so this shows that the default draws the background colour.
    c.setBackgroundColor(QColor(0, 255, 0));
    EXPECT_TRUE(rowIs(render(true), 15, QColor(0, 255, 0)));

    c.setBackgroundIs(Collage::kBackgroundIsNone);
    EXPECT_TRUE(rowIs(render(true), 15, Qt::transparent, 0));
    c.setBackgroundIs(Collage::kBackgroundIsMainImage);  // with no main picture: nothing
    EXPECT_TRUE(rowIs(render(true), 15, Qt::transparent, 0));

    // Before generation the screen shows the main picture whatever the mode; export does not.
    c.setBackgroundIs(Collage::kBackgroundIsColor);
    c.setMainImage(halves(40, 30, Qt::red, Qt::red));
    // Marking regeneration as needed is what switches the screen render to the main-picture
    // preview.
    c.setNeedsMosaicReGeneration(true);
    EXPECT_TRUE(rowIs(render(false), 15, Qt::red));
    EXPECT_TRUE(rowIs(render(true), 15, QColor(0, 255, 0)));
}

TEST_F(RenderEntry, OverlayBlendsTheMainPictureOverTheTiles) {
    c.setBackgroundColor(Qt::black);
    c.setMainImage(halves(40, 30, Qt::red, Qt::red));
    EXPECT_TRUE(rowIs(render(true), 15, Qt::black));  // level 0: no visible change
    c.setMainImageOverlayLevel(0.5);
    // Over a black, tile-less background half of the red shows directly: 255 / 2 is about 128,
    // allowed to be off by 2.
    EXPECT_TRUE(rowIs(render(true), 15, QColor(128, 0, 0), 2));
}

TEST_F(RenderEntry, TransparentPartsOfTheMainPictureStayTransparent) {
    c.setBackgroundColor(QColor(0, 255, 0));
    c.setMainImage(halves(40, 30, Qt::transparent, QColor(255, 0, 0, 128)));
    // Checked for export and screen alike: the fully transparent top half leaves nothing of the
    // green background.
    for (const bool actual : {true, false}) {
        const QImage image = render(actual);
        EXPECT_TRUE(rowIs(image, 5, Qt::transparent, 0)) << actual;
        // Half-transparent parts keep the colour below at half its alpha.
        EXPECT_TRUE(rowIs(image, 25, QColor(0, 255, 0, 128), 1)) << actual;
    }
}

TEST_F(RenderEntry, LeavesThePainterAsItFoundIt) {
    c.setMainImage(halves(40, 30, Qt::transparent, Qt::red));
    c.setMainImageOverlayLevel(0.3);
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // A non-default opacity would show a draw that sets opacity to 1 instead of restoring what it
    // found.
    painter.setOpacity(0.8);
    const QTransform before = painter.transform();
    // An overlay level of 0.3 and a transparent half give the draw overlay and transparency work
    // to do before the painter state is compared.
    c.drawYourselfOnCurrentContext(painter, 40, 30, 0, 30, true, 0, 100, nullptr);
    EXPECT_EQ(painter.transform(), before);
    EXPECT_EQ(painter.opacity(), 0.8);
    EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_SourceOver);
    EXPECT_FALSE(painter.testRenderHint(QPainter::SmoothPixmapTransform));
    EXPECT_FALSE(painter.hasClipping());
}

// ---- Reduced main picture -------------------------------------------------------------------

TEST(CroppedMainImage, HasTheCanvasShapeAtAThousandPixelsAndStaysUpright) {
    struct Case {
        qint64 width, height;
        QSize expected;
    };
    // The longer side becomes 1000 and the other follows the canvas ratio: 1000 x 5400 / 7200 =
    // 750, and 1000 x 1000 / 3001 = 333.2 gives 333.
    for (const Case& k : {Case{7200, 5400, {1000, 750}}, Case{5400, 7200, {750, 1000}},
                          Case{3000, 3000, {1000, 1000}}, Case{3001, 1000, {1000, 333}}}) {
        TestCollage c;
        c.setWidth(k.width);
        c.setHeight(k.height);
        // Even without a main picture the size already follows the canvas.
        EXPECT_EQ(c.getCroppedMainImage().size(), k.expected) << k.width << "x" << k.height;
        // The square picture is cropped to the canvas shape, and its red top must stay on row 0.
        c.setMainImage(halves(1600, 1600, Qt::red, Qt::blue));
        const QImage reduced = c.getCroppedMainImage();
        ASSERT_EQ(reduced.size(), k.expected);
        EXPECT_EQ(reduced.format(), QImage::Format_RGBA8888_Premultiplied);
        EXPECT_TRUE(rowIs(reduced, 0, Qt::red));
        EXPECT_TRUE(rowIs(reduced, reduced.height() - 1, Qt::blue));
    }
}

TEST(CroppedMainImage, TransparentWithoutAMainPicture) {
    TestCollage c;
    // A fresh collage's canvas gives 1000 x 750, and the result is a fully transparent picture,
    // not a null one.
    const QImage reduced = c.getCroppedMainImage();
    ASSERT_EQ(reduced.size(), QSize(1000, 750));
    EXPECT_TRUE(rowIs(reduced, 300, Qt::transparent, 0));
}

// ---- Picture cache ----------------------------------------------------------------------------

class PictureCache : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        c.setPictureSource(&source);
    }
    // Members are destroyed in reverse order, so c goes before the source it points to and before
    // the directory holding its files.
    QTemporaryDir dir;
    CountingSource source;
    TestCollage c;
};

TEST_F(PictureCache, DecodesEachPictureOnceWhateverTheThreads) {
    const QStringList ids = {"A", "B", "C", "D", "E"};
    RenderPictureCache cache(c);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // Each of the eight threads makes 200 requests, cycling through the five ids from a different
    // starting point so that threads race for the same pictures. Five full-size requests and five
    // decodes mean each id was decoded once and shared.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const QImage image = cache.picture(ids[(i + t) % ids.size()], true, {400, 300});
                if (image.size() != QSize(400, 300)) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(source.completeRequests, 5);
    EXPECT_EQ(cache.decodedCount(), 5);
    // A null picture from the source gives a null result, and so does an empty id.
    EXPECT_TRUE(cache.picture("missing", true, {10, 10}).isNull());
    EXPECT_TRUE(cache.picture("", true, {10, 10}).isNull());
}

TEST_F(PictureCache, ReducesToWhatTheCellShows) {
    // A 1200 x 900 file shown in 30 x 30 cells: the cell shows a 900 x 900 square of it, so
    // the cell's pixels need a thirtieth of the picture.
    const QString path = dir.filePath("big.jpg");
    // Saved as a real JPEG so that the cache can decode the file itself at a reduced size.
    ASSERT_TRUE(halves(1200, 900, Qt::red, Qt::blue).save(path, "jpeg"));
    c.md5ToPathsDictionary()["P"] = path;
    c.insertNsImage("P", CountingSource::solid(120, 90));
    RenderPictureCache cache(c);
    const QImage reduced = cache.picture("P", true, {30, 30});
    // In numbers: 1200 / 30 = 40 and 900 / 30 = 30.
    EXPECT_EQ(reduced.size(), QSize(40, 30));
    EXPECT_EQ(source.completeRequests, 0);  // the file, not the store's copy
    // The store's copy is reduced the same way when the file cannot be used.
    c.md5ToPathsDictionary()["Q"] = dir.filePath("gone.jpg");
    c.insertNsImage("Q", CountingSource::solid(120, 90));
    // With the path gone, the 120 x 90 copy shows a 90 x 90 square, three times the cell, and
    // shrinks to 40 x 30.
    EXPECT_EQ(cache.picture("Q", true, {30, 30}).size(), QSize(40, 30));
    // A cell as large as the part it shows gets the whole picture.
    c.md5ToPathsDictionary()["R"] = path;
    c.insertNsImage("R", CountingSource::solid(120, 90));
    EXPECT_EQ(cache.picture("R", true, {900, 900}).size(), QSize(1200, 900));
}

// Stages that show A and B, then B, then C: A goes after stage 0, B after stage 1.
TEST_F(PictureCache, RecordedStagesLetEachPictureGoAfterTheLastStageShowingIt) {
    const std::vector<QStringList> shown = {{"A", "B"}, {"B"}, {"C"}};
    RenderPictureCache cache(c);
    // recordStages calls the lambda for stages 0 to 2, so the cache learns each id's last stage
    // before it decodes anything.
    cache.recordStages(3, [&](int stage) {
        for (const QString& id : shown[std::size_t(stage)]) {
            EXPECT_TRUE(cache.picture(id, true, {10, 10}).isNull());  // recorded, not decoded
        }
    });
    EXPECT_EQ(source.completeRequests, 0);
    std::vector<int> held;
    // Replaying the stages: after stage 0 only B is still held, after stage 1 nothing is, and C,
    // decoded in stage 2, goes at once. A and B held together make the peak of 2.
    for (int stage = 0; stage < 3; ++stage) {
        for (const QString& id : shown[std::size_t(stage)]) {
            EXPECT_FALSE(cache.picture(id, true, {10, 10}).isNull());
        }
        cache.releaseAfterStage(stage);
        held.push_back(cache.heldCount());
    }
    EXPECT_EQ(held, (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(cache.decodedCount(), 3);
    EXPECT_EQ(cache.peakHeldCount(), 2);
    EXPECT_EQ(cache.redecodedCount(), 0);
    // A drawing that asks again for a picture let go still gets it, decoded again and counted.
    EXPECT_FALSE(cache.picture("A", true, {10, 10}).isNull());
    EXPECT_EQ(cache.redecodedCount(), 1);
}

// A JPEG of the given picture whose EXIF block says "rotate 90 degrees clockwise to view".
QByteArray jpegTurnedClockwise(const QImage& image) {
    // The picture is first encoded as an ordinary JPEG in memory.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "jpeg"));
    static const char tiff[] =
        "MM\0\x2A\0\0\0\x08"                  // big-endian TIFF header, first IFD at 8
        "\0\x01"                              // one entry
        "\x01\x12\0\x03\0\0\0\x01\0\x06\0\0"  // Orientation, SHORT, 1 value: 6
        "\0\0\0\0";                           // no next IFD
    // Explicit lengths keep the embedded zero bytes; sizeof - 1 leaves out the literal's
    // terminating zero.
    const QByteArray exif = QByteArray("Exif\0\0", 6) + QByteArray(tiff, sizeof(tiff) - 1);
    QByteArray segment("\xFF\xE1", 2);
    // The segment's two-byte big-endian length counts its own two bytes as well as the payload,
    // hence + 2.
    const int length = int(exif.size()) + 2;
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(exif);
    QByteArray jpeg = buffer.data();
    jpeg.insert(2, segment);  // right after the start-of-image marker
    return jpeg;
}

TEST_F(PictureCache, ReducedDecodeKeepsTheFilesOrientation) {
    // Stored 400 x 200 with a red left half: upright it is 200 x 400 with red on top.
    QImage stored(400, 200, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    // The temporary painter is destroyed at the end of the statement, so the fill is complete
    // before the image is saved.
    QPainter(&stored).fillRect(0, 0, 200, 200, Qt::red);
    QFile file(dir.filePath("turned.jpg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpegTurnedClockwise(stored));
    file.close();
    c.md5ToPathsDictionary()["P"] = file.fileName();
    // The store's copy is solid dark cyan, so red and blue in the result show that the file was
    // decoded.
    c.insertNsImage("P", CountingSource::solid(50, 100));

    RenderPictureCache cache(c);
    const QImage reduced = cache.picture("P", true, {20, 20});
    // Upright the file is 200 x 400; the 20 x 20 cell shows a 200 x 200 square, ten times the
    // cell, which gives 20 x 40. A decode that ignored the orientation would come out 40 x 20.
    ASSERT_EQ(reduced.size(), QSize(20, 40));
    // Row 5 lies in the red upper half and row 35 in the blue lower half; the loose threshold of
    // 200 allows for JPEG loss.
    EXPECT_GT(qRed(reduced.pixel(10, 5)), 200);
    EXPECT_GT(qBlue(reduced.pixel(10, 35)), 200);
}

TEST_F(PictureCache, ScreenPicturesAreTheCollagesOwn) {
    const QImage screen = CountingSource::solid(12, 9);
    c.insertNsImage("P", screen);
    RenderPictureCache cache(c);
    // Screen requests (false) return the inserted image itself: equal cache keys mean shared data,
    // not a decoded or scaled copy.
    EXPECT_EQ(cache.picture("P", false, {1, 1}).cacheKey(), screen.cacheKey());
}

}  // namespace
}  // namespace quillon
