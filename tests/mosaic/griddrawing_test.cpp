/*
 * Checks how a grid collage draws by rendering it and sampling pixels against expected colours, in
 * whole renders (renderCollage), single bands (renderCollageBand) and clipped areas
 * (drawYourselfOnCurrentContext). PictureSource serves stored QImages by id and counts requests,
 * so tests can also check how often each picture is fetched. GridDrawing sets up a 2 x 3 grid on a
 * 60 x 40 canvas for checks on orientation, crops, tints, outlines, selection frames and dragging.
 * BandedRender builds a seeded 10 x 15 mosaic with spacing, files, crops, faces and a main-picture
 * overlay, and requires banded, threaded and area renders to match a single whole render.
 * ExportStages compares the stages recorded by Collage::recordExportStages with those of the
 * grid's own override.
 */
#include "model/collagepainter.h"
#include "model/collagerenderer.h"
#include "model/originalpicture.h"
#include "model/pvupdateprogress.h"
#include "model/renderpicturecache.h"
#include "model/uniformdistances.h"
#include "mosaic/gridcollage.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <vector>

namespace quillon {
namespace {

using Grid = GridCollage;

// Pictures by id, counting requests.
class PictureSource : public CollagePictureSource {
public:
    // The size argument is ignored: every drawing-size request returns the stored picture at its
    // stored size and is counted separately from complete-size requests.
    QImage getDrawingSizeImage(const QString& id, qint64) override {
        ++drawingRequests;
        return find(id);
    }
    // The fetch-count tests read only this counter, after renders with actual set to true.
    QImage getCompleteSizeImage(const QString& id) override {
        ++completeRequests;
        return find(id);
    }
    // File reads go to testing::readOriginalPicture with the caller's size function and are not
    // counted, so pictures read from files show in neither counter.
    QImage getOriginalImage(const QString& path,
                            const std::function<QSize(QSize)>& sizeFor) override {
        return testing::readOriginalPicture(path, sizeFor);
    }
    // An unknown id gives a null QImage, and the lookup is const, so it never inserts into
    // pictures.
    QImage find(const QString& id) const {
        const auto it = pictures.find(id);
        return it == pictures.end() ? QImage() : it->second;
    }
    std::map<QString, QImage> pictures;
    // Atomic so that counts stay exact when a threaded render requests pictures from several
    // threads at once.
    std::atomic<int> drawingRequests{0};
    std::atomic<int> completeRequests{0};
};

// Format_RGB32 has no alpha channel, so every pixel reads back with alpha 255, matching the opaque
// Qt colours that near() compares against, alpha included.
QImage solid(QColor colour, int w = 40, int h = 40) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Red, green over blue, yellow (QImage rows from the top).
QImage quadrants(int side = 40) {
    // The yellow fill is left only in the bottom-right quadrant; with side 40, red covers x 0..19
    // and y 0..19, green x 20..39 and y 0..19, and blue x 0..19 and y 20..39.
    QImage image = solid(Qt::yellow, side, side);
    QPainter painter(&image);
    painter.fillRect(0, 0, side / 2, side / 2, Qt::red);
    painter.fillRect(side / 2, 0, side / 2, side / 2, Qt::green);
    painter.fillRect(0, side / 2, side / 2, side / 2, Qt::blue);
    return image;
}

// The largest absolute difference over red, green, blue and alpha; for example (255,0,0,255)
// against (250,3,0,255) gives 5.
int maxChannelDifference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

::testing::AssertionResult near(QRgb actual, QColor expected, int tolerance = 1) {
    // On failure the message lists the actual channels, so a failing EXPECT shows what was drawn
    // rather than just false.
    if (maxChannelDifference(actual, expected.rgba()) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << qRed(actual) << "," << qGreen(actual) << ","
                                         << qBlue(actual) << "," << qAlpha(actual);
}

// A 600 x 400 collage of 2 rows and 3 columns drawn on a 60 x 40 canvas: cells of 20 x 20; row
// 0 is image rows 0..19.
class GridDrawing : public ::testing::Test {
protected:
    // A 600 x 400 collage with 2 rows gives 3 columns, which the assertion checks before any test
    // relies on it. Clearing the regeneration flag last lets tiles be drawn: while a generation is
    // pending, nothing is drawn.
    void SetUp() override {
        grid.setWidth(600);
        grid.setHeight(400);
        grid.changeRowCount(2);
        ASSERT_EQ(grid.columnCount(), 3);
        grid.setPictureSource(&source);
        grid.setNeedsMosaicReGeneration(false);
    }
    // Stores a solid picture under id and overwrites the position at the cell's key. It returns
    // the position so that callers can chain setters on it.
    Position& place(qint64 row, qint64 column, const QString& id, QColor picture) {
        source.pictures[id] = solid(picture);
        Position& position =
            grid.picturePositionsDictionary()[Grid::getDictPosIndexFromRowCountIndex(row, column)];
        position = Position(id);
        return position;
    }
    // Renders the whole 60 x 40 canvas as one band on one thread with no progress reporter; actual
    // chooses an export render (true) or a screen render (false).
    QImage render(bool actual) { return renderCollage(grid, {60, 40}, actual, 1, 1, nullptr); }

    PictureSource source;
    Grid grid;
};

// Keys 0 and 1 are drawn as the first two cells of the top row, x 0..19 and 20..39. The 40 x 40
// picture fits a 20 x 20 cell, so its quadrants meet at x 10 and y 10. In the mirrored cell, x 23
// is local x 3 and shows the green right side, while (36,16) stays blue, so mirroring flips left
// to right only and keeps the tile upright.
TEST_F(GridDrawing, TilesStayUprightAndMirrorLeftToRight) {
    source.pictures["Q"] = quadrants();
    grid.picturePositionsDictionary()[0] = Position("Q");
    grid.picturePositionsDictionary()[1] = Position("Q");
    grid.picturePositionsDictionary()[1].setMirror(true);
    for (const bool actual : {true, false}) {
        const QImage image = render(actual);
        EXPECT_TRUE(near(image.pixel(3, 3), Qt::red)) << actual;
        EXPECT_TRUE(near(image.pixel(16, 3), Qt::green)) << actual;
        EXPECT_TRUE(near(image.pixel(3, 16), Qt::blue)) << actual;
        EXPECT_TRUE(near(image.pixel(23, 3), Qt::green)) << actual;  // mirrored
        EXPECT_TRUE(near(image.pixel(36, 3), Qt::red)) << actual;
        EXPECT_TRUE(near(image.pixel(36, 16), Qt::blue)) << actual;
    }
}

// An 80 x 20 strip fills a 20 x 20 cell at scale 1, so a centred fill shows strip columns 30..49,
// all blue. The test expects that both the face rect in the strip's left tenth (for F) and the
// pan-zoom (for C) bring the red quarter into the cell.
TEST_F(GridDrawing, TilesFollowTheirPicturesCropAndFace) {
    // A 80 x 20 strip, red in its left quarter: the centred fill would show no red.
    QImage strip = solid(Qt::blue, 80, 20);
    // The temporary painter ends at the end of the statement, so the red fill is complete before
    // the strip is copied into the source.
    QPainter(&strip).fillRect(0, 0, 20, 20, Qt::red);
    source.pictures["F"] = strip;
    source.pictures["C"] = strip;
    grid.picturePositionsDictionary()[0] = Position("F");
    grid.picturePositionsDictionary()[1] = Position("C");
    grid.faceRectsDictionary()["F"] = QRectF(0.0, 0.2, 0.1, 0.5);
    grid.imagePanZoomDictionary()["C"] = PanZoomPos(0.125, 0.5, 0.25);
    const QImage image = render(true);
    EXPECT_TRUE(near(image.pixel(10, 10), Qt::red));
    EXPECT_TRUE(near(image.pixel(30, 10), Qt::red));
}

// diff0 is passed to uniformDistances as the tile's distances; level is the colorization level;
// cellRecord says whether the cell gets a colour record; expectedAlpha is the tint strength the
// test expects to measure.
struct TintCase {
    double diff0;
    double level;
    bool cellRecord;
    double expectedAlpha;
};

class Tint : public GridDrawing, public ::testing::WithParamInterface<TintCase> {};

// A default cell record is expected to tint towards black, so the alpha is read back from how far
// red falls below 255; for example, red 127 gives 1 - 127/255, about 0.50.
TEST_P(Tint, MovesBadMatchesTowardsTheCellColour) {
    // A white tile tinted black at alpha a shows 255 x (1 - a).
    const TintCase k = GetParam();
    place(0, 0, "W", Qt::white).setImageRiersemmaDiffWithCell(uniformDistances(k.diff0));
    // Without a cell record there is nothing to tint towards, and the last case expects alpha 0
    // even at a distance and level that tint otherwise.
    if (k.cellRecord) grid.backgroundImageAnalysisDict()[0] = ImageRGBInfo();
    grid.setColorizationLevel(k.level);
    const QImage image = render(true);
    const double measured = 1.0 - qRed(image.pixel(10, 10)) / 255.0;
    // The tolerance is one grey level, the rounding a stored 8-bit channel allows.
    EXPECT_NEAR(measured, k.expectedAlpha, 1.0 / 255.0);
    if (k.cellRecord) {
        // The formula is cross-checked only when a record exists, because without one the drawing
        // shows no tint whatever colorizationAlpha returns.
        EXPECT_NEAR(Grid::colorizationAlpha(k.diff0, k.level), k.expectedAlpha, 1e-3);
    }
}

// Zero distance or zero level gives no tint; distance 320 at level 0.3 gives about one half;
// distance 767.833315 gives three quarters; no cell record gives none.
INSTANTIATE_TEST_SUITE_P(Cases, Tint,
                         ::testing::Values(TintCase{320.0, 0.3, true, 0.5001},
                                           TintCase{0.0, 0.3, true, 0.0},
                                           TintCase{320.0, 0.0, true, 0.0},
                                           TintCase{767.833315, 0.3, true, 0.75},
                                           TintCase{320.0, 0.3, false, 0.0}));

// A black tile tinted towards a cell whose red is 1 is expected to show red 191, which is 0.75 x
// 255 rounded down, the same alpha the 767.833315 case reaches, with green and blue left at 0.
TEST_F(GridDrawing, TintUsesTheCellsColour) {
    place(0, 0, "W", Qt::black).setImageRiersemmaDiffWithCell(uniformDistances(767.833315));
    ImageRGBInfo cell;
    cell.r = 1.0;
    grid.backgroundImageAnalysisDict()[0] = cell;
    grid.setColorizationLevel(1.0);
    EXPECT_TRUE(near(render(true).pixel(10, 10), QColor(191, 0, 0), 1));
}

// A fills three cells, B two and C one, yet a full export render asks for complete-size pictures
// only 3 times, once per distinct id.
TEST_F(GridDrawing, FetchesEachPictureOncePerCallAndOnlyForTheBand) {
    place(0, 0, "A", Qt::red);
    place(0, 1, "A", Qt::red);
    place(1, 2, "A", Qt::red);
    place(1, 0, "B", Qt::green);
    place(1, 1, "B", Qt::green);
    place(0, 2, "C", Qt::blue);
    render(true);
    EXPECT_EQ(source.completeRequests, 3);

    // The top 15 rows meet row 0 only: B is never asked for.
    source.completeRequests = 0;
    // The band covers canvas rows 0..14, and row 0 of the grid covers rows 0..19, so only A and C
    // are fetched; pixel (50,5) lies in column 2 of row 0, which holds C.
    const QImage top = renderCollageBand(grid, {60, 40}, 0, 15, true, nullptr, nullptr);
    EXPECT_EQ(source.completeRequests, 2);
    EXPECT_TRUE(near(top.pixel(50, 5), Qt::blue));
}

// While a generation is pending, no tile is drawn, so the cell keeps the background, black by
// default, in both modes. Screen renders add outlines in the complement of the background at cell
// edges, here white at y 20 (between the rows) and at x 20 (between columns).
TEST_F(GridDrawing, NothingWhileAGenerationIsPendingButTheOutlinesOnScreen) {
    place(0, 0, "A", Qt::red);
    grid.setNeedsMosaicReGeneration(true);
    const QImage screen = render(false);
    const QImage exported = render(true);
    EXPECT_TRUE(near(screen.pixel(10, 10), Qt::black));
    EXPECT_TRUE(near(exported.pixel(10, 10), Qt::black));
    // Lines in the complement of the background at every cell edge, on screen only.
    const auto lineNear = [](const QImage& image, int x, int y) {
        int brightest = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                brightest = std::max(brightest, qRed(image.pixel(x + dx, y + dy)));
            }
        }
        return brightest;
    };
    EXPECT_GT(lineNear(screen, 10, 20), 200);   // between the rows
    EXPECT_GT(lineNear(screen, 20, 30), 200);   // between columns 0 and 1
    EXPECT_LT(lineNear(screen, 10, 10), 10);    // inside a cell
    EXPECT_LT(lineNear(exported, 10, 20), 10);  // never in export

