#pragma once

#include <QByteArray>
#include <QString>

namespace quillon {

// Each byte as two upper-case hexadecimal digits; empty bytes give the empty text.
[[nodiscard]] QString nsdataToHex(const QByteArray& bytes);

// The inverse of nsdataToHex, forgiving as strtol is: each of the size() / 2 pairs of characters is
// read in base 16 up to its first character that is not part of a number ("G1" gives 0, "1G" gives
// 1, "-1" gives 0xFF) and its low 8 bits become one byte; an odd last character is ignored.
[[nodiscard]] QByteArray hexToNsdata(const QString& text);

}  // namespace quillon
