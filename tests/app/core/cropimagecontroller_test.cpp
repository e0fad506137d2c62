#include "app/core/cropimagecontroller.h"

#include "base/programmererror.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace quillon {
namespace {

constexpr double kTolerance = 1e-9;

QImage picture(int width, int height, QColor color = Qt::white) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

class RecordingDelegate : public CropImageControllerDelegate {
public:
    void cropSelectedTo(const CropResult& result, const QVariantMap& identifyingData) override {
        crops.emplace_back(result, identifyingData);
    }
    void removeCropFromSelected() override { ++removals; }

    std::vector<std::pair<CropResult, QVariantMap>> crops;
    int removals = 0;
};

// The crop view as the controller sees it: bounds and mouse events in widget coordinates (y
// down). Points are given in the controller's picture-drawing coordinates (y up) and converted.
class FakeView {
public:
    FakeView(CropImageController& controller, QSizeF size)
        : m_controller(controller), m_bounds(QPointF(0.0, 0.0), size) {}

    QRectF bounds() const { return m_bounds; }
    void resize(QSizeF size) { m_bounds.setSize(size); }

    QPointF widgetPoint(QPointF p) const {
        const QPointF origin = m_controller.myorigin();
        return QPointF(p.x() + origin.x(), m_bounds.height() - (p.y() + origin.y()));
    }

    QImage paint() {
        // A view of no size still gets its paint call, on a canvas that can take it.
        QImage canvas(m_bounds.size().toSize().expandedTo({1, 1}),
                      QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        m_controller.drawOnCurrentContextInBounds(painter, m_bounds);
        return canvas;
    }

    void down(QPointF p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        m_controller.mouseDownInBounds(m_bounds, event(p, modifiers));
    }
    void drag(QPointF p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        m_controller.mouseDraggedInBounds(m_bounds, event(p, modifiers));
    }
    void up(QPointF p) { m_controller.mouseUpInBounds(m_bounds, event(p, Qt::NoModifier)); }
    void move(QPointF p) { m_controller.mouseMovedInBounds(m_bounds, event(p, Qt::NoModifier)); }

    // Press at from, drag by (dx, dy) in one step, release.
    void dragBy(QPointF from, double dx, double dy, Qt::KeyboardModifiers modifiers = {}) {
        down(from, modifiers);
        drag(from + QPointF(dx, dy), modifiers);
        up(from + QPointF(dx, dy));
    }

private:
    ViewMouseEvent event(QPointF p, Qt::KeyboardModifiers modifiers) const {
        return ViewMouseEvent{widgetPoint(p), modifiers};
    }

    CropImageController& m_controller;
    QRectF m_bounds;
};

void expectRectNear(const QRectF& actual, const QRectF& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), kTolerance) << "x";
    EXPECT_NEAR(actual.y(), expected.y(), kTolerance) << "y";
    EXPECT_NEAR(actual.width(), expected.width(), kTolerance) << "width";
    EXPECT_NEAR(actual.height(), expected.height(), kTolerance) << "height";
}

void expectWindowNear(const PanZoomPos& actual, const PanZoomPos& expected) {
    EXPECT_NEAR(actual.cx(), expected.cx(), kTolerance) << "cx";
    EXPECT_NEAR(actual.cy(), expected.cy(), kTolerance) << "cy";
    EXPECT_NEAR(actual.l(), expected.l(), kTolerance) << "l";
}

// ---- Layout ---------------------------------------------------------------------------------

struct LayoutCase {
    QSize picture;
    QSizeF view;
    QRectF drawInRect;
    QPointF origin;
};

class CropLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CropLayout, FitsThePictureInsideTheViewLessThreePointsAndCentresIt) {
    const LayoutCase& c = GetParam();
    CropImageController controller;
    ASSERT_TRUE(controller
                    .crop(picture(c.picture.width(), c.picture.height()), std::nullopt,
                          std::nullopt, false, -1)
                    .ok());
    FakeView view(controller, c.view);
    view.paint();
    expectRectNear(controller.drawInRect(), c.drawInRect);
    EXPECT_NEAR(controller.myorigin().x(), c.origin.x(), kTolerance);
    EXPECT_NEAR(controller.myorigin().y(), c.origin.y(), kTolerance);
    // Without a crop window or a ratio the frame is the whole drawn picture.
    expectRectNear(controller.myframe(), c.drawInRect);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, CropLayout,
    ::testing::Values(
        // A square picture in a wide view: the view's height less 6, centred horizontally.
        LayoutCase{{100, 100}, {400, 200}, {0, 0, 194, 194}, {103, 3}},
        // A wide picture in a square view: the view's width less 6, centred vertically.
        LayoutCase{{400, 100}, {300, 300}, {0, 0, 294, 73.5}, {3, 113.25}},
        // The inner rectangle's own aspect: it fills it.
        LayoutCase{{300, 200}, {306, 206}, {0, 0, 300, 200}, {3, 3}},
        // A tiny picture is enlarged to the view like any other.
        LayoutCase{{2, 1}, {406, 406}, {0, 0, 400, 200}, {3, 103}}));

// ---- Opening and answering ------------------------------------------------------------------

TEST(CropImageController, WithoutWindowOrRatioCropAnswersThePicturesRatioAndTheWholePicture) {
    CropImageController controller;
    RecordingDelegate delegate;
    controller.setDelegate(&delegate);
    QSignalSpy ended(&controller, &CropImageController::sheetEnded);
    const QVariantMap mainPhoto{{QStringLiteral("main_photo"), true}};
    ASSERT_TRUE(
        controller.crop(picture(400, 300), std::nullopt, std::nullopt, false, -1, mainPhoto).ok());
    FakeView(controller, {500, 400}).paint();

    controller.crop();
    ASSERT_EQ(delegate.crops.size(), 1u);
    EXPECT_NEAR(delegate.crops[0].first.wh, 4.0 / 3.0, kTolerance);
    expectWindowNear(delegate.crops[0].first.pz, PanZoomPos(0.5, 0.5, 1.0));
    EXPECT_EQ(delegate.crops[0].second, mainPhoto);
    EXPECT_EQ(delegate.removals, 0);
    EXPECT_FALSE(controller.isSheetOpen());
    EXPECT_EQ(ended.count(), 1);

    // A closed sheet's buttons do nothing.
    controller.crop();
    controller.deleteCrop();
    EXPECT_EQ(delegate.crops.size(), 1u);
    EXPECT_EQ(delegate.removals, 0);
}

TEST(CropImageController, RemoveCropAndCancelAnswerAsTheirButtonsSay) {
    CropImageController controller;
    RecordingDelegate delegate;
    controller.setDelegate(&delegate);
    QSignalSpy ended(&controller, &CropImageController::sheetEnded);

    ASSERT_TRUE(controller.crop(picture(40, 30), std::nullopt, std::nullopt, false, -1).ok());
    controller.deleteCrop();
    EXPECT_EQ(delegate.removals, 1);
    EXPECT_FALSE(controller.isSheetOpen());

    ASSERT_TRUE(controller.crop(picture(40, 30), std::nullopt, std::nullopt, false, -1).ok());
    controller.cancel();
    EXPECT_FALSE(controller.isSheetOpen());
    EXPECT_TRUE(delegate.crops.empty());
    EXPECT_EQ(delegate.removals, 1);
    EXPECT_EQ(ended.count(), 2);
}

// Crop without touching the frame answers the window the sheet opened with, whether the view was
// never painted, has no room for the picture, or was laid out and then resized.
struct RoundTripCase {
    QSize picture;
    double wtoh;
    PanZoomPos opening;
    PanZoomPos expected;
};

class CropRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(CropRoundTrip, UntouchedFrameAnswersTheOpeningWindowWhateverTheViewDid) {
    const RoundTripCase& c = GetParam();
    const auto answer = [&c](const std::vector<QSizeF>& paintedSizes) {
        CropImageController controller;
        RecordingDelegate delegate;
        controller.setDelegate(&delegate);
        EXPECT_TRUE(
            controller
                .crop(picture(c.picture.width(), c.picture.height()), c.wtoh, c.opening, true, -1)
                .ok());
        FakeView view(controller, {0, 0});
        for (const QSizeF& size : paintedSizes) {
            view.resize(size);
            view.paint();
        }
        controller.crop();
        EXPECT_EQ(delegate.crops.size(), 1u);
        return delegate.crops.empty() ? CropResult{} : delegate.crops.front().first;
    };
    for (const std::vector<QSizeF>& sizes : std::vector<std::vector<QSizeF>>{
             {}, {{0, 0}}, {{5, 5}}, {{500, 400}}, {{500, 400}, {300, 700}, {0, 0}}}) {
        SCOPED_TRACE(::testing::Message() << sizes.size() << " paints");
        const CropResult result = answer(sizes);
        EXPECT_TRUE(std::isfinite(result.wh));
        EXPECT_NEAR(result.wh, c.wtoh, 1e-9);
        expectWindowNear(result.pz, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, CropRoundTrip,
    ::testing::Values(RoundTripCase{{400, 300}, 1.0, {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}},
                      RoundTripCase{{400, 300}, 1.5, {0.3, 0.6, 0.4}, {0.3, 0.6, 0.4}},
                      // An unsized window: the largest centred square, l = 300 / 400.
                      RoundTripCase{{400, 300}, 1.0, {0.5, 0.5, -1.0}, {0.5, 0.5, 0.75}},
                      // A window reaching past the picture shrinks about its centre.
                      RoundTripCase{{400, 300}, 1.0, {0.9, 0.5, 0.5}, {0.9, 0.5, 0.2}},
                      // Cell shapes of the hexagon lattice.
                      RoundTripCase{
                          {300, 400}, 1.1547005383792517, {0.5, 0.5, -1.0}, {0.5, 0.5, 1.0}}));

// ---- Refusals -------------------------------------------------------------------------------

TEST(CropImageController, CallersMistakesThrowAndChangeNothing) {
    CropImageController controller;
    ASSERT_TRUE(controller.crop(picture(40, 30), 2.0, std::nullopt, true, 0).ok());
    const QRectF frame = controller.myframe();

    EXPECT_THROW((void)controller.crop(picture(80, 80), std::nullopt, std::nullopt, true, -1),
                 ProgrammerError);
    for (int shape : {-2, 5, 9}) {
        EXPECT_THROW((void)controller.crop(picture(80, 80), 1.0, std::nullopt, false, shape),
                     ProgrammerError)
            << shape;
    }
    EXPECT_TRUE(controller.isSheetOpen());
    EXPECT_EQ(controller.image().size(), QSize(40, 30));
    EXPECT_EQ(controller.shape(), 0);
    EXPECT_EQ(controller.myframe(), frame);
}

TEST(CropImageController, UnusableRatiosAreRefusedWithAMessageAndTheSheetStaysClosed) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double ratio : {0.0, -1.0, std::nan(""), inf, -inf, 1e300, 1e-300}) {
        for (bool locked : {false, true}) {
            CropImageController controller;
            QSignalSpy began(&controller, &CropImageController::sheetBegan);
            const Result<void> status =
                controller.crop(picture(40, 30), ratio, std::nullopt, locked, -1);
            ASSERT_FALSE(status.ok()) << ratio;
            EXPECT_FALSE(status.error().title.isEmpty());
            EXPECT_FALSE(status.error().message.isEmpty());
            EXPECT_FALSE(controller.isSheetOpen());
            EXPECT_TRUE(controller.image().isNull());
            EXPECT_EQ(began.count(), 0);
        }
    }
}

TEST(CropImageController, ANullPictureLeavesTheSheetClosed) {
    CropImageController controller;
    QSignalSpy began(&controller, &CropImageController::sheetBegan);
    EXPECT_TRUE(controller.crop(QImage(), 1.0, std::nullopt, true, -1).ok());
    EXPECT_FALSE(controller.isSheetOpen());
    EXPECT_EQ(began.count(), 0);
}

