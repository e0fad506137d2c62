/*
 * Tests drive the crop sheet and its view in a real window under QTest. The fixture asks a
 * CropImageController to crop a 400x300 picture and waits until the sheet shows it. A
 * RecordingDelegate then collects what the controller answers when Crop, Remove Crop, Cancel,
 * Escape or Return closes the sheet. Mouse gestures go to the CropView at points converted from
 * the controller's y-up drawing coordinates by viewPoint. A second group uses CropView alone with
 * RecordingViewDelegate, checking that paints and left-button gestures reach the drawing delegate
 * in order, and that a delegate that throws does not stop the event delivery.
 */
#include "app/ui/cropsheet.h"

#include "app/core/cropimagecontroller.h"
#include "app/ui/cropview.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quillon {
namespace {

// Keeps each answer the controller gives, so tests can check how many came and what each carried,
// including the identifying data passed when the sheet was opened.
class RecordingDelegate : public CropImageControllerDelegate {
public:
    void cropSelectedTo(const CropResult& result, const QVariantMap& identifyingData) override {
        crops.emplace_back(result, identifyingData);
    }
    void removeCropFromSelected() override { ++removals; }

    std::vector<std::pair<CropResult, QVariantMap>> crops;
    int removals = 0;
};

// A single-colour picture. At 400x300 its width/height is 4/3, which the sheet shows as
// "Width/Height: 1.33".
QImage picture(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(90, 140, 200));
    return image;
}

// The project window with its crop sheet.
class CropSheetFixture : public ::testing::Test {
protected:
    // The window, controller and delegate are declared before the sheet, so they are built before
    // it and destroyed after it. The delegate is set before any open so that every answer is
    // recorded. The window is shown because the sheet opens window-modal over it.
    CropSheetFixture() : sheet(controller, &window) {
        controller.setDelegate(&delegate);
        window.resize(900, 700);
        window.show();
    }

    // Opens the sheet and waits until it is on screen and laid out.
    void open(std::optional<double> wtoh, bool locked, const QVariantMap& identifying = {}) {
        // The crop request must succeed before the sheet can show. The repaint below makes the
        // view draw once, so the controller has laid the picture out before any test reads its
        // frame or origin.
        ASSERT_TRUE(
            controller.crop(picture(400, 300), wtoh, std::nullopt, locked, -1, identifying).ok());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        sheet.cropView()->repaint();
        ASSERT_TRUE(controller.isLaidOutInView());
    }

    // A point of the controller's picture-drawing coordinates (y up) in the view's widget
    // coordinates.
    QPoint viewPoint(QPointF p) const {
        // Shifts by the drawing origin, then flips y against the view's height. With origin (10,
        // 20), view height 500 and p = (100, 50), the result is (110, 500 - 70) = (110, 430).
        const QPointF origin = controller.myorigin();
        return QPointF(p.x() + origin.x(), sheet.cropView()->height() - (p.y() + origin.y()))
            .toPoint();
    }

    QWidget window;
    CropImageController controller;
    RecordingDelegate delegate;
    CropSheet sheet;
};

TEST_F(CropSheetFixture, OpensWindowModalOverItsWindowWithCropAsTheDefault) {
    open(std::nullopt, false);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet.parentWidget(), &window);
    EXPECT_EQ(sheet.objectName(), QStringLiteral("cropPanel"));
    EXPECT_TRUE(sheet.cropButton()->isDefault());
    EXPECT_TRUE(sheet.removeCropButton()->isVisible());
    EXPECT_EQ(sheet.displayWtoHLabel()->text(), QStringLiteral("Width/Height: 1.33"));
    EXPECT_EQ(sheet.cropView()->delegate(), &controller);
}

