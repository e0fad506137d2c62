/*
 * Wraps a payload in a fixed 202-byte header and checks such envelopes on reading.
 * headerForPayload builds the header field by field at the offsets the constants below fix.
 * checkedPayload, shared by containsValidFileFormat and readPayload, checks the magic, then the
 * header digest, then the payload range through payloadRange and getActualData, then the payload
 * digest. readPayload adds the version check only after those pass, and readFile only fetches a
 * file's bytes for it. Nothing is kept between calls.
 */
#include "document/workwithfileformat.h"

#include "base/hexstring.h"
#include "base/md5.h"
#include "base/regularfile.h"

#include <QByteArrayView>
#include <QCoreApplication>

#include <limits>
#include <utility>
#include <variant>

namespace quillon {

namespace {

// Layout: magic 0..7, version byte 8, a zero byte 9, position text 10..41, reserved zeros 42..169,
// header digest 170..185, payload digest 186..201; for example 10 + 32 + 128 = 170 and 186 + 16 =
// 202.
constexpr qsizetype magicLength = 8;
constexpr qsizetype versionOffset = 8;
constexpr qsizetype positionTextOffset = 10;
constexpr qsizetype positionTextLength = 32;
constexpr qsizetype reservedLength = 128;
constexpr qsizetype headerDigestOffset = 170;
constexpr qsizetype payloadDigestOffset = 186;
constexpr qsizetype digestLength = 16;
// The fields follow each other without gaps and fill the header exactly.
static_assert(versionOffset == magicLength);
static_assert(headerDigestOffset == positionTextOffset + positionTextLength + reservedLength);
static_assert(WorkWithFileFormat::headerLength == payloadDigestOffset + digestLength);

QByteArray magic() { return hexToNsdata(QStringLiteral("8610AA2431A6BE5A")); }

// A count written by this program: one or more decimal digits, nothing else. Signs, spaces and
// values beyond 64 bits are damage, not numbers to guess at.
std::optional<qint64> parseCount(QByteArrayView digits) {
    // An empty field, as in ",1500,", is refused rather than read as 0.
    if (digits.isEmpty()) return std::nullopt;
    qint64 value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // value * 10 + digit stays within qint64 exactly when value <= (max - digit) / 10, so the
        // test runs before the multiply; "9223372036854775807" passes and "9223372036854775808" is
        // refused at its last digit.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The size test comes first so that every slice below lies inside the data, and the payload digest
// is only compared once the header digest shows the header intact.
std::optional<QByteArray> checkedPayload(const QByteArray& envelope) {
    if (envelope.size() < WorkWithFileFormat::headerLength) return std::nullopt;
    if (!envelope.startsWith(magic())) return std::nullopt;
    if (nsdataMD5(envelope.first(headerDigestOffset)) !=
        envelope.sliced(headerDigestOffset, digestLength)) {
        return std::nullopt;
    }
    // The payload digest is only taken after the range from the position text has been found
    // inside the data.
    std::optional<QByteArray> payload = WorkWithFileFormat::getActualData(envelope);
    if (!payload || nsdataMD5(*payload) != envelope.sliced(payloadDigestOffset, digestLength)) {
        return std::nullopt;
    }
    return payload;
}

// Used for every failure that is not a newer version, so a damaged envelope and an unreadable file
// show the same message.
Error corruptFile() { return Error{QString(), WorkWithFileFormat::corruptFileMessage()}; }

}  // namespace

// The result is the header followed by the payload, so payloadRange of it gives offset 202 and the
// payload's size.
QByteArray WorkWithFileFormat::getFileDataForActualJsonData(const QByteArray& payload) {
    QByteArray envelope = headerForPayload(payload);
    envelope.reserve(headerLength + payload.size());
    envelope.append(payload);
    return envelope;
}

QByteArray WorkWithFileFormat::headerForPayload(const QByteArray& payload) {
    const QByteArray payloadDigest = nsdataMD5(payload);
    // For a 1500-byte payload the text is "202,1500," (9 bytes) and 23 zero bytes pad it to 32;
    // two 19-digit counts and two commas need at most 3 + 19 + 2 = 24 bytes, so the padding count
    // below is never negative.
    const QByteArray positionText = QByteArray::number(qint64(headerLength)) + ',' +
                                    QByteArray::number(qint64(payload.size())) + ',';

    QByteArray header;
    header.reserve(headerLength);
    header.append(magic());
    header.append(char(formatVersion));
    header.append('\0');
    header.append(positionText);
    header.append(positionTextLength - positionText.size(), '\0');
    header.append(reservedLength, '\0');
    // The digest covers the 170 bytes appended so far, the same bytes checkedPayload hashes with
    // first(headerDigestOffset); appending the payload digest first would change it.
    header.append(nsdataMD5(header));
    header.append(payloadDigest);
    return header;
}

bool WorkWithFileFormat::containsValidFileFormat(const QByteArray& envelope) {
    return checkedPayload(envelope).has_value();
}

std::optional<QByteArray> WorkWithFileFormat::getActualData(const QByteArray& envelope) {
    const std::optional<PayloadRange> range = payloadRange(envelope);
    if (!range) return std::nullopt;
    return envelope.sliced(range->offset, range->length);
}

std::optional<WorkWithFileFormat::PayloadRange> WorkWithFileFormat::payloadRange(
    const QByteArray& envelope) {
    // The whole header must be there before bytes 10..41 are sliced.
    if (envelope.size() < headerLength) return std::nullopt;
    const QByteArrayView text =
        QByteArrayView(envelope).sliced(positionTextOffset, positionTextLength);
    // Only the first two comma-separated fields count: for "202,1500," and padding they are "202"
    // and "1500", and whatever follows the second comma is ignored; without a second comma the
    // rest, padding included, must be all digits.
    const qsizetype firstComma = text.indexOf(',');
    if (firstComma < 0) return std::nullopt;
    const QByteArrayView rest = text.sliced(firstComma + 1);
    const qsizetype secondComma = rest.indexOf(',');
    const std::optional<qint64> offset = parseCount(text.first(firstComma));
    const std::optional<qint64> length =
        parseCount(secondComma < 0 ? rest : rest.first(secondComma));
    if (!offset || !length) return std::nullopt;
    // Subtracting keeps the comparison free of overflow whatever the two counts are.
    const qint64 size = envelope.size();
    if (*offset > size || *length > size - *offset) return std::nullopt;
    return PayloadRange{static_cast<qsizetype>(*offset), static_cast<qsizetype>(*length)};
}

int WorkWithFileFormat::getFileCreatedUsingVersion(const QByteArray& envelope) {
    if (envelope.size() <= versionOffset) return 0;
    // Narrowing to qint8 first gives the same result whether char is signed on the platform or
    // not.
    return static_cast<qint8>(envelope.at(versionOffset));
}

Result<QByteArray> WorkWithFileFormat::readPayload(const QByteArray& envelope) {
    std::optional<QByteArray> payload = checkedPayload(envelope);
    if (!payload) return corruptFile();
    // The version byte lies within the bytes the header digest covers, so it has been checked by
    // the time it is read here.
    if (getFileCreatedUsingVersion(envelope) > formatVersion) {
        return Error{QString(), newerVersionMessage()};
    }
    return std::move(*payload);
}

Result<QByteArray> WorkWithFileFormat::readFile(const QString& path, qint64 maximumSize) {
    RegularFile::Contents contents =
        RegularFile::read(path, maximumSize, RegularFile::Links::Refuse);
    // Whatever else the variant holds is dropped; its detail never reaches the user.
    if (QByteArray* bytes = std::get_if<QByteArray>(&contents)) return std::move(*bytes);
    return corruptFile();
}

QString WorkWithFileFormat::corruptFileMessage() {
    return QCoreApplication::translate("WorkWithFileFormat",
                                       "This file is corrupt and can't be opened.");
}

QString WorkWithFileFormat::newerVersionMessage() {
    return QCoreApplication::translate(
        "WorkWithFileFormat",
        "This file has been created using a more recent version of Quillon than yours. Please "
        "update to the latest version of Quillon to open this file.");
}

}  // namespace quillon
