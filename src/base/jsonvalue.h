#pragma once

#include <QString>
#include <QtGlobal>

#include <map>
#include <variant>
#include <vector>

namespace quillon {

class JsonValue;
using JsonArray = std::vector<JsonValue>;
// Keys are kept sorted, so that writing the same dictionary twice gives the same text.
using JsonObject = std::map<QString, JsonValue>;

// One value of the project dictionary: null, a boolean (kept apart from the numbers 0 and 1),
// an integer, a double, a text, a list or a dictionary with text keys.
class JsonValue {
public:
    enum class Type { Null, Bool, Integer, Double, String, Array, Object };

    JsonValue() = default;
    JsonValue(std::nullptr_t) {}
    JsonValue(bool value) : m_value(value) {}
    JsonValue(int value) : m_value(static_cast<qint64>(value)) {}
    JsonValue(qint64 value) : m_value(value) {}
    JsonValue(double value) : m_value(value) {}
    JsonValue(const QString& value) : m_value(value) {}
    JsonValue(const char* value) : m_value(QString::fromUtf8(value)) {}
    JsonValue(JsonArray value) : m_value(std::move(value)) {}
    JsonValue(JsonObject value) : m_value(std::move(value)) {}

    JsonValue(const JsonValue&) = default;
    JsonValue(JsonValue&&) noexcept = default;
    JsonValue& operator=(const JsonValue&) = default;
    JsonValue& operator=(JsonValue&&) noexcept = default;
    // Takes nested lists and dictionaries apart one level at a time, so that destroying a deeply
    // nested value (a hostile file may nest thousands of levels) cannot run the stack out.
    ~JsonValue();

    Type type() const { return static_cast<Type>(m_value.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isDouble() const { return type() == Type::Double; }
    bool isNumber() const { return isInteger() || isDouble(); }
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isObject() const { return type() == Type::Object; }

    // Conversions in the way a number object answers them: a boolean reads as 0 or 1, a number
    // as a boolean when it is not zero. Anything else gives the fallback.
    bool toBool(bool fallback = false) const;
    // Doubles outside the integer range saturate; NaN gives the fallback.
    qint64 toInteger(qint64 fallback = 0) const;
    double toDouble(double fallback = 0.0) const;
    QString toString(const QString& fallback = {}) const;
    const JsonArray& toArray() const;
    const JsonObject& toObject() const;

    JsonArray* array() { return std::get_if<JsonArray>(&m_value); }
    JsonObject* object() { return std::get_if<JsonObject>(&m_value); }

    // The member under key of a dictionary, or null when there is none or this is no dictionary.
    const JsonValue* find(const QString& key) const;

    bool operator==(const JsonValue& other) const = default;
    // Equality as the JSON text sees it: an integer and a double of exactly the same value count
    // as equal, since an integral double is written without a fraction and reads back as an
    // integer. Everything else as operator==.
    bool equivalent(const JsonValue& other) const;

private:
    bool holdsNested() const;
    void detachNested(std::vector<JsonValue>& pending);

    std::variant<std::monostate, bool, qint64, double, QString, JsonArray, JsonObject> m_value;
};

}  // namespace quillon
