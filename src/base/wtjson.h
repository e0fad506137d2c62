#pragma once

#include "base/jsonvalue.h"
#include "base/wtjsonbase.h"
#include "base/wtjsonparser.h"
#include "base/wtjsonwriter.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillon {

// The codec's front: one writer and one parser, both limited to 512 levels of nesting. After each
// call the facade's errorTrace is the trace of the side that ran (empty after a success).
class WTJSON : public WTJsonBase {
public:
    WTJSON();

    // Dictionary or list -> compact text.
    std::optional<QString> stringWithObject(const JsonValue& value);
    std::optional<QString> stringWithFragment(const JsonValue& value);
    // Text -> object or array (a bare value fails with code 4).
    std::optional<JsonValue> objectWithString(const QString& text);
    std::optional<JsonValue> objectWithString(const QByteArray& utf8);
    std::optional<JsonValue> objectWithString(const char* utf8);
    std::optional<JsonValue> fragmentWithString(const QString& text);
    std::optional<JsonValue> fragmentWithString(const QByteArray& utf8);
    std::optional<JsonValue> fragmentWithString(const char* utf8);

    // Sets the limit of both sides; the parser's answers for both.
    quint64 maxDepth() const override { return m_parser.maxDepth(); }
    void setMaxDepth(quint64 maxDepth) override;

    bool humanReadable() const { return m_writer.humanReadable(); }
    void setHumanReadable(bool humanReadable) { m_writer.setHumanReadable(humanReadable); }
    bool sortKeys() const { return m_writer.sortKeys(); }
    void setSortKeys(bool sortKeys) { m_writer.setSortKeys(sortKeys); }

private:
    template <class T>
    T tracedBy(const WTJsonBase& side, T result) {
        m_errorTrace = side.errorTrace();
        return result;
    }

    WTJsonWriter m_writer;
    WTJsonParser m_parser;
};

}  // namespace quillon
