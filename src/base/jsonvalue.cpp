#include "base/jsonvalue.h"

#include <cmath>
#include <limits>

namespace quillon {

bool JsonValue::toBool(bool fallback) const {
    switch (type()) {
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
    if (const auto* a = std::get_if<JsonArray>(&m_value)) return *a;
    return empty;
}

const JsonObject& JsonValue::toObject() const {
    static const JsonObject empty;
    if (const auto* o = std::get_if<JsonObject>(&m_value)) return *o;
    return empty;
}

const JsonValue* JsonValue::find(const QString& key) const {
    const auto* o = std::get_if<JsonObject>(&m_value);
    if (!o) return nullptr;
    auto it = o->find(key);
    return it == o->end() ? nullptr : &it->second;
}

}  // namespace quillon
