/*
 * Gives one-call JSON conversions. Each builds a fresh WTJsonWriter or WTJsonParser, calls a
 * single method on it and passes the result through logged. When the result is empty, logged
 * prints the method's name and the formatted error trace to stderr. describeErrorTrace turns the
 * trace into the single line used in that message.
 */
#include "base/jsonconvenience.h"

#include "base/wtjsonparser.h"
#include "base/wtjsonwriter.h"

#include <QStringList>

#include <cstdio>

namespace quillon {

namespace {

// Hands the result back unchanged. The side's error trace is read only when the result is empty.
template <class T>
std::optional<T> logged(std::optional<T> result, const WTJsonBase& side, const char* method) {
    if (!result) {
        std::fprintf(stderr, "-%s failed. Error trace is: %s\n", method,
                     describeErrorTrace(side.errorTrace()).toUtf8().constData());
    }
    return result;
}

}  // namespace

std::optional<QString> jsonRepresentation(const JsonValue& value) {
    WTJsonWriter writer;
    return logged(writer.stringWithObject(value), writer, "JSONRepresentation");
}

std::optional<QString> jsonFragment(const JsonValue& value) {
    WTJsonWriter writer;
    return logged(writer.stringWithFragment(value), writer, "JSONFragment");
}

std::optional<JsonValue> jsonValue(const QString& text) {
    WTJsonParser parser;
    return logged(parser.objectWithString(text), parser, "JSONValue");
}

std::optional<JsonValue> jsonFragmentValue(const QString& text) {
    WTJsonParser parser;
    return logged(parser.fragmentWithString(text), parser, "JSONFragmentValue");
}

// Entries are joined with ", " inside parentheses, so an empty trace gives "()".
QString describeErrorTrace(const std::vector<JsonError>& trace) {
    QStringList entries;
    for (const JsonError& error : trace) {
        entries.append(QStringLiteral("code %1 \"%2\"").arg(error.code).arg(error.description));
    }
    return QLatin1Char('(') + entries.join(QStringLiteral(", ")) + QLatin1Char(')');
}

}  // namespace quillon
