/*
 * Gives JsonValue its destructor, conversions, lookup and JSON-level comparison, all over the one
 * variant member. The destructor walks nested lists and dictionaries with an explicit pending
 * vector instead of recursion. The conversions read the numeric alternatives and give the fallback
 * for everything else. toArray and toObject return static empty containers for non-containers,
 * which holdsNested and equivalent rely on to test any value without checking its type first.
 */
#include "base/jsonvalue.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace quillon {

JsonValue::~JsonValue() {
    // Values holding only scalars or empty containers skip the pending vector entirely.
    if (!holdsNested()) return;
    std::vector<JsonValue> pending;
    detachNested(pending);
    while (!pending.empty()) {
        // Each popped value hands its own nested containers to pending before it is destroyed at
        // the end of the iteration. By then its destructor finds nothing nested and returns, so
        // the stack depth stays the same at any nesting depth.
        JsonValue value = std::move(pending.back());
        pending.pop_back();
        value.detachNested(pending);
    }
}

bool JsonValue::holdsNested() const {
    // True only when some direct element is a non-empty list or dictionary; scalars and empty
    // containers need no detaching.
    const auto nonEmpty = [](const JsonValue& v) {
        return !v.toArray().empty() || !v.toObject().empty();
    };
    if (const auto* a = std::get_if<JsonArray>(&m_value))
        return std::any_of(a->begin(), a->end(), nonEmpty);
    if (const auto* o = std::get_if<JsonObject>(&m_value))
        return std::any_of(o->begin(), o->end(), [&](const auto& m) { return nonEmpty(m.second); });
    return false;
}

// Moves every non-empty list or dictionary held directly by this value into pending, leaving
// nulls in their places.
void JsonValue::detachNested(std::vector<JsonValue>& pending) {
    // std::exchange moves the container out and leaves a null in its slot, so the parent keeps its
    // size and keys.
    const auto take = [&](JsonValue& v) {
        if (!v.toArray().empty() || !v.toObject().empty())
            pending.push_back(std::exchange(v, JsonValue()));
    };
    if (auto* a = std::get_if<JsonArray>(&m_value)) {
        for (JsonValue& v : *a) take(v);
    } else if (auto* o = std::get_if<JsonObject>(&m_value)) {
        for (auto& member : *o) take(member.second);
    }
}

bool JsonValue::toBool(bool fallback) const {
    switch (type()) {
        // A string, null or container gives the fallback, even a string such as "true".
        case Type::Bool: return std::get<bool>(m_value);
        case Type::Integer: return std::get<qint64>(m_value) != 0;
        case Type::Double: return std::get<double>(m_value) != 0.0;
        default: return fallback;
    }
}

qint64 JsonValue::toInteger(qint64 fallback) const {
    switch (type()) {
        case Type::Bool: return std::get<bool>(m_value) ? 1 : 0;
        case Type::Integer: return std::get<qint64>(m_value);
        case Type::Double: {
            const double d = std::get<double>(m_value);
            if (std::isnan(d)) return fallback;
            // 2^63 is exactly representable; anything at or beyond it saturates.
            if (d >= 9223372036854775808.0) return std::numeric_limits<qint64>::max();
            if (d <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
            // static_cast truncates toward zero, so 2.9 gives 2 and -2.9 gives -2.
            return static_cast<qint64>(d);
        }
        default: return fallback;
    }
}

double JsonValue::toDouble(double fallback) const {
    switch (type()) {
        case Type::Bool: return std::get<bool>(m_value) ? 1.0 : 0.0;
        case Type::Integer: return static_cast<double>(std::get<qint64>(m_value));
        case Type::Double: return std::get<double>(m_value);
        default: return fallback;
    }
}

QString JsonValue::toString(const QString& fallback) const {
    if (const auto* s = std::get_if<QString>(&m_value)) return *s;
    return fallback;
}

const JsonArray& JsonValue::toArray() const {
    static const JsonArray empty;
    // The static empty container lives for the whole program, so the reference returned for a
    // non-list stays valid.
    if (const auto* a = std::get_if<JsonArray>(&m_value)) return *a;
    return empty;
}

const JsonObject& JsonValue::toObject() const {
    static const JsonObject empty;
    if (const auto* o = std::get_if<JsonObject>(&m_value)) return *o;
    return empty;
}

// The pointer points into the map and is valid only as long as this dictionary isn't changed or
// destroyed.
const JsonValue* JsonValue::find(const QString& key) const {
    const auto* o = std::get_if<JsonObject>(&m_value);
    if (!o) return nullptr;
    auto it = o->find(key);
    return it == o->end() ? nullptr : &it->second;
}

namespace {

// The range is checked before the cast, because converting an out-of-range double to qint64 is
// undefined. The trunc test rejects fractions: 3 and 3.0 match, 3 and 3.5 don't, and NaN fails
// every comparison.
bool sameNumber(qint64 integer, double value) {
    // 2^63 is exactly representable; the qint64 range is [-2^63, 2^63).
    return value >= -9223372036854775808.0 && value < 9223372036854775808.0 &&
           std::trunc(value) == value && static_cast<qint64>(value) == integer;
}

}  // namespace

bool JsonValue::equivalent(const JsonValue& other) const {
    // Across types only an integer and a double can match; true and 1 are never equivalent.
    if (type() != other.type()) {
        if (isInteger() && other.isDouble()) return sameNumber(toInteger(), other.toDouble());
        if (isDouble() && other.isInteger()) return sameNumber(other.toInteger(), toDouble());
        return false;
    }
    if (const auto* a = std::get_if<JsonArray>(&m_value)) {
        const JsonArray& b = other.toArray();
        // The four-iterator std::equal also needs both lists to have the same length.
        return std::equal(a->begin(), a->end(), b.begin(), b.end(),
                          [](const JsonValue& x, const JsonValue& y) { return x.equivalent(y); });
    }
    if (const auto* a = std::get_if<JsonObject>(&m_value)) {
        const JsonObject& b = other.toObject();
        // Both maps keep their keys sorted, so walking them in step pairs up the same keys.
        return std::equal(a->begin(), a->end(), b.begin(), b.end(),
                          [](const auto& x, const auto& y) {
                              return x.first == y.first && x.second.equivalent(y.second);
                          });
    }
    // Scalars and texts fall back to operator==, where a NaN double is not equal to itself and 0.0
    // equals -0.0.
    return *this == other;
}

}  // namespace quillon
