#pragma once

#include "base/jsonvalue.h"
#include "base/wtjsonbase.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillon {

// Strict recursive-descent JSON parser over zero-terminated UTF-8 bytes.
// - A zero byte ends the input wherever it stands, so "[1]\0x" reads as "[1]".
// - Integer text that fits 64 bits becomes an Integer, every other number a Double ("-0" too, to
//   keep its sign); a number beyond the double range fails with code 2, one too small for it
//   reads as zero.
// - Bytes that are not valid UTF-8 inside strings become U+FFFD.
// - A later duplicate key replaces the earlier value; inside arrays and objects a missing comma
//   between two members is tolerated.
// - Nesting stops at maxDepth (512 unless set), and at kDepthCeiling when maxDepth is 0.
class WTJsonParser : public WTJsonBase {
public:
    // Objects and arrays only at the top level (code 4 otherwise). A null pointer, QByteArray or
    // QString counts as no input at all (code 12).
    std::optional<JsonValue> objectWithString(const char* utf8);
    std::optional<JsonValue> objectWithString(const QByteArray& utf8);
    std::optional<JsonValue> objectWithString(const QString& text);
    // Any value at the top level.
    std::optional<JsonValue> fragmentWithString(const char* utf8);
    std::optional<JsonValue> fragmentWithString(const QByteArray& utf8);
    std::optional<JsonValue> fragmentWithString(const QString& text);

private:
    std::optional<JsonValue> parse(const char* utf8);
    std::optional<JsonValue> requireContainer(std::optional<JsonValue> value);
    bool scanValue(JsonValue& out);
    bool scanRestOfDictionary(JsonValue& out);
    bool scanRestOfArray(JsonValue& out);
    JsonObject::value_type* scanMemberKey(JsonObject& object);
    bool failForValueOf(const QString& key);
    bool scanRestOfString(QString& out);
    bool scanStringValue(JsonValue& out);
    bool scanUnicodeChar(QString& out);
    bool scanHexQuad(char16_t& out);
    bool scanNumber(JsonValue& out);
    bool scanRestOfTrue(JsonValue& out);
    bool scanRestOfFalse(JsonValue& out);
    bool scanRestOfNull(JsonValue& out);
    bool scanIsAtEnd();
    bool scanLiteral(const char* rest, const char* message);
    void skipWhitespace();

    const char* m_c = nullptr;
};

}  // namespace quillon
