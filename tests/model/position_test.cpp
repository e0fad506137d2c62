/*
 * Tests that a position without a picture id is empty and that a new grid position has no mirror,
 * crop or distances. It then checks the crop-window geometry of PanZoomPos against a 400 × 300
 * picture.
 */
#include "model/position.h"
#include "model/gridposition.h"
#include "model/panzoompos.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(Position, EmptyMeansNoPictureId) {
    EXPECT_TRUE(Position().isEmpty());
    EXPECT_TRUE(Position(QString("")).isEmpty());
    EXPECT_FALSE(Position("0A1B").isEmpty());

    const GridPosition cell("0A1B");
    EXPECT_EQ(cell.picture(), "0A1B");
    EXPECT_FALSE(cell.mirror());
    EXPECT_FALSE(cell.panZoomValue().has_value());
    EXPECT_FALSE(cell.imageRiersemmaDiffWithCell().has_value());
}

const QSizeF kLandscape(400, 300);

TEST(PanZoomPos, InitialWindowIsTheLargestCentredOneOfTheTargetShape) {
    // In a 400 × 300 picture a square window is 300 × 300, so its width fraction l is 0.75. A 2:1
    // target, or a portrait picture, fills the whole width, so l = 1.
    EXPECT_EQ(PanZoomPos::getInitial(kLandscape, 100, 100), PanZoomPos(0.5, 0.5, 0.75));
    EXPECT_EQ(PanZoomPos::getInitial(kLandscape, 200, 100), PanZoomPos(0.5, 0.5, 1.0));
    EXPECT_EQ(PanZoomPos::getInitial(QSizeF(300, 400), 100, 100), PanZoomPos(0.5, 0.5, 1.0));
    // Its height fraction fills the picture exactly.
    EXPECT_DOUBLE_EQ(PanZoomPos(0.5, 0.5, 0.75).getLinYDir(kLandscape, 100, 100), 1.0);
}

TEST(PanZoomPos, OverflowIsFixedByMovingTowardsTheCentreAndShrinking) {
    PanZoomPos inside(0.5, 0.5, 0.75);
    EXPECT_FALSE(inside.isOverflowing(kLandscape, 100, 100));
    EXPECT_FALSE(inside.fixToNotOverflow(kLandscape, 100, 100));
    EXPECT_EQ(inside, PanZoomPos(0.5, 0.5, 0.75));

    // An unsized window (l = -1) gets the initial l of 0.75, yet the call still returns false.
    PanZoomPos unsized(0.5, 0.5, -1.0);
    EXPECT_FALSE(unsized.fixToNotOverflow(kLandscape, 100, 100));
    EXPECT_DOUBLE_EQ(unsized.l(), 0.75);

    PanZoomPos nearRight(0.9, 0.5, 0.5);
    ASSERT_TRUE(nearRight.isOverflowing(kLandscape, 100, 100));
    EXPECT_TRUE(nearRight.fixToNotOverflow(kLandscape, 100, 100));
    // The centre moves one twenty-first of the way towards 0.5, to about 0.881. Then l shrinks to
    // about 0.238, so the right edge meets 1.
    EXPECT_DOUBLE_EQ(nearRight.cx(), (20 * 0.9 + 0.5) / 21);
    EXPECT_EQ(nearRight.cy(), 0.5);
    EXPECT_DOUBLE_EQ(nearRight.l(), 2 * (1 - nearRight.cx()));
    EXPECT_FALSE(nearRight.isOverflowing(kLandscape, 100, 100));
}

TEST(PanZoomPos, TranslateMovesAgainstTheDragAndStaysInside) {
    PanZoomPos window(0.5, 0.5, 0.5);
    window.translate(kLandscape, 100, 100, 10, 0);
    EXPECT_DOUBLE_EQ(window.cx(), 0.45);
    EXPECT_EQ(window.cy(), 0.5);
    // The far drag pins the window: cx = l/2 = 0.25 puts its left edge at 0, and cy = 1 − h/2 puts
    // its vertical edge at 1.
    window.translate(kLandscape, 100, 100, 1000, -1000);
    EXPECT_DOUBLE_EQ(window.cx(), 0.25);
    const double h = window.getLinYDir(kLandscape, 100, 100);
    EXPECT_DOUBLE_EQ(window.cy(), 1 - h / 2);
}

}  // namespace
}  // namespace quillon
