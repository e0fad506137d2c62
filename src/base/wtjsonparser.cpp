#include "base/wtjsonparser.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace quillon {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The C locale's white-space class, whatever locale the process runs in.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

QString byteText(char c) { return QString::number(static_cast<unsigned char>(c), 16); }

// Decimal exponent of the first significant digit of the validated number text [begin, end). Its
// sign tells whether a conversion out of range was an underflow or an overflow.
qint64 leadingExponent(const char* begin, const char* end) {
    const char* c = begin;
    if (*c == '-') ++c;
    const char* integerStart = c;
    while (c < end && isDigit(*c)) ++c;
    const char* significant = integerStart;
    while (significant < c && *significant == '0') ++significant;
    qint64 exponent = 0;
    if (significant < c) {
        exponent = c - significant - 1;
    } else if (c < end && *c == '.') {
        const char* fractionStart = ++c;
        while (c < end && *c == '0') ++c;
        exponent = -(c - fractionStart) - 1;
    }
    while (c < end && *c != 'e' && *c != 'E') ++c;
    if (c < end) {
        ++c;
        const bool negative = *c == '-';
        if (*c == '-' || *c == '+') ++c;
        // Saturates far below overflow; only the sign of the sum matters.
        constexpr qint64 cap = 100'000'000'000'000'000;
        qint64 written = 0;
        for (; c < end; ++c) written = qMin<qint64>(written * 10 + (*c - '0'), cap);
        exponent += negative ? -written : written;
    }
    return exponent;
}

}  // namespace

quint64 WTJsonParser::chargeOfWritten(const JsonValue& value) {
    switch (value.type()) {
        case JsonValue::Type::String:
            return kTextCost + chargeOfWrittenCharacters(value.toString());
        case JsonValue::Type::Array: {
            quint64 charge = chargeOfSlots(value.toArray().size());
            for (const JsonValue& element : value.toArray()) charge += chargeOfWritten(element);
            return charge;
        }
        case JsonValue::Type::Object: {
            quint64 charge = 0;
            for (const auto& [key, member] : value.toObject()) {
                charge += chargeOfWrittenKey(key) + chargeOfWritten(member);
            }
            return charge;
        }
        case JsonValue::Type::Null:
        case JsonValue::Type::Bool:
        case JsonValue::Type::Integer:
        case JsonValue::Type::Double:
            break;
    }
    // A number or a literal takes its slot only.
    return 0;
}

quint64 WTJsonParser::chargeOfWrittenKey(const QString& key, bool kept) {
    // The key is scanned as any text before the filter sees it; a kept member is then charged
    // as scanMemberKey charges it.
    const quint64 scanned = chargeOfWrittenCharacters(key);
    return kept ? scanned + kMemberCost + kTextCost + 2 * quint64(key.size()) : scanned;
}

quint64 WTJsonParser::chargeOfSlots(std::size_t count) {
    std::size_t capacity = 0;
    while (capacity < count) capacity = grownCapacity(capacity);
    return capacity * kValueCost;
}

quint64 WTJsonParser::chargeOfWrittenCharacters(const QString& text) {
    // As scanRestOfString charges the text WTJsonWriter::appendString writes: two per UTF-8
    // byte of a run, four per escape.
    quint64 charge = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x20 || c == u'"' || c == u'\\') {
            charge += 4;
        } else if (c < 0x80) {
            charge += 2;
        } else if (c < 0x800) {
            charge += 4;
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            charge += 8;
            ++i;
        } else if (QChar::isSurrogate(c)) {
            // QString::toUtf8 writes a lone surrogate as '?'.
            charge += 2;
        } else {
            charge += 6;
        }
    }
    return charge;
}

std::optional<JsonValue> WTJsonParser::objectWithString(const char* utf8) {
    return requireContainer(fragmentWithString(utf8));
}

std::optional<JsonValue> WTJsonParser::objectWithString(const QByteArray& utf8) {
    return requireContainer(fragmentWithString(utf8));
}