    // The complement of a white background is dark, so the outline between columns now reads below
    // 60 in red.
    grid.setBackgroundColor(Qt::white);
    EXPECT_LT(qRed(render(false).pixel(20, 30)), 60);
}

// Row 1 is canvas rows 20..39 and the selected cell (1,1) spans x 20..39. Pixel 18 belongs to cell
// (1,0) and stays red, so the frame is clipped to its own cell; the export render shows the plain
// green tile at x 21.
TEST_F(GridDrawing, SelectedTileGetsAClippedFrameOnScreenOnly) {
    place(1, 0, "A", Qt::red);
    place(1, 1, "B", Qt::green);
    grid.setSelectedImagePosition(Grid::getDictPosIndexFromRowCountIndex(1, 1));
    const QImage screen = render(false);
    // The selected cell starts at x = 20: 2 blue units, then 1 white, then the tile.
    EXPECT_TRUE(near(screen.pixel(21, 30), Qt::blue));
    EXPECT_TRUE(near(screen.pixel(22, 30), Qt::white));
    EXPECT_TRUE(near(screen.pixel(25, 30), Qt::green));
    EXPECT_TRUE(near(screen.pixel(18, 30), Qt::red));  // the frame stays inside its cell
    EXPECT_TRUE(near(render(true).pixel(21, 30), Qt::green));
}

// The mouse has moved 15 units left of where the press began. Until dragging is set, pixel (8,30)
// shows cell (1,0)'s black tile. While dragging, the held white tile covers that pixel at seven
// tenths: 0.7 x 255 is about 178.
TEST_F(GridDrawing, DraggedTileFollowsTheMouseAtSevenTenths) {
    place(1, 0, "A", Qt::black);
    place(1, 1, "B", Qt::white);
    grid.setSelectedImagePosition(Grid::getDictPosIndexFromRowCountIndex(1, 1));
    grid.setInitialLocation({30, 10});
    grid.setCurrentLocation({15, 10});
    EXPECT_TRUE(near(render(false).pixel(8, 30), Qt::black));
    grid.setDragging(true);
    EXPECT_TRUE(near(render(false).pixel(8, 30), QColor(178, 178, 178), 2));
}

// ---- Bands and threads ----------------------------------------------------------------------

// Records progress reports; reports may come from any thread.
class ProgressLog : public PVUpdateProgress {
public:
    // Text reports are ignored; only percentages are kept.
    void updateProgressWithString(const QString&) override {}
    void updateProgress(qint64 percentage, bool) override {
        // Worker threads may report at the same time, and the vector is not safe for concurrent
        // push_back, hence the lock.
        std::lock_guard lock(mutex);
        values.push_back(percentage);
    }
    std::mutex mutex;
    std::vector<qint64> values;
};

// A 300 x 200 mosaic of 10 x 15 cells with spacing, mirrored and tinted tiles, crops and faces,
// pictures from files (some turned by EXIF-free JPEGs) and from the store, a main picture with
// a transparent corner laid over at 0.2.
class BandedRender : public ::testing::Test {
protected:
    // A 300 x 200 collage with 10 rows gives 15 columns. The fixed seed 7 makes every run build
    // the same mosaic, so that failures can be reproduced.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        grid.setWidth(300);
        grid.setHeight(200);
        grid.changeRowCount(10);
        ASSERT_EQ(grid.columnCount(), 15);
        grid.setCellSpacing(0.1);
        grid.setPictureSource(&source);
        grid.setBackgroundColor(QColor(30, 60, 90));
        grid.setMainImageOverlayLevel(0.2);

