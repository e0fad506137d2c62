#pragma once

#include "base/jsonvalue.h"
#include "base/result.h"
#include "model/panzoompos.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace quillon {

// The refusal of every project dictionary that cannot be read: whatever is wrong with it, the
// user is told the same thing.
Error corruptProjectFileError();

// ---- Dictionary forms of small values (all numbers written as doubles) ------------------------

// {"r", "g", "b", "a"}: the colour's RGB components, all four 0 for an invalid colour.
JsonObject getJsonDictionaryForColor(const QColor& color);
// A missing key reads 0. None when a component is not a number within 0..1.
std::optional<QColor> getColorFromJsonDictionary(const JsonObject& dictionary);

// {"pox", "poy"}.
JsonObject getJsonDictionaryForPoint(const QPointF& point);
// A missing key reads 0. None when a coordinate is not a finite number.
std::optional<QPointF> getPointFromJsonDictionary(const JsonObject& dictionary);

// {"rox", "roy", "rwi", "rhe"}: origin, width and height.
JsonObject getJsonDictionaryForRect(const QRectF& rect);
// A missing key reads 0. None when a value is not a finite number or a side is negative.
std::optional<QRectF> getRectFromJsonDictionary(const JsonObject& dictionary);

// {"panzcx", "panzcy", "panzl"}.
JsonObject getJsonDictionaryForPanZoom(const PanZoomPos& panZoom);
// A missing key reads 0. Accepted are windows that a crop can produce: centres within 0..1 and a
// width fraction in (0, 1], or any negative width fraction (the "not sized yet" state that the
// placement code replaces). Each bound is widened by kCropTolerance, so that a window computed
// in floating point right at the picture's edge still reads. None for anything else: a zero
// width would make an empty source rectangle, a centre far outside the picture has no meaning.
std::optional<PanZoomPos> getPanZoomFromJsonDictionary(const JsonObject& dictionary);
inline constexpr double kCropTolerance = 1e-6;
// Whether the crop window is one that getPanZoomFromJsonDictionary reads back: the rule above.
bool isReadableCrop(const PanZoomPos& panZoom);

// ---- Typed reading of single values ------------------------------------------------------------

// An integer or a double number, as an integer (doubles truncated, saturating beyond 64 bits).
// None for any other type and for NaN.
std::optional<qint64> integerFromJson(const JsonValue& value);
// An integer or a finite double number, as a double. None for anything else.
std::optional<double> finiteDoubleFromJson(const JsonValue& value);
// A boolean, or a number read as a boolean (non-zero is true). None for anything else.
std::optional<bool> boolFromJson(const JsonValue& value);
// The integer written as decimal text: an optional minus sign and digits only, within 64 bits.
// None for anything else (blanks, a plus sign, an empty text, a fraction).
std::optional<qint64> integerFromDecimalText(const QString& text);

}  // namespace quillon
