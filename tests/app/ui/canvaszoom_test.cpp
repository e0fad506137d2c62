/*
 * Drives a shown CollageCreatorWindow through Qt test events to check the canvas's zoom and its
 * drag gestures. SetUp gives each test a fresh window over a new ProjectDocument and finds its
 * canvas by object name. A temporary folder holds the pictures the helpers write, and TearDown
 * marks the undo stack clean before destroying the window. One test zooms through the zoom field,
 * then moves the visible part with the overview frame and the scroll bar, and ends the zoom with
 * the close and reset controls. The other starts tile drags on a generated mosaic whose release
 * never arrives, and expects no undo step, no pushed cursor and no gesture left open.
 */
#include "windowtestsupport.h"

#include "app/core/canvaseditdamage.h"
#include "app/ui/onscreendrawingview.h"
#include "app/ui/pvzoomview.h"
#include "mosaic/gridcollage.h"

#include <QDoubleSpinBox>
#include <QFrame>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

namespace quillon {
namespace {

using testing::clickButton;
using testing::processEventsUntil;
using testing::trigger;
using testing::waitForAlert;
using testing::waitForJob;

class CanvasZoom : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal assertion in SetUp stops the test before its body runs, so no test writes
        // pictures into a folder that failed to be created.
        ASSERT_TRUE(folder.isValid());
        window = std::make_unique<CollageCreatorWindow>(std::make_unique<ProjectDocument>());
        // A fixed size keeps the canvas large enough for the fixed points the tests use, such as
        // (450, 350).
        window->resize(1280, 800);
        window->show();
        // Waiting for exposure lets the canvas take its final size before any test reads geometry
        // from it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        canvas = window->findChild<OnScreenDrawingView*>(QStringLiteral("onScreenDrawingView"));
        ASSERT_NE(canvas, nullptr);
    }
    void TearDown() override {
        // Closing asks nothing of a test's project.
        window->document().undoManager().setClean();
        window.reset();
    }

    CollageCreatorController& controller() { return window->controller(); }

    void setMainPicture() {
        ASSERT_TRUE(controller().setBackgroundPicture(
            testing::writeMainPicture(folder.filePath(QStringLiteral("main.png")))));
        QApplication::processEvents();
    }

    // A small generated mosaic, through the window's jobs.
    void generateSmallMosaic() {
        // The reference dynamic_cast throws std::bad_cast if the new project's collage is not a
        // GridCollage; eight rows make a lattice that 20 pictures can fill.
        dynamic_cast<GridCollage&>(controller().collage()).changeRowCount(8);
        window->findChild<QSpinBox*>(QStringLiteral("duplicateSpacingField"))->setValue(1);
        // The field's change has to reach the collage before the add job starts.
        QApplication::processEvents();
        ASSERT_TRUE(controller().addImagesFromDirectoriesOrFiles(
            testing::writeTestPictures(folder.filePath(QStringLiteral("tiles")), 20)));
        // The add runs as a job; generating before it ends would find no tile pictures.
        waitForJob(*window);
        setMainPicture();
        trigger(window.get(), "generateMosaicLayout");
        waitForJob(*window);
        // A layout still needing regeneration would give tileNear stale positions.
        ASSERT_FALSE(controller().collage().needsMosaicReGeneration());
        // A synchronous repaint makes the canvas draw the new mosaic before any press lands on it.
        canvas->repaint();
    }

    // The centre of the tile nearest to point, in the canvas's coordinates.
    QPoint tileNear(QPoint point) {
        // The transform for the canvas's current size maps collage cells into view coordinates, so
        // every cell's centre can be compared with the given point.
        const CanvasTransform view = controller().canvasTransform(QSizeF(canvas->size()));
        QPointF best;
        // The huge start lets the first cell always win; with no cells, best stays at (0, 0) and
        // that is returned.
        double bestDistance = 1e300;
        for (const auto& [key, cell] : controller().collage().picturePositionsDictionary()) {
            const QPointF centre = view.viewPointAt(
                CanvasEditDamage::cellRect(controller().collage(), key, view.zoomedSize())
                    ->center());
            const double distance = QLineF(centre, QPointF(point)).length();
            if (distance < bestDistance) {
                bestDistance = distance;
                best = centre;
            }
        }
        // Rounding to whole pixels keeps the point inside the chosen tile, whose size is far above
        // one pixel.
        return best.toPoint();
    }

    QTemporaryDir folder;
    std::unique_ptr<CollageCreatorWindow> window;
    OnScreenDrawingView* canvas = nullptr;
};

