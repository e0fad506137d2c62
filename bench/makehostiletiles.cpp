// quillon-make-hostile-tiles: writes pictures that cost a careless decoder gigabytes, for
// measuring the bench tool's memory on a tiles folder that holds them among good tiles.
//
//   quillon-make-hostile-tiles DIR [PNGS [JPEGS]]
//
// writes PNGS (8 by default) valid, black 20000 x 20000 RGB PNGs of about 1.2 MB, each 1.2 GB
// of rows once inflated, as hostile_NN.png, and JPEGS (8 by default) progressive JPEGs of a few
// hundred bytes whose header declares 65000 x 6000 pixels, as hostile_NN.jpg (libjpeg would hold
// the coefficients of all 390 megapixels, over 2 GB). Nothing here is committed: make them where
// the bench reads them.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

#include <zlib.h>

#include <cstdio>
#include <vector>

namespace {

constexpr quint32 kPngSide = 20000;
constexpr quint16 kJpegWidth = 65000;
constexpr quint16 kJpegHeight = 6000;

QByteArray be32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray chunk(const QByteArray& type, const QByteArray& data) {
    const QByteArray body = type + data;
    const auto crc =
        quint32(::crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
    return be32(quint32(data.size())) + body + be32(crc);
}

// The rows (a filter byte and black pixels each) deflated at the highest level, a row at a time.
bool writePng(const QString& path) {
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) return false;
    const std::vector<Bytef> row(1 + std::size_t(kPngSide) * 3, 0);
    std::vector<Bytef> out(1 << 20);
    QByteArray compressed;
    for (quint32 y = 0; y < kPngSide; ++y) {
        stream.next_in = const_cast<Bytef*>(row.data());
        stream.avail_in = uInt(row.size());
        const int flush = y + 1 == kPngSide ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            compressed.append(reinterpret_cast<const char*>(out.data()),
                              qsizetype(out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    const QByteArray header =
        be32(kPngSide) + be32(kPngSide) + QByteArray("\x08\x02\x00\x00\x00", 5);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(QByteArray("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header) +
                      chunk("IDAT", compressed) + chunk("IEND", QByteArray())) > 0;
}

// A tiny progressive JPEG, its frame header then changed to declare the huge size.
bool writeJpeg(const QString& path) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    if (!writer.write(image)) return false;
    const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC2", 2));
    if (frame < 0) return false;
    qToBigEndian(kJpegHeight, bytes.data() + frame + 5);
    qToBigEndian(kJpegWidth, bytes.data() + frame + 7);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 4) {
        std::fprintf(stderr, "usage: quillon-make-hostile-tiles DIR [PNGS [JPEGS]]\n");
        return 2;
    }
    const QDir folder(args[1]);
    const int pngs = args.size() > 2 ? args[2].toInt() : 8;
    const int jpegs = args.size() > 3 ? args[3].toInt() : 8;
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(args[1]));
        return 1;
    }
    for (int i = 0; i < pngs; ++i) {
        if (!writePng(
                folder.filePath(QStringLiteral("hostile_%1.png").arg(i, 2, 10, QChar(u'0'))))) {
            std::fprintf(stderr, "cannot write a PNG\n");
            return 1;
        }
    }
    for (int i = 0; i < jpegs; ++i) {
        if (!writeJpeg(
                folder.filePath(QStringLiteral("hostile_%1.jpg").arg(i, 2, 10, QChar(u'0'))))) {
            std::fprintf(stderr, "cannot write a JPEG\n");
            return 1;
        }
    }
    return 0;
}
