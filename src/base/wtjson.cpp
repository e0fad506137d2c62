/*
 * Serves as one JSON codec object by forwarding each call to its writer or its parser. tracedBy
 * then copies the error trace of the side that ran into the facade's own, so errorTrace always
 * reflects the latest call. Depth limits are kept equal on the facade and both sides.
 */
#include "base/wtjson.h"

namespace quillon {

// Goes through setMaxDepth rather than member defaults, so the writer and the parser start with
// the same limit as the facade.
WTJSON::WTJSON() { setMaxDepth(kDefaultMaxDepth); }

void WTJSON::setMaxDepth(quint64 maxDepth) {
    // The facade's own copy is also set, though maxDepth() reports the parser's value.
    WTJsonBase::setMaxDepth(maxDepth);
    m_writer.setMaxDepth(maxDepth);
    m_parser.setMaxDepth(maxDepth);
}

std::optional<QString> WTJSON::stringWithObject(const JsonValue& value) {
    return tracedBy(m_writer, m_writer.stringWithObject(value));
}

std::optional<QString> WTJSON::stringWithFragment(const JsonValue& value) {
    return tracedBy(m_writer, m_writer.stringWithFragment(value));
}

std::optional<JsonValue> WTJSON::objectWithString(const QString& text) {
    return tracedBy(m_parser, m_parser.objectWithString(text));
}

std::optional<JsonValue> WTJSON::objectWithString(const QByteArray& utf8) {
    return tracedBy(m_parser, m_parser.objectWithString(utf8));
}

std::optional<JsonValue> WTJSON::objectWithString(const char* utf8) {
    return tracedBy(m_parser, m_parser.objectWithString(utf8));
}

std::optional<JsonValue> WTJSON::fragmentWithString(const QString& text) {
    return tracedBy(m_parser, m_parser.fragmentWithString(text));
}

std::optional<JsonValue> WTJSON::fragmentWithString(const QByteArray& utf8) {
    return tracedBy(m_parser, m_parser.fragmentWithString(utf8));
}

std::optional<JsonValue> WTJSON::fragmentWithString(const char* utf8) {
    return tracedBy(m_parser, m_parser.fragmentWithString(utf8));
}

}  // namespace quillon
