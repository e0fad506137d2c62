/*
 * Tests collage export. The areas covered are the size limits for PNG and TIFF, the mapping from
 * the TIFF compression setting to its code, and the strip height used by StripJpegEncoder. Further
 * tests check that a collage drawn in stages and encoded as it is drawn matches a single full
 * render, whatever the thread count, and check the written resolution and credit tags, when alpha
 * is kept, and the fallback from unusable recorded originals to the stored copies. The Export
 * fixture builds a 160 x 120 grid of six rows that draws from an in-memory PictureSource counting
 * its requests. ProgressLog records percentages, and HalfWay acts once the drawing is half done.
 * ExportOverOldFile puts an existing file at the target path and checks that every failure or
 * cancellation leaves it as it was.
 */
#include "document/collageexporter.h"

#include "document/collagedocument.h"
#include "document/picturetags.h"
#include "document/stripjpegencoder.h"
#include "hostilepictures.h"
#include "model/bandedcollagerender.h"
#include "model/collagerenderer.h"
#include "model/pvupdateprogress.h"
#include "mosaic/gridcollage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace quillon {
namespace {

using namespace picturetags;

// Answers both picture sizes from one map by id and gives a null image for unknown ids. Every
// request is counted, atomically, because the export draws on several threads.
class PictureSource : public CollagePictureSource {
public:
    QImage getDrawingSizeImage(const QString& id, qint64) override { return find(id); }
    QImage getCompleteSizeImage(const QString& id) override { return find(id); }
    QImage find(const QString& id) {
        ++requests;
        const auto it = pictures.find(id);
        return it == pictures.end() ? QImage() : it->second;
    }
    std::map<QString, QImage> pictures;
    std::atomic<int> requests{0};
};

// Keeps each percentage under a lock, because reports may come from worker threads; text updates
// are ignored.
class ProgressLog : public PVUpdateProgress {
public:
    void updateProgressWithString(const QString&) override {}
    void updateProgress(qint64 percentage, bool) override {
        std::lock_guard lock(mutex);
        values.push_back(percentage);
    }
    std::mutex mutex;
    std::vector<qint64> values;
};

// Converts to ARGB32 so that pictures decoded from JPEG, PNG and TIFF compare pixel by pixel.
QImage decode(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives the largest difference in red, green or blue over a's area, ignoring alpha; b must be at
// least as large as a.
int maxDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb u = a.pixel(x, y), v = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(u) - qRed(v)), std::abs(qGreen(u) - qGreen(v)),
                              std::abs(qBlue(u) - qBlue(v))});
        }
    }
    return worst;
}

// Settings 0, 1 and 2 give the TIFF codes for none (1), LZW (5) and PackBits (32773); any other
// setting, such as 3 or -1, gives 5.
TEST(TiffCompressionSetting, GivesItsCode) {
    const std::vector<std::pair<qint64, unsigned>> cases = {
        {0, 1}, {1, 5}, {2, 32773}, {3, 5}, {-1, 5}};
    for (const auto& [setting, code] : cases)
        EXPECT_EQ(tiffCompressionCode(setting), code) << setting;
}

struct SizeCase {
    ExportType type;
    qint64 width, height;
    bool refused;
};

// PNG and TIFF pass at 15000 pixels a side and are refused at 15001 on either side, while JPEG
// passes even at 48000 x 48000.
TEST(ExportSize, OnlyPngAndTiffOverFifteenThousandPixelsASideAreRefused) {
    const std::vector<SizeCase> cases = {{ExportType::Png, 15000, 15000, false},
                                         {ExportType::Tiff, 15000, 15000, false},
                                         {ExportType::Png, 15001, 100, true},
                                         {ExportType::Tiff, 100, 15001, true},
                                         {ExportType::Jpeg, 48000, 48000, false}};
    for (const SizeCase& k : cases) {
        EXPECT_EQ(!checkExportSize(k.type, k.width, k.height).ok(), k.refused)
            << k.width << " x " << k.height;
    }
    EXPECT_EQ(checkExportSize(ExportType::Png, 15001, 100).error().message.toStdString(),
              "Please export as a JPEG image.\n\nYou can export a PNG or a TIFF image of a maximum "
              "size of 15000 X 15000 pixels. You're trying to export an image of size 15001 X 100 "
              "pixels.\n\nPlease export as a JPEG image.");
}

