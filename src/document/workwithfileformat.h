#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillon {

// The checksummed envelope that "lattix.design" wraps around the design JSON: a 202-byte header
// (magic, format version, the payload's position as text, an MD5 digest of the header and one of
// the payload) followed by the payload, so that a damaged or foreign file is refused before any
// JSON is parsed. Stateless.
class WorkWithFileFormat {
public:
    WorkWithFileFormat() = delete;

    static constexpr qsizetype headerLength = 202;
    // Written into every envelope, and the highest version the reader accepts.
    static constexpr int formatVersion = 8;
    // No design comes near this; anything larger is not ours.
    static constexpr qint64 maximumFileSize = qint64(512) * 1024 * 1024;

    [[nodiscard]] static QByteArray getFileDataForActualJsonData(const QByteArray& payload);
    // The header that getFileDataForActualJsonData puts before payload: a large design can be
    // written as the header and then its payload, without a copy of the two together.
    [[nodiscard]] static QByteArray headerForPayload(const QByteArray& payload);

    // Magic, header digest, a payload range that lies inside the data, and payload digest. The
    // version is not examined here.
    [[nodiscard]] static bool containsValidFileFormat(const QByteArray& envelope);

    // The bytes that the header's position text names, without any digest check; none when the
    // data is shorter than a header, the text is not two plain decimal numbers separated by ","
    // or the range does not lie inside the data.
    [[nodiscard]] static std::optional<QByteArray> getActualData(const QByteArray& envelope);
    // The same bytes as getActualData, as the offset and length of their range in envelope.
    struct PayloadRange {
        qsizetype offset;
        qsizetype length;
    };
    [[nodiscard]] static std::optional<PayloadRange> payloadRange(const QByteArray& envelope);

    // The version byte read as a signed 8-bit value, so 0x80..0xFF are negative; 0 when the data
    // is too short to hold it.
    [[nodiscard]] static int getFileCreatedUsingVersion(const QByteArray& envelope);

    // The payload of a valid envelope of a version this reader knows, else the message for the
    // user: a damaged envelope is reported before a newer version.
    [[nodiscard]] static Result<QByteArray> readPayload(const QByteArray& envelope);

    // The bytes of the regular file at path. Folders, links, FIFOs, devices, missing files and
    // files above maximumSize bytes are refused with the corrupt-file message; a FIFO is never
    // waited on.
    [[nodiscard]] static Result<QByteArray> readFile(const QString& path,
                                                     qint64 maximumSize = maximumFileSize);

    [[nodiscard]] static QString corruptFileMessage();
    [[nodiscard]] static QString newerVersionMessage();
};

}  // namespace quillon
