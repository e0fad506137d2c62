/*
 * Turns colours, points, rectangles and crop windows into JSON dictionaries with short keys and
 * reads them back, and reads single typed values out of JSON. Every reader returns an empty
 * optional rather than throwing, so a caller can turn any failure into corruptProjectFileError. A
 * missing key reads as zero through numberOrZero, but a key that is present with a non-numeric or
 * non-finite value is refused. The colour and crop readers also check ranges after the values have
 * been read.
 */
#include "model/valuecodecs.h"

#include <QRgba64>

#include <cmath>
#include <limits>

namespace quillon {

namespace {

// The number under key, 0 when the key is missing; none when the value is not a finite number.
std::optional<double> numberOrZero(const JsonObject& dictionary, const char* key) {
    // The keys are ASCII literals, so Latin-1 converts them exactly. A value that is present still
    // goes through finiteDoubleFromJson, so a string or NaN gives none rather than 0.
    const auto it = dictionary.find(QString::fromLatin1(key));
    if (it == dictionary.end()) return 0.0;
    return finiteDoubleFromJson(it->second);
}

// This is inclusive at both ends and widened by the tolerance: with 1e-6, both -0.0000005 and
// 1.0000005 pass, while -0.00001 fails. A NaN fails both comparisons.
bool withinUnitRange(double value, double tolerance) {
    return value >= -tolerance && value <= 1.0 + tolerance;
}

}  // namespace

Error corruptProjectFileError() {
    return Error{QStringLiteral("File couldn't be opened"),
                 QStringLiteral("This file is corrupt and can't be opened.")};
}

JsonObject getJsonDictionaryForColor(const QColor& color) {
    const QColor rgb = color.toRgb();
    if (!rgb.isValid()) return {{"r", 0.0}, {"g", 0.0}, {"b", 0.0}, {"a", 0.0}};
    // The 16-bit components divided exactly, so that reading and writing again gives the same
    // numbers.
    const QRgba64 c = rgb.rgba64();
    return {{"r", c.red() / 65535.0},
            {"g", c.green() / 65535.0},
            {"b", c.blue() / 65535.0},
            {"a", c.alpha() / 65535.0}};
}

std::optional<QColor> getColorFromJsonDictionary(const JsonObject& dictionary) {
    quint16 components[4] = {};
    const char* const keys[4] = {"r", "g", "b", "a"};
    for (int i = 0; i < 4; ++i) {
        const std::optional<double> value = numberOrZero(dictionary, keys[i]);
        if (!value || !withinUnitRange(*value, 0.0)) return std::nullopt;
        // The range check above keeps the product within 0..65535 before the cast. For example,
        // 0.5 * 65535 = 32767.5, and lround rounds that away from zero to 32768. A written 32768 /
        // 65535 reads back as exactly 32768.
        components[i] = quint16(std::lround(*value * 65535.0));
    }
    return QColor(QRgba64::fromRgba64(components[0], components[1], components[2], components[3]));
}

JsonObject getJsonDictionaryForPoint(const QPointF& point) {
    return {{"pox", point.x()}, {"poy", point.y()}};
}

std::optional<QPointF> getPointFromJsonDictionary(const JsonObject& dictionary) {
    const auto x = numberOrZero(dictionary, "pox");
    const auto y = numberOrZero(dictionary, "poy");
    if (!x || !y) return std::nullopt;
    return QPointF(*x, *y);
}

JsonObject getJsonDictionaryForRect(const QRectF& rect) {
    return {{"rox", rect.x()}, {"roy", rect.y()}, {"rwi", rect.width()}, {"rhe", rect.height()}};
}

std::optional<QRectF> getRectFromJsonDictionary(const JsonObject& dictionary) {
    const auto x = numberOrZero(dictionary, "rox");
    const auto y = numberOrZero(dictionary, "roy");
    const auto w = numberOrZero(dictionary, "rwi");
    const auto h = numberOrZero(dictionary, "rhe");
    // A zero-sized rectangle is accepted; only negative sides are refused.
    if (!x || !y || !w || !h || *w < 0.0 || *h < 0.0) return std::nullopt;
    return QRectF(*x, *y, *w, *h);
}

JsonObject getJsonDictionaryForPanZoom(const PanZoomPos& panZoom) {
    return {{"panzcx", panZoom.cx()}, {"panzcy", panZoom.cy()}, {"panzl", panZoom.l()}};
}

std::optional<PanZoomPos> getPanZoomFromJsonDictionary(const JsonObject& dictionary) {
    const auto cx = numberOrZero(dictionary, "panzcx");
    const auto cy = numberOrZero(dictionary, "panzcy");
    const auto l = numberOrZero(dictionary, "panzl");
    if (!cx || !cy || !l) return std::nullopt;
    const PanZoomPos panZoom(*cx, *cy, *l);
    if (!isReadableCrop(panZoom)) return std::nullopt;
    return panZoom;
}

bool isReadableCrop(const PanZoomPos& panZoom) {
    if (!withinUnitRange(panZoom.cx(), kCropTolerance) ||
        !withinUnitRange(panZoom.cy(), kCropTolerance)) {
        return false;
    }
    const double l = panZoom.l();
    // A NaN width fraction makes both l < 0 and l > 0 false, so it is refused. A width of zero is
    // refused the same way.
    const bool unsized = l < 0.0;
    return unsized ? std::isfinite(l) : (l > 0.0 && l <= 1.0 + kCropTolerance);
}

std::optional<qint64> integerFromJson(const JsonValue& value) {
    if (value.isInteger()) return value.toInteger();
    if (value.isDouble() && !std::isnan(value.toDouble())) return value.toInteger();
    return std::nullopt;
}

std::optional<double> finiteDoubleFromJson(const JsonValue& value) {
    if (!value.isNumber()) return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<bool> boolFromJson(const JsonValue& value) {
    if (value.isBool() || value.isInteger()) return value.toBool();
    if (value.isDouble() && !std::isnan(value.toDouble())) return value.toBool();
    return std::nullopt;
}

std::optional<qint64> integerFromDecimalText(const QString& text) {
    // Only a leading minus sign is recognised; a lone "-" gives none on the next line.
    const qsizetype digitsStart = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (text.size() == digitsStart) return std::nullopt;
    const bool negative = digitsStart == 1;
    // Accumulated towards the negative side, which holds one more value than the positive one.
    qint64 value = 0;
    const qint64 lowest = std::numeric_limits<qint64>::min();
    for (qsizetype i = digitsStart; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return std::nullopt;
        const int digit = ch.unicode() - '0';
        // C++ division truncates toward zero, so this bound is the smallest value for which value
        // * 10 - digit stays at or above the minimum. For example, with digit 8 the bound is
        // -922337203685477580, and the step reaches exactly the minimum.
        if (value < (lowest + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    // The text "9223372036854775808" accumulates to the minimum, which has no positive
    // counterpart.
    if (value == lowest) return std::nullopt;
    return -value;
}

}  // namespace quillon
