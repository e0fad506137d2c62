#pragma once

#include "base/jsonvalue.h"
#include "base/wtjsonbase.h"

#include <QString>

#include <optional>

namespace quillon {

// Turns a JSON value into compact text. Integers are written in decimal, doubles in the shortest
// text that reads back to the same double (an integral double may come out without a fraction,
// 1.0 as "1"). NaN and infinities have no JSON form: they fail with code 1 instead of producing a
// file that cannot be read back.
class WTJsonWriter : public WTJsonBase {
public:
    // Dictionaries and lists only at the top level (code 4 otherwise).
    std::optional<QString> stringWithObject(const JsonValue& value);
    // Any value at the top level.
    std::optional<QString> stringWithFragment(const JsonValue& value);

    // Pieces of a compact dictionary written member by member, for a caller that writes a large
    // dictionary without holding it whole: "key": as the compact writer writes a key, and a value
    // appended to out as it would appear in the whole text. appendFragment fails as
    // stringWithFragment does, out then holding part of the value.
    static void appendCompactKey(const QString& key, QString& out);
    bool appendFragment(const JsonValue& value, QString& out);

    // JsonObject keeps its keys sorted already, so the keys always come out in sorted order; the
    // flag is kept for callers that set it and changes nothing.
    bool sortKeys() const { return m_sortKeys; }
    void setSortKeys(bool sortKeys) { m_sortKeys = sortKeys; }
    // Line breaks with two blanks per level, and " : " between key and value.
    bool humanReadable() const { return m_humanReadable; }
    void setHumanReadable(bool humanReadable) { m_humanReadable = humanReadable; }

private:
    bool appendValue(const JsonValue& value, QString& out);
    bool appendScalar(const JsonValue& value, QString& out);
    bool appendDictionary(const JsonObject& object, QString& out);
    bool appendArray(const JsonArray& array, QString& out);
    void appendKey(const QString& key, QString& out) const;
    bool failForValueOf(const QString& key);
    static void appendString(const QString& string, QString& out);
    bool appendDouble(double value, QString& out);
    void indent(QString& out) const;

    bool m_sortKeys = false;
    bool m_humanReadable = false;
};

}  // namespace quillon
