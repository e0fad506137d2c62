#include "document/collageexporter.h"

#include "document/collagedocument.h"
#include "document/picturetags.h"
#include "document/stripjpegencoder.h"
#include "hostilepictures.h"
#include "model/pvupdateprogress.h"
#include "mosaic/gridcollage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace quillon {
namespace {

using namespace picturetags;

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

    void fillCells() {
        const QColor colours[] = {Qt::red, Qt::darkGreen, Qt::blue, Qt::yellow, Qt::darkCyan};
        for (int i = 0; i < 5; ++i) {
            QImage picture(60, 60, QImage::Format_RGB32);
            picture.fill(colours[i]);
            QPainter(&picture).fillRect(10, 20, 30, 25, colours[(i + 2) % 5]);
            source.pictures[QString::number(i)] = picture;
        }
        for (qint64 row = 0; row < grid.rowCount(); ++row) {
            for (qint64 column = 0; column < grid.columnCount(); ++column) {
                grid.picturePositionsDictionary()[GridCollage::getDictPosIndexFromRowCountIndex(
                    row, column)] = Position(QString::number((row * 3 + column) % 5));
            }
        }
    }

    QString path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }

    PictureSource source;
    GridCollage grid;
    QTemporaryDir folder;
};

TEST_F(Export, StripsMatchTheOnePieceEncoding) {
    fillCells();
    const Result<QByteArray> whole = exportCollage(grid, ExportType::Jpeg, 0.9, 5, 2, nullptr);
    ASSERT_TRUE(whole.ok());

    // 160 x 120 over 6400 pixels: strips of 32, 32, 32 and 24 rows.
    ProgressLog progress;
    const Result<QByteArray> strips =
        exportCollage(grid, ExportType::Jpeg, 0.9, 5, 3, &progress, 6400);
    ASSERT_TRUE(strips.ok()) << strips.error().message.toStdString();
    const QImage a = decode(whole.value()), b = decode(strips.value());
    ASSERT_EQ(b.size(), QSize(160, 120));
    EXPECT_EQ(b.dotsPerMeterX(), 11811);
    const auto jfif = findSegment(strips.value(), 0xE0);
    ASSERT_TRUE(jfif && jfif->payload.size() >= 12);
    EXPECT_EQ(jfif->payload[7], 1);  // dots per inch
    EXPECT_EQ((uchar(jfif->payload[8]) << 8) | uchar(jfif->payload[9]), 300);
    // The bands of a render agree within one level; JPEG may spread that a little.
    EXPECT_LE(maxDifference(a, b), 3);

    ASSERT_FALSE(progress.values.empty());
    EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
    EXPECT_GE(progress.values.front(), 5);
    EXPECT_LE(progress.values.back(), 95);
    EXPECT_GE(progress.values.back(), 5 + 90 * 3 / 4);  // the last strip reported

    // The number of threads changes nothing.
    EXPECT_EQ(exportCollage(grid, ExportType::Jpeg, 0.9, 5, 1, nullptr, 6400).value(),
              strips.value());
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
    const Status written = exportCollageToFile(
        grid, k.type, 0.96, tiffCompressionCode(k.tiffSetting), 2, nullptr, file);
    ASSERT_TRUE(written.ok()) << written.error().message.toStdString();
    const QByteArray bytes = readFile(file);
    const QImage picture = decode(bytes);
    ASSERT_EQ(picture.size(), QSize(160, 120));
    EXPECT_EQ(picture.dotsPerMeterX(), 11811);
    const QColor centre = picture.pixelColor(80, 60);
    if (k.type == ExportType::Jpeg) {
        // Laid over the background colour taken as opaque.
        EXPECT_NEAR(centre.red(), 0, 2);
        EXPECT_NEAR(centre.green(), 128, 2);
        EXPECT_NEAR(centre.blue(), 255, 2);
        EXPECT_EQ(centre.alpha(), 255);
    } else {
        EXPECT_EQ(centre, QColor(0, 128, 255, 100));
    }
    if (k.type == ExportType::Tiff) {
        const auto tags = readFirstIfd(bytes);
        ASSERT_TRUE(tags);
        EXPECT_EQ(tags->at(259).number(), k.tiffCode);
    }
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
        return QString::fromLatin1(info.param.name).replace(u'.', u'_').toStdString();
    });

