/*
 * Writes a JsonValue as JSON text by recursive descent: appendValue sends dictionaries and lists
 * to appendDictionary and appendArray, which call it again for each member, and sends everything
 * else to appendScalar. The entry points clear the error trace and reset m_depth, which enterLevel
 * and leaveLevel of the base count per level and which indent reads in human-readable mode. A
 * failure anywhere returns false up the whole chain, and each dictionary on the way adds an error
 * naming its key, so the trace runs from the failing value outward.
 */
#include "base/wtjsonwriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quillon {

// The type check comes before any writing, so a scalar fails with JsonErrorNotContainer alone; a
// container is then written exactly as stringWithFragment writes it.
std::optional<QString> WTJsonWriter::stringWithObject(const JsonValue& value) {
    if (!value.isObject() && !value.isArray()) {
        clearErrorTrace();
        addErrorWithCode(JsonErrorNotContainer, QStringLiteral("Not valid type for JSON"));
        return std::nullopt;
    }
    return stringWithFragment(value);
}

std::optional<QString> WTJsonWriter::stringWithFragment(const JsonValue& value) {
    clearErrorTrace();
    m_depth = 0;
    QString out;
    out.reserve(128);
    const bool ok = appendValue(value, out);
    // Reset again because a failed level returns before its leaveLevel, leaving the count raised;
    // the next call would otherwise start at the wrong depth.
    m_depth = 0;
    if (!ok) return std::nullopt;
    return out;
}

// Static and without indentation, so the key comes out as in compact text whatever m_humanReadable
// says, e.g. the key a"b gives "a\"b":.
void WTJsonWriter::appendCompactKey(const QString& key, QString& out) {
    appendString(key, out);
    out += QLatin1Char(':');
}

// Appends to what out already holds rather than starting a new text; the trace is cleared, so
// afterwards it reports only this value's errors.
bool WTJsonWriter::appendFragment(const JsonValue& value, QString& out) {
    clearErrorTrace();
    m_depth = 0;
    const bool ok = appendValue(value, out);
    m_depth = 0;
    return ok;
}

bool WTJsonWriter::appendValue(const JsonValue& value, QString& out) {
    if (value.isObject()) return appendDictionary(value.toObject(), out);
    if (value.isArray()) return appendArray(value.toArray(), out);
    return appendScalar(value, out);
}

Q_NEVER_INLINE bool WTJsonWriter::appendScalar(const JsonValue& value, QString& out) {
    switch (value.type()) {
        case JsonValue::Type::String:
            appendString(value.toString(), out);
            return true;
        case JsonValue::Type::Bool:
            out += value.toBool() ? QLatin1String("true") : QLatin1String("false");
            return true;
        case JsonValue::Type::Integer:
            // Decimal with a leading minus only, e.g. -42 gives "-42".
            out += QString::number(value.toInteger());
            return true;
        case JsonValue::Type::Double:
            return appendDouble(value.toDouble(), out);
        case JsonValue::Type::Null:
            out += QLatin1String("null");
            return true;
        case JsonValue::Type::Object:
        case JsonValue::Type::Array:
            break;
    }
    return false;
}

Q_NEVER_INLINE bool WTJsonWriter::appendDouble(double value, QString& out) {
    // Checked first because std::to_chars would write text such as "inf" or "nan", which is not
    // JSON.
    if (!std::isfinite(value)) {
        const QString what = std::isnan(value) ? QStringLiteral("NaN")
                             : value > 0       ? QStringLiteral("infinity")
                                               : QStringLiteral("-infinity");
        addErrorWithCode(
            JsonErrorUnsupported,
            QStringLiteral("JSON serialisation not supported for non-finite number (%1)")
                .arg(what));
        return false;
    }
    // Shortest round-trip form, independent of the locale; always valid JSON for finite values.
    char buffer[32];
    // Without a precision argument to_chars yields its shortest form, e.g. 0.1 gives "0.1" and
    // 1e300 gives "1e+300"; that form of a finite double fits in 32 bytes, so the error code of
    // result is not checked.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out += QLatin1String(buffer, static_cast<qsizetype>(result.ptr - buffer));
    return true;
}

