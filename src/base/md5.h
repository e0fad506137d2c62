#pragma once

#include <QByteArray>
#include <QString>

namespace quillon {

// The MD5 digest (RFC 1321) of the bytes: 16 raw bytes.
[[nodiscard]] QByteArray nsdataMD5(const QByteArray& bytes);

// The MD5 digest as 32 upper-case hexadecimal characters, the form picture ids take.
[[nodiscard]] QString md5HexString(const QByteArray& bytes);

}  // namespace quillon