TEST(CropImageController, AStoredWindowThatSelectsNothingGivesWayToTheCentredFill) {
    const double nan = std::nan("");
    for (const PanZoomPos& window :
         {PanZoomPos(nan, 0.5, 0.5), PanZoomPos(0.5, 0.5, nan), PanZoomPos(0.5, 0.5, 0.0),
          PanZoomPos(1.5, 0.5, 0.5), PanZoomPos(0.5, -3.0, 0.5)}) {
        CropImageController controller;
        RecordingDelegate delegate;
        controller.setDelegate(&delegate);
        ASSERT_TRUE(controller.crop(picture(400, 300), 1.0, window, true, -1).ok());
        controller.crop();
        ASSERT_EQ(delegate.crops.size(), 1u);
        expectWindowNear(delegate.crops[0].first.pz, PanZoomPos(0.5, 0.5, 0.75));
    }
}

// ---- Hit test and hover -----------------------------------------------------------------------

// A 400 x 400 picture drawn 1:1 in a 406 x 406 view, with the frame (100, 100, 200, 200).
class CropFrameFixture : public ::testing::Test {
protected:
    void open(double wtoh = 1.0, bool locked = false) {
        ASSERT_TRUE(
            controller.crop(picture(400, 400), wtoh, PanZoomPos(0.5, 0.5, 0.5), locked, -1).ok());
        view.paint();
    }

    CropImageController controller;
    FakeView view{controller, {406, 406}};
};

struct ZoneCase {
    QPointF point;
    int handle;
    Qt::CursorShape pressed;
    Qt::CursorShape hover;
};

TEST_F(CropFrameFixture, PressAndHoverFindTheHandleUnderThePointer) {
    open();
    ASSERT_EQ(controller.myframe(), QRectF(100, 100, 200, 200));
    using C = CropImageController;
    for (const ZoneCase& c : std::vector<ZoneCase>{
             {{102, 200}, C::kLeftEdge, Qt::SizeHorCursor, Qt::SizeHorCursor},
             {{97, 200}, C::kLeftEdge, Qt::SizeHorCursor, Qt::SizeHorCursor},
             {{110, 200}, C::kWholeFrame, Qt::ClosedHandCursor, Qt::OpenHandCursor},
             {{298, 200}, C::kRightEdge, Qt::SizeHorCursor, Qt::SizeHorCursor},
             {{200, 102}, C::kBottomEdge, Qt::SizeVerCursor, Qt::SizeVerCursor},
             {{200, 298}, C::kTopEdge, Qt::SizeVerCursor, Qt::SizeVerCursor},
             {{95, 200}, C::kNoHandle, Qt::ArrowCursor, Qt::ArrowCursor},
             {{50, 350}, C::kNoHandle, Qt::ArrowCursor, Qt::ArrowCursor}}) {
        SCOPED_TRACE(::testing::Message() << c.point.x() << ", " << c.point.y());
        view.move(c.point);
        EXPECT_EQ(controller.cursorShape(), c.hover);
        view.move({5, 5});
        view.down(c.point);
        EXPECT_EQ(controller.handle(), c.handle);
        EXPECT_EQ(controller.cursorShape(), c.pressed);
        EXPECT_EQ(controller.pushedCursorCount(), c.handle == C::kNoHandle ? 0 : 1);
        view.up(c.point);
        EXPECT_EQ(controller.handle(), C::kNoHandle);
        EXPECT_EQ(controller.pushedCursorCount(), 0);
        EXPECT_EQ(controller.cursorShape(), Qt::ArrowCursor);
    }
}

TEST_F(CropFrameFixture, CursorPushesStayBalancedWhenAReleaseIsLost) {
    open();
    QSignalSpy cursors(&controller, &CropImageController::cursorChanged);
    view.down({200, 200});
    view.down({102, 200});  // the first release never came
    EXPECT_EQ(controller.pushedCursorCount(), 1);
    EXPECT_EQ(controller.cursorShape(), Qt::SizeHorCursor);
    view.up({50, 50});
    view.up({50, 50});  // a second release pops nothing
    EXPECT_EQ(controller.pushedCursorCount(), 0);

    // The sheet closing in the middle of a drag (Return pressed) ends the drag.
    view.down({200, 200});
    controller.crop();
    EXPECT_EQ(controller.pushedCursorCount(), 0);
    EXPECT_EQ(controller.handle(), CropImageController::kNoHandle);
    EXPECT_EQ(controller.cursorShape(), Qt::ArrowCursor);
    ASSERT_FALSE(cursors.isEmpty());
    EXPECT_EQ(cursors.last().at(0).value<Qt::CursorShape>(), Qt::ArrowCursor);

    // A closed sheet takes no mouse input.
    view.down({200, 200});
    EXPECT_EQ(controller.pushedCursorCount(), 0);
}

