/*
 * Tests ImageRGBInfo, a colour record with 43 fields for one region: its alpha and colour, four
 * quadrant colours and nine sub-region colours. The checks cover the symmetric colour distance and
 * its fourteen-part whole form, grayscale, a Euclidean distance scaled by 256, left-right
 * mirroring, the JSON dictionary round trip with its fallbacks for missing or mistyped values, and
 * the description text. Most records are built with ramp, so every field holds its own value.
 */
#include "model/imagergbinfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillon {
namespace {

// Every field gets a different value, so that a swapped or forgotten field shows.
ImageRGBInfo ramp(double start, double step) {
    ImageRGBInfo info;
    double v = start;
    // The order of this list fixes which value lands where. There are 43 pointers, so ramp(0.01,
    // 0.02) runs from a = 0.01 to ba8 = 0.01 + 42 × 0.02 = 0.85.
    for (double* field :
         {&info.a,   &info.r,   &info.g,   &info.b,   &info.r0,  &info.g0,  &info.b0,  &info.r1,
          &info.g1,  &info.b1,  &info.r2,  &info.g2,  &info.b2,  &info.r3,  &info.g3,  &info.b3,
          &info.ra0, &info.ga0, &info.ba0, &info.ra1, &info.ga1, &info.ba1, &info.ra2, &info.ga2,
          &info.ba2, &info.ra3, &info.ga3, &info.ba3, &info.ra4, &info.ga4, &info.ba4, &info.ra5,
          &info.ga5, &info.ba5, &info.ra6, &info.ga6, &info.ba6, &info.ra7, &info.ga7, &info.ba7,
          &info.ra8, &info.ga8, &info.ba8}) {
        *field = v;
        v += step;
    }
    return info;
}

struct RedmeanCase {
    double r1, g1, b1, r2, g2, b2, expected;
};

class Redmean : public ::testing::TestWithParam<RedmeanCase> {};

// Each case is checked again with its two colours swapped, so the distance must be symmetric.
TEST_P(Redmean, MatchesKnownDistancesInBothOrders) {
    const auto& c = GetParam();
    EXPECT_NEAR(ImageRGBInfo::diffWithRiemersma(c.r1, c.g1, c.b1, c.r2, c.g2, c.b2), c.expected,
                1e-9);
    EXPECT_NEAR(ImageRGBInfo::diffWithRiemersma(c.r2, c.g2, c.b2, c.r1, c.g1, c.b1), c.expected,
                1e-9);
}

// Green alone gives 512, twice the 256 scale, while red alone and blue alone give other values, so
// the three channels are weighted differently. Identical colours give exactly 0.
INSTANTIATE_TEST_SUITE_P(Colours, Redmean,
                         ::testing::Values(RedmeanCase{0, 0, 0, 1, 1, 1, 767.8333152449169},
                                           RedmeanCase{0, 1, 0, 0, 0, 0, 512.0},
                                           RedmeanCase{1, 0, 0, 0, 0, 0, 404.7715405015526},
                                           RedmeanCase{0, 0, 1, 0, 0, 0, 443.1162375720393},
                                           RedmeanCase{0.3, 0.6, 0.2, 0.3, 0.6, 0.2, 0.0}));

TEST(ImageRGBInfo, GrayScaleWeightsTheWholeRegionColour) {
    ImageRGBInfo white;
    white.r = white.g = white.b = 1.0;
    EXPECT_NEAR(white.grayScale(), 1.0, 1e-15);
    EXPECT_EQ(ImageRGBInfo().grayScale(), 0.0);
    ImageRGBInfo green;
    green.g = 1.0;
    green.r0 = 1.0;  // parts do not count
    // Only r, g and b of the whole region feed the grayscale. Green 1 gives its weight, 0.59, even
    // though r0 is 1.
    EXPECT_DOUBLE_EQ(green.grayScale(), 0.59);
}

TEST(ImageRGBInfo, WholeComparisonComparesEachPartInOrder) {
    const ImageRGBInfo cell = ramp(0.01, 0.02);
    // This ramp ends at 0.9 − 42 × 0.015 = 0.27, so both records stay within 0..1 and differ in
    // every field.
    const ImageRGBInfo tile = ramp(0.9, -0.015);
    // Index 0 is the whole region, 1 to 4 are the quadrants and 5 to 13 are the nine sub-regions,
    // each compared with the same part of the other record.
    const auto d = cell.diffWithRiersmaWhole(tile);
    EXPECT_EQ(d[0], cell.diffWithRiemersma(tile));
    EXPECT_EQ(d[1], ImageRGBInfo::diffWithRiemersma(cell.r0, cell.g0, cell.b0, tile.r0, tile.g0,
                                                    tile.b0));
    EXPECT_EQ(d[4], ImageRGBInfo::diffWithRiemersma(cell.r3, cell.g3, cell.b3, tile.r3, tile.g3,
                                                    tile.b3));
    EXPECT_EQ(d[5], ImageRGBInfo::diffWithRiemersma(cell.ra0, cell.ga0, cell.ba0, tile.ra0,
                                                    tile.ga0, tile.ba0));
    EXPECT_EQ(d[13], ImageRGBInfo::diffWithRiemersma(cell.ra8, cell.ga8, cell.ba8, tile.ra8,
                                                     tile.ga8, tile.ba8));

    const auto back = tile.diffWithRiersmaWhole(cell);
    // Every part is symmetric, and a record compared with itself gives all zeros.
    for (std::size_t i = 0; i < d.size(); ++i) EXPECT_DOUBLE_EQ(d[i], back[i]) << i;
    for (double same : cell.diffWithRiersmaWhole(cell)) EXPECT_EQ(same, 0.0);

    // Against a mirrored tile, quadrant 0 of the cell meets quadrant 1 of the tile.
    const auto mirrored = cell.diffWithRiersmaWhole(tile.getMirrorImageRGBInfo());
    EXPECT_EQ(mirrored[1], ImageRGBInfo::diffWithRiemersma(cell.r0, cell.g0, cell.b0, tile.r1,
                                                           tile.g1, tile.b1));
}

TEST(ImageRGBInfo, EuclideanDistanceScalesComponentsBy256) {
    ImageRGBInfo a;
    ImageRGBInfo b;
    b.r = 0.75;
    b.g = 1.0;
    // The scaled differences are (0.75 × 256, 1 × 256) = (192, 256), and √(192² + 256²) = √102400
    // = 320.
    EXPECT_DOUBLE_EQ(a.diffWithEuclidean(b), 320.0);
}

TEST(ImageRGBInfo, MirrorSwapsLeftAndRightParts) {
    const ImageRGBInfo info = ramp(0.0, 0.01);
    const ImageRGBInfo m = info.getMirrorImageRGBInfo();
    // Mirroring undoes itself. The checks below show that quadrants 0↔1 and 2↔3 swap, and that
    // sub-regions swap their outer columns (0↔2, 3↔5, 6↔8) while 1, 4 and 7 stay.
    EXPECT_EQ(m.getMirrorImageRGBInfo(), info);

    EXPECT_EQ(m.a, info.a);
    EXPECT_EQ(m.r, info.r);
    EXPECT_EQ(m.b, info.b);
    EXPECT_EQ(m.r0, info.r1);
    EXPECT_EQ(m.b1, info.b0);
    EXPECT_EQ(m.g2, info.g3);
    EXPECT_EQ(m.r3, info.r2);
    EXPECT_EQ(m.ra0, info.ra2);
    EXPECT_EQ(m.ba2, info.ba0);
    EXPECT_EQ(m.ga3, info.ga5);
    EXPECT_EQ(m.ra6, info.ra8);
    EXPECT_EQ(m.ba8, info.ba6);
    for (auto field : {&ImageRGBInfo::ra1, &ImageRGBInfo::ga4, &ImageRGBInfo::ba7}) {
        EXPECT_EQ(m.*field, info.*field);
    }
}

TEST(ImageRGBInfo, JsonDictionaryRoundTripsEveryField) {
    const ImageRGBInfo info = ramp(0.005, 0.0231);
    const JsonObject dictionary = info.getJsonDictionary();
    // There is one key per field: 1 + 3 + 12 + 27 = 43.
    EXPECT_EQ(dictionary.size(), 43u);
    for (const char* key : {"a", "r", "b3", "ra0", "ba8"}) {
        ASSERT_TRUE(dictionary.count(key)) << key;
        EXPECT_TRUE(dictionary.at(key).isDouble()) << key;
    }
    EXPECT_EQ(dictionary.at("ga4").toDouble(), info.ga4);
    EXPECT_EQ(ImageRGBInfo::createUsingJsonDictionary(dictionary), info);
}

TEST(ImageRGBInfo, ReadingFillsMissingAndUnusableValues) {
    EXPECT_EQ(ImageRGBInfo().a, 0.0);
    const ImageRGBInfo empty = ImageRGBInfo::createUsingJsonDictionary({});
    ImageRGBInfo opaque;
    opaque.a = 1.0;
    // A default record has a = 0, but reading an empty dictionary gives a = 1: a missing alpha
    // reads as opaque and every missing colour reads as 0.
    EXPECT_EQ(empty, opaque);

    const ImageRGBInfo odd = ImageRGBInfo::createUsingJsonDictionary(
        {{"a", true}, {"r", "0.5"}, {"g", JsonArray{0.5}}, {"b", 2}, {"zz", 0.7}, {"r0", 0.25}});
    // A boolean alpha ends at 1, a number given as text or inside an array reads 0, and an integer
    // counts as a number even when it lies outside 0..1.
    EXPECT_EQ(odd.a, 1.0);
    EXPECT_EQ(odd.r, 0.0);
    EXPECT_EQ(odd.g, 0.0);
    EXPECT_EQ(odd.b, 2.0);  // integers are numbers too
    EXPECT_EQ(odd.r0, 0.25);
}

TEST(ImageRGBInfo, DescriptionPrintsAlphaColourAndQuadrantsOnly) {
    ImageRGBInfo info;
    info.a = 0.5;
    info.b3 = 0.25;
    info.ra0 = 0.75;
    const QString text = info.description();
    // Values print with six decimals in field order and end at b3. The nine sub-regions are left
    // out, so ra0's 0.75 never appears.
    EXPECT_TRUE(text.startsWith("a: 0.500000, r: 0.000000, g: 0.000000, b: 0.000000, r0: "));
    EXPECT_TRUE(text.endsWith("b3: 0.250000"));
    EXPECT_FALSE(text.contains("0.750000"));
}

}  // namespace
}  // namespace quillon