std::optional<JsonValue> WTJsonParser::objectWithString(const QString& text) {
    return requireContainer(fragmentWithString(text));
}

std::optional<JsonValue> WTJsonParser::fragmentWithString(const char* utf8) { return parse(utf8); }

std::optional<JsonValue> WTJsonParser::fragmentWithString(const QByteArray& utf8) {
    // QByteArray keeps its bytes zero-terminated, which the scanner relies on.
    return parse(utf8.isNull() ? nullptr : utf8.constData());
}

std::optional<JsonValue> WTJsonParser::fragmentWithString(const QString& text) {
    if (text.isNull()) return parse(nullptr);
    const QByteArray utf8 = text.toUtf8();
    return parse(utf8.constData());
}

std::optional<JsonValue> WTJsonParser::requireContainer(std::optional<JsonValue> value) {
    if (value && !value->isObject() && !value->isArray()) {
        addErrorWithCode(JsonErrorNotContainer, QStringLiteral("Valid fragment, but not JSON"));
        return std::nullopt;
    }
    return value;
}

std::optional<JsonValue> WTJsonParser::parse(const char* utf8) {
    clearErrorTrace();
    if (!utf8) {
        addErrorWithCode(JsonErrorNoInput, QStringLiteral("Input was 'nil'"));
        return std::nullopt;
    }
    m_depth = 0;
    m_c = utf8;
    m_charged = 0;
    m_peakCharged = 0;
    m_discarding = false;
    m_receivePending = false;
    JsonValue value;
    bool ok = charge(kValueCost) && scanValue(value);
    if (ok && !scanIsAtEnd()) {
        addErrorWithCode(JsonErrorGarbage, QStringLiteral("Garbage after JSON"));
        ok = false;
    }
    m_depth = 0;
    m_c = nullptr;
    m_discarding = false;
    m_scratch.clear();
    if (!ok) return std::nullopt;
    return value;
}

Q_NEVER_INLINE bool WTJsonParser::charge(quint64 bytes) {
    // What is refused is never made, so it is not counted.
    if (m_budget != 0 && (m_charged > m_budget || bytes > m_budget - m_charged)) {
        return fail(JsonErrorTooLarge, "Input too large");
    }
    m_charged += bytes;
    m_peakCharged = std::max(m_peakCharged, m_charged);
    return true;
}

Q_NEVER_INLINE bool WTJsonParser::keepsMember(const QString& key) const {
    return m_depth != 1 || !m_keepTopLevelKey || m_keepTopLevelKey(key);
}

void WTJsonParser::skipWhitespace() {
    while (isSpace(*m_c)) ++m_c;
}

bool WTJsonParser::scanIsAtEnd() {
    skipWhitespace();
    return *m_c == '\0';
}

bool WTJsonParser::scanValue(JsonValue& out) {
    skipWhitespace();
    switch (*m_c) {
        case '{':
            ++m_c;
            return scanRestOfDictionary(out);
        case '[':
            ++m_c;
            return scanRestOfArray(out);
        case '"':
            ++m_c;
            return scanStringValue(out);
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            return scanNumber(out);
        case 't':
            ++m_c;
            return scanRestOfTrue(out);
        case 'f':
            ++m_c;
            return scanRestOfFalse(out);
        case 'n':
            ++m_c;
            return scanRestOfNull(out);
        case '+':
            return fail(JsonErrorBadNumber, "Leading + disallowed in number");
        case '\0':
            return fail(JsonErrorEndOfInput, "Unexpected end of string");
        default:
            return fail(JsonErrorParse, "Unrecognised leading character");
    }
}

// The leaves of the grammar stay out of line so that scanValue, which recurses, keeps a small
// frame.
Q_NEVER_INLINE bool WTJsonParser::scanStringValue(JsonValue& out) {
    QString string;
    if (!m_discarding && !charge(kTextCost)) return false;
    if (!scanRestOfString(string)) return false;
    out = JsonValue(std::move(string));
    return true;
}