struct StripCase {
    qint64 width, height, maximumPixels;
    int stripHeight, stripCount;
};

// The rows are the bound divided by the width, rounded down to a multiple of 16, at most the
// height and at least 16. Since 12000 x 12000 is exactly the bound, 48000 wide gives 3000 rows,
// which rounds down to 2992. 100 wide with a bound of 1000 gives 10 rows, which is raised to 16.
TEST(StripHeight, IsTheLargestMultipleOfSixteenRowsWithinTheBound) {
    const qint64 bound = StripJpegEncoder::maximumStripPixels;
    const std::vector<StripCase> cases = {
        {48000, 48000, bound, 2992, 17}, {20000, 20000, bound, 7200, 3},
        {12000, 12000, bound, 12000, 1},                          // exactly the bound: one piece
        {12000, 12001, bound, 12000, 2},                          // 12000 rows, then 1
        {6400, 4800, bound, 4800, 1},    {100, 50, 1000, 16, 4},  // never below 16 rows
        {160, 120, 6400, 32, 4}};
    for (const StripCase& k : cases) {
        const int rows = StripJpegEncoder::stripHeight(k.width, k.height, k.maximumPixels);
        EXPECT_EQ(rows, k.stripHeight) << k.width << " x " << k.height;
        // The strip count is the height divided by the rows, rounded up: 48000 rows are 16 strips
        // of 2992 plus 128 rows left over, which makes 17.
        EXPECT_EQ((k.height + rows - 1) / rows, k.stripCount) << k.width << " x " << k.height;
    }
}

// A 160 x 120 mosaic of 6 rows of tiles at 300 pixels per inch.
class Export : public ::testing::Test {
protected:
    void SetUp() override {
        grid.setPictureSource(&source);
        grid.setWidth(160);
        grid.setHeight(120);
        grid.setResolution(300);
        grid.changeRowCount(6);
        grid.setNeedsMosaicReGeneration(false);
    }

    // Five pictures spread over every row, or (byRow) one picture of its own for each row.
    void fillCells(bool byRow = false) {
        // Each picture is one colour with a rectangle of another colour inside, so a tile drawn
        // from the wrong picture or the wrong region shows up in the comparisons.
        const QColor colours[] = {Qt::red,    Qt::darkGreen, Qt::blue,
                                  Qt::yellow, Qt::darkCyan,  Qt::magenta};
        for (int i = 0; i < 6; ++i) {
            QImage picture(60, 60, QImage::Format_RGB32);
            picture.fill(colours[i]);
            QPainter(&picture).fillRect(10, 20, 30, 25, colours[(i + 2) % 6]);
            source.pictures[QString::number(i)] = picture;
        }
        for (qint64 row = 0; row < grid.rowCount(); ++row) {
            for (qint64 column = 0; column < grid.columnCount(); ++column) {
                // The mixed layout cycles through ids 0 to 4 across all rows, while byRow gives
                // row r the id r, from 0 to 5.
                const qint64 picture = byRow ? row : (row * 3 + column) % 5;
                grid.picturePositionsDictionary()[GridCollage::getDictPosIndexFromRowCountIndex(
                    row, column)] = Position(QString::number(picture));
            }
        }
    }

    // A quality of 0.9 matches the 90 given to encodeJpeg for the reference, so both JPEG paths
    // use the same quality.
    static ExportRequest request(ExportType type, unsigned tiffCode = 5) {
        ExportRequest r;
        r.type = type;
        r.jpegQuality = 0.9;
        r.tiffCompressionCode = tiffCode;
        return r;
    }

    QString path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }

    PictureSource source;
    GridCollage grid;
    QTemporaryDir folder;
};

struct BandedCase {
    const char* name;
    ExportType type;
};

class BandedExport : public Export, public ::testing::WithParamInterface<BandedCase> {};

