/*
 * Reads the EXIF orientation recorded in a JPEG APP1 payload or in a bare TIFF block, and turns a
 * QImage upright by it. exifOrientation checks and drops the six-byte header, then passes the rest
 * to tiffOrientation. tiffOrientation picks the byte order from the block's first two bytes and
 * walks the first image directory through TiffBlock's bounds-checked reads. Any read that falls
 * outside the block, or any value that is not a valid orientation, gives 1. turnedUpright maps
 * each orientation from 2 to 8 to a mirror, a quarter turn, or both.
 */
#include "document/pictureorientation.h"

#include <QTransform>

#include <optional>

namespace quillon {

namespace {

class TiffBlock {
public:
    explicit TiffBlock(QByteArrayView bytes)
        : m_bytes(bytes), m_bigEndian(bytes.startsWith("MM")) {}

    // Joins size bytes at offset into one number, most significant byte first: in storage order
    // when big-endian, from the last byte back when little-endian. For example, bytes 01 12 read
    // as 0x0112 when big-endian and 0x1201 when little-endian. A read that reaches past the end
    // gives nothing.
    std::optional<quint32> word(qint64 offset, int size) const {
        if (offset < 0 || offset + size > m_bytes.size()) return std::nullopt;
        quint32 value = 0;
        for (int i = 0; i < size; ++i) {
            const quint32 byte = quint8(m_bytes[offset + (m_bigEndian ? i : size - 1 - i)]);
            value = (value << 8) | byte;
        }
        return value;
    }

private:
    QByteArrayView m_bytes;
    bool m_bigEndian;
};

}  // namespace

int exifOrientation(QByteArrayView app1Payload) {
    if (!app1Payload.startsWith(QByteArrayView("Exif\0\0", 6))) return 1;
    return tiffOrientation(app1Payload.sliced(6));
}

int tiffOrientation(QByteArrayView tiffBytes) {
    if (!tiffBytes.startsWith(QByteArrayView("II*\0", 4)) &&
        !tiffBytes.startsWith(QByteArrayView("MM\0*", 4))) {
        return 1;
    }
    const TiffBlock tiff(tiffBytes);
    // Bytes 4 to 7 hold the offset of the first image directory, counted from the start of the
    // block.
    const std::optional<quint32> directory = tiff.word(4, 4);
    if (!directory) return 1;
    const std::optional<quint32> entries = tiff.word(*directory, 2);
    if (!entries) return 1;
    for (quint32 i = 0; i < *entries; ++i) {
        // Each entry is 12 bytes long and starts after the directory's 2-byte count: tag, type,
        // count, then a 4-byte value field. With the directory at 8, entry 2 starts at 8 + 2 + 24
        // = 34. The sum is taken in qint64 so that a large offset cannot wrap.
        const qint64 entry = qint64(*directory) + 2 + 12 * qint64(i);
        const std::optional<quint32> tag = tiff.word(entry, 2);
        if (!tag) return 1;
        if (*tag != 0x0112) continue;
        const std::optional<quint32> type = tiff.word(entry + 2, 2);
        const std::optional<quint32> value = tiff.word(entry + 8, 2);
        // A SHORT, stored in the first two bytes of the value field.
        if (!type || *type != 3 || !value || *value < 1 || *value > 8) return 1;
        return int(*value);
    }
    return 1;
}

bool orientationTransposes(int orientation) { return orientation >= 5 && orientation <= 8; }

QImage turnedUpright(const QImage& stored, int orientation) {
    const auto rotated = [&](int degrees) {
        return stored.transformed(QTransform().rotate(degrees));
    };
    switch (orientation) {
        case 2:
            return stored.mirrored(true, false);
        case 3:
            return stored.mirrored(true, true);
        case 4:
            return stored.mirrored(false, true);
        // The transposing cases turn a quarter first, which swaps width and height, and mirror
        // afterwards.
        case 5:
            return rotated(90).mirrored(true, false);
        case 6:
            return rotated(90);
        case 7:
            return rotated(270).mirrored(true, false);
        case 8:
            return rotated(270);
        default:
            return stored;
    }
}

}  // namespace quillon