bool WTJsonParser::scanLiteral(const char* rest, const char* message) {
    for (const char* r = rest; *r; ++r, ++m_c) {
        // A mismatch stops at the terminator at the latest, so this never reads past the input.
        if (*m_c != *r) {
            return fail(JsonErrorParse, message);
        }
    }
    return true;
}

Q_NEVER_INLINE bool WTJsonParser::scanRestOfTrue(JsonValue& out) {
    if (!scanLiteral("rue", "Expected 'true'")) return false;
    out = JsonValue(true);
    return true;
}

Q_NEVER_INLINE bool WTJsonParser::scanRestOfFalse(JsonValue& out) {
    if (!scanLiteral("alse", "Expected 'false'")) return false;
    out = JsonValue(false);
    return true;
}

Q_NEVER_INLINE bool WTJsonParser::scanRestOfNull(JsonValue& out) {
    if (!scanLiteral("ull", "Expected 'null'")) return false;
    out = JsonValue();
    return true;
}

Q_NEVER_INLINE JsonArray& WTJsonParser::startArray(JsonValue& out) {
    out = JsonArray{};
    return *out.array();
}

Q_NEVER_INLINE JsonObject& WTJsonParser::startDictionary(JsonValue& out) {
    out = JsonObject{};
    return *out.object();
}

Q_NEVER_INLINE JsonValue* WTJsonParser::nextSlot(JsonArray& array) {
    // A discarded list keeps no element: each is scanned into the same slot.
    if (m_discarding) {
        array.clear();
        return &array.emplace_back();
    }
    if (array.size() == array.capacity()) {
        // The list grows by doubling, charged before it does.
        const std::size_t capacity = grownCapacity(array.capacity());
        if (!charge((capacity - array.capacity()) * kValueCost)) return nullptr;
        array.reserve(capacity);
    }
    return &array.emplace_back();
}

// Arrays and objects are built in place in the caller's slot: one level of nesting costs two small
// stack frames, which keeps the depth ceiling safe even in sanitizer builds.
bool WTJsonParser::scanRestOfArray(JsonValue& out) {
    if (!enterLevel()) return false;
    m_receivePending = false;
    JsonArray& array = startArray(out);
    while (*m_c) {
        skipWhitespace();
        if (*m_c == ']') {
            ++m_c;
            leaveLevel();
            return true;
        }
        JsonValue* slot = nextSlot(array);
        if (!slot) return false;
        if (!scanValue(*slot)) {
            return fail(JsonErrorParse, "Expected value while parsing array");
        }
        skipWhitespace();
        if (*m_c == ',') {
            ++m_c;
            skipWhitespace();
            if (*m_c == ']') {
                return fail(JsonErrorTrailingComma, "Trailing comma disallowed in array");
            }
        }
    }
    return fail(JsonErrorEndOfInput, "End of input while parsing array");
}

bool WTJsonParser::scanRestOfDictionary(JsonValue& out) {
    if (!enterLevel()) return false;
    // Only the dictionary that is itself the value of the received key is handed over.
    const bool handsOver = std::exchange(m_receivePending, false) && m_depth == 2;
    JsonObject& object = startDictionary(out);
    while (*m_c) {
        skipWhitespace();
        if (*m_c == '}') {
            ++m_c;
            leaveLevel();
            return true;
        }
        const quint64 chargedBefore = m_charged;
        JsonObject::value_type* member = scanMemberKey(object);
        if (!member) return false;
        if (!scanValue(member->second)) return failForValueOf(member->first);
        if (m_discarding) endDiscardedMember(object);
        if (handsOver && !handOver(object, member->first, chargedBefore)) return false;
        skipWhitespace();
        if (*m_c == ',') {
            ++m_c;
            skipWhitespace();
            if (*m_c == '}') {
                return fail(JsonErrorTrailingComma, "Trailing comma disallowed in object");
            }
        }
    }
    return fail(JsonErrorEndOfInput, "End of input while parsing object");
}