        std::mt19937 random(7);
        for (int i = 0; i < 20; ++i) {
            const QString id = QStringLiteral("P%1").arg(i);
            // Every third picture is portrait (90 x 160) and the rest landscape (160 x 120), with
            // per-picture gradient offsets so that tiles differ and crops or mirroring change the
            // pixels.
            QImage picture(i % 3 == 0 ? 90 : 160, i % 3 == 0 ? 160 : 120, QImage::Format_RGB32);
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    picture.setPixel(x, y,
                                     qRgb((x * 3 + i * 11) % 256, (y * 2 + i * 29) % 256,
                                          (x + y + i * 53) % 256));
                }
            }
            source.pictures[id] = picture;
            // Even ids (ten pictures) are saved as JPEG at quality 95, get a path in
            // md5ToPathsDictionary and a half-size image through insertNsImage; odd ids exist only
            // in the source.
            if (i % 2 == 0) {  // from its file; the others come from the store
                const QString path = dir.filePath(id + ".jpg");
                ASSERT_TRUE(picture.save(path, "jpeg", 95));
                grid.md5ToPathsDictionary()[id] = path;
                grid.insertNsImage(id, picture.scaled(picture.size() / 2));
            }
        }
        // P3 gets a pan-zoom and P5 a face rect, both odd ids served from the source.
        grid.imagePanZoomDictionary()["P3"] = PanZoomPos(0.3, 0.6, 0.4);
        grid.faceRectsDictionary()["P5"] = QRectF(0.7, 0.1, 0.2, 0.3);
        // Each cell gets a random picture, is mirrored for roughly one draw in three, gets
        // distances 0..399 and a random cell colour; the fixed order of random() calls keeps the
        // layout the same on every run.
        for (qint64 r = 0; r < 10; ++r) {
            for (qint64 c = 0; c < 15; ++c) {
                const qint64 key = Grid::getDictPosIndexFromRowCountIndex(r, c);
                Position position(QStringLiteral("P%1").arg(random() % 20));
                position.setMirror(random() % 3 == 0);
                position.setImageRiersemmaDiffWithCell(uniformDistances(random() % 400));
                grid.picturePositionsDictionary()[key] = position;
                ImageRGBInfo cell;
                cell.r = (random() % 256) / 255.0;
                cell.g = (random() % 256) / 255.0;
                cell.b = (random() % 256) / 255.0;
                grid.backgroundImageAnalysisDict()[key] = cell;
            }
        }
        // ARGB32 lets the top-left 30 x 20 be transparent. CompositionMode_Source makes fillRect
        // replace those pixels; the default SourceOver would blend transparent paint and leave
        // them unchanged. The painter ends before setMainImage receives the picture.
        QImage main(120, 80, QImage::Format_ARGB32);
        main.fill(QColor(200, 100, 50));
        QPainter painter(&main);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(0, 0, 30, 20, Qt::transparent);
        painter.end();
        grid.setMainImage(main);
        grid.setNeedsMosaicReGeneration(false);
    }

    // Returns the largest per-channel difference over all pixels, 0 for identical images; a size
    // mismatch is reported through EXPECT_EQ.
    static int worstDifference(const QImage& a, const QImage& b) {
        EXPECT_EQ(a.size(), b.size());
        int worst = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                worst = std::max(worst, maxChannelDifference(a.pixel(x, y), b.pixel(x, y)));
            }
        }
        return worst;
    }

    QTemporaryDir dir;
    PictureSource source;
    Grid grid;
};