// Grabs the frame 1 px inside its right edge at mid-height and drags it left by a quarter of its
// width. The frame's width must shrink by exactly that distance, the ratio label must follow the
// controller, and Crop must answer once with the controller's result and identifying data.
TEST_F(CropSheetFixture, DraggingAnEdgeWithTheMouseThenCropAnswersTheNewFrame) {
    const QVariantMap mainPhoto{{QStringLiteral("main_photo"), true}};
    open(std::nullopt, false, mainPhoto);
    const QRectF frame = controller.myframe();
    CropView* view = sheet.cropView();
    const QPoint from = viewPoint({frame.right() - 1, frame.center().y()});
    const QPoint to = from - QPoint(int(frame.width() / 4), 0);

    // A hover move, sent to the view itself: the offscreen platform routes QTest's button-less
    // moves by screen position, where the blocked window may lie.
    QMouseEvent hover(QEvent::MouseMove, QPointF(from), view->mapToGlobal(QPointF(from)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // With mouse tracking on, the hover alone must set the horizontal-resize cursor before any
    // button is pressed.
    QApplication::sendEvent(view, &hover);
    EXPECT_EQ(view->cursor().shape(), Qt::SizeHorCursor);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
    // For example, a frame 300 wide dragged 75 px to the left ends 225 wide.
    EXPECT_NEAR(controller.myframe().width(), frame.width() - (from - to).x(), 1e-9);
    // Every cursor the drag pushed must have been popped once the button is released.
    EXPECT_EQ(controller.pushedCursorCount(), 0);
    EXPECT_EQ(sheet.displayWtoHLabel()->text(), controller.displayWtoH());
    EXPECT_NE(sheet.displayWtoHLabel()->text(), QStringLiteral("Width/Height: 1.33"));

    const CropResult expected = controller.cropResult();
    QTest::mouseClick(sheet.cropButton(), Qt::LeftButton);
    ASSERT_EQ(delegate.crops.size(), 1u);
    EXPECT_EQ(delegate.crops[0].first.pz, expected.pz);
    EXPECT_LT(delegate.crops[0].first.pz.l(), 0.8);
    EXPECT_EQ(delegate.crops[0].second, mainPhoto);
    EXPECT_FALSE(sheet.isVisible());
}

// A locked 1.0 ratio hides Remove Crop and leaves the ratio label empty. Cancel and Escape both
// close the sheet and the controller's open state without any answer. Return activates the default
// Crop button, which answers once with the square ratio.
TEST_F(CropSheetFixture, ReturnCropsWhileCancelAndEscapeAnswerNothing) {
    open(1.0, true);
    EXPECT_FALSE(sheet.removeCropButton()->isVisible());
    EXPECT_EQ(sheet.displayWtoHLabel()->text(), QString());
    QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_FALSE(controller.isSheetOpen());

    open(1.0, true);
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_FALSE(controller.isSheetOpen());
    EXPECT_TRUE(delegate.crops.empty());
    EXPECT_EQ(delegate.removals, 0);

    open(1.0, true);
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_FALSE(sheet.isVisible());
    ASSERT_EQ(delegate.crops.size(), 1u);
    EXPECT_NEAR(delegate.crops[0].first.wh, 1.0, 1e-9);
}

// Remove Crop answers only the removal, with no crop, and closes the sheet.
TEST_F(CropSheetFixture, RemoveCropAnswersAndCloses) {
    open(std::nullopt, false);
    QTest::mouseClick(sheet.removeCropButton(), Qt::LeftButton);
    EXPECT_EQ(delegate.removals, 1);
    EXPECT_TRUE(delegate.crops.empty());
    EXPECT_FALSE(sheet.isVisible());
}

// Both buttons must still close the sheet when the answer throws, and the exception must not reach
// the test.
TEST_F(CropSheetFixture, AnAnswerHandlerThatThrowsNeitherEscapesNorKeepsTheSheetOpen) {
    class ThrowingDelegate : public CropImageControllerDelegate {
    public:
        void cropSelectedTo(const CropResult&, const QVariantMap&) override {
            throw std::runtime_error("answer failed");
        }
        void removeCropFromSelected() override { throw std::runtime_error("answer failed"); }
    } throwing;
    controller.setDelegate(&throwing);
    open(std::nullopt, false);
    QTest::mouseClick(sheet.cropButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
    open(std::nullopt, false);
    QTest::mouseClick(sheet.removeCropButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
    // Restored because `throwing` is destroyed at the end of the test body, while the controller
    // lives on until the fixture is torn down.
    controller.setDelegate(&delegate);
}

// ---- The view on its own ----------------------------------------------------------------------

class RecordingViewDelegate : public CropViewDrawingDelegate {
public:
    // Records every callback's name, its bounds and its mouse event; paints record a default
    // event. With `fail` set, each callback still records first and then throws.
    void drawOnCurrentContextInBounds(QPainter&, const QRectF& bounds) override {
        record("draw", bounds);
    }
    void mouseDownInBounds(const QRectF& bounds, const ViewMouseEvent& e) override {
        record("down", bounds, e);
    }
    void mouseDraggedInBounds(const QRectF& bounds, const ViewMouseEvent& e) override {
        record("dragged", bounds, e);
    }
    void mouseUpInBounds(const QRectF& bounds, const ViewMouseEvent& e) override {
        record("up", bounds, e);
    }
    void mouseMovedInBounds(const QRectF& bounds, const ViewMouseEvent& e) override {
        record("moved", bounds, e);
    }

    std::vector<std::string> calls;
    std::vector<ViewMouseEvent> events;
    QRectF lastBounds;
    bool fail = false;

private:
    void record(const char* name, const QRectF& bounds, const ViewMouseEvent& e = {}) {
        calls.emplace_back(name);
        events.push_back(e);
        lastBounds = bounds;
        if (fail) throw std::runtime_error(name);
    }
};

// The view turns on mouse tracking itself, so hover moves reach mouseMovedInBounds. A paint passes
// the widget's whole rect as bounds. The events are a hover, a shift-click, a press-drag-release
// and a right click. Together they must give exactly moved, down, up, down, dragged, up. The right
// click gives nothing, and events[1] and events[4] are the click's down and the drag.
TEST(CropView, ForwardsPaintAndTheLeftButtonsGesturesToItsDelegate) {
    RecordingViewDelegate delegate;
    CropView view;
    view.setDelegate(&delegate);
    view.resize(200, 100);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(view.hasMouseTracking());
    view.repaint();
    ASSERT_FALSE(delegate.calls.empty());
    EXPECT_EQ(delegate.calls.back(), "draw");
    EXPECT_EQ(delegate.lastBounds, QRectF(0, 0, 200, 100));

    delegate.calls.clear();
    delegate.events.clear();
    QMouseEvent hover(QEvent::MouseMove, QPointF(10, 10), view.mapToGlobal(QPointF(10, 10)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &hover);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ShiftModifier, {20, 30});  // a click: down, up
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, {40, 40});
    QTest::mouseMove(&view, {50, 45});
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, {50, 45});
    QTest::mouseClick(&view, Qt::RightButton, Qt::NoModifier, {60, 60});  // not ours
    EXPECT_EQ(delegate.calls,
              (std::vector<std::string>{"moved", "down", "up", "down", "dragged", "up"}));
    ASSERT_EQ(delegate.events.size(), 6u);
    EXPECT_EQ(delegate.events[1].position, QPointF(20, 30));
    EXPECT_TRUE(delegate.events[1].modifiers.testFlag(Qt::ShiftModifier));
    EXPECT_EQ(delegate.events[4].position, QPointF(50, 45));
}

// Each callback throws, yet the paint, press, move and release are all still delivered. That gives
// at least four recorded calls, and reaching the check shows no exception left the event handlers.
TEST(CropView, ADelegateThatThrowsNeverThrowsIntoTheEventLoop) {
    RecordingViewDelegate delegate;
    delegate.fail = true;
    CropView view;
    view.setDelegate(&delegate);
    view.resize(100, 100);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.repaint();
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, {40, 40});
    QTest::mouseMove(&view, {50, 45});
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, {50, 45});
    EXPECT_GE(delegate.calls.size(), 4u);
}

}  // namespace
}  // namespace quillon
