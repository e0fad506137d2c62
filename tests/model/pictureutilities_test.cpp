#include "model/pictureutilities.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quillon {
namespace {

struct ReduceCase {
    int w, h, limit, expectW, expectH;
};

class Reduce : public ::testing::TestWithParam<ReduceCase> {};

TEST_P(Reduce, KeepsAspectAndNeverEnlarges) {
    const ReduceCase c = GetParam();
    QImage image(c.w, c.h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QImage small = getSmallImage(image, c.limit);
    EXPECT_EQ(small.width(), c.expectW);
    EXPECT_EQ(small.height(), c.expectH);
    EXPECT_EQ(small.format(), QImage::Format_RGBA8888_Premultiplied);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Reduce,
    ::testing::Values(ReduceCase{3000, 2000, 800, 800, 533}, ReduceCase{2000, 3000, 800, 533, 800},
                      ReduceCase{600, 400, 800, 600, 400}, ReduceCase{800, 800, 800, 800, 800},
                      ReduceCase{801, 800, 800, 800, 799}, ReduceCase{1000, 1000, 400, 400, 400},
                      ReduceCase{1, 1, 400, 1, 1},
                      // A thin strip would shrink to no pixels on its short side.
                      ReduceCase{5000, 2, 400, 400, 1}, ReduceCase{2, 5000, 400, 1, 400}));

TEST(GetSmallImage, NullPictureGivesNullPicture) {
    EXPECT_TRUE(getSmallImage(QImage(), 400).isNull());
}

TEST(GetSmallImage, AveragesFineDetailInsteadOfSamplingIt) {
    // One-pixel black and white stripes reduced by 3: every output pixel covers both colours, and
    // a sampling filter (nearest or bilinear) would land on single stripe centres instead.
    QImage stripes(300, 210, QImage::Format_RGB32);
    for (int x = 0; x < stripes.width(); ++x) {
        for (int y = 0; y < stripes.height(); ++y) {
            stripes.setPixelColor(x, y, x % 2 == 0 ? Qt::black : Qt::white);
        }
    }
    const QImage small = getSmallImage(stripes, 100);
    ASSERT_EQ(small.size(), QSize(100, 70));
    for (int x = 0; x < 100; ++x) {
        const QColor c = small.pixelColor(x, 35);
        EXPECT_GT(c.red(), 40) << x;
        EXPECT_LT(c.red(), 215) << x;
        EXPECT_EQ(c.alpha(), 255);
    }
}

TEST(GetSmallImage, StoresPremultipliedColour) {
    QImage image(1000, 500, QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 0, 128));
    const QImage small = getSmallImage(image, 100);
    const uchar* px = small.constScanLine(25) + 4 * 50;
    EXPECT_NEAR(px[0], 128, 1);  // red already multiplied by alpha
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[2], 0);
    EXPECT_NEAR(px[3], 128, 1);
}

struct ComplementCase {
    QColor in;
    QColor expected;
};

class Complement : public ::testing::TestWithParam<ComplementCase> {};

TEST_P(Complement, FlipsEachRoundedChannelAndKeepsAlpha) {
    const ComplementCase c = GetParam();
    const QColor out = getSimpleComplementColor(c.in);
    EXPECT_EQ(out.rgba64(), c.expected.rgba64())
        << c.in.name(QColor::HexArgb).toStdString() << " gave "
        << out.name(QColor::HexArgb).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Colours, Complement,
    ::testing::Values(
        ComplementCase{Qt::black, QColor::fromRgbF(1, 1, 1, 1)},
        ComplementCase{QColor::fromRgbF(1, 1, 1, 0.5f), QColor::fromRgbF(0, 0, 0, 0.5f)},
        // Exactly one half rounds up, so it gives 0.
        ComplementCase{QColor::fromRgbF(0.5f, 0.5f, 0.5f), QColor::fromRgbF(0, 0, 0)},
        ComplementCase{QColor(127, 128, 127), QColor::fromRgbF(1, 0, 1)},
        ComplementCase{QColor::fromRgbF(0.8f, 0.2f, 0.6f, 0.25f), QColor::fromRgbF(0, 1, 0, 0.25f)},
        // Other colour models are read through their RGB values: pure blue.
        ComplementCase{QColor::fromHsv(240, 255, 255), QColor::fromRgbF(1, 1, 0)}));

}  // namespace
}  // namespace quillon