// The collage drawn in stages of 16 rows, written as it is drawn, is the collage drawn in one
// piece, within a level per channel; and the number of threads changes no byte.
TEST_P(BandedExport, EqualsTheOnePieceRender) {
    const BandedCase& k = GetParam();
    fillCells();
    grid.setBackgroundIs(Collage::kBackgroundIsNone);  // PNG and TIFF keep the alpha channel
    const QImage onePiece = renderCollage(grid, QSize(160, 120), true, 1, 1, nullptr);
    const PictureMetadata metadata = exportMetadata(grid);
    // The reference is the full render passed through the matching encoder in one go.
    const Result<QByteArray> reference =
        k.type == ExportType::Jpeg
            ? PictureEncoder::encodeJpeg(onePiece, 90, grid.backgroundColor(), metadata)
        : k.type == ExportType::Png ? PictureEncoder::encodePng(onePiece, metadata)
                                    : PictureEncoder::encodeTiff(onePiece, metadata, 5);
    ASSERT_TRUE(reference.ok());

    ProgressLog progress;
    RenderFigures figures;
    const Result<QByteArray> banded =
        exportCollage(grid, request(k.type), 3, &progress, 16, &figures);
    ASSERT_TRUE(banded.ok()) << banded.error().message.toStdString();
    EXPECT_EQ(figures.stages, 8);  // 7 of 16 rows and one of 8
    const QImage a = decode(reference.value()), b = decode(banded.value());
    ASSERT_EQ(b.size(), QSize(160, 120));
    EXPECT_EQ(QImage::fromData(banded.value()).hasAlphaChannel(), k.type != ExportType::Jpeg);
    // The staged result must be within one level per channel of the reference. PNG and TIFF are
    // lossless, so they must also match the raw render within one level.
    EXPECT_LE(maxDifference(a, b), 1);
    if (k.type != ExportType::Jpeg) {
        EXPECT_LE(maxDifference(onePiece, b), 1);
    }

    ASSERT_FALSE(progress.values.empty());
    EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
    // Progress never goes backwards, starts at 5 or above and ends at 95.
    EXPECT_GE(progress.values.front(), 5);
    EXPECT_EQ(progress.values.back(), 95);

    // One thread and no progress receiver must give the same bytes as three threads.
    EXPECT_EQ(exportCollage(grid, request(k.type), 1, nullptr, 16).value(), banded.value());
}

