/*
 * Holds the error trace and the nesting-depth guard shared by the writer, the parser and the
 * facade.
 */
#include "base/wtjsonbase.h"

namespace quillon {

void WTJsonBase::addErrorWithCode(int code, const QString& description) {
    m_errorTrace.push_back(JsonError{code, description});
}

Q_NEVER_INLINE bool WTJsonBase::fail(int code, const char* description) {
    addErrorWithCode(code, QString::fromLatin1(description));
    return false;
}

bool WTJsonBase::enterLevel() {
    ++m_depth;
    // A maxDepth of 0 gives 10000, and 20000 is cut to 10000. On refusal the depth stays raised.
    const quint64 limit = m_maxDepth == 0 ? kDepthCeiling : qMin(m_maxDepth, kDepthCeiling);
    if (m_depth > limit) {
        return fail(JsonErrorTooDeep, "Nested too deep");
    }
    return true;
}

}  // namespace quillon