// ---- Dragging ---------------------------------------------------------------------------------

TEST_F(CropFrameFixture, MovingTheFrameStopsAtTheLastValidPositionBeforeTheEdge) {
    open();
    view.down({200, 200});
    for (double x : {170.0, 140.0, 110.0, 80.0, 50.0}) view.drag({x, 200});
    // 100 -> 70 -> 40 -> 10; the steps to -20 and -50 would leave the picture.
    EXPECT_EQ(controller.myframe(), QRectF(10, 100, 200, 200));
    // The pointer was taken over all the same: moving back 30 moves the frame 30 from where it
    // stopped, not from where the pointer first left the picture.
    view.drag({80, 200});
    EXPECT_EQ(controller.myframe(), QRectF(40, 100, 200, 200));
    view.up({80, 200});
}

struct EdgeDragCase {
    const char* name;
    QPointF from;
    QPointF by;
    bool shift;
    bool locked;
    QRectF expected;
};

class CropEdgeDrag : public ::testing::TestWithParam<EdgeDragCase> {};

// A 400 x 400 picture drawn 1:1 with a 2:1 frame (100, 150, 200, 100) to start from.
TEST_P(CropEdgeDrag, MovesItsEdgeAndKeepsTheRatioWithShiftOrALock) {
    const EdgeDragCase& c = GetParam();
    CropImageController controller;
    ASSERT_TRUE(
        controller.crop(picture(400, 400), 2.0, PanZoomPos(0.5, 0.5, 0.5), c.locked, -1).ok());
    FakeView view(controller, {406, 406});
    view.paint();
    ASSERT_EQ(controller.myframe(), QRectF(100, 150, 200, 100));
    view.dragBy(c.from, c.by.x(), c.by.y(), c.shift ? Qt::ShiftModifier : Qt::NoModifier);
    expectRectNear(controller.myframe(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, CropEdgeDrag,
    ::testing::Values(
        EdgeDragCase{"right", {300, 200}, {40, 0}, false, false, {100, 150, 240, 100}},
        // Shift keeps the ratio; the bottom edge stays.
        EdgeDragCase{"rightShift", {300, 200}, {40, 0}, true, false, {100, 150, 240, 120}},
        // A locked ratio needs no Shift.
        EdgeDragCase{"rightLocked", {300, 200}, {40, 0}, false, true, {100, 150, 240, 120}},
        // The top edge stays.
        EdgeDragCase{"leftShift", {100, 200}, {-40, 0}, true, false, {60, 130, 240, 120}},
        EdgeDragCase{"left", {100, 200}, {30, 10}, false, false, {130, 150, 170, 100}},
        // The left edge stays.
        EdgeDragCase{"topShift", {200, 250}, {0, 20}, true, false, {100, 150, 240, 120}},
        EdgeDragCase{"top", {200, 250}, {0, -30}, false, false, {100, 150, 200, 70}},
        // The right edge stays.
        EdgeDragCase{"bottomShift", {200, 150}, {0, -20}, true, false, {60, 130, 240, 120}},
        EdgeDragCase{"bottom", {200, 150}, {0, -20}, false, false, {100, 130, 200, 120}},
        // More than 20 points is still a frame; 20 is not.
        EdgeDragCase{"rightTo21", {300, 200}, {-179, 0}, false, false, {100, 150, 21, 100}},
        EdgeDragCase{"rightTo20", {300, 200}, {-180, 0}, false, false, {100, 150, 200, 100}},
        // Growing past the picture is ignored.
        EdgeDragCase{"topPastPicture", {200, 250}, {0, 160}, false, false, {100, 150, 200, 100}},
        // A press beside the frame moves nothing.
        EdgeDragCase{"nothing", {50, 50}, {30, 30}, false, false, {100, 150, 200, 100}}),
    [](const ::testing::TestParamInfo<EdgeDragCase>& info) { return info.param.name; });

TEST(CropImageController, AFrameThatOpensBelowTheMinimumCanGrowAndShrinkBackButNoFurther) {
    // A window near the right edge shrinks to 8 x 8: an edge drag changes one side only, so by
    // the 20-point rule alone the frame could never change.
    CropImageController controller;
    ASSERT_TRUE(
        controller.crop(picture(400, 400), 1.0, PanZoomPos(0.99, 0.5, 0.5), false, -1).ok());
    FakeView view(controller, {406, 406});
    view.paint();
    expectRectNear(controller.myframe(), {392, 196, 8, 8});
    view.dragBy({392.5, 200}, -20, 0);  // the left edge
    expectRectNear(controller.myframe(), {372, 196, 28, 8});
    view.dragBy({380, 203.5}, 0, 20);  // the top edge
    expectRectNear(controller.myframe(), {372, 196, 28, 28});
    view.dragBy({400, 210}, -21, 0);  // the right edge, to 7 wide: refused
    expectRectNear(controller.myframe(), {372, 196, 28, 28});
    view.dragBy({400, 210}, -12, 0);  // to 16 wide, still twice the opening size
    expectRectNear(controller.myframe(), {372, 196, 16, 28});
}

TEST(CropImageController, AFrameThinnerThanTheMinimumStillOpensAndAnswers) {
    // A locked 50:1 ratio on a square picture drawn 400 wide: the frame is 400 x 8.
    CropImageController controller;
    RecordingDelegate delegate;
    controller.setDelegate(&delegate);
    ASSERT_TRUE(controller.crop(picture(10, 10), 50.0, std::nullopt, true, -1).ok());
    FakeView view(controller, {406, 406});
    view.paint();
    expectRectNear(controller.myframe(), {0, 196, 400, 8});
    view.dragBy({200, 199}, 0, -30);  // the bottom edge: 38 high would be 1900 wide
    expectRectNear(controller.myframe(), {0, 196, 400, 8});
    controller.crop();
    ASSERT_EQ(delegate.crops.size(), 1u);
    EXPECT_NEAR(delegate.crops[0].first.wh, 50.0, 1e-9);
    expectWindowNear(delegate.crops[0].first.pz, PanZoomPos(0.5, 0.5, 1.0));
}

TEST(CropImageController, AStoredWindowReachingPastThePictureByARoundingErrorStaysEditable) {
    // The window's right edge lies 4e-6 picture pixels past the picture: close enough for the
    // placement rule, but far more than the frame's own tolerance once drawn.
    CropImageController controller;
    ASSERT_TRUE(
        controller.crop(picture(1000, 1000), 1.0, PanZoomPos(0.75, 0.5, 0.500000008), true, -1)
            .ok());
    FakeView view(controller, {406, 406});
    view.paint();
    const QRectF before = controller.myframe();
    EXPECT_LE(before.right(), controller.drawInRect().right());
    view.dragBy({before.left(), before.center().y()}, -20, 0);
    EXPECT_NEAR(controller.myframe().left(), before.left() - 20, kTolerance);
}

TEST(CropImageController, RelayoutOnResizeKeepsTheFrameOnTheSamePartOfThePicture) {
    CropImageController controller;
    RecordingDelegate delegate;
    controller.setDelegate(&delegate);
    ASSERT_TRUE(controller.crop(picture(400, 400), std::nullopt, std::nullopt, false, -1).ok());
    FakeView view(controller, {406, 406});
    view.paint();
    view.dragBy({400, 200}, -100, 0);  // right edge: (0, 0, 300, 400)
    view.resize({206, 806});
    view.paint();
    expectRectNear(controller.drawInRect(), {0, 0, 200, 200});
    expectRectNear(controller.myframe(), {0, 0, 150, 200});
    controller.crop();
    ASSERT_EQ(delegate.crops.size(), 1u);
    expectWindowNear(delegate.crops[0].first.pz, PanZoomPos(0.375, 0.5, 0.75));
}

// ---- Label and Remove Crop --------------------------------------------------------------------

TEST(CropImageController, RatioTextFollowsTheFrameUnlessTheRatioIsLocked) {
    CropImageController controller;
    QSignalSpy texts(&controller, &CropImageController::displayWtoHChanged);
    EXPECT_EQ(controller.displayWtoH(), QString());
    ASSERT_TRUE(controller.crop(picture(400, 300), std::nullopt, std::nullopt, false, -1).ok());
    EXPECT_EQ(controller.displayWtoH(), QStringLiteral("Width/Height: 1.33"));
    FakeView view(controller, {406, 306});
    view.paint();
    view.dragBy({400, 150}, -100, 0);
    EXPECT_EQ(controller.displayWtoH(), QStringLiteral("Width/Height: 1.00"));
    ASSERT_GE(texts.count(), 2);
    EXPECT_EQ(texts.last().at(0).toString(), QStringLiteral("Width/Height: 1.00"));

    ASSERT_TRUE(controller.crop(picture(400, 300), 1.0, std::nullopt, true, -1).ok());
    EXPECT_EQ(controller.displayWtoH(), QString());
    EXPECT_EQ(texts.last().at(0).toString(), QString());
}

TEST(CropImageController, RemoveCropIsOfferedOnlyForAPlainRectangleWithAFreeRatio) {
    struct Case {
        int shape;
        bool locked;
        bool visible;
    };
    for (const Case& c : std::vector<Case>{{-1, false, true},
                                           {-1, true, false},
                                           {1, false, false},
                                           {0, false, false},
                                           {3, true, false}}) {
        CropImageController controller;
        ASSERT_TRUE(controller.crop(picture(40, 30), 1.0, std::nullopt, c.locked, c.shape).ok());
        EXPECT_EQ(controller.removeCropButtonVisible(), c.visible) << c.shape << c.locked;
    }
}

// ---- Drawing ------------------------------------------------------------------------------------

TEST(CropImageController, DrawsThePictureUprightDimsOutsideTheOutlineAndFramesItInYellow) {
    // Top half red, bottom half blue; a circle cropped from the top half.
    QImage image = picture(400, 400, Qt::blue);
    QPainter(&image).fillRect(0, 0, 400, 200, Qt::red);
    CropImageController controller;
    ASSERT_TRUE(controller.crop(image, 1.0, PanZoomPos(0.5, 0.75, 0.25), true, 0).ok());
    FakeView view(controller, {406, 406});
    const QImage canvas = view.paint();
    ASSERT_EQ(controller.myframe(), QRectF(150, 250, 100, 100));
    const auto at = [&](double x, double y) {
        return canvas.pixelColor(view.widgetPoint({x, y}).toPoint());
    };

    EXPECT_EQ(at(200, 300), QColor(Qt::red));  // inside the circle: as it is
    const QColor dimmedRed = at(50, 390);      // top half, outside the frame
    EXPECT_NEAR(dimmedRed.red(), 128, 2);
    EXPECT_EQ(dimmedRed.blue(), 0);
    const QColor dimmedBlue = at(200, 50);  // bottom half
    EXPECT_NEAR(dimmedBlue.blue(), 128, 2);
    EXPECT_EQ(dimmedBlue.red(), 0);
    EXPECT_NEAR(at(156, 256).red(), 128, 2);  // inside the frame, outside the circle
    const QColor frame = at(150, 300);
    EXPECT_GT(frame.red(), 200);
    EXPECT_GT(frame.green(), 200);
    EXPECT_LT(frame.blue(), 60);
    EXPECT_EQ(canvas.pixelColor(1, 1), QColor(Qt::black));  // the margin is not painted
}

TEST(CropImageController, ALargePictureIsDrawnFromAReducedCopy) {
    QImage image = picture(4000, 3000, Qt::green);
    CropImageController controller;
    ASSERT_TRUE(controller.crop(image, std::nullopt, std::nullopt, false, -1).ok());
    FakeView view(controller, {406, 306});
    const QImage first = view.paint();
    const QImage second = view.paint();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.pixelColor(203, 153), QColor(Qt::green));
    // The picture itself is not touched.
    EXPECT_EQ(controller.image().size(), QSize(4000, 3000));
    EXPECT_EQ(controller.image().constBits(), image.constBits());
}

}  // namespace
}  // namespace quillon
