#pragma once

// Small generators of pictures, well-formed and hostile, for the decoder and store tests: PNGs
// written byte by byte (so that a huge one costs a few hundred kilobytes and no memory to make),
// and JPEGs written by Qt and then altered where a hostile file differs from a real one.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

#include <optional>
#include <vector>

namespace quillon::hostile {

inline QByteArray be32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

inline QByteArray le32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

inline QByteArray le16(quint16 value) {
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

inline quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
    return be32(quint32(data.size())) + type + data + be32(crc32(type + data));
}

inline QByteArray pngFile(quint32 width, quint32 height, quint8 depth, quint8 colourType,
                          bool interlaced, const QByteArray& zlibStream) {
    const QByteArray header = be32(width) + be32(height) + char(depth) + char(colourType) +
                              QByteArray(2, '\0') + char(interlaced ? 1 : 0);
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", zlibStream) + pngChunk("IEND", QByteArray());
}

// A well-formed PNG header declaring a picture of the given size, followed by a little data.
inline QByteArray pngDeclaring(quint32 width, quint32 height) {
    const QByteArray header = be32(width) + be32(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", QByteArray(64, 'x')) + pngChunk("IEND", QByteArray());
}

// A BMP header of a 24-bit picture of the given size, followed by a little data.
inline QByteArray bmpDeclaring(quint32 width, quint32 height) {
    const QByteArray info = le32(40) + le32(width) + le32(height) + le16(1) + le16(24) + le32(0) +
                            le32(0) + le32(0) + le32(0) + le32(0) + le32(0);
    return "BM" + le32(54 + 64) + le32(0) + le32(54) + info + QByteArray(64, 'x');
}

// A zlib stream of the data in stored (uncompressed) deflate blocks.
inline QByteArray zlibStored(const QByteArray& data) {
    QByteArray stream("\x78\x01", 2);
    qsizetype at = 0;
    do {
        const qsizetype length = std::min<qsizetype>(65535, data.size() - at);
        const bool last = at + length >= data.size();
        stream += char(last ? 1 : 0);
        stream += char(length & 0xFF);
        stream += char(length >> 8);
        stream += char(~length & 0xFF);
        stream += char((~length >> 8) & 0xFF);
        stream += data.mid(at, length);
        at += length;
    } while (at < data.size());
    quint32 a = 1, b = 0;
    for (const char c : data) {
        a = (a + quint8(c)) % 65521;
        b = (b + a) % 65521;
    }
    return stream + be32((b << 16) | a);
}

// An 8-bit RGB or (when the picture has an alpha channel) RGBA PNG of the picture, interlaced
// (Adam7) when asked, every row unfiltered.
inline QByteArray pngOf(const QImage& source, bool interlaced) {
    const bool alpha = source.hasAlphaChannel();
    const int channels = alpha ? 4 : 3;
    const QImage image =
        source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    struct Pass {
        int x0, y0, dx, dy;
    };
    const std::vector<Pass> passes =
        interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                   : std::vector<Pass>{{0, 0, 1, 1}};
    QByteArray raw;
    for (const Pass& pass : passes) {
        if (pass.x0 >= image.width()) continue;
        for (int y = pass.y0; y < image.height(); y += pass.dy) {
            raw += '\0';
            for (int x = pass.x0; x < image.width(); x += pass.dx) {
                raw.append(reinterpret_cast<const char*>(image.constScanLine(y)) + channels * x,
                           channels);
            }
        }
    }
    return pngFile(quint32(image.width()), quint32(image.height()), 8, alpha ? 6 : 2, interlaced,
                   zlibStored(raw));
}

// Writes bits least significant first, as deflate packs them.
class BitWriter {
public:
    void put(quint32 value, int count) {
        for (int i = 0; i < count; ++i) {
            m_pending |= ((value >> i) & 1u) << m_bits;
            if (++m_bits == 8) flush();
        }
    }
    // A Huffman code goes most significant bit first.
    void putCode(quint32 code, int length) {
        for (int i = length - 1; i >= 0; --i) put((code >> i) & 1u, 1);
    }
    QByteArray finish() {
        if (m_bits > 0) flush();
        return m_bytes;
    }

private:
    void flush() {
        m_bytes += char(m_pending);
        m_pending = 0;
        m_bits = 0;
    }
    QByteArray m_bytes;
    quint32 m_pending = 0;
    int m_bits = 0;
};

// A zlib stream of count zero bytes in one fixed-Huffman block: a zero, then copies of the 258
// bytes before, about 1/160 of the size it inflates to.
inline QByteArray zlibZeros(qint64 count) {
    BitWriter bits;
    bits.put(1, 1);  // last block
    bits.put(1, 2);  // fixed Huffman codes
    const auto literalZero = [&] { bits.putCode(0x30, 8); };
    literalZero();
    qint64 left = count - 1;
    for (; left >= 258; left -= 258) {
        bits.putCode(0xC5, 8);  // length 258
        bits.putCode(0, 5);     // distance 1
    }
    for (; left > 0; --left) literalZero();
    bits.putCode(0, 7);  // end of block
    const quint32 adler = (quint32(count % 65521) << 16) | 1u;
    return QByteArray("\x78\x01", 2) + bits.finish() + be32(adler);
}

// A valid, black PNG of the given size that inflates to its full size: 1-bit grey keeps the file
// small and the inflated rows at an eighth of a byte a pixel.
inline QByteArray blackPng(quint32 width, quint32 height, quint8 depth = 1, quint8 colourType = 0) {
    const int channels = colourType == 2 ? 3 : colourType == 6 ? 4 : colourType == 4 ? 2 : 1;
    const qint64 rowBytes = (qint64(width) * depth * channels + 7) / 8;
    return pngFile(width, height, depth, colourType, false, zlibZeros((rowBytes + 1) * height));
}

inline QByteArray jpegOf(const QImage& image, int quality = 90, bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

struct JpegSegment {
    qsizetype at;      // the 0xFF of its marker
    qsizetype length;  // marker, length field and payload; for a scan also its entropy data
    quint8 marker;
};

// The segments of a JPEG in order, each scan with its entropy data, up to the end marker.
inline std::vector<JpegSegment> jpegSegments(const QByteArray& jpeg) {
    std::vector<JpegSegment> segments;
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && quint8(jpeg[at]) == 0xFF) {
        const quint8 marker = quint8(jpeg[at + 1]);
        if (marker == 0xD9) break;
        qsizetype end = at + 2 + ((quint8(jpeg[at + 2]) << 8) | quint8(jpeg[at + 3]));
        if (marker == 0xDA) {
            // Entropy data runs to the next marker that is neither a stuffed zero nor a restart.
            while (end + 1 < jpeg.size() &&
                   !(quint8(jpeg[end]) == 0xFF && quint8(jpeg[end + 1]) != 0 &&
                     (quint8(jpeg[end + 1]) < 0xD0 || quint8(jpeg[end + 1]) > 0xD7))) {
                ++end;
            }
        }
        segments.push_back({at, end - at, marker});
        at = end;
    }
    return segments;
}

// The JPEG with its frame header declaring another size.
inline QByteArray jpegDeclaring(QByteArray jpeg, int width, int height) {
    for (const JpegSegment& segment : jpegSegments(jpeg)) {
        if (segment.marker >= 0xC0 && segment.marker <= 0xC2) {
            qToBigEndian(quint16(height), jpeg.data() + segment.at + 5);
            qToBigEndian(quint16(width), jpeg.data() + segment.at + 7);
        }
    }
    return jpeg;
}

// The JPEG with its compressed data stopping halfway, followed by its end marker as if nothing
// were missing.
inline QByteArray jpegEndingEarly(const QByteArray& jpeg) {
    for (const JpegSegment& segment : jpegSegments(jpeg)) {
        if (segment.marker == 0xDA) {
            return jpeg.left(segment.at + segment.length / 2) + QByteArray("\xFF\xD9", 2);
        }
    }
    return jpeg;
}

// A progressive JPEG with its DC refinement scan repeated count times more before the end:
// libjpeg warns that the progression is odd, then reads them all, one pass over every block
// each. The copies hold raw bits, so every one of them decodes.
inline QByteArray jpegWithRepeatedScan(const QByteArray& progressive, int count) {
    std::optional<JpegSegment> refinement;
    for (const JpegSegment& segment : jpegSegments(progressive)) {
        if (segment.marker != 0xDA) continue;
        const qsizetype spectral = segment.at + 5 + 2 * quint8(progressive[segment.at + 4]);
        if (progressive[spectral] == 0 && progressive[spectral + 1] == 0 &&
            (quint8(progressive[spectral + 2]) >> 4) != 0) {
            refinement = segment;
        }
    }
    if (!refinement) return QByteArray();
    const QByteArray scan = progressive.mid(refinement->at, refinement->length);
    QByteArray repeated = progressive.chopped(2);  // without its end marker
    for (int i = 0; i < count; ++i) repeated += scan;
    return repeated + QByteArray("\xFF\xD9", 2);
}

}  // namespace quillon::hostile
