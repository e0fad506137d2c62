#pragma once

#include "base/jsonvalue.h"

#include <QString>

#include <array>
#include <cstddef>

namespace quillon {

// Colour statistics of one picture region: average alpha and colour of the whole region, of its
// 2 x 2 quadrants (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right) and of its 3 x 3
// areas (k = 3 x row + column, rows from the top). Components are in 0..1 as sampled; nothing
// here clamps them. The samplers may accumulate sums in a fresh record, hence the plain fields.
class ImageRGBInfo {
public:
    // Gray level of the whole-region colour: 0.3 r + 0.59 g + 0.11 b.
    double grayScale() const;

    // Redmean distance of two colours with components scaled by 256 (0 for equal colours,
    // 767.83... for black against white).
    static double diffWithRiemersma(double r1, double g1, double b1, double r2, double g2,
                                    double b2);
    // Redmean distance of the two whole-region colours, this record as colour 1.
    double diffWithRiemersma(const ImageRGBInfo& other) const;
    // Redmean distances of every part, this record as colour 1: entry 0 the whole region,
    // 1..4 the quadrants 0..3, 5..13 the areas 0..8.
    std::array<double, 14> diffWithRiersmaWhole(const ImageRGBInfo& other) const;
    // Plain distance of the whole-region colours, components scaled by 256.
    double diffWithEuclidean(const ImageRGBInfo& other) const;

    // The statistics of the left-right mirrored region: quadrants 0/1 and 2/3, areas 0/2, 3/5
    // and 6/8 trade places; the whole region and areas 1, 4, 7 stay.
    ImageRGBInfo getMirrorImageRGBInfo() const;

    // The 43 fields as double numbers under their own names ("a", "r", ..., "ba8").
    JsonObject getJsonDictionary() const;
    // A missing key reads 0.0, except "a", which reads 1.0 (an opaque region). A value that is
    // not a number (a text, a boolean, a list...) counts as missing; unknown keys are ignored.
    static ImageRGBInfo createUsingJsonDictionary(const JsonObject& dictionary);

    // The alpha, the whole-region colour and the quadrant colours as text, for logs.
    QString description() const;

    bool operator==(const ImageRGBInfo&) const = default;

    double a = 0.0;
    double r = 0.0, g = 0.0, b = 0.0;
    double r0 = 0.0, g0 = 0.0, b0 = 0.0;
    double r1 = 0.0, g1 = 0.0, b1 = 0.0;
    double r2 = 0.0, g2 = 0.0, b2 = 0.0;
    double r3 = 0.0, g3 = 0.0, b3 = 0.0;
    double ra0 = 0.0, ga0 = 0.0, ba0 = 0.0;
    double ra1 = 0.0, ga1 = 0.0, ba1 = 0.0;
    double ra2 = 0.0, ga2 = 0.0, ba2 = 0.0;
    double ra3 = 0.0, ga3 = 0.0, ba3 = 0.0;
    double ra4 = 0.0, ga4 = 0.0, ba4 = 0.0;
    double ra5 = 0.0, ga5 = 0.0, ba5 = 0.0;
    double ra6 = 0.0, ga6 = 0.0, ba6 = 0.0;
    double ra7 = 0.0, ga7 = 0.0, ba7 = 0.0;
    double ra8 = 0.0, ga8 = 0.0, ba8 = 0.0;
};

// The colour fields of each part that diffWithRiersmaWhole compares, in the order of its result:
// the whole region, quadrants 0..3, areas 0..8.
inline constexpr std::size_t kImageRGBInfoPartCount = 14;
inline constexpr std::array<std::array<double ImageRGBInfo::*, 3>, kImageRGBInfoPartCount>
    kImageRGBInfoParts = {{
        {&ImageRGBInfo::r, &ImageRGBInfo::g, &ImageRGBInfo::b},
        {&ImageRGBInfo::r0, &ImageRGBInfo::g0, &ImageRGBInfo::b0},
        {&ImageRGBInfo::r1, &ImageRGBInfo::g1, &ImageRGBInfo::b1},
        {&ImageRGBInfo::r2, &ImageRGBInfo::g2, &ImageRGBInfo::b2},
        {&ImageRGBInfo::r3, &ImageRGBInfo::g3, &ImageRGBInfo::b3},
        {&ImageRGBInfo::ra0, &ImageRGBInfo::ga0, &ImageRGBInfo::ba0},
        {&ImageRGBInfo::ra1, &ImageRGBInfo::ga1, &ImageRGBInfo::ba1},
        {&ImageRGBInfo::ra2, &ImageRGBInfo::ga2, &ImageRGBInfo::ba2},
        {&ImageRGBInfo::ra3, &ImageRGBInfo::ga3, &ImageRGBInfo::ba3},
        {&ImageRGBInfo::ra4, &ImageRGBInfo::ga4, &ImageRGBInfo::ba4},
        {&ImageRGBInfo::ra5, &ImageRGBInfo::ga5, &ImageRGBInfo::ba5},
        {&ImageRGBInfo::ra6, &ImageRGBInfo::ga6, &ImageRGBInfo::ba6},
        {&ImageRGBInfo::ra7, &ImageRGBInfo::ga7, &ImageRGBInfo::ba7},
        {&ImageRGBInfo::ra8, &ImageRGBInfo::ga8, &ImageRGBInfo::ba8},
    }};

}  // namespace quillon