Q_NEVER_INLINE JsonObject::value_type* WTJsonParser::scanMemberKey(JsonObject& object) {
    QString key;
    if (*m_c != '"' || (++m_c, !scanRestOfString(key))) {
        fail(JsonErrorParse, "Object key string expected");
        return nullptr;
    }
    skipWhitespace();
    if (*m_c != ':') {
        fail(JsonErrorParse, "Expected ':' separating key and value");
        return nullptr;
    }
    ++m_c;
    if (m_discarding) return &*object.try_emplace(QString()).first;
    if (m_depth == 1) m_receivePending = false;
    if (!keepsMember(key)) {
        // The whole value is scanned into a scratch member; endDiscardedMember drops it.
        m_discarding = true;
        return &*m_scratch.try_emplace(std::move(key)).first;
    }
    if (m_depth == 1 && m_receiver && m_receiver->receivesMembersOf(key)) {
        m_receivePending = true;
        m_receivedKey = key;
    }
    if (!charge(kMemberCost + kTextCost + 2 * quint64(key.size()))) return nullptr;
    // Written objects come with their keys in order: a key after the last goes at the end with
    // one comparison instead of a search.
    if (object.empty() || object.crbegin()->first < key) {
        return &*object.emplace_hint(object.end(), std::move(key), JsonValue());
    }
    // A later duplicate replaces the earlier value.
    const auto [member, inserted] = object.try_emplace(std::move(key));
    if (!inserted) member->second = JsonValue();
    return &*member;
}

Q_NEVER_INLINE bool WTJsonParser::handOver(JsonObject& object, const QString& key,
                                           quint64 chargedBefore) {
    const auto member = object.find(key);
    QString name = member->first;
    JsonValue value = std::move(member->second);
    object.erase(member);
    // The member's parsed form is gone with the hand-over; what the receiver keeps instead is
    // charged in its place.
    m_charged = chargedBefore;
    return charge(m_receiver->receiveMember(m_receivedKey, std::move(name), std::move(value)));
}

Q_NEVER_INLINE void WTJsonParser::endDiscardedMember(JsonObject& object) {
    if (m_depth == 1) {
        m_discarding = false;
        m_scratch.clear();
    } else {
        object.clear();
    }
}

Q_NEVER_INLINE bool WTJsonParser::failForValueOf(const QString& key) {
    addErrorWithCode(JsonErrorParse, QStringLiteral("Object value expected for key: %1").arg(key));
    return false;
}

bool WTJsonParser::scanRestOfString(QString& out) {
    for (;;) {
        const char* run = m_c;
        while (*m_c != '"' && *m_c != '\\' && static_cast<unsigned char>(*m_c) >= 0x20) ++m_c;
        if (m_discarding) {
            // Only the escape of the last round may be in it.
            out.resize(0);
        } else if (m_c != run) {
            // A UTF-8 byte never makes more than one UTF-16 unit.
            if (!charge(2 * quint64(m_c - run))) return false;
            out += QString::fromUtf8(run, m_c - run);
        }

        if (*m_c == '"') {
            ++m_c;
            return true;
        }
        if (*m_c != '\\') {
            addErrorWithCode(
                JsonErrorControlCharacter,
                QStringLiteral("Unescaped control character '0x%1'").arg(byteText(*m_c)));
            return false;
        }
        ++m_c;
        // At most a surrogate pair.
        if (!m_discarding && !charge(4)) return false;
        switch (*m_c) {
            case '"':
            case '\\':
            case '/':
                out += QLatin1Char(*m_c);
                ++m_c;
                break;
            case 'b':
                out += QChar(0x08);
                ++m_c;
                break;
            case 'f':
                out += QChar(0x0C);
                ++m_c;
                break;
            case 'n':
                out += QChar(0x0A);
                ++m_c;
                break;
            case 'r':
                out += QChar(0x0D);
                ++m_c;
                break;
            case 't':
                out += QChar(0x09);
                ++m_c;
                break;
            case 'u':
                ++m_c;
                if (!scanUnicodeChar(out)) {
                    return fail(JsonErrorUnicode, "Broken unicode character");
                }
                break;
            default:
                addErrorWithCode(
                    JsonErrorIllegalEscape,
                    QStringLiteral("Illegal escape sequence '0x%1'").arg(byteText(*m_c)));
                return false;
        }
        if (*m_c == '\0') {
            return fail(JsonErrorEndOfInput, "Unexpected EOF while parsing string");
        }
    }
}