INSTANTIATE_TEST_SUITE_P(Types, BandedExport,
                         ::testing::Values(BandedCase{"Jpeg", ExportType::Jpeg},
                                           BandedCase{"Png", ExportType::Png},
                                           BandedCase{"Tiff", ExportType::Tiff}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each row is 20 pixels tall, so 16-row stages cut through every picture, yet each of the six
// pictures must be asked for and decoded once, never again.
TEST_F(Export, DecodesEachPictureOnceAndLetsItGoAfterItsLastRows) {
    // Each of the 6 rows of 20 pixels shows a picture of its own; stages of 16 rows.
    fillCells(true);
    for (const ExportType type : {ExportType::Jpeg, ExportType::Png}) {
        source.requests = 0;
        RenderFigures figures;
        ASSERT_TRUE(exportCollage(grid, request(type), 4, nullptr, 16, &figures).ok());
        EXPECT_EQ(figures.decoded, 6);
        EXPECT_EQ(source.requests, 6);
        EXPECT_EQ(figures.redecoded, 0);
        // The rows of a stage, the rows of the stage drawn ahead, and a picture between.
        EXPECT_LE(figures.peakHeld, 3);
    }
}

TEST_F(Export, StripsMatchTheOnePieceEncoding) {
    fillCells();
    // A JPEG export with two threads and no stage height given.
    const Result<QByteArray> whole = exportCollage(grid, request(ExportType::Jpeg), 2, nullptr);
    ASSERT_TRUE(whole.ok());

    // 160 x 120 over 6400 pixels: strips of 32, 32, 32 and 24 rows.
    ProgressLog progress;
    // A bound of 6400 pixels on 160-pixel rows gives strips of 32 rows: 32, 32, 32, then 24.
    const Result<QByteArray> strips =
        StripJpegEncoder::jpegData(grid, 0.9, exportMetadata(grid), 3, &progress, 6400);
    ASSERT_TRUE(strips.ok()) << strips.error().message.toStdString();
    const QImage a = decode(whole.value()), b = decode(strips.value());
    ASSERT_EQ(b.size(), QSize(160, 120));
    // 300 dpi is 11811 dots per metre, since 300 divided by 0.0254 rounds to 11811.
    EXPECT_EQ(b.dotsPerMeterX(), 11811);
    // APP0 is the JFIF segment: byte 7 of its payload is the density unit, and bytes 8 and 9 are
    // the X density, big-endian.
    const auto jfif = findSegment(strips.value(), 0xE0);
    ASSERT_TRUE(jfif && jfif->payload.size() >= 12);
    EXPECT_EQ(jfif->payload[7], 1);  // dots per inch
    EXPECT_EQ((uchar(jfif->payload[8]) << 8) | uchar(jfif->payload[9]), 300);
    EXPECT_LE(maxDifference(a, b), 1);
    ASSERT_FALSE(progress.values.empty());
    EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
    EXPECT_EQ(progress.values.back(), 95);
}

struct FileCase {
    const char* name;
    ExportType type;
    qint64 tiffSetting;
    unsigned tiffCode;
};

class ExportFile : public Export, public ::testing::WithParamInterface<FileCase> {};

TEST_P(ExportFile, HoldsTheCollageAtItsSizeAndResolution) {
    // No tiles: the whole picture is the background colour, at alpha 100.
    const FileCase& k = GetParam();
    grid.setBackgroundColor(QColor(0, 128, 255, 100));
    const QString file = path(k.name);
    // The setting goes through tiffCompressionCode, so the TIFF cases also check that mapping end
    // to end.
    ExportRequest r = request(k.type, tiffCompressionCode(k.tiffSetting));
    r.jpegQuality = 0.96;
    const Status written = exportCollageToFile(grid, r, 2, nullptr, file);
    ASSERT_TRUE(written.ok()) << written.error().message.toStdString();
    const QByteArray bytes = readFile(file);
    const QImage picture = decode(bytes);
    ASSERT_EQ(picture.size(), QSize(160, 120));
    EXPECT_EQ(picture.dotsPerMeterX(), 11811);
    const QColor centre = picture.pixelColor(80, 60);
    // JPEG has no alpha, so the colour is laid over an opaque background and stays within 2 of its
    // RGB.
    if (k.type == ExportType::Jpeg) {
        // Laid over the background colour taken as opaque.
        EXPECT_NEAR(centre.red(), 0, 2);
        EXPECT_NEAR(centre.green(), 128, 2);
        EXPECT_NEAR(centre.blue(), 255, 2);
        EXPECT_EQ(centre.alpha(), 255);
    } else {
        EXPECT_EQ(centre, QColor(0, 128, 255, 100));
    }
    // The credits: the TIFF's own tags, the JPEG's EXIF segment, the PNG's text.
    std::optional<Ifd> tags;
    if (k.type == ExportType::Tiff) {
        tags = readFirstIfd(bytes);
        ASSERT_TRUE(tags);
        // Tag 259 is the TIFF Compression tag and must hold the code mapped from the setting.
        EXPECT_EQ(tags->at(259).number(), k.tiffCode);
    } else if (k.type == ExportType::Jpeg) {
        const auto app1 = findSegment(bytes, 0xE1);
        ASSERT_TRUE(app1);
        // The APP1 payload starts with the six-byte Exif header, and the TIFF structure holding
        // the tags follows it.
        tags = readFirstIfd(app1->payload.mid(6));
        ASSERT_TRUE(tags);
    } else {
        EXPECT_EQ(picture.text(QStringLiteral("Software")), QString(kExportSoftwareText));
    }
    if (tags) {
        // Tags 305, 270 and 282 are Software, ImageDescription and XResolution; the resolution is
        // stored as a rational.
        EXPECT_EQ(tags->at(305).text(), QString(kExportSoftwareText));
        EXPECT_EQ(tags->at(270).text(), QString(kExportDescriptionText));
        EXPECT_EQ(tags->at(282).rational(), 300.0);
    }
    // Only the target file may remain in the folder, so nothing written on the way is left behind.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList(QString::fromLatin1(k.name)));
}

INSTANTIATE_TEST_SUITE_P(
    Types, ExportFile,
    ::testing::Values(FileCase{"a.jpeg", ExportType::Jpeg, 1, 5},
                      FileCase{"a.png", ExportType::Png, 1, 5},
                      FileCase{"none.tiff", ExportType::Tiff, 0, 1},
                      FileCase{"lzw.tiff", ExportType::Tiff, 1, 5},
                      FileCase{"packbits.tiff", ExportType::Tiff, 2, 32773}),
    [](const auto& info) {
        // Test names may only hold letters, digits and underscores, so the dot becomes an
        // underscore.
        return QString::fromLatin1(info.param.name).replace(u'.', u'_').toStdString();
    });

TEST_F(Export, OversizedPngAndTiffAreRefusedBeforeAnyWork) {
    fillCells();
    grid.setWidth(15001);
    grid.setHeight(100);
    ProgressLog progress;
    for (const ExportType type : {ExportType::Png, ExportType::Tiff}) {
        // Both types must give the same message that checkExportSize gives for a PNG of this size.
        const Status written = exportCollageToFile(grid, request(type), 2, &progress, path("big"));
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error().message,
                  checkExportSize(ExportType::Png, 15001, 100).error().message);
    }
    // The refusal comes before any progress report, any picture request or any file.
    EXPECT_TRUE(progress.values.empty());
    EXPECT_EQ(source.requests, 0);
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

// The pictures' originals, recorded in the project, are read again for export. Whatever lies at
// those paths now (a FIFO, a device, a folder, a picture declaring more pixels than memory
// holds), the export finishes with the store's copies; a real original of the same shape is used.
TEST(ExportFromOriginals, WhatIsNoPictureFileAtARecordedPathFallsBackToTheStoredCopy) {
    QTemporaryDir folder;
    CollageDocument document;
    GridCollage grid;
    grid.setPictureSource(&document);
    grid.setWidth(240);
    grid.setHeight(120);
    grid.changeRowCount(2);
    grid.setNeedsMosaicReGeneration(false);
    QStringList ids;
    // Eight 60 x 60 pictures of distinct hues, stored in the document as PNG bytes under their MD5
    // ids, each also inserted at drawing factor 8.
    for (int i = 0; i < 8; ++i) {
        QImage picture(60, 60, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 40, 200, 200));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "png"));
        auto container = PVRegularFileWrapperContainer::withBytes(png, QStringLiteral("p.png"));
        ids.append(container->md5());
        document.addImage(std::move(container));
        grid.insertNsImage(ids.last(), document.getDrawingSizeImage(ids.last(), 8));
    }
    // The cells cycle through the ids in reading order.
    for (qint64 row = 0; row < grid.rowCount(); ++row) {
        for (qint64 column = 0; column < grid.columnCount(); ++column) {
            grid.picturePositionsDictionary()[GridCollage::getDictPosIndexFromRowCountIndex(
                row, column)] = Position(ids[(row * grid.columnCount() + column) % ids.size()]);
        }
    }
    ExportRequest png;
    png.type = ExportType::Png;
    // The baseline: no originals are recorded, so only the stored copies are drawn.
    const Result<QByteArray> fromStore = exportCollage(grid, png, 4, nullptr);
    ASSERT_TRUE(fromStore.ok());

    // A FIFO with no writer: opening it for reading would wait for a writer.
    const QString fifo = folder.filePath(QStringLiteral("fifo.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linkToDevice = folder.filePath(QStringLiteral("zero.jpg"));
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(linkToDevice).constData()), 0);
    const QString bomb = folder.filePath(QStringLiteral("bomb.jpg"));
    {
        QFile file(bomb);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QImage small(16, 16, QImage::Format_RGB32);
        small.fill(Qt::gray);
        // A 16 x 16 JPEG whose header is made to declare 65500 x 65500 pixels.
        file.write(hostile::jpegDeclaring(hostile::jpegOf(small, 90, true), 65500, 65500));
    }
    // ids[4] points at a folder, ids[5] at a file that does not exist and ids[6] at an empty path;
    // ids[7] has no entry at all.
    const std::map<QString, QString> hostilePaths{
        {ids[0], fifo},          {ids[1], QStringLiteral("/dev/zero")},
        {ids[2], linkToDevice},  {ids[3], bomb},
        {ids[4], folder.path()}, {ids[5], folder.filePath(QStringLiteral("gone.jpg"))},
        {ids[6], QString()}};
    grid.md5ToPathsDictionary() = hostilePaths;
    const Result<QByteArray> withHostilePaths = exportCollage(grid, png, 4, nullptr);
    ASSERT_TRUE(withHostilePaths.ok());
    // With every path unusable, the pixels must equal the export made from the store.
    EXPECT_EQ(decode(withHostilePaths.value()), decode(fromStore.value()));

    // A real original of the same shape is drawn in its place.
    const QString original = folder.filePath(QStringLiteral("original.png"));
    // Square like the 60 x 60 stored copy but larger, and white, which no stored hue contains.
    QImage white(300, 300, QImage::Format_RGB32);
    white.fill(Qt::white);
    ASSERT_TRUE(white.save(original, "png"));
    grid.md5ToPathsDictionary()[ids[7]] = original;
    const auto whitePixels = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == 0xFFFFFFFFu;
        }
        return count;
    };
    EXPECT_EQ(whitePixels(decode(fromStore.value())), 0);
    // One cell of the eight.
    EXPECT_EQ(whitePixels(decode(exportCollage(grid, png, 4, nullptr).value())), 240 * 120 / 8);
}

