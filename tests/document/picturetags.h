#pragma once

// A reader of what the picture encoders write, independent of the libraries they write with: the
// marker segments of a JPEG, and the tags of a TIFF file or of a JPEG's EXIF segment.

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <map>
#include <optional>
#include <vector>

namespace quillon::picturetags {

struct TagValue {
    quint16 type = 0;
    quint32 count = 0;
    QByteArray bytes;  // count values of the type, in the file's byte order
    bool bigEndian = false;

    quint32 word(int offset, int size) const {
        const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + offset;
        if (size == 2)
            return bigEndian ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
        return bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    }
    // The first SHORT or LONG.
    quint32 number() const { return word(0, type == 3 ? 2 : 4); }
    // The first RATIONAL.
    double rational() const { return double(word(0, 4)) / double(word(4, 4)); }
    // An ASCII value without its closing NUL.
    QString text() const { return QString::fromLatin1(bytes.left(bytes.indexOf('\0'))); }
};

using Ifd = std::map<quint16, TagValue>;

inline int typeSize(quint16 type) {
    switch (type) {
        case 1:
        case 2:
        case 7:
            return 1;
        case 3:
            return 2;
        case 4:
            return 4;
        case 5:
            return 8;
        default:
            return 0;
    }
}

// The IFD at offset of the TIFF stream; none when anything lies outside it.
inline std::optional<Ifd> readIfd(const QByteArray& tiff, quint32 offset) {
    if (tiff.size() < 8) return std::nullopt;
    const bool big = tiff.startsWith("MM");
    const auto at = [&](qint64 position, int size) -> std::optional<quint32> {
        if (position < 0 || position + size > tiff.size()) return std::nullopt;
        TagValue raw{0, 0, tiff.mid(position, size), big};
        return raw.word(0, size);
    };
    const auto count = at(offset, 2);
    if (!count) return std::nullopt;
    Ifd ifd;
    for (quint32 i = 0; i < *count; ++i) {
        const qint64 entry = qint64(offset) + 2 + 12 * qint64(i);
        const auto tag = at(entry, 2), type = at(entry + 2, 2), values = at(entry + 4, 4);
        if (!tag || !type || !values || typeSize(quint16(*type)) == 0) return std::nullopt;
        const qint64 size = qint64(typeSize(quint16(*type))) * *values;
        qint64 position = entry + 8;
        if (size > 4) position = *at(entry + 8, 4);
        if (position + size > tiff.size()) return std::nullopt;
        ifd[quint16(*tag)] = TagValue{quint16(*type), *values, tiff.mid(position, size), big};
    }
    return ifd;
}

// IFD0 of a TIFF stream ("II" or "MM" header).
inline std::optional<Ifd> readFirstIfd(const QByteArray& tiff) {
    if (!tiff.startsWith("II*\0") && !tiff.startsWith("MM\0*")) return std::nullopt;
    return readIfd(tiff, TagValue{4, 1, tiff.mid(4, 4), tiff.startsWith("MM")}.number());
}

struct JpegSegment {
    uchar marker = 0;
    QByteArray payload;
};

// The marker segments from the start of the file up to and including the start of scan.
inline std::vector<JpegSegment> jpegSegments(const QByteArray& jpeg) {
    std::vector<JpegSegment> segments;
    if (!jpeg.startsWith("\xFF\xD8")) return segments;
    qint64 position = 2;
    while (position + 4 <= jpeg.size() && uchar(jpeg[position]) == 0xFF) {
        const uchar marker = uchar(jpeg[position + 1]);
        const int length = (uchar(jpeg[position + 2]) << 8) | uchar(jpeg[position + 3]);
        segments.push_back({marker, jpeg.mid(position + 4, length - 2)});
        if (marker == 0xDA) break;
        position += 2 + length;
    }
    return segments;
}

inline std::optional<JpegSegment> findSegment(const QByteArray& jpeg, uchar marker) {
    for (const JpegSegment& segment : jpegSegments(jpeg)) {
        if (segment.marker == marker) return segment;
    }
    return std::nullopt;
}

}  // namespace quillon::picturetags