bool WTJsonParser::scanUnicodeChar(QString& out) {
    char16_t unit = 0;
    if (!scanHexQuad(unit)) {
        return fail(JsonErrorUnicode, "Missing hex quad");
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        char16_t low = 0;
        if (m_c[0] != '\\' || m_c[1] != 'u') {
            return fail(JsonErrorUnicode, "Missing low character in surrogate pair");
        }
        m_c += 2;
        if (!scanHexQuad(low)) {
            return fail(JsonErrorUnicode, "Missing low character in surrogate pair");
        }
        if (low < 0xDC00 || low > 0xDFFF) {
            return fail(JsonErrorUnicode, "Invalid low surrogate char");
        }
        // QString is UTF-16, so the pair is kept as it is: together the two units are the one
        // character U+10000 + (high - 0xD800) * 0x400 + (low - 0xDC00).
        out += QChar(unit);
        out += QChar(low);
        return true;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        return fail(JsonErrorUnicode, "Invalid high character in surrogate pair");
    }
    out += QChar(unit);
    return true;
}

bool WTJsonParser::scanHexQuad(char16_t& out) {
    char16_t value = 0;
    for (int i = 0; i < 4; ++i, ++m_c) {
        const int digit = hexValue(*m_c);
        if (digit < 0) {
            return fail(JsonErrorUnicode, "Missing hex digit in quad");
        }
        value = static_cast<char16_t>(value * 16 + digit);
    }
    out = value;
    return true;
}

Q_NEVER_INLINE bool WTJsonParser::scanNumber(JsonValue& out) {
    const char* const start = m_c;
    const bool negative = *m_c == '-';
    if (negative) ++m_c;
    if (*m_c == '0') {
        ++m_c;
        if (isDigit(*m_c)) {
            return fail(JsonErrorBadNumber, "Leading 0 disallowed in number");
        }
    } else if (isDigit(*m_c)) {
        while (isDigit(*m_c)) ++m_c;
    } else {
        return fail(JsonErrorBadNumber, "No digits after initial minus");
    }
    bool integral = true;
    if (*m_c == '.') {
        integral = false;
        ++m_c;
        if (!isDigit(*m_c)) {
            return fail(JsonErrorBadNumber, "No digits after decimal point");
        }
        while (isDigit(*m_c)) ++m_c;
    }
    if (*m_c == 'e' || *m_c == 'E') {
        integral = false;
        ++m_c;
        if (*m_c == '+' || *m_c == '-') ++m_c;
        if (!isDigit(*m_c)) {
            return fail(JsonErrorBadNumber, "No digits after exponent");
        }
        while (isDigit(*m_c)) ++m_c;
    }
    const char* const end = m_c;

    if (integral) {
        qint64 integer = 0;
        const auto result = std::from_chars(start, end, integer);
        // "-0" stays a double so that the sign survives.
        if (result.ec == std::errc() && !(negative && integer == 0)) {
            out = JsonValue(integer);
            return true;
        }
    }
    // from_chars works in the C locale whatever locale the process runs in.
    double value = 0.0;
    const auto result = std::from_chars(start, end, value);
    if (result.ec == std::errc::result_out_of_range && leadingExponent(start, end) < 0) {
        value = negative ? -0.0 : 0.0;
    } else if (result.ec != std::errc()) {
        return fail(JsonErrorBadNumber, "Failed creating decimal instance");
    }
    out = JsonValue(value);
    return true;
}

}  // namespace quillon