TEST_F(Export, ASizeOfItsOwnDrawsTheWholeCollageAtThatSize) {
    fillCells();
    ExportRequest half = request(ExportType::Png);
    half.size = QSize(80, 60);
    const Result<QByteArray> bytes = exportCollage(grid, half, 2, nullptr);
    ASSERT_TRUE(bytes.ok());
    // With its own size, the export must match a full render at 80 x 60 within one level per
    // channel.
    EXPECT_LE(
        maxDifference(decode(bytes.value()), renderCollage(grid, QSize(80, 60), true, 1, 1, nullptr)
                                                 .convertToFormat(QImage::Format_ARGB32)),
        1);
}

struct AlphaCase {
    qint64 backgroundIs;
    int backgroundAlpha;
    int mainPictureAlpha;  // -1: no main picture
    bool keepsAlpha;
};

TEST_F(Export, PngAndTiffKeepAlphaWhereSomethingMayShowThrough) {
    // Alpha is kept when the background colour is not fully opaque, when the main picture has any
    // transparent pixel or is missing while the background is the main picture, or when there is
    // no background.
    const std::vector<AlphaCase> cases = {{Collage::kBackgroundIsColor, 255, -1, false},
                                          {Collage::kBackgroundIsColor, 254, -1, true},
                                          {Collage::kBackgroundIsColor, 255, 128, true},
                                          {Collage::kBackgroundIsMainImage, 255, 255, false},
                                          {Collage::kBackgroundIsMainImage, 255, -1, true},
                                          {Collage::kBackgroundIsNone, 255, 255, true}};
    for (const AlphaCase& k : cases) {
        grid.setBackgroundIs(k.backgroundIs);
        grid.setBackgroundColor(QColor(10, 20, 30, k.backgroundAlpha));
        QImage main;
        if (k.mainPictureAlpha >= 0) {
            main = QImage(40, 30, QImage::Format_ARGB32);
            main.fill(QColor(200, 100, 0, 255));
            main.setPixelColor(3, 3, QColor(200, 100, 0, k.mainPictureAlpha));
        }
        grid.setMainImage(main);
        EXPECT_EQ(exportKeepsAlpha(grid), k.keepsAlpha)
            << k.backgroundIs << " " << k.backgroundAlpha << " " << k.mainPictureAlpha;
    }
}