// Tolerance 1 absorbs rounding where band seams fall inside tiles. Alpha 0 at (10,10) shows that
// the transparent corner of the main picture removes the tiles there, rather than being blended in
// at 0.2 like the rest.
TEST_F(BandedRender, BandsStackToTheSinglePicture) {
    for (const bool actual : {true, false}) {
        const QImage whole = renderCollage(grid, {300, 200}, actual, 1, 1, nullptr);
        // 200 rows in 3 and 7 bands: heights 66/67/67 and 28/29.
        EXPECT_LE(worstDifference(whole, renderCollage(grid, {300, 200}, actual, 3, 1, nullptr)), 1)
            << actual;
        EXPECT_LE(worstDifference(whole, renderCollage(grid, {300, 200}, actual, 7, 1, nullptr)), 1)
            << actual;
        // The transparent corner of the main picture cuts through the tiles.
        EXPECT_EQ(qAlpha(whole.pixel(10, 10)), 0);
        EXPECT_EQ(qAlpha(whole.pixel(150, 100)), 255);
    }
}

// The held tile travels from (90,170) to (130,40), across several of the seven bands of 28 or 29
// rows, so each band must draw the part of it that falls within it. A difference above 20 once
// dragging stops shows that the dragged tile was drawn at all.
TEST_F(BandedRender, AHeldTileShowsInEveryBandItIsDraggedInto) {
    grid.setSelectedImagePosition(Grid::getDictPosIndexFromRowCountIndex(1, 4));
    grid.setInitialLocation({90, 170});
    grid.setCurrentLocation({130, 40});
    grid.setDragging(true);
    const QImage whole = renderCollage(grid, {300, 200}, false, 1, 1, nullptr);
    EXPECT_LE(worstDifference(whole, renderCollage(grid, {300, 200}, false, 7, 1, nullptr)), 1);
    grid.setDragging(false);
    EXPECT_GT(worstDifference(whole, renderCollage(grid, {300, 200}, false, 1, 1, nullptr)), 20);
}

