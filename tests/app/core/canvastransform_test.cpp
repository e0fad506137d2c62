#include "app/core/canvastransform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quillon {
namespace {

void expectRect(const QRectF& actual, const QRectF& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

struct FitCase {
    double viewW, viewH, collageW, collageH;
    QRectF expected;
};

class Fitting : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fitting, LargestCentredRectangleOfTheCollagesAspect) {
    const FitCase& c = GetParam();
    expectRect(CanvasTransform::getClipRectFromBounds(QSizeF(c.viewW, c.viewH),
                                                      QSizeF(c.collageW, c.collageH)),
               c.expected);
}

INSTANTIATE_TEST_SUITE_P(Views, Fitting,
                         ::testing::Values(
                             // A wide collage in a square view: equal empty bands above and below.
                             FitCase{400, 400, 4000, 1000, QRectF(0, 150, 400, 100)},
                             // A tall one: equal bands left and right.
                             FitCase{400, 400, 1000, 4000, QRectF(150, 0, 100, 400)},
                             FitCase{800, 600, 7200, 5400, QRectF(0, 0, 800, 600)},
                             // No area anywhere: nothing to fit.
                             FitCase{0, 400, 100, 100, QRectF()},
                             FitCase{400, 400, 0, 100, QRectF()}));

TEST(CanvasTransform, VisiblePartFollowsZoomAndCentre) {
    const QSizeF view(800, 600);
    const QSizeF collage(7200, 5400);
    expectRect(CanvasTransform(view, collage).visiblePart(), QRectF(0, 0, 1, 1));
    // At twice the size the middle half shows on both axes.
    expectRect(CanvasTransform(view, collage, 2.0).visiblePart(), QRectF(0.25, 0.25, 0.5, 0.5));
    // Moving the centre to the left edge shows the left quarter and empty view beside it.
    expectRect(CanvasTransform(view, collage, 2.0, QPointF(0.0, 0.5)).visiblePart(),
               QRectF(0.0, 0.25, 0.25, 0.5));
    // A wide view around a 4:3 collage shows all of it at zoom 1, whatever the bands.
    expectRect(CanvasTransform(QSizeF(1600, 600), collage).visiblePart(), QRectF(0, 0, 1, 1));
}

TEST(CanvasTransform, ViewAndCollagePointsMapBothWaysWithTheYAxisFlipped) {
    // A 400 x 100 collage fitted into a 400 x 400 view sits in rows 150..250 of the view.
    const CanvasTransform fitted(QSizeF(400, 400), QSizeF(4000, 1000));
    // The view's upper band corner is the collage's top left: drawing y is its full height.
    const QPointF topLeft = fitted.collagePointAt(QPointF(0, 150));
    EXPECT_NEAR(topLeft.x(), 0.0, 1e-9);
    EXPECT_NEAR(topLeft.y(), 100.0, 1e-9);
    const QPointF bottomRight = fitted.collagePointAt(QPointF(400, 250));
    EXPECT_NEAR(bottomRight.x(), 400.0, 1e-9);
    EXPECT_NEAR(bottomRight.y(), 0.0, 1e-9);
    expectRect(fitted.collageRectInView(), QRectF(0, 150, 400, 100));

    const CanvasTransform zoomed(QSizeF(640, 480), QSizeF(7200, 5400), 3.0, QPointF(0.3, 0.8));
    for (const QPointF p : {QPointF(0, 0), QPointF(17.5, 402.25), QPointF(640, 480)}) {
        const QPointF back = zoomed.viewPointAt(zoomed.collagePointAt(p));
        EXPECT_NEAR(back.x(), p.x(), 1e-9);
        EXPECT_NEAR(back.y(), p.y(), 1e-9);
        const QPointF mapped = zoomed.drawingToView().map(zoomed.collagePointAt(p));
        EXPECT_NEAR(mapped.x(), p.x(), 1e-9);
        EXPECT_NEAR(mapped.y(), p.y(), 1e-9);
    }
}

TEST(CanvasTransform, NothingToDrawWithoutArea) {
    EXPECT_TRUE(CanvasTransform(QSizeF(0, 0), QSizeF(100, 100)).isEmpty());
    EXPECT_TRUE(CanvasTransform(QSizeF(100, 100), QSizeF(100, 100), 0.0).isEmpty());
    EXPECT_TRUE(CanvasTransform(QSizeF(100, 100), QSizeF(100, 100), NAN).isEmpty());
    EXPECT_TRUE(CanvasTransform(QSizeF(0, 0), QSizeF(100, 100)).visiblePart().isEmpty());
}

}  // namespace
}  // namespace quillon