// The old picture at the path, which a failed export must leave as it was.
class ExportOverOldFile : public Export {
protected:
    // Every test in this fixture starts from filled cells and an old file at old.jpeg.
    void SetUp() override {
        Export::SetUp();
        fillCells();
        old = path("old.jpeg");
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the previous export");
    }

    ::testing::AssertionResult oldFileKept() const {
        if (readFile(old) != QByteArray("the previous export")) {
            return ::testing::AssertionFailure() << "the old file changed";
        }
        const QStringList files = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        if (files != QStringList("old.jpeg")) {
            return ::testing::AssertionFailure() << files.join(", ").toStdString();
        }
        return ::testing::AssertionSuccess();
    }

    // The message every failed write must give, naming the target path.
    static std::string saveError(const QString& file) {
        return "An error occured while saving to " + file.toStdString() +
               "\n\nPlease save to a different file location.";
    }

    QString old;
};

TEST_F(ExportOverOldFile, FailuresGiveTheSaveErrorAndLoseNothing) {
    // An encoding failure (a TIFF compression libtiff cannot write here).
    Status written = exportCollageToFile(grid, request(ExportType::Tiff, 2), 2, nullptr, old);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message.toStdString(), saveError(old));
    EXPECT_TRUE(oldFileKept());

    // A folder that does not exist.
    const QString missing = path("no such folder/mosaic.jpeg");
    written = exportCollageToFile(grid, request(ExportType::Jpeg), 2, nullptr, missing);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message.toStdString(), saveError(missing));

    // A folder that cannot be written to.
    const QString readOnly = path("read-only");
    // Owner read and execute only, so the folder cannot be written.
    ASSERT_TRUE(QDir().mkdir(readOnly));
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
    if (!QFileInfo(readOnly).isWritable()) {  // the superuser writes anywhere
        const QString target = readOnly + "/mosaic.png";
        written = exportCollageToFile(grid, request(ExportType::Png), 2, nullptr, target);
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error().message.toStdString(), saveError(target));
        EXPECT_TRUE(QDir(readOnly).isEmpty());
    }
    // Gives back write permission so the temporary folder can be removed.
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A disk that fills up during the write: the process may write files of 2000 bytes at most.
TEST_F(ExportOverOldFile, AFullDiskLeavesTheOldFileAsItWas) {
    // At 600 x 450 each encoded file exceeds 2000 bytes; the assertion's message prints the
    // in-memory size to show it.
    grid.setWidth(600);
    grid.setHeight(450);
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    for (const ExportType type : {ExportType::Jpeg, ExportType::Png, ExportType::Tiff}) {
        rlimit limited = saved;
        limited.rlim_cur = 2000;
        // The limit is in force only around the write, and is restored before the assertions so
        // that their output is not cut off.
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        const Status written = exportCollageToFile(grid, request(type), 2, nullptr, old);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        ASSERT_FALSE(written.ok()) << exportCollage(grid, request(type), 2, nullptr).value().size();
        EXPECT_EQ(written.error().message.toStdString(), saveError(old));
        EXPECT_TRUE(oldFileKept());
    }
    // Restores the default signal action for later tests.
    std::signal(SIGXFSZ, SIG_DFL);
}

