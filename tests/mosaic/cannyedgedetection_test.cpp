/*
 * Tests the Canny edge detector stage by stage: the integer Gaussian kernel and its weight, grey
 * conversion, in-place smoothing, derivatives, gradient, non-maximum suppression, thresholding and
 * single-step edge tracing. Small synthetic images pin down borders, threshold boundaries and the
 * tracing rule, and parameterised suites cover kernel sizes, rejected parameters and pictures
 * smaller than the kernel. ReferenceCanny recomputes every stage cell by cell through the checked
 * accessors, and CannyAgainstReference compares each of its arrays with the detector's through
 * sameArray on a photograph.
 */
#include "mosaic/cannyedgedetection.h"

#include "base/programmererror.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quillon {
namespace {

QImage filled(int width, int height, const QColor& color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// EXPECT_FALSE fails the test if the file is missing, but the null image is still returned and
// used.
QImage portrait() {
    QImage image(QStringLiteral(QUILLON_TEST_DATA "/face_portrait.jpg"));
    EXPECT_FALSE(image.isNull());
    return image;
}

// Black left of column 8, white from there on.
QImage verticalStep() {
    QImage image = filled(16, 12, Qt::black);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 8; x < image.width(); ++x) {
            image.setPixelColor(x, y, Qt::white);
        }
    }
    return image;
}

