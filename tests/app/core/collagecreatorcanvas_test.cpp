/*
 * Tests the collage creator controller's canvas: how zoom and the visible centre are kept in
 * range, how the overview is drawn and dragged, how tile drag gestures become undo steps or
 * nothing, how the canvas frame cache redraws only changed cells, and how a generation job hands
 * over its frame. Helpers paint the controller's three views into transparent images. Other
 * helpers map view points to tiles through CanvasTransform, cellRect and ptLiesIn, so a test can
 * press at a tile's centre and later read which picture that cell holds. Tests paint the canvas
 * before reading displayZoomPartRect or the frame cache.
 */
#include "controllertestsupport.h"

#include "app/core/canvaseditdamage.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace quillon {
namespace {

using testing::ControllerTest;

// Edge inputs for the zoom and visible-centre setters, which the tests below expect to be clamped
// or ignored, never stored.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Builds a mouse event at point, with its other fields fixed, so gestures read as a list of
// positions.
ViewMouseEvent at(QPointF point) { return ViewMouseEvent{point, {}, 1}; }

// Rects from displayZoomPartRect come out of floating division, so each component is compared
// within 1e-9 rather than exactly.
void expectRect(const QRectF& actual, const QRectF& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

// QRegion's rects do not overlap, so the sum of their areas is the region's pixel count; for
// example, the whole 800 x 600 frame gives 480000. qint64 keeps a large frame's product from
// overflowing int.
qint64 area(const QRegion& region) {
    qint64 pixels = 0;
    for (const QRect& rect : region) pixels += qint64(rect.width()) * rect.height();
    return pixels;
}

class CollageCreatorCanvas : public ControllerTest {
protected:
    // Paints the canvas of a view of size into an image, as the view's paint does.
    QImage paintCanvas(QSizeF size = QSizeF(800, 600)) {
        // Premultiplied ARGB filled with transparent, so any pixel the controller leaves untouched
        // keeps alpha 0, which the wide-collage test reads.
        QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        controller->drawOnCurrentContextInBounds(painter, QRectF(QPointF(), size));
        return image;
    }
    // Draws the zoom view (the overview) into a 200 x 150 image by default, the same size as
    // paintMainPicture, so their pixels compare one to one.
    QImage paintOverview(QSizeF size = QSizeF(200, 150)) {
        QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        controller->drawZoomViewOnCurrentContextInBounds(painter, QRectF(QPointF(), size));
        return image;
    }
    // The main picture alone at the overview's size: the reference the overview's pixels are
    // checked against for darkening.
    QImage paintMainPicture(QSizeF size = QSizeF(200, 150)) {
        QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        controller->drawMainImageHolderViewOnCurrentContextInBounds(painter,
                                                                    QRectF(QPointF(), size));
        return image;
    }

    // The view point of the centre of the tile nearest to viewPoint in an 800 x 600 canvas.
    QPointF tileCentreNear(QPointF viewPoint) {
        // Always uses the 800 x 600 canvas, so the points it returns are only valid for events
        // sent with kCanvas.
        const CanvasTransform view = controller->canvasTransform(kCanvas.size());
        const QSizeF zoomed = view.zoomedSize();
        QPointF best;
        // Linear scan over every cell; the huge start makes the first cell the first best.
        double bestDistance = 1e300;
        for (const auto& [key, cell] : controller->collage().picturePositionsDictionary()) {
            const QPointF centre = view.viewPointAt(
                CanvasEditDamage::cellRect(controller->collage(), key, zoomed)->center());
            const double distance = QLineF(centre, viewPoint).length();
            if (distance < bestDistance) {
                bestDistance = distance;
                best = centre;
            }
        }
        return best;
    }
    // ptLiesIn gives a negative key for a point outside every cell, and that case returns an empty
    // string instead of looking up a missing key.
    QString pictureAt(QPointF viewPoint) {
        const CanvasTransform view = controller->canvasTransform(kCanvas.size());
        const qint64 key = controller->collage().ptLiesIn(
            view.collagePointAt(viewPoint), view.zoomedSize().width(), view.zoomedSize().height());
        return key < 0 ? QString()
                       : controller->collage().picturePositionsDictionary().at(key).picture();
    }
    // A generated mosaic on a painted canvas, and two tiles of it far apart with their pictures.
    struct TwoTiles {
        QPointF a;
        QPointF b;
        QString pictureA;
        QString pictureB;
    };
    // Generation needs prepareGeneratableCollage first, and the paint sizes the canvas before
    // tiles are located. The points (250, 250) and (550, 350) lie on either side of the 800 x 600
    // centre, so they normally pick different cells.
    TwoTiles generateAndPickTwoTiles() {
        prepareGeneratableCollage();
        generate();
        paintCanvas();
        TwoTiles tiles{
            tileCentreNear(QPointF(250, 250)), tileCentreNear(QPointF(550, 350)), {}, {}};
        tiles.pictureA = pictureAt(tiles.a);
        tiles.pictureB = pictureAt(tiles.b);
        return tiles;
    }

    // Matches paintCanvas's default size, so mouse events sent with these bounds and the painted
    // image share one transform.
    const QRectF kCanvas = QRectF(0, 0, 800, 600);
};

// value goes to zoomView; zoom and overviewShown are what the controller must report afterwards.
struct ZoomCase {
    const char* name;
    double value;
    double zoom;
    bool overviewShown;
};

// Makes gtest print the case's name in failure messages instead of its raw bytes.
void PrintTo(const ZoomCase& c, std::ostream* out) { *out << c.name; }

class ZoomControl : public CollageCreatorCanvas, public ::testing::WithParamInterface<ZoomCase> {};

// Zoom 3 and a moved centre come first, so a case that falls back to zoom 1 shows the centre reset
// to the middle, and the NaN case shows the earlier zoom of 3 kept.
TEST_P(ZoomControl, KeepsTheZoomInItsRangeAndShowsTheOverviewWhenZoomed) {
    const ZoomCase& c = GetParam();
    controller->zoomView(3.0);
    controller->moveVisibleCenterX(0.3);
    controller->zoomView(c.value);
    EXPECT_EQ(controller->zoom(), c.zoom);
    EXPECT_EQ(controller->zoomViewContainerShown(), c.overviewShown);
    if (!c.overviewShown) {
        EXPECT_EQ(controller->visibleCenter(), QPointF(0.5, 0.5));
    }
    paintCanvas();
    const QRectF part = controller->displayZoomPartRect();
    // Whatever the input, the painted part rect must stay finite and non-empty.
    EXPECT_TRUE(std::isfinite(part.x()) && std::isfinite(part.width()));
    EXPECT_GT(part.width(), 0.0);
}

// Values below 1 (including 0, negatives and minus infinity) become 1 and hide the overview. 100
// and infinity become kMaxZoom. NaN leaves the previous zoom of 3.
INSTANTIATE_TEST_SUITE_P(
    Values, ZoomControl,
    ::testing::Values(ZoomCase{"two", 2.0, 2.0, true}, ZoomCase{"one", 1.0, 1.0, false},
                      ZoomCase{"zero", 0.0, 1.0, false}, ZoomCase{"negative", -3.0, 1.0, false},
                      ZoomCase{"beyondTheMost", 100.0, CollageCreatorController::kMaxZoom, true},
                      ZoomCase{"infinite", kInfinity, CollageCreatorController::kMaxZoom, true},
                      ZoomCase{"minusInfinite", -kInfinity, 1.0, false},
                      ZoomCase{"notANumber", kNaN, 3.0, true}),
    [](const ::testing::TestParamInfo<ZoomCase>& info) { return info.param.name; });

TEST_F(CollageCreatorCanvas, TheVisibleCentreStaysWithinTheCollage) {
    // At zoom 2 the view shows half the collage's width and height.
    controller->zoomView(2.0);
    controller->moveVisibleCenterX(kNaN);
    // NaN leaves x at its 0.5 while minus infinity clamps y to 0.0.
    controller->moveVisibleCenterY(-kInfinity);
    EXPECT_EQ(controller->visibleCenter(), QPointF(0.5, 0.0));
    // 5.0 clamps to the edge 1.0. The centre is not kept half a view inside, so the half-wide view
    // at x 0.75 to 1.25 is cut to 0.75 to 1.0.
    controller->moveVisibleCenterX(5.0);
    EXPECT_EQ(controller->visibleCenter(), QPointF(1.0, 0.0));
    paintCanvas();
    // The upper right quarter of the collage shows in the lower left of the view.
    expectRect(controller->displayZoomPartRect(), QRectF(0.75, 0.0, 0.25, 0.25));
    // Closing the overview resets both the zoom and the centre.
    controller->closeZoomView();
    EXPECT_EQ(controller->zoom(), 1.0);
    EXPECT_EQ(controller->visibleCenter(), QPointF(0.5, 0.5));
    EXPECT_FALSE(controller->zoomViewContainerShown());
    // A transform whose numbers are not finite draws nothing rather than dividing by them.
    EXPECT_TRUE(
        CanvasTransform(QSizeF(100, 100), QSizeF(100, 100), 2.0, QPointF(kNaN, 0.5)).isEmpty());
    // A zoom of 1e308 scales 100 points past the largest double, another non-finite case that must
    // yield an empty transform.
    EXPECT_TRUE(CanvasTransform(QSizeF(100, 100), QSizeF(100, 100), 1e308).isEmpty());
}

TEST_F(CollageCreatorCanvas, AWideCollageFitsASquareCanvasAndZoomsToItsMiddleHalf) {
    // A 4:1 collage in a 400 x 400 canvas fits as 400 x 100, centred with 150 empty rows above and
    // below.
    controller->collage().setWidth(4000);
    controller->collage().setHeight(1000);
    // Marks the view for redraw after the size change.
    controller->setOnscreenDrawingViewNeedsDisplay();
    const QImage fitted = paintCanvas(QSizeF(400, 400));
    // At zoom 1 the whole collage is the visible part.
    expectRect(controller->displayZoomPartRect(), QRectF(0, 0, 1, 1));
    // Equal empty bands above and below the 100 rows of the collage.
    EXPECT_EQ(qAlpha(fitted.pixel(200, 149)), 0);
    EXPECT_EQ(qAlpha(fitted.pixel(200, 150)), 255);
    EXPECT_EQ(qAlpha(fitted.pixel(200, 249)), 255);
    EXPECT_EQ(qAlpha(fitted.pixel(200, 250)), 0);
    // At zoom 2 the collage is 800 x 200 in a 400 x 400 view. Only x is cropped, to 0.5 of the
    // width around the centre (0.25 to 0.75). Height stays 1 because 200 rows still fit in 400.
    controller->zoomView(2.0);
    paintCanvas(QSizeF(400, 400));
    expectRect(controller->displayZoomPartRect(), QRectF(0.25, 0, 0.5, 1));
}

TEST_F(CollageCreatorCanvas, TheOverviewDarkensOnlyWhatTheCanvasDoesNotShow) {
    ASSERT_TRUE(controller->setBackgroundPicture(
        testing::writeMainPicture(folder.filePath(QStringLiteral("main.png")))));
    paintCanvas();
    const QImage picture = paintMainPicture();
    // At zoom 1 the whole picture is visible, so the overview has nothing darkened.
    EXPECT_EQ(paintOverview().pixel(150, 75), picture.pixel(150, 75));
    // At zoom 2 the frame spans x 50 to 150 of the 200-wide overview. That puts 100 inside, 180
    // outside and 50 on the frame's left edge.
    controller->zoomView(2.0);
    paintCanvas();
    const QImage overview = paintOverview();
    // The middle half shows: its middle is as in the picture, the right quarter darkened.
    EXPECT_EQ(overview.pixel(100, 75), picture.pixel(100, 75));
    EXPECT_LT(qGray(overview.pixel(180, 75)), qGray(picture.pixel(180, 75)));
    // The frame around the visible part is yellow.
    EXPECT_EQ(QColor(overview.pixel(50, 75)), QColor(Qt::yellow));
}

TEST_F(CollageCreatorCanvas, TheOverviewFrameIsDraggedAndStopsAtTheEdges) {
    ASSERT_TRUE(controller->setBackgroundPicture(
        testing::writeMainPicture(folder.filePath(QStringLiteral("main.png")))));
    // Records each cursor shape the overview asks for, to check that press and release come in
    // pairs.
    std::vector<Qt::CursorShape> cursors;
    QObject::connect(controller, &CollageCreatorController::zoomViewCursorChanged,
                     [&](Qt::CursorShape shape) { cursors.push_back(shape); });
    controller->zoomView(2.0);
    paintCanvas();
    const QRectF overview(0, 0, 200, 150);
    paintOverview(overview.size());
    // The main image fills the overview exactly, so overview points divide by 200 and 150 to
    // become collage fractions.
    expectRect(controller->mainImageDrawRectInZoomView(), overview);

    // A press outside the frame holds nothing: a drag moves nothing.
    controller->mouseDownInZoomViewBounds(overview, at({10, 10}));
    controller->mouseDraggedInZoomViewBounds(overview, at({40, 40}));
    controller->mouseUpInZoomViewBounds(overview, at({40, 40}));
    EXPECT_EQ(controller->visibleCenter(), QPointF(0.5, 0.5));
    EXPECT_TRUE(cursors.empty());

    // Inside it: 20 points right and 15 up move the centre by a tenth of the picture each way.
    controller->mouseDownInZoomViewBounds(overview, at({100, 75}));
    EXPECT_EQ(cursors, std::vector<Qt::CursorShape>{Qt::ClosedHandCursor});
    controller->mouseDraggedInZoomViewBounds(overview, at({120, 60}));
    EXPECT_NEAR(controller->visibleCenter().x(), 0.6, 1e-9);
    // The centre's y grows as the pointer moves up the overview, so the overview's y runs the
    // other way from the visible centre's.
    EXPECT_NEAR(controller->visibleCenter().y(), 0.6, 1e-9);
    // Far to the left and the top: the frame's left edge stops at 0, its top edge at 1.
    controller->mouseDraggedInZoomViewBounds(overview, at({-500, -500}));
    // Half the frame is 0.25 each way, so the centre stops at x 0.25 and at y 1 - 0.25 = 0.75.
    EXPECT_DOUBLE_EQ(controller->visibleCenter().x(), 0.25);
    EXPECT_DOUBLE_EQ(controller->visibleCenter().y(), 0.75);
    paintCanvas();
    expectRect(controller->displayZoomPartRect(), QRectF(0.0, 0.5, 0.5, 0.5));
    controller->mouseUpInZoomViewBounds(overview, at({-500, -500}));
    // Release restores the arrow cursor: two shapes per held drag.
    EXPECT_EQ(cursors, (std::vector<Qt::CursorShape>{Qt::ClosedHandCursor, Qt::ArrowCursor}));

    // A drag whose release was lost ends at the next press.
    controller->mouseDownInZoomViewBounds(overview, at({50, 35}));
    // The moved frame now covers the overview's upper left, so (50, 35) presses inside it (third
    // shape, closed hand). This second press ends that drag (fourth shape, arrow), and the total
    // is exactly four shapes.
    controller->mouseDownInZoomViewBounds(overview, at({1, 1}));
    EXPECT_EQ(cursors.size(), 4u);
    EXPECT_EQ(cursors.back(), Qt::ArrowCursor);
}

TEST_F(CollageCreatorCanvas, AGestureWhoseReleaseIsLostEndsWithoutDroppingAndClosesItsStep) {
    const auto [a, b, pictureA, pictureB] = generateAndPickTwoTiles();
    ASSERT_NE(pictureA, pictureB);
    // Baseline for counting undo steps added by the gestures below.
    const int steps = undoStack().count();

    // Pressed on a tile and dragged onto another; the focus goes before the release.
    controller->mouseDownInBounds(kCanvas, at(a));
    controller->mouseDraggedInBounds(kCanvas, at(b));
    EXPECT_TRUE(controller->canvasGestureInProgress());
    // A drag under way holds one pushed cursor, which every way of ending the gesture must pop.
    EXPECT_EQ(controller->collage().pushedCursorCount(), 1);
    // Cancelling stands in for the lost release: the tile goes back, no drop happens and the
    // cursor is popped.
    controller->cancelCanvasGesture();
    EXPECT_FALSE(controller->canvasGestureInProgress());
    EXPECT_EQ(controller->collage().pushedCursorCount(), 0);
    EXPECT_FALSE(controller->collage().dragging());
    EXPECT_EQ(pictureAt(a), pictureA);
    EXPECT_EQ(pictureAt(b), pictureB);
    // The tile went back, so the gesture is no step; the next change is a step of its own.
    EXPECT_EQ(undoStack().count(), steps);
    nextTurn();
    // The colorization change must be exactly one step under its own name. It must not be merged
    // into a step left open by the cancelled gesture.
    controller->collage().setColorizationLevel(0.9);
    EXPECT_EQ(undoStack().count(), steps + 1);
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("Colorization"));
    nextTurn();

    // Pressed and dragged, and the release never comes: the next press ends that gesture first.
    controller->mouseDownInBounds(kCanvas, at(a));
    controller->mouseDraggedInBounds(kCanvas, at(b));
    // The pushed cursor count stays 1, not 2: the old gesture ended before the new one started.
    controller->mouseDownInBounds(kCanvas, at(b));
    EXPECT_EQ(controller->collage().pushedCursorCount(), 1);
    controller->mouseUpInBounds(kCanvas, at(b));
    EXPECT_EQ(controller->collage().pushedCursorCount(), 0);
    // The ended gesture did not drop onto b, and the new press-and-release on b moved nothing, so
    // no step was added.
    EXPECT_EQ(pictureAt(a), pictureA);
    EXPECT_EQ(undoStack().count(), steps + 1);
    // A release with no press of its own changes nothing.
    controller->mouseUpInBounds(kCanvas, at(a));
    controller->mouseDraggedInBounds(kCanvas, at(b));
    EXPECT_EQ(pictureAt(b), pictureB);
    nextTurn();

    // The collage replaced during a gesture (an undo from the keyboard): the gesture is let go
    // and the new collage hears nothing of its release.
    const QString restoredB = pictureAt(b);
    controller->mouseDownInBounds(kCanvas, at(a));
    controller->mouseDraggedInBounds(kCanvas, at(b));
    // Undoes the colorization step while the tile is held.
    ASSERT_TRUE(controller->undo());
    EXPECT_FALSE(controller->canvasGestureInProgress());
    controller->mouseUpInBounds(kCanvas, at(a));
    EXPECT_EQ(controller->collage().pushedCursorCount(), 0);
    EXPECT_EQ(pictureAt(a), pictureA);
    EXPECT_EQ(pictureAt(b), restoredB);
    nextTurn();

    // A gesture under way when a job starts ends as if it had not moved.
    controller->mouseDownInBounds(kCanvas, at(a));
    controller->mouseDraggedInBounds(kCanvas, at(b));
    // Adding images starts a job. The release after it must not drop, and waitForJob lets the job
    // end before teardown.
    ASSERT_TRUE(controller->addImagesFromDirectoriesOrFiles(tilePictures(1, 50)));
    controller->mouseUpInBounds(kCanvas, at(b));
    EXPECT_FALSE(controller->canvasGestureInProgress());
    EXPECT_EQ(controller->collage().pushedCursorCount(), 0);
    EXPECT_EQ(pictureAt(b), pictureB);
    waitForJob();
}

// Press, drag and release map to the canvas mouse handlers; Cancel maps to cancelCanvasGesture,
// whose Spot is ignored.
enum class Act { Press, Drag, Release, Cancel };
enum class Spot { A, Halfway, B };
struct GestureEvent {
    Act act;
    Spot spot;
};
// swaps says whether the events should exchange the pictures at A and B.
struct GestureCase {
    const char* name;
    std::vector<GestureEvent> events;
    bool swaps;
};

void PrintTo(const GestureCase& c, std::ostream* out) { *out << c.name; }

class CanvasGestureStep : public CollageCreatorCanvas,
                          public ::testing::WithParamInterface<GestureCase> {};

TEST_P(CanvasGestureStep, OnlyAGestureThatMovesATileIsAStepAndEditsTheDocument) {
    const GestureCase& c = GetParam();
    const auto [a, b, pictureA, pictureB] = generateAndPickTwoTiles();
    ASSERT_NE(pictureA, pictureB);
    // As a save leaves it.
    undoStack().setClean();
    const int steps = undoStack().count();
    // Snapshots taken before the gesture, compared with the state after undo and after a gesture
    // that must change nothing.
    const JsonObject before = controller->collage().dictionaryRepresentation(false);
    const CellMap<Position> cellsBefore = controller->collage().picturePositionsDictionary();

    for (const GestureEvent& e : c.events) {
        // Halfway is the midpoint between the two tile centres.
        const QPointF p = e.spot == Spot::A ? a : e.spot == Spot::B ? b : (a + b) / 2.0;
        switch (e.act) {
            case Act::Press:
                controller->mouseDownInBounds(kCanvas, at(p));
                break;
            case Act::Drag:
                controller->mouseDraggedInBounds(kCanvas, at(p));
                break;
            case Act::Release:
                controller->mouseUpInBounds(kCanvas, at(p));
                break;
            case Act::Cancel:
                controller->cancelCanvasGesture();
                break;
        }
        nextTurn();
    }
    EXPECT_FALSE(controller->canvasGestureInProgress());
    EXPECT_EQ(pictureAt(a), c.swaps ? pictureB : pictureA);
    EXPECT_EQ(pictureAt(b), c.swaps ? pictureA : pictureB);
    // A gesture that moves nothing adds no step, leaves the document clean and leaves every cell
    // in place. Its only effect is selecting the pressed tile.
    if (!c.swaps) {
        EXPECT_EQ(undoStack().count(), steps);
        EXPECT_FALSE(document->isDocumentEdited());
        // The tile pressed is selected, and that is all.
        const CanvasTransform view = controller->canvasTransform(kCanvas.size());
        EXPECT_EQ(controller->collage().selectedImagePosition(),
                  controller->collage().ptLiesIn(view.collagePointAt(a), view.zoomedSize().width(),
                                                 view.zoomedSize().height()));
        EXPECT_TRUE(controller->collage().picturePositionsDictionary() == cellsBefore);
        return;
    }
    // A swap is one "Move Tile" step. Undo brings back the exact representation and the clean
    // state; redo brings back the swapped one.
    EXPECT_EQ(undoStack().count(), steps + 1);
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("Move Tile"));
    EXPECT_TRUE(document->isDocumentEdited());
    const JsonObject after = controller->collage().dictionaryRepresentation(false);
    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(controller->collage().dictionaryRepresentation(false), before);
    EXPECT_FALSE(document->isDocumentEdited());
    ASSERT_TRUE(controller->redo());
    EXPECT_EQ(controller->collage().dictionaryRepresentation(false), after);
    EXPECT_TRUE(document->isDocumentEdited());
}