// Progress receivers that act when the drawing is half done.
class HalfWay : public PVUpdateProgress {
public:
    explicit HalfWay(std::function<void()> act) : m_act(std::move(act)) {}
    void updateProgressWithString(const QString&) override {}
    void updateProgress(qint64 percentage, bool) override {
        // Acts once, at the first report of 50 or more.
        if (percentage >= 50 && !m_done) {
            m_done = true;
            m_act();
        }
    }

private:
    std::function<void()> m_act;
    bool m_done = false;
};

struct Cancelled {};

TEST_F(ExportOverOldFile, ACancelledExportLeavesNoPartialFile) {
    for (const ExportType type : {ExportType::Jpeg, ExportType::Png, ExportType::Tiff}) {
        // The exception thrown from the progress callback must come out of the export, with the
        // old file untouched and no partial file left.
        HalfWay cancel([] { throw Cancelled(); });
        EXPECT_THROW((void)exportCollageToFile(grid, request(type), 3, &cancel, old), Cancelled);
        EXPECT_TRUE(oldFileKept());
    }
}

TEST_F(Export, AFolderRemovedDuringTheExportIsAFailureAndLeavesNothing) {
    fillCells();
    const QString inner = path("inner");
    for (const ExportType type : {ExportType::Jpeg, ExportType::Png, ExportType::Tiff}) {
        ASSERT_TRUE(QDir().mkdir(inner));
        // Deletes the folder that holds the target in the middle of the export.
        HalfWay remove([&] { ASSERT_TRUE(QDir(inner).removeRecursively()); });
        const QString target = inner + "/mosaic";
        const Status written = exportCollageToFile(grid, request(type), 2, &remove, target);
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error().message.toStdString(),
                  "An error occured while saving to " + target.toStdString() +
                      "\n\nPlease save to a different file location.");
        // The export must not recreate the removed folder.
        EXPECT_FALSE(QFileInfo::exists(inner));
    }
}

}  // namespace
}  // namespace quillon
