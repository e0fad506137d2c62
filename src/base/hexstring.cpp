#include "base/hexstring.h"

#include <cstdlib>

namespace quillon {

QString nsdataToHex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QByteArray hexToNsdata(const QString& text) {
    const qsizetype pairs = text.size() / 2;
    QByteArray bytes;
    bytes.reserve(pairs);
    for (qsizetype i = 0; i < pairs; ++i) {
        // Only ASCII reaches strtol, so its answer cannot depend on the process locale; any other
        // character ends the number just as an unknown letter would.
        char pair[3] = {};
        for (int k = 0; k < 2; ++k) {
            const char16_t c = text.at(2 * i + k).unicode();
            pair[k] = c < 0x80 ? static_cast<char>(c) : 'z';
        }
        const long value = std::strtol(pair, nullptr, 16);
        bytes.append(static_cast<char>(static_cast<unsigned long>(value) & 0xFFu));
    }
    return bytes;
}

}  // namespace quillon