// Eight bands on one thread against eight bands on eight threads must be pixel-identical. The
// counter is reset after the first render so that only the threaded render's requests are counted.
TEST_F(BandedRender, ThreadsChangeNothingAndDecodeEachPictureOnce) {
    const QImage single = renderCollage(grid, {300, 200}, true, 8, 1, nullptr);
    source.completeRequests = 0;
    ProgressLog progress;
    const QImage threaded = renderCollage(grid, {300, 200}, true, 8, 8, &progress, 5, 90);
    EXPECT_EQ(worstDifference(single, threaded), 0);
    EXPECT_EQ(single, threaded);
    // The ten pictures without a file come from the store, once each for all eight bands.
    EXPECT_EQ(source.completeRequests, 10);

    // Reports from threads must still arrive in non-decreasing order; the test expects the first
    // at 5 or above and the last between 90 and 95.
    ASSERT_FALSE(progress.values.empty());
    EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
    EXPECT_GE(progress.values.front(), 5);
    EXPECT_GE(progress.values.back(), 90);
    EXPECT_LE(progress.values.back(), 95);
}

// Only the part area (device pixels of a canvas of the given size) drawn, as the canvas draws a
// damaged rectangle: clipped to it, as the band of its rows; transparent elsewhere.
QImage renderArea(const Collage& collage, QSize canvas, const QRect& area, bool actual) {
    // The cache is built from the whole collage, as for a full render. setUpBand with top 0 keeps
    // the full-canvas coordinates, so the area's pixels land where the whole render put them. The
    // clip limits the pixels, while the area's top and height limit which cells are visited.
    QImage image = CollagePainter::makeCanvas(canvas);
    // Pictures prepared as for the whole picture.
    RenderPictureCache pictures(collage);
    QPainter painter(&image);
    painter.setClipRect(area);
    CollagePainter::setUpBand(painter, canvas.height(), 0.0);
    collage.drawYourselfOnCurrentContext(painter, canvas.width(), canvas.height(), area.top(),
                                         area.height(), actual, 0, 100, nullptr, &pictures);
    painter.end();
    return image;
}

