/*
 * Keeps the colour values of an image as doubles, overall and per quadrant and area, and compares,
 * mirrors and serialises them. One table of key names and member pointers drives both the
 * dictionary writer and the reader; a copy sorted at compile time lets the reader match keys in a
 * single merge pass. Distances scale components by 256, and the whole comparison repeats the
 * weighted distance for each part listed in kImageRGBInfoParts.
 */
#include "model/imagergbinfo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <utility>

namespace quillon {

namespace {

using Field = double ImageRGBInfo::*;

struct NamedField {
    const char* key;
    Field field;
};

// The dictionary keys in field order; one table serves the writer, the reader and the tests.
constexpr NamedField kFields[] = {
    {"a", &ImageRGBInfo::a},     {"r", &ImageRGBInfo::r},     {"g", &ImageRGBInfo::g},
    {"b", &ImageRGBInfo::b},     {"r0", &ImageRGBInfo::r0},   {"g0", &ImageRGBInfo::g0},
    {"b0", &ImageRGBInfo::b0},   {"r1", &ImageRGBInfo::r1},   {"g1", &ImageRGBInfo::g1},
    {"b1", &ImageRGBInfo::b1},   {"r2", &ImageRGBInfo::r2},   {"g2", &ImageRGBInfo::g2},
    {"b2", &ImageRGBInfo::b2},   {"r3", &ImageRGBInfo::r3},   {"g3", &ImageRGBInfo::g3},
    {"b3", &ImageRGBInfo::b3},   {"ra0", &ImageRGBInfo::ra0}, {"ga0", &ImageRGBInfo::ga0},
    {"ba0", &ImageRGBInfo::ba0}, {"ra1", &ImageRGBInfo::ra1}, {"ga1", &ImageRGBInfo::ga1},
    {"ba1", &ImageRGBInfo::ba1}, {"ra2", &ImageRGBInfo::ra2}, {"ga2", &ImageRGBInfo::ga2},
    {"ba2", &ImageRGBInfo::ba2}, {"ra3", &ImageRGBInfo::ra3}, {"ga3", &ImageRGBInfo::ga3},
    {"ba3", &ImageRGBInfo::ba3}, {"ra4", &ImageRGBInfo::ra4}, {"ga4", &ImageRGBInfo::ga4},
    {"ba4", &ImageRGBInfo::ba4}, {"ra5", &ImageRGBInfo::ra5}, {"ga5", &ImageRGBInfo::ga5},
    {"ba5", &ImageRGBInfo::ba5}, {"ra6", &ImageRGBInfo::ra6}, {"ga6", &ImageRGBInfo::ga6},
    {"ba6", &ImageRGBInfo::ba6}, {"ra7", &ImageRGBInfo::ra7}, {"ga7", &ImageRGBInfo::ga7},
    {"ba7", &ImageRGBInfo::ba7}, {"ra8", &ImageRGBInfo::ra8}, {"ga8", &ImageRGBInfo::ga8},
    {"ba8", &ImageRGBInfo::ba8},
};
// Pins the table at 43 rows: a, the overall r, g and b, 4 quadrants × 3 and 9 areas × 3.
static_assert(std::size(kFields) == 43);

// The same table in the order of a dictionary's keys, so that the reader walks the dictionary and
// the table side by side instead of looking each key up (a large design holds one dictionary for
// every cell).
constexpr auto kFieldsByKey = [] {
    std::array<NamedField, std::size(kFields)> fields{};
    std::copy(std::begin(kFields), std::end(kFields), fields.begin());
    // Byte order, so "b" < "b0" < "ba0" < "g"; the reader's merge needs the dictionary to yield
    // its keys in this same order.
    std::sort(fields.begin(), fields.end(), [](const NamedField& x, const NamedField& y) {
        return std::string_view(x.key) < std::string_view(y.key);
    });
    return fields;
}();

constexpr const auto& kParts = kImageRGBInfoParts;

void swapColours(ImageRGBInfo& info, std::size_t partA, std::size_t partB) {
    for (std::size_t i = 0; i < 3; ++i) {
        std::swap(info.*kParts[partA][i], info.*kParts[partB][i]);
    }
}

}  // namespace

double ImageRGBInfo::grayScale() const { return 0.3 * r + 0.59 * g + 0.11 * b; }

double ImageRGBInfo::diffWithRiemersma(double r1, double g1, double b1, double r2, double g2,
                                       double b2) {
    // Red and blue weights move with the mean red and green always weighs 4: rm 0 gives wR 2 and
    // wB ≈ 3.0, rm 256 gives wR 3 and wB ≈ 2.0. Blues 0.5 apart with reds 0 give √(2.996 × 128²) ≈
    // 221.6.
    const double rm = (r1 + r2) * 256.0 * 0.5;
    const double dR = (r1 - r2) * 256.0;
    const double dG = (g1 - g2) * 256.0;
    const double dB = (b1 - b2) * 256.0;
    // 255 in the blue weight against the 256 scale is deliberate: stored distances depend on it.
    const double wR = rm * 0.00390625 + 2.0;
    const double wB = (255.0 - rm) * 0.00390625 + 2.0;
    return std::sqrt(wR * dR * dR + 4.0 * dG * dG + wB * dB * dB);
}

double ImageRGBInfo::diffWithRiemersma(const ImageRGBInfo& other) const {
    return diffWithRiemersma(r, g, b, other.r, other.g, other.b);
}

std::array<double, 14> ImageRGBInfo::diffWithRiersmaWhole(const ImageRGBInfo& other) const {
    std::array<double, 14> result{};
    // One weighted distance per part, in table order; any slot without a part stays 0.
    for (std::size_t i = 0; i < kParts.size(); ++i) {
        const auto& [fr, fg, fb] = kParts[i];
        result[i] =
            diffWithRiemersma(this->*fr, this->*fg, this->*fb, other.*fr, other.*fg, other.*fb);
    }
    return result;
}

double ImageRGBInfo::diffWithEuclidean(const ImageRGBInfo& other) const {
    const double dR = (r - other.r) * 256.0;
    const double dG = (g - other.g) * 256.0;
    const double dB = (b - other.b) * 256.0;
    return std::sqrt(dR * dR + dG * dG + dB * dB);
}

ImageRGBInfo ImageRGBInfo::getMirrorImageRGBInfo() const {
    // Pairs are swapped left for right, while part 0 and areas 1, 4 and 7 keep their values.
    ImageRGBInfo mirrored = *this;
    swapColours(mirrored, 1, 2);    // quadrants 0 and 1
    swapColours(mirrored, 3, 4);    // quadrants 2 and 3
    swapColours(mirrored, 5, 7);    // areas 0 and 2
    swapColours(mirrored, 8, 10);   // areas 3 and 5
    swapColours(mirrored, 11, 13);  // areas 6 and 8
    return mirrored;
}

JsonObject ImageRGBInfo::getJsonDictionary() const {
    // A design writes one dictionary a cell: the keys' texts are made once and shared.
    static const std::array<QString, std::size(kFields)> keys = [] {
        std::array<QString, std::size(kFields)> texts;
        for (std::size_t i = 0; i < texts.size(); ++i)
            texts[i] = QString::fromLatin1(kFields[i].key);
        return texts;
    }();
    JsonObject dictionary;
    for (std::size_t i = 0; i < keys.size(); ++i)
        dictionary.emplace(keys[i], this->*kFields[i].field);
    return dictionary;
}

ImageRGBInfo ImageRGBInfo::createUsingJsonDictionary(const JsonObject& dictionary) {
    ImageRGBInfo info;
    // Set before reading, so a missing or non-numeric "a" leaves 1 while other absent fields keep
    // their defaults.
    info.a = 1.0;
    auto next = kFieldsByKey.begin();
    for (const auto& [key, value] : dictionary) {
        while (next != kFieldsByKey.end() && key.compare(QLatin1StringView(next->key)) > 0) ++next;
        if (next == kFieldsByKey.end()) break;
        if (key == QLatin1StringView(next->key) && value.isNumber()) {
            info.*(next->field) = value.toDouble();
        }
    }
    return info;
}

QString ImageRGBInfo::description() const {
    // Prints only the overall and quadrant fields; the area fields are left out.
    return QString::asprintf(
        "a: %f, r: %f, g: %f, b: %f, r0: %f, g0: %f, b0: %f, r1: %f, g1: %f, b1: %f, r2: %f, "
        "g2: %f, b2: %f, r3: %f, g3: %f, b3: %f",
        a, r, g, b, r0, g0, b0, r1, g1, b1, r2, g2, b2, r3, g3, b3);
}

}  // namespace quillon