TEST_F(Export, OversizedPngAndTiffAreRefusedBeforeAnyWork) {
    fillCells();
    grid.setWidth(15001);
    grid.setHeight(100);
    ProgressLog progress;
    for (const ExportType type : {ExportType::Png, ExportType::Tiff}) {
        const Status written = exportCollageToFile(grid, type, 0.9, 5, 2, &progress, path("big"));
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error().message,
                  checkExportSize(ExportType::Png, 15001, 100).error().message);
    }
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
    for (qint64 row = 0; row < grid.rowCount(); ++row) {
        for (qint64 column = 0; column < grid.columnCount(); ++column) {
            grid.picturePositionsDictionary()[GridCollage::getDictPosIndexFromRowCountIndex(
                row, column)] = Position(ids[(row * grid.columnCount() + column) % ids.size()]);
        }
    }
    const Result<QByteArray> fromStore = exportCollage(grid, ExportType::Png, 0.9, 5, 4, nullptr);
    ASSERT_TRUE(fromStore.ok());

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
        file.write(hostile::jpegDeclaring(hostile::jpegOf(small, 90, true), 65500, 65500));
    }
    const std::map<QString, QString> hostilePaths{
        {ids[0], fifo},          {ids[1], QStringLiteral("/dev/zero")},
        {ids[2], linkToDevice},  {ids[3], bomb},
        {ids[4], folder.path()}, {ids[5], folder.filePath(QStringLiteral("gone.jpg"))},
        {ids[6], QString()}};
    grid.md5ToPathsDictionary() = hostilePaths;
    const Result<QByteArray> withHostilePaths =
        exportCollage(grid, ExportType::Png, 0.9, 5, 4, nullptr);
    ASSERT_TRUE(withHostilePaths.ok());
    EXPECT_EQ(decode(withHostilePaths.value()), decode(fromStore.value()));

    // A real original of the same shape is drawn in its place.
    const QString original = folder.filePath(QStringLiteral("original.png"));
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
    EXPECT_EQ(whitePixels(decode(exportCollage(grid, ExportType::Png, 0.9, 5, 4, nullptr).value())),
              240 * 120 / 8);
}

TEST_F(Export, FailuresGiveTheSaveErrorAndLoseNothing) {
    fillCells();
    const auto saveError = [](const QString& file) {
        return "An error occured while saving to " + file.toStdString() +
               "\n\nPlease save to a different file location.";
    };

    // An encoding failure (a TIFF compression libtiff cannot write here) keeps the old file.
    const QString old = path("old.tiff");
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the previous export");
    }
    Status written = exportCollageToFile(grid, ExportType::Tiff, 0.9, 2, 2, nullptr, old);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message.toStdString(), saveError(old));
    EXPECT_EQ(readFile(old), QByteArray("the previous export"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList("old.tiff"));

    // A folder that cannot be written to.
    const QString missing = path("no such folder/mosaic.jpeg");
    written = exportCollageToFile(grid, ExportType::Jpeg, 0.9, 5, 2, nullptr, missing);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message.toStdString(), saveError(missing));

    const QString readOnly = path("read-only");
    ASSERT_TRUE(QDir().mkdir(readOnly));
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
    if (!QFileInfo(readOnly).isWritable()) {  // the superuser writes anywhere
        const QString target = readOnly + "/mosaic.png";
        written = exportCollageToFile(grid, ExportType::Png, 0.9, 5, 2, nullptr, target);
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error().message.toStdString(), saveError(target));
        EXPECT_TRUE(QDir(readOnly).isEmpty());
    }
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace
}  // namespace quillon
