#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

namespace quillon {

// Codes of the JSON codec's errors. The numbers are part of the trace a caller may inspect, so
// they never change.
enum JsonErrorCode : int {
    JsonErrorUnsupported = 1,   // a value the writer cannot express (non-finite numbers among them)
    JsonErrorBadNumber = 2,     // malformed number text, or one too large for a double
    JsonErrorParse = 3,         // unexpected byte, or the outer level of an inner failure
    JsonErrorNotContainer = 4,  // top level is neither object nor array
    JsonErrorControlCharacter = 5,  // raw control byte (the terminator included) inside a string
    JsonErrorUnicode = 6,           // broken \u escape or surrogate pair
    JsonErrorTooDeep = 7,           // nesting beyond maxDepth or the hard ceiling
    JsonErrorIllegalEscape = 8,
    JsonErrorTrailingComma = 9,
    JsonErrorGarbage = 10,  // text after a complete value
    JsonErrorEndOfInput = 11,
    JsonErrorNoInput = 12,
    JsonErrorTooLarge = 13,  // the values would take more memory than the parser may spend
};

// One entry of an error trace. An entry's underlying error is the one before it in the trace.
struct JsonError {
    int code = 0;
    QString description;

    bool operator==(const JsonError& other) const = default;
};

// State shared by the writer, the parser and the facade: the trace of the last call's errors and
// the nesting depth guard.
class WTJsonBase {
public:
    static constexpr quint64 kDefaultMaxDepth = 512;
    // Nesting is refused beyond this even when maxDepth is 0 ("no limit"): both sides recurse once
    // per level, and hostile input must not be able to run the stack out.
    static constexpr quint64 kDepthCeiling = 10000;

    WTJsonBase() = default;
    WTJsonBase(const WTJsonBase&) = default;
    WTJsonBase& operator=(const WTJsonBase&) = default;
    virtual ~WTJsonBase() = default;

    // Innermost failure first; empty after a successful call.
    const std::vector<JsonError>& errorTrace() const { return m_errorTrace; }
    quint64 depth() const { return m_depth; }
    virtual quint64 maxDepth() const { return m_maxDepth; }
    // 0 means no limit other than kDepthCeiling.
    virtual void setMaxDepth(quint64 maxDepth) { m_maxDepth = maxDepth; }

    void addErrorWithCode(int code, const QString& description);
    void clearErrorTrace() { m_errorTrace.clear(); }

protected:
    // Steps one nesting level down; false, with code 7 in the trace, when that is too deep.
    bool enterLevel();
    void leaveLevel() { --m_depth; }
    // Adds an error with a Latin-1 text and answers false. Out of line, so that the recursive
    // scanners keep no text temporaries in their frames.
    bool fail(int code, const char* description);

    std::vector<JsonError> m_errorTrace;
    quint64 m_depth = 0;
    quint64 m_maxDepth = kDefaultMaxDepth;
};

}  // namespace quillon