// Zoom 2 must show the overview container and the horizontal scroll bar, both hidden at zoom 1.
TEST_F(CanvasZoom, AtTwiceTheSizeTheOverviewFrameIsDraggedToTheFarLeft) {
    setMainPicture();
    auto* field = window->findChild<QDoubleSpinBox*>(QStringLiteral("zoomField"));
    auto* slider = window->findChild<QSlider*>(QStringLiteral("zoomSlider"));
    auto* container = window->findChild<QFrame*>(QStringLiteral("zoomViewContainer"));
    auto* overview = window->findChild<PVZoomView*>(QStringLiteral("zoomView"));
    auto* xScroller = window->findChild<QScrollBar*>(QStringLiteral("visibleCenterXScroller"));
    ASSERT_TRUE(field && slider && container && overview && xScroller);
    EXPECT_FALSE(container->isVisible());
    EXPECT_FALSE(xScroller->isVisible());

    field->setValue(2.0);
    QApplication::processEvents();
    canvas->repaint();
    EXPECT_EQ(controller().zoom(), 2.0);
    // The slider shows the zoom in percent: 2.0 becomes 200.
    EXPECT_EQ(slider->value(), 200);
    EXPECT_TRUE(container->isVisible());
    EXPECT_TRUE(xScroller->isVisible());
    const QRectF part = controller().displayZoomPartRect();
    // The zoom part rectangle is in fractions of the collage, and zooming keeps it centred at 0.5.
    EXPECT_NEAR(part.x() + part.width() * 0.5, 0.5, 1e-9);

    // The frame, held in its middle and dragged far to the left, stops at the left edge.
    overview->repaint();
    // The frame is centred, so the overview's middle lies on it and the press grabs the frame.
    const QPoint middle = overview->rect().center();
    QTest::mousePress(overview, Qt::LeftButton, {}, middle);
    EXPECT_EQ(overview->cursor().shape(), Qt::ClosedHandCursor);
    // Moves in 40-pixel steps, each handled before the next, until well past the overview's left
    // edge.
    for (int x = middle.x(); x > -400; x -= 40) {
        QTest::mouseMove(overview, QPoint(x, middle.y()));
        QApplication::processEvents();
    }
    QTest::mouseRelease(overview, Qt::LeftButton, {}, QPoint(-400, middle.y()));
    EXPECT_EQ(overview->cursor().shape(), Qt::ArrowCursor);
    canvas->repaint();
    // Clamping stops the centre half a part width from the left edge: a part 0.5 wide leaves the
    // centre at 0.25.
    EXPECT_DOUBLE_EQ(controller().visibleCenter().x(), part.width() * 0.5);
    EXPECT_NEAR(controller().displayZoomPartRect().x(), 0.0, 1e-9);
    EXPECT_EQ(xScroller->value(), 0);

    // The scroll bar moves the visible part back; the close button fits the mosaic again.
    xScroller->setValue(xScroller->maximum());
    // The scroll bar's integer steps only come close to the exact right-hand centre, hence the
    // loose tolerance.
    EXPECT_NEAR(controller().visibleCenter().x(), 1.0 - part.width() * 0.5, 1e-3);
    window->findChild<QToolButton*>(QStringLiteral("closeZoomViewButton"))->click();
    EXPECT_EQ(controller().zoom(), 1.0);
    EXPECT_FALSE(container->isVisible());
    EXPECT_EQ(field->value(), 1.0);
    // Reset is checked from a zoom other than 1, so it has to set the zoom back as well as
    // recentre.
    field->setValue(3.0);
    trigger(window.get(), "resetZoom");
    EXPECT_EQ(controller().visibleCenter(), QPointF(0.5, 0.5));
    EXPECT_FALSE(container->isVisible());
}

TEST_F(CanvasZoom, AGestureWhoseReleaseIsLostEndsWithoutAnUndoStep) {
    generateSmallMosaic();
    QUndoStack& stack = window->document().undoManager();
    // The count before any gesture, which every later check compares with.
    const int steps = stack.count();
    // Both points snap to tile centres, so the press and the move land on tiles.
    const QPoint a = tileNear(QPoint(200, 200));
    const QPoint b = tileNear(QPoint(450, 350));

    // A window-modal alert comes up during a drag and blocks the window: the release will not
    // come, and the gesture ends there.
    QTest::mousePress(canvas, Qt::LeftButton, {}, a);
    QTest::mouseMove(canvas, b);
    EXPECT_EQ(canvas->cursor().shape(), Qt::ClosedHandCursor);
    // The gesture has to end when the alert appears, before it is dismissed, with no cursor left
    // pushed.
    controller().services().showAlert(AlertRequest{"An alert", "During a drag.", {"OK"}});
    QMessageBox* alert = waitForAlert(window.get());
    ASSERT_NE(alert, nullptr);
    EXPECT_FALSE(controller().canvasGestureInProgress());
    EXPECT_EQ(controller().collage().pushedCursorCount(), 0);
    EXPECT_EQ(canvas->cursor().shape(), Qt::ArrowCursor);
    clickButton(alert, "OK");
    QApplication::processEvents();
    // A gesture ended this way leaves no undo step, even after the alert is closed.
    EXPECT_EQ(stack.count(), steps);

    // A release that never comes: the next press ends the gesture before its own begins.
    QTest::mousePress(canvas, Qt::LeftButton, {}, a);
    QTest::mouseMove(canvas, b);
    // The second press comes while the first is still held.
    QTest::mousePress(canvas, Qt::LeftButton, {}, b);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, b);
    QApplication::processEvents();
    EXPECT_EQ(stack.count(), steps);
    EXPECT_EQ(controller().collage().pushedCursorCount(), 0);
    EXPECT_FALSE(controller().canvasGestureInProgress());

    // The canvas going away during a drag ends its gesture too.
    QTest::mousePress(canvas, Qt::LeftButton, {}, a);
    QTest::mouseMove(canvas, b);
    // Hiding the window takes the canvas away mid-drag with no release.
    window->hide();
    EXPECT_FALSE(controller().canvasGestureInProgress());
    EXPECT_EQ(controller().collage().pushedCursorCount(), 0);
}

}  // namespace
}  // namespace quillon
