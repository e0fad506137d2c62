/*
 * Computes MD5 digests with Qt's QCryptographicHash, as raw bytes or as hex text through
 * nsdataToHex.
 */
#include "base/md5.h"

#include "base/hexstring.h"

#include <QCryptographicHash>

namespace quillon {

QByteArray nsdataMD5(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

QString md5HexString(const QByteArray& bytes) { return nsdataToHex(nsdataMD5(bytes)); }

}  // namespace quillon