// Returning to the tile's own cell and cancelling over another tile must both count as no move at
// all.
INSTANTIATE_TEST_SUITE_P(
    Gestures, CanvasGestureStep,
    ::testing::Values(
        GestureCase{"ClickOnATile", {{Act::Press, Spot::A}, {Act::Release, Spot::A}}, false},
        GestureCase{"DragOntoAnotherTile",
                    {{Act::Press, Spot::A},
                     {Act::Drag, Spot::Halfway},
                     {Act::Drag, Spot::B},
                     {Act::Release, Spot::B}},
                    true},
        GestureCase{"DragBackOntoItsOwnCell",
                    {{Act::Press, Spot::A},
                     {Act::Drag, Spot::B},
                     {Act::Drag, Spot::A},
                     {Act::Release, Spot::A}},
                    false},
        GestureCase{"CancelledOverAnotherTile",
                    {{Act::Press, Spot::A}, {Act::Drag, Spot::B}, {Act::Cancel, Spot::B}},
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CollageCreatorCanvas, HoverRedrawsNothingAndASwapRedrawsOnlyItsCells) {
    prepareGeneratableCollage();
    // Thirty rows make each tile a small share of the frame, so a swap's two cells stay well under
    // the area bounds checked below.
    grid().changeRowCount(30);
    nextTurn();
    generate();
    paintCanvas();
    const CanvasFrameCache& cache = controller->canvasFrameCache();
    const qint64 frameArea = qint64(cache.frame().width()) * cache.frame().height();
    const quint64 version = cache.contentVersion();
    // Hovering every 7 points across the middle must leave the cache's content version alone:
    // hover redraws no content.
    for (int x = 100; x < 700; x += 7) controller->mouseMovedInBounds(kCanvas, at(QPointF(x, 300)));
    paintCanvas();
    EXPECT_EQ(cache.contentVersion(), version);

    const QPointF a = tileCentreNear(QPointF(250, 250));
    const QPointF b = tileCentreNear(QPointF(550, 350));
    controller->mouseDownInBounds(kCanvas, at(a));
    paintCanvas();
    // The press redraws under a twentieth of the frame, 24000 of 480000 pixels.
    EXPECT_LT(area(cache.lastDrawnRegion()), frameArea / 20);
    for (int i = 1; i <= 4; ++i) {
        // Four drag steps from a to b, each redrawing under a tenth of the frame.
        controller->mouseDraggedInBounds(kCanvas, at(a + (b - a) * i / 4.0));
        paintCanvas();
        EXPECT_LT(area(cache.lastDrawnRegion()), frameArea / 10) << i;
    }
    controller->mouseUpInBounds(kCanvas, at(b));
    paintCanvas();
    EXPECT_LT(area(cache.lastDrawnRegion()), frameArea / 10);
    const CanvasTransform view = controller->canvasTransform(kCanvas.size());
    // A full render of the collage from scratch. Each colour channel of the partly redrawn frame
    // must match it within 1.
    const QImage whole = CanvasFrameCache::renderFrame(controller->collage(), view, 1.0, 1);
    int worst = 0;
    for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x) {
            const QRgb p = whole.pixel(x, y);
            const QRgb q = cache.frame().pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    }
    EXPECT_LE(worst, 1);

    // Any other change draws the whole frame.
    controller->collage().setBackgroundColor(Qt::red);
    paintCanvas();
    // The background colour affects every pixel, so the redrawn region must be the whole frame.
    EXPECT_EQ(area(cache.lastDrawnRegion()), frameArea);
}

TEST_F(CollageCreatorCanvas, WhileAJobRunsTheCanvasShowsItsFrameAndTheNextDrawStopsTheSpinner) {
    paintCanvas();
    // While a job runs, a requested redisplay must keep showing the old frame, so its content
    // version stays the same.
    const quint64 version = controller->canvasFrameCache().contentVersion();
    ASSERT_TRUE(controller->addImagesFromDirectoriesOrFiles(tilePictures(3)));
    controller->setOnscreenDrawingViewNeedsDisplay();
    paintCanvas();
    EXPECT_EQ(controller->canvasFrameCache().contentVersion(), version);
    waitForJob();

    // A live resize switches the collage to fast drawing only for its length.
    controller->drawingViewWillStartLiveResize();
    EXPECT_TRUE(controller->collage().drawFast());
    controller->drawingViewDidEndLiveResize();
    EXPECT_FALSE(controller->collage().drawFast());
    // The end of the resize leaves the spinner running until a canvas paint at the new size stops
    // it.
    EXPECT_TRUE(services.spinning);
    paintCanvas(QSizeF(640, 480));
    EXPECT_FALSE(services.spinning);
}

// A generation comes with the canvas frame its worker drew of the new mosaic: the canvas shows
// it without drawing again, and it is what drawing the installed mosaic gives.
TEST_F(CollageCreatorCanvas, AGenerationBringsItsCanvasFrameDrawnOnItsWorker) {
    prepareGeneratableCollage();
    // The paint gives the cache a view, checked next.
    paintCanvas();
    const CanvasFrameCache& frames = controller->canvasFrameCache();
    ASSERT_TRUE(frames.view());
    generate();
    ASSERT_FALSE(controller->collage().needsMosaicReGeneration());
    const QImage adopted = frames.frame();
    paintCanvas();
    // Painted from the frame the job brought, not drawn again.
    EXPECT_EQ(frames.frame().constBits(), adopted.constBits());
    // Rendered again with the cache's own view and pixel ratio. Every channel, alpha included,
    // must match the adopted frame within 1.
    const QImage drawn = CanvasFrameCache::renderFrame(controller->collage(), *frames.view(),
                                                       frames.devicePixelRatio(), 2);
    ASSERT_EQ(drawn.size(), adopted.size());
    int worst = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb a = drawn.pixel(x, y);
            const QRgb b = adopted.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
    }
    EXPECT_LE(worst, 1);
    // Undone and redone, the canvas draws the collage it shows.
    ASSERT_TRUE(controller->undo());
    paintCanvas();
    // After the undo the canvas draws a new image instead of reusing the generation's frame.
    EXPECT_NE(frames.frame().constBits(), adopted.constBits());
}

}  // namespace
}  // namespace quillon