// Whether the pixels of area are those of whole.
int worstDifferenceIn(const QImage& whole, const QImage& part, const QRect& area) {
    // QRect's bottom() and right() are inclusive, hence <=; only pixels inside the area are
    // compared, since the part is transparent elsewhere.
    int worst = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            worst = std::max(worst, maxChannelDifference(whole.pixel(x, y), part.pixel(x, y)));
        }
    }
    return worst;
}

// 300 x 200 maps collage units one to one (20-pixel cells), 437 x 291 gives fractional cells, 95 x
// 63 is smaller than the collage. The areas include a corner, the right edge and one-pixel-wide
// column and row strips, and a selected tile brings the frame into screen renders. Zero tolerance
// is required.
TEST_F(BandedRender, AnAreaDrawsOnlyItsCellsWithTheWholePicturesPixels) {
    grid.setSelectedImagePosition(Grid::getDictPosIndexFromRowCountIndex(4, 6));
    // Canvases that make cells whole and fractional, larger and smaller than the collage.
    for (const QSize canvas : {QSize(300, 200), QSize(437, 291), QSize(95, 63)}) {
        for (const bool actual : {true, false}) {
            const QImage whole = renderCollage(grid, canvas, actual, 1, 1, nullptr);
            const int w = canvas.width();
            const int h = canvas.height();
            for (const QRect& area :
                 {QRect(w / 3, h / 4, w / 5, h / 3), QRect(0, 0, 7, 5),
                  QRect(w - 9, h / 2, 9, h / 2), QRect(w / 2, 0, 1, h), QRect(0, h / 2, w, 1)}) {
                EXPECT_EQ(worstDifferenceIn(whole, renderArea(grid, canvas, area, actual), area), 0)
                    << canvas.width() << "x" << canvas.height() << " " << actual << " " << area.x()
                    << "," << area.y() << " " << area.width() << "x" << area.height();
            }
        }
    }
}