bool WTJsonWriter::appendArray(const JsonArray& array, QString& out) {
    // When enterLevel refuses, false goes up without an error of this level's own.
    if (!enterLevel()) return false;
    out += QLatin1Char('[');
    bool first = true;
    for (const JsonValue& element : array) {
        if (!first) out += QLatin1Char(',');
        first = false;
        // In human-readable form each element starts its own line at the inner depth.
        if (m_humanReadable) indent(out);
        if (!appendValue(element, out)) return false;
    }
    leaveLevel();
    // The closing line is written after leaveLevel, so the bracket sits at the outer depth; an
    // empty list stays "[]" on one line.
    if (m_humanReadable && !array.empty()) indent(out);
    out += QLatin1Char(']');
    return true;
}

bool WTJsonWriter::appendDictionary(const JsonObject& object, QString& out) {
    if (!enterLevel()) return false;
    out += QLatin1Char('{');
    bool first = true;
    for (const auto& member : object) {
        if (!first) out += QLatin1Char(',');
        first = false;
        appendKey(member.first, out);
        // The value's failure has already added its own error; this adds one naming the key, so
        // every enclosing dictionary contributes one more key to the trace.
        if (!appendValue(member.second, out)) return failForValueOf(member.first);
    }
    leaveLevel();
    if (m_humanReadable && !object.empty()) indent(out);
    out += QLatin1Char('}');
    return true;
}

// Out of line, like every step that is not recursion itself, so that deep nesting costs little
// stack per level.
Q_NEVER_INLINE void WTJsonWriter::appendKey(const QString& key, QString& out) const {
    if (m_humanReadable) indent(out);
    appendString(key, out);
    out += m_humanReadable ? QLatin1String(" : ") : QLatin1String(":");
}

Q_NEVER_INLINE bool WTJsonWriter::failForValueOf(const QString& key) {
    addErrorWithCode(JsonErrorUnsupported,
                     QStringLiteral("Unsupported value for key %1 in object").arg(key));
    return false;
}

Q_NEVER_INLINE void WTJsonWriter::appendString(const QString& string, QString& out) {
    out += QLatin1Char('"');
    const auto needsEscape = [](QChar c) {
        return c.unicode() < 0x20 || c == QLatin1Char('"') || c == QLatin1Char('\\');
    };
    // A string with nothing to escape is copied in one piece; otherwise it goes character by
    // character.
    if (std::none_of(string.cbegin(), string.cend(), needsEscape)) {
        out += string;
    } else {
        for (const QChar c : string) {
            switch (c.unicode()) {
                case 0x08:
                    out += QLatin1String("\\b");
                    break;
                case 0x09:
                    out += QLatin1String("\\t");
                    break;
                case 0x0A:
                    out += QLatin1String("\\n");
                    break;
                case 0x0C:
                    out += QLatin1String("\\f");
                    break;
                case 0x0D:
                    out += QLatin1String("\\r");
                    break;
                case '\\':
                    out += QLatin1String("\\\\");
                    break;
                case '"':
                    out += QLatin1String("\\\"");
                    break;
                default:
                    if (c.unicode() < 0x20) {
                        static const char hex[] = "0123456789abcdef";
                        out += QLatin1String("\\u00");
                        out += QLatin1Char(hex[c.unicode() >> 4]);
                        out += QLatin1Char(hex[c.unicode() & 0xF]);
                    } else {
                        out += c;
                    }
            }
        }
    }
    out += QLatin1Char('"');
}

Q_NEVER_INLINE void WTJsonWriter::indent(QString& out) const {
    out += QLatin1Char('\n');
    // Two blanks per level of m_depth, e.g. depth 2 gives a line break and four blanks.
    out += QString(static_cast<qsizetype>(2 * m_depth), QLatin1Char(' '));
}

}  // namespace quillon