// Returns an AssertionResult instead of asserting, so a failure names the stage and either the
// size mismatch or the first differing cell.
template <class T>
::testing::AssertionResult sameArray(const char* name, const TwoDimensionalMutableArray<T>& actual,
                                     const TwoDimensionalMutableArray<T>& expected) {
    if (actual.rowCount() != expected.rowCount() ||
        actual.columnCount() != expected.columnCount()) {
        return ::testing::AssertionFailure()
               << name << " is " << actual.rowCount() << " x " << actual.columnCount()
               << ", expected " << expected.rowCount() << " x " << expected.columnCount();
    }
    for (qint64 r = 0; r < actual.rowCount(); ++r) {
        for (qint64 c = 0; c < actual.columnCount(); ++c) {
            if (actual.getValue(r, c) != expected.getValue(r, c)) {
                return ::testing::AssertionFailure()
                       << name << "[" << r << "][" << c << "] is " << actual.getValue(r, c)
                       << ", expected " << expected.getValue(r, c);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The detector's rules written out plainly, cell by cell through the checked accessors, to hold
// the pointer-walking implementation to.
struct ReferenceCanny {
    using Ints = TwoDimensionalIntegerMutableArray;
    using Doubles = TwoDimensionalDoubleMutableArray;

    ReferenceCanny(const QImage& image, double maxT, double minT, qint64 n, double sigma)
        : w(image.width()), h(image.height()), half(n / 2) {
        // Arrays here are indexed (x, y), so rowCount is the width. The edgeMap test on tiny
        // pictures checks this too.
        grey = Ints(w, h);
        for (qint64 y = 0; y < h; ++y) {
            for (qint64 x = 0; x < w; ++x) {
                const QColor c = image.pixelColor(static_cast<int>(x), static_cast<int>(y));
                // Each channel is scaled to 0..1, weighted 0.3/0.59/0.11 and multiplied by 256,
                // then truncated and capped. White gives 256, which is capped to 255. Pure red
                // gives 76.8, which becomes 76.
                const double v =
                    ((c.red() / 255.0 * 0.3 + c.green() / 255.0 * 0.59) + c.blue() / 255.0 * 0.11) *
                    256.0;
                const qint64 g = static_cast<qint64>(std::trunc(v));
                grey.setValue(g >= 256 ? 255 : g, x, y);
            }
        }

        // The arithmetic is done in float to match the detector. d2 is 2σ², q is 1/(2πσ²), and
        // every entry is exp(-r²/2σ²)·2πσ². For σ = 1 the centre is 6.28, which rounds to 6. A
        // corner of the 3 x 3 kernel is 2.31, which rounds to 2.
        const float s = static_cast<float>(sigma);
        const float d2 = (s + s) * s;
        const float q = 1.0f / ((6.2831855f * s) * s);
        const double scale = 1.0 / q;
        Doubles k(n, n);
        // The start value 1000 is above any entry, so the first value always replaces it.
        float minimum = 1000.0f;
        for (qint64 i = -half; i <= half; ++i) {
            for (qint64 j = -half; j <= half; ++j) {
                const double value =
                    static_cast<float>(std::exp(-static_cast<double>(j * j + i * i) / d2)) * scale;
                k.setValue(value, i + half, j + half);
                if (value < minimum) minimum = static_cast<float>(value);
            }
        }
        // The lifting factor is the truncated reciprocal of the smallest entry. For 5 x 5 with σ =
        // 1 the smallest entry is 0.115 and the factor is 8, so the centre becomes 6.28·8 = 50.27,
        // which rounds to 50.
        const int m = static_cast<int>(1.0f / minimum);
        kernel = Ints(n, n);
        weight = 0;
        for (qint64 i = 0; i < n; ++i) {
            for (qint64 j = 0; j < n; ++j) {
                double value = k.getValue(i, j);
                // Lifting happens only when the smallest entry lies strictly between 0 and 1.
                // Otherwise the raw values are rounded as they are.
                if (minimum > 0.0f && minimum < 1.0f) value *= m;
                const qint64 rounded = std::llround(value);
                kernel.setValue(rounded, i, j);
                weight += rounded;
            }
        }

        // Only the band at least half away from every side is smoothed. Results are written back
        // into grey during the loop, so each sum already reads smoothed cells at smaller x and at
        // smaller y in the same column. This skews the step test's ramp.
        for (qint64 x = half; x < w - half; ++x) {
            for (qint64 y = half; y < h - half; ++y) {
                float sum = 0.0f;
                for (qint64 i = -half; i <= half; ++i) {
                    // Kernel row i + half pairs with x offset i, and kernel column kk pairs with y
                    // offset kk - half.
                    for (qint64 kk = 0; kk <= 2 * half; ++kk) {
                        sum += static_cast<float>(kernel.getValue(i + half, kk)) *
                               static_cast<float>(grey.getValue(x + i, y - half + kk));
                    }
                }
                // The weighted sum is divided by the kernel weight (306 for 5 x 5, σ = 1) and
                // rounded.
                grey.setValue(std::lround(sum / static_cast<float>(weight)), x, y);
            }
        }

        dx = Doubles(w, h);
        dy = Doubles(w, h);
        // The one-pixel border keeps 0. sx sums, over the three x offsets, the cell above minus
        // the cell below. sy sums, over the three y offsets, the left cell minus the right one.
        for (qint64 x = 1; x < w - 1; ++x) {
            for (qint64 y = 1; y < h - 1; ++y) {
                double sx = 0.0;
                double sy = 0.0;
                for (qint64 i = -1; i <= 1; ++i) {
                    sx += grey.getValue(x + i, y - 1) - grey.getValue(x + i, y + 1);
                    sy += grey.getValue(x - 1, y + i) - grey.getValue(x + 1, y + i);
                }
                dx.setValue(sx, x, y);
                dy.setValue(sy, x, y);
            }
        }

        // The border cells get a gradient of 0 because their derivatives are 0.
        gradient = Doubles(w, h);
        for (qint64 x = 0; x < w; ++x) {
            for (qint64 y = 0; y < h; ++y) {
                const double a = dx.getValue(x, y);
                const double b = dy.getValue(x, y);
                gradient.setValue(std::sqrt(a * a + b * b), x, y);
            }
        }
        // nonMax starts as a copy of the gradient, so cells outside the interior band keep their
        // gradient unsuppressed.
        nonMax = gradient;
        post = Ints(w, h);
        points = Ints(w, h);
        for (qint64 x = half; x < w - half; ++x) {
            for (qint64 y = half; y < h - half; ++y) {
                const double a = dx.getValue(x, y);
                // The angle is in degrees in (-90, 90), and it is 90 when the derivative along x
                // is zero. The sectors compare along y, along one diagonal or the other, or
                // otherwise along x (the default offset 1, 0).
                const double t =
                    a == 0.0 ? 90.0 : std::atan(dy.getValue(x, y) / a) * 57.29577951308232;
                qint64 ox = 1;
                qint64 oy = 0;
                if (t > -22.5 && t <= 22.5) {
                    ox = 0, oy = 1;
                } else if (t > 22.5 && t <= 67.5) {
                    ox = 1, oy = 1;
                } else if (t > -67.5 && t <= -22.5) {
                    ox = 1, oy = -1;
                }
                const double g = gradient.getValue(x, y);
                // A cell is cleared only if a neighbour is strictly greater, so equal neighbours
                // both survive.
                if (gradient.getValue(x + ox, y + oy) > g ||
                    gradient.getValue(x - ox, y - oy) > g) {
                    nonMax.setValue(0.0, x, y);
                }
            }
        }
        for (qint64 x = half; x < w - half; ++x) {
            for (qint64 y = half; y < h - half; ++y) {
                // The magnitude is truncated before the comparisons, and both thresholds are
                // inclusive: at least maxT gives strong (1), at least minT gives weak (2), and
                // anything else gives 0.
                const qint64 p = static_cast<qint64>(nonMax.getValue(x, y));
                post.setValue(p, x, y);
                points.setValue(p >= maxT ? 1 : (p >= minT ? 2 : 0), x, y);
            }
        }

        edge = Ints(w, h);
        // This is the neighbour order for tracing, starting at (x + 1, y). Only the first weak
        // neighbour in this order is marked, and tracing does not continue from it.
        const qint64 order[8][2] = {{1, 0},  {1, -1}, {0, -1}, {-1, -1},
                                    {-1, 0}, {-1, 1}, {0, 1},  {1, 1}};
        for (qint64 x = half; x < w - half; ++x) {
            for (qint64 y = half; y < h - half; ++y) {
                if (points.getValue(x, y) != 1) continue;
                edge.setValue(255, x, y);
                for (const auto& o : order) {
                    if (points.getValue(x + o[0], y + o[1]) == 2) {
                        edge.setValue(255, x + o[0], y + o[1]);
                        break;
                    }
                }
            }
        }
    }

    qint64 w, h, half;
    Ints grey, kernel, post, points, edge;
    Doubles dx, dy, gradient, nonMax;
    qint64 weight = 0;
};

struct KernelCase {
    qint64 size;
    double sigma;
    qint64 weight;
    std::vector<qint64> entries;  // row by row
};

class GaussianKernel : public ::testing::TestWithParam<KernelCase> {};

// A 1 x 1 image is enough here, because the kernel and its weight do not depend on the picture.
TEST_P(GaussianKernel, IsTheScaledRoundedGaussian) {
    const KernelCase c = GetParam();
    const CannyEdgeDetection detector(filled(1, 1, Qt::gray), 240, 235, c.size, c.sigma);
    EXPECT_EQ(detector.kernelWeight(), c.weight);
    const auto& kernel = detector.gaussianKernel();
    ASSERT_EQ(kernel.rowCount(), c.size);
    ASSERT_EQ(kernel.columnCount(), c.size);
    for (qint64 i = 0; i < c.size; ++i) {
        for (qint64 j = 0; j < c.size; ++j) {
            EXPECT_EQ(kernel.getValue(i, j), c.entries[static_cast<std::size_t>(i * c.size + j)])
                << "at [" << i << "][" << j << "]";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, GaussianKernel,
                         ::testing::Values(
                             // Smallest entry 0.115 is lifted by a factor 8 before rounding.
                             KernelCase{
                                 5, 1.0, 306, {1,  4, 7, 4,  1,  4,  18, 30, 18, 4, 7, 30, 50,
                                               30, 7, 4, 18, 30, 18, 4,  1,  4,  7, 4, 1}},
                             // Smallest entry 2.31 is not below 1: no lifting.
                             KernelCase{3, 1.0, 30, {2, 4, 2, 4, 6, 4, 2, 4, 2}}));

// The expectations are that the corners round to 0, the centre stays positive and the enlarged
// step still yields at least one edge pixel.
TEST(CannyEdgeDetection, WideKernelWithTinyCornersStillFindsAStep) {
    // Corner entries of about 1e-44 would ask for a lifting factor beyond any 32-bit integer.
    const CannyEdgeDetection detector(verticalStep().scaled(48, 30), 100, 50, 21, 1.0);
    EXPECT_EQ(detector.gaussianKernel().getValue(0, 0), 0);
    EXPECT_GT(detector.gaussianKernel().getValue(10, 10), 0);
    qint64 edges = 0;
    for (qint64 x = 0; x < detector.width(); ++x) {
        for (qint64 y = 0; y < detector.height(); ++y) {
            edges += detector.edgeMap().getValue(x, y) == 255 ? 1 : 0;
        }
    }
    EXPECT_GT(edges, 0);
}

struct BadParameters {
    qint64 kernelSize;
    double sigma;
};

class EdgeDetectionParameters : public ::testing::TestWithParam<BadParameters> {};

// Sizes that are even or below 3 must throw, and so must a sigma that is zero, negative or NaN.
TEST_P(EdgeDetectionParameters, OutsideTheKernelLimitsAreAProgrammerError) {
    const BadParameters c = GetParam();
    EXPECT_THROW(CannyEdgeDetection(filled(20, 20, Qt::white), 240, 235, c.kernelSize, c.sigma),
                 ProgrammerError);
}

INSTANTIATE_TEST_SUITE_P(Values, EdgeDetectionParameters,
                         ::testing::Values(BadParameters{4, 1.0}, BadParameters{1, 1.0},
                                           BadParameters{0, 1.0}, BadParameters{-3, 1.0},
                                           BadParameters{5, 0.0}, BadParameters{5, -1.0},
                                           BadParameters{5, std::nan("")}));

// As worked examples, (128,128,128) gives 128.5, which truncates to 128. (10,200,90) gives 3.01 +
// 118.46 + 9.94 = 131.4, which truncates to 131.
TEST(CannyEdgeDetection, GrayValuesWeighRedGreenBlueAndCapWhiteAt255) {
    // Four pixels wide: too narrow for a 5 x 5 kernel, so the gray image stays unsmoothed.
    const QColor colors[] = {Qt::white,         QColor(255, 0, 0),     QColor(0, 255, 0),
                             QColor(0, 0, 255), QColor(128, 128, 128), QColor(254, 254, 254),
                             Qt::black,         QColor(10, 200, 90)};
    const qint64 expected[] = {255, 76, 151, 28, 128, 254, 0, 131};
    QImage image(4, 2, QImage::Format_RGB32);
    for (int index = 0; index < 8; ++index) {
        image.setPixelColor(index % 4, index / 4, colors[index]);
    }
    const CannyEdgeDetection detector(image, 240, 235, 5, 1.0);
    for (int index = 0; index < 8; ++index) {
        EXPECT_EQ(detector.greyImage().getValue(index % 4, index / 4), expected[index])
            << colors[index].name().toStdString();
    }
}

struct TinyCase {
    int width, height;
};

class PictureSmallerThanKernel : public ::testing::TestWithParam<TinyCase> {};

TEST_P(PictureSmallerThanKernel, GivesNoEdges) {
    const TinyCase c = GetParam();
    // A zero width uses a null QImage. Pixels where x + y is even are set to white, which gives a
    // checkerboard.
    QImage image = c.width > 0 ? filled(c.width, c.height, Qt::black) : QImage();
    for (int x = 0; x < c.width; ++x) {
        for (int y = (x % 2); y < c.height; y += 2) {
            image.setPixelColor(x, y, Qt::white);
        }
    }
    const CannyEdgeDetection detector(image, 10, 5, 5, 1.0);
    EXPECT_EQ(detector.width(), c.width);
    EXPECT_EQ(detector.height(), c.height);
    // The edge map keeps the picture's size even when no band is processed.
    EXPECT_EQ(detector.edgeMap().rowCount(), c.width);
    EXPECT_EQ(detector.edgeMap().columnCount(), c.height);
    for (qint64 x = 0; x < c.width; ++x) {
        for (qint64 y = 0; y < c.height; ++y) {
            EXPECT_EQ(detector.edgeMap().getValue(x, y), 0);
            // Unsmoothed: the checkerboard survives.
            EXPECT_EQ(detector.filteredImage().getValue(x, y), (x + y) % 2 == 0 ? 255 : 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PictureSmallerThanKernel,
                         ::testing::Values(TinyCase{0, 0}, TinyCase{1, 1}, TinyCase{4, 4},
                                           TinyCase{4, 30}, TinyCase{30, 4}));

TEST(CannyEdgeDetection, UniformPicturesHaveNoEdges) {
    for (const QColor& color : {QColor(Qt::white), QColor(Qt::black), QColor(90, 140, 200)}) {
        const CannyEdgeDetection detector(filled(30, 20, color), 40, 35, 5, 1.0);
        for (qint64 x = 0; x < 30; ++x) {
            for (qint64 y = 0; y < 20; ++y) {
                // A uniform fill gives equal neighbours everywhere, so every derivative, the
                // gradient and therefore the edges are all zero.
                ASSERT_EQ(detector.gradient().getValue(x, y), 0.0) << color.name().toStdString();
                ASSERT_EQ(detector.edgeMap().getValue(x, y), 0) << color.name().toStdString();
            }
        }
    }
}

TEST(CannyEdgeDetection, VerticalStepGivesOneEdgeColumnInsideTheBorderBand) {
    // The in-place smoothing skews the ramp to the right, so the steepest point, and the only
    // pixel left by the suppression, is the last black column.
    const CannyEdgeDetection detector(verticalStep(), 240, 235, 5, 1.0);
    for (qint64 x = 0; x < 16; ++x) {
        for (qint64 y = 0; y < 12; ++y) {
            // Rows 2 to 9 are the interior band for half = 2 on a height of 12, and column 7 is
            // the last black column.
            const bool edge = x == 7 && y >= 2 && y <= 9;
            EXPECT_EQ(detector.edgeMap().getValue(x, y), edge ? 255 : 0) << x << "," << y;
        }
    }
}

TEST(CannyEdgeDetection, ThresholdsIncludeTheirOwnValue) {
    // postHysteresis does not depend on the thresholds, so the 240/235 run only supplies the value
    // at (7, 5).
    const qint64 p =
        CannyEdgeDetection(verticalStep(), 240, 235, 5, 1.0).postHysteresis().getValue(7, 5);
    ASSERT_GT(p, 100);
    struct Case {
        double maxT, minT;
        qint64 point, edge;
    };
    const double v = static_cast<double>(p);
    // The cases are: maxT equal to p gives a strong pixel; maxT above p with minT equal to p gives
    // a weak one; both thresholds above p give nothing. gnh and gnl mark strong and weak pixels
    // with 255.
    for (const Case c :
         {Case{v, v - 5, 1, 255}, Case{v + 0.5, v, 2, 0}, Case{v + 1, v + 0.5, 0, 0}}) {
        const CannyEdgeDetection detector(verticalStep(), c.maxT, c.minT, 5, 1.0);
        EXPECT_EQ(detector.edgePoints().getValue(7, 5), c.point) << c.maxT << "/" << c.minT;
        EXPECT_EQ(detector.gnh().getValue(7, 5), c.point == 1 ? 255.0 : 0.0);
        EXPECT_EQ(detector.gnl().getValue(7, 5), c.point == 2 ? 255.0 : 0.0);
    }
}

TEST(CannyEdgeDetection, MinimumThresholdAtZeroMakesEveryOtherInteriorPixelWeak) {
    const CannyEdgeDetection detector(verticalStep(), 600, 0, 5, 1.0);
    for (qint64 x = 2; x < 14; ++x) {
        for (qint64 y = 2; y < 10; ++y) {
            // Every post value is at least 0, so with minT 0 each interior pixel below maxT is
            // weak.
            const qint64 expected = detector.postHysteresis().getValue(x, y) >= 600 ? 1 : 2;
            EXPECT_EQ(detector.edgePoints().getValue(x, y), expected) << x << "," << y;
        }
    }
}

TEST(CannyEdgeDetection, StrongPixelBringsInOnlyItsFirstWeakNeighbour) {
    // Black above a horizontal edge whose lower side peaks in brightness at column 10: along the
    // edge row the response rises to column 10 and falls after it.
    QImage image = filled(20, 12, Qt::black);
    for (int y = 6; y < 12; ++y) {
        for (int x = 0; x < 20; ++x) {
            // Brightness falls from 250 at column 10 by 12 per column, down to 130 at the sides.
            const int v = 250 - 12 * std::abs(x - 10);
            image.setPixelColor(x, y, QColor(v, v, v));
        }
    }
    const CannyEdgeDetection detector(image, 450, 200, 5, 1.0);
    const auto& points = detector.edgePoints();
    ASSERT_EQ(points.getValue(10, 5), 1);
    for (qint64 x = 2; x <= 17; ++x) {
        if (x != 10) {
            ASSERT_EQ(points.getValue(x, 5), 2) << x;
        }
    }
    // (11, 5) comes before (9, 5) in the neighbour order; the trace does not go on from it.
    for (qint64 x = 0; x < 20; ++x) {
        for (qint64 y = 0; y < 12; ++y) {
            const bool edge = y == 5 && (x == 10 || x == 11);
            EXPECT_EQ(detector.edgeMap().getValue(x, y), edge ? 255 : 0) << x << "," << y;
        }
    }
    // The visited map shows that the trace stopped at (11, 5) and never reached (9, 5).
    EXPECT_EQ(detector.visitedMap().getValue(11, 5), 1);
    EXPECT_EQ(detector.visitedMap().getValue(9, 5), 0);
}

struct ReferenceCase {
    qint64 kernelSize;
    double sigma, maxT, minT;
};

class CannyAgainstReference : public ::testing::TestWithParam<ReferenceCase> {};

// The settings include a minimum threshold of 0 and kernel sizes 3 and 7, so the lifting, the
// border band and the weak classification are all compared on real data.
TEST_P(CannyAgainstReference, EveryStageMatchesOnAPhotograph) {
    const ReferenceCase c = GetParam();
    const QImage image = portrait();
    const CannyEdgeDetection detector(image, c.maxT, c.minT, c.kernelSize, c.sigma);
    const ReferenceCanny reference(image, c.maxT, c.minT, c.kernelSize, c.sigma);
    EXPECT_EQ(detector.width(), image.width());
    EXPECT_EQ(detector.height(), image.height());
    EXPECT_TRUE(sameArray("kernel", detector.gaussianKernel(), reference.kernel));
    EXPECT_EQ(detector.kernelWeight(), reference.weight);
    EXPECT_TRUE(sameArray("grey", detector.greyImage(), reference.grey));
    EXPECT_TRUE(sameArray("derivativeX", detector.derivativeX(), reference.dx));
    EXPECT_TRUE(sameArray("derivativeY", detector.derivativeY(), reference.dy));
    EXPECT_TRUE(sameArray("gradient", detector.gradient(), reference.gradient));
    EXPECT_TRUE(sameArray("nonMax", detector.nonMax(), reference.nonMax));
    EXPECT_TRUE(sameArray("postHysteresis", detector.postHysteresis(), reference.post));
    EXPECT_TRUE(sameArray("edgePoints", detector.edgePoints(), reference.points));
    EXPECT_TRUE(sameArray("edgeMap", detector.edgeMap(), reference.edge));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, CannyAgainstReference,
    ::testing::Values(ReferenceCase{5, 1.0, 240, 235}, ReferenceCase{5, 1.0, 120, 115},
                      ReferenceCase{5, 1.0, 40, 35}, ReferenceCase{5, 1.0, 300, 0},
                      ReferenceCase{3, 1.0, 160, 155}, ReferenceCase{7, 1.4, 200, 100}));

}  // namespace
}  // namespace quillon