// The stages of an export from one visit of each cell are those that watching the drawing of
// every stage finds.
struct StageCase {
    // canvas is the export size, stageRows the canvas rows per stage, spacing the cell spacing
    // applied before recording.
    QSize canvas;
    int stageRows;
    double spacing;
};

class ExportStages : public BandedRender, public ::testing::WithParamInterface<StageCase> {};

// stageCount is a ceiling division; for example, 200 rows in stages of 16 gives 13. The qualified
// call runs Collage's version, which watches the drawing, as the reference; the grid's override
// must find the same stages with 1, 3 and 8 threads.
TEST_P(ExportStages, OneVisitOfEachCellFindsWhatWatchingTheDrawingFinds) {
    const StageCase k = GetParam();
    grid.setCellSpacing(k.spacing);
    const int stageCount = (k.canvas.height() + k.stageRows - 1) / k.stageRows;
    RenderPictureCache watched(grid);
    grid.Collage::recordExportStages(watched, k.canvas, k.stageRows, stageCount, 1);
    ASSERT_FALSE(watched.lastStages().empty());
    for (const int threads : {1, 3, 8}) {
        RenderPictureCache visited(grid);
        grid.recordExportStages(visited, k.canvas, k.stageRows, stageCount, threads);
        EXPECT_EQ(visited.lastStages(), watched.lastStages()) << threads;
    }
}

// The cases cover a single stage (stage rows equal to the height of 200), zero spacing, fractional
// and small canvases with 3-row stages, and a 1500 x 1000 canvas in 21 stages (1000 / 48 rounded
// up).
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportStages,
    ::testing::Values(StageCase{{300, 200}, 16, 0.1}, StageCase{{300, 200}, 20, 0.0},
                      StageCase{{300, 200}, 7, 0.2}, StageCase{{300, 200}, 200, 0.1},
                      StageCase{{437, 291}, 16, 0.05}, StageCase{{95, 63}, 3, 0.0},
                      StageCase{{1500, 1000}, 48, 0.1}));

// 13 is 200 rows in stages of 16, rounded up; with a generation pending, no stage is recorded.
TEST_F(BandedRender, NoStagesWhileAGenerationIsPending) {
    grid.setNeedsMosaicReGeneration(true);
    RenderPictureCache cache(grid);
    grid.recordExportStages(cache, {300, 200}, 16, 13, 2);
    EXPECT_TRUE(cache.lastStages().empty());
}

}  // namespace
}  // namespace quillon
