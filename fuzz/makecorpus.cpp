// Writes the seed corpus of the fuzz targets from projects made and saved by the document code:
//   quillon-fuzz-corpus DIR
// gives DIR/project/*.json (design payloads, for fuzz_project, fuzz_design and fuzz_json) and
// DIR/envelope/new.design (a whole "lattix.design" file, for fuzz_envelope), DIR/picture/* (one
// tiny picture of each format Qt writes, for fuzz_picture) and DIR/package/template.plist (for
// fuzz_package). The seeds are kept small, since the fuzzer mutates faster and reaches further
// from small inputs.
#include "document/collagedocument.h"
#include "document/workwithfileformat.h"
#include "mosaic/gridcollage.h"
#include "mosaic/gridgeneration.h"

#include "fuzzpictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <map>

namespace {

using namespace quillon;

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The "lattix.design" of the collage, saved as a package by the document and read back.
Result<QByteArray> savedDesign(CollageDocument& document, const Collage& collage) {
    QTemporaryDir folder;
    const QString package = folder.filePath(QStringLiteral("seed.quillonproj"));
    if (Status saved = document.saveCollage(package, collage); !saved) return saved.error();
    return WorkWithFileFormat::readFile(package + u'/' +
                                        QLatin1StringView(CollageDocument::designFileName));
}

// A small finished design: one row of two cells over the main picture, its tiles placed by
// generation, with a tile path, a face, a tile crop and a main-picture crop.
Result<std::unique_ptr<GridCollage>> generatedCollage(CollageDocument& document) {
    QStringList ids;
    std::map<QString, QImage> images;
    int number = 0;
    for (const QByteArray& bytes : fuzzTilePictures()) {
        auto container = PVRegularFileWrapperContainer::withBytes(
            bytes, QStringLiteral("tile%1.png").arg(++number));
        const QString id = container->md5();
        document.addImage(std::move(container));
        ids.append(id);
        images[id] = document.getDrawingSizeImage(id, 4);
    }
    auto main =
        PVRegularFileWrapperContainer::withBytes(fuzzMainPicture(), QStringLiteral("main.png"));
    const QString mainId = main->md5();
    document.addImage(std::move(main));

    auto collage = std::make_unique<GridCollage>();
    collage->setPictureSource(&document);
    collage->setWidth(480);
    collage->setHeight(240);
    collage->setResolution(72);
    collage->changeRowCount(1);
    collage->setDuplicateSpacing(0);
    collage->addPictures(ids, images, {{ids[0], QStringLiteral("/pictures/tile1.png")}},
                         {{ids[1], QRectF(0.25, 0.25, 0.5, 0.5)}},
                         std::map<QString, PanZoomPos>{{ids[2], PanZoomPos(0.5, 0.5, 0.8)}});
    collage->setBackgroundImageByMd5(mainId);
    collage->setMainImagePanZoom(PanZoomPos(0.5, 0.5, 0.9));

    Result<GridGenerationOutput> generated =
        generateMosaicLayout(makeGridGenerationInput(*collage), {}, 1);
    if (!generated) return generated.error();
    installGeneration(*collage, std::move(generated).value());
    collage->setNeedsMosaicReGeneration(false);
    return collage;
}

// An interlaced 8-bit RGB PNG of the picture, which Qt does not write: each of the seven passes
// of Adam7 in turn, every row unfiltered.
QByteArray interlacedPng(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    const auto be32 = [](quint32 value) {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i) bytes[i] = char(value >> (24 - 8 * i));
        return bytes;
    };
    const auto chunk = [&](const QByteArray& type, const QByteArray& data) {
        QByteArray crcInput = type + data;
        quint32 crc = 0xFFFFFFFFu;
        for (const char c : crcInput) {
            crc ^= quint8(c);
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return be32(quint32(data.size())) + crcInput + be32(~crc);
    };
    const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    QByteArray raw;
    for (const auto& pass : passes) {
        if (pass[0] >= image.width()) continue;
        for (int y = pass[1]; y < image.height(); y += pass[3]) {
            raw += '\0';
            for (int x = pass[0]; x < image.width(); x += pass[2]) {
                raw.append(reinterpret_cast<const char*>(image.constScanLine(y)) + 3 * x, 3);
            }
        }
    }
    const QByteArray header = be32(quint32(image.width())) + be32(quint32(image.height())) +
                              QByteArray("\x08\x02\x00\x00\x01", 5);
    // qCompress puts the length before the zlib stream.
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header) +
           chunk("IDAT", qCompress(raw).mid(4)) + chunk("IEND", QByteArray());
}

// A tiny picture in every format the decoder knows and Qt can write, a progressive JPEG and an
// interlaced PNG.
bool writePictures(const QDir& out) {
    QImage image(6, 4, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 40, y * 60, 90));
    }
    struct Seed {
        const char* format;
        const char* name;
        bool progressive;
    };
    const Seed seeds[] = {{"png", "tiny.png", false},
                          {"jpeg", "tiny.jpg", false},
                          {"jpeg", "tiny_progressive.jpg", true},
                          {"bmp", "tiny.bmp", false},
                          {"tiff", "tiny.tif", false},
                          {"webp", "tiny.webp", false}};
    for (const Seed& seed : seeds) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, seed.format);
        writer.setQuality(50);
        writer.setProgressiveScanWrite(seed.progressive);
        if (!writer.write(image) ||
            !writeFile(out.filePath(QStringLiteral("picture/") + QLatin1StringView(seed.name)),
                       bytes)) {
            return false;
        }
    }
    return writeFile(out.filePath(QStringLiteral("picture/tiny_interlaced.png")),
                     interlacedPng(image));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillon-fuzz-corpus DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("project")) || !out.mkpath(QStringLiteral("envelope")) ||
        !out.mkpath(QStringLiteral("picture")) || !out.mkpath(QStringLiteral("package"))) {
        std::fprintf(stderr, "cannot make the corpus folders\n");
        return 1;
    }

    CollageDocument document;
    Result<std::unique_ptr<GridCollage>> generated = generatedCollage(document);
    if (!generated) {
        std::fprintf(stderr, "%s\n", qPrintable(generated.error().message));
        return 1;
    }
    const GridCollage fresh;
    const std::pair<const char*, const Collage*> designs[] = {
        {"generated", generated.value().get()}, {"new", &fresh}};
    for (const auto& [name, collage] : designs) {
        const Result<QByteArray> design = savedDesign(document, *collage);
        if (!design) {
            std::fprintf(stderr, "%s\n", qPrintable(design.error().message));
            return 1;
        }
        const Result<QByteArray> payload = WorkWithFileFormat::readPayload(design.value());
        const QString base = QString::fromLatin1(name);
        const bool envelope = collage == &fresh;
        if (!payload ||
            !writeFile(out.filePath(QStringLiteral("project/") + base + QStringLiteral(".json")),
                       payload.value()) ||
            (envelope && !writeFile(out.filePath(QStringLiteral("envelope/") + base +
                                                 QStringLiteral(".design")),
                                    design.value()))) {
            std::fprintf(stderr, "cannot write the %s seed\n", name);
            return 1;
        }
    }
    const QByteArray templateInfo =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "\t<key>name</key>\n\t<string>Grid</string>\n"
        "\t<key>kind</key>\n\t<string>mosaic</string>\n</dict>\n</plist>\n";
    if (!writePictures(out) ||
        !writeFile(out.filePath(QStringLiteral("package/template.plist")), templateInfo)) {
        std::fprintf(stderr, "cannot write the picture and template seeds\n");
        return 1;
    }
    return 0;
}
