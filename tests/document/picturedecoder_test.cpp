#include "document/picturedecoder.h"

#include "base/md5.h"
#include "base/programmererror.h"
#include "document/collagedocument.h"
#include "document/memorybudget.h"
#include "document/pictureencoder.h"
#include "document/pictureimport.h"
#include "document/workwithfileformat.h"
#include "hostilepictures.h"
#include "model/pictureutilities.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

namespace quillon {
namespace {

// A picture with fine detail everywhere (stripes a few pixels wide), so that a wrong reduction
// shows; with alpha rising from left to right when asked.
QImage detailed(int width, int height, bool alpha = false) {
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int a = alpha ? (x * 255 / width) : 255;
            image.setPixel(x, y,
                           qRgba(x * 255 / width, y * 255 / height, (x / 7 + y / 5) % 2 * 200, a));
        }
    }
    return image;
}

// Gradients only, different along each axis, so that a turned or mirrored picture shows while a
// lossy reduction does not.
QImage smooth(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(
                x, y,
                qRgb(x * 255 / width, y * 255 / height, (x + 2 * y) * 255 / (width + 2 * height)));
        }
    }
    return image;
}

// The largest difference of a colour channel between two pictures of one size, compared
// premultiplied (a transparent pixel has no colour).
int worstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 256;
    const QImage first = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage second = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int worst = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            const QRgb p = first.pixel(x, y), q = second.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return worst;
}

QByteArray writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return bytes;
}

// ---- Hostile pictures through the store ------------------------------------------------------

QByteArray progressiveDeclaring(int width, int height) {
    return hostile::jpegDeclaring(hostile::jpegOf(detailed(16, 16), 90, true), width, height);
}

struct HostileCase {
    const char* name;
    std::function<QByteArray()> make;
    // Part of the message of a refusal; empty for a picture that decodes.
    const char* refusal;
    // The size of the copy an import makes (box 1200), when it decodes.
    QSize copy;
    // Damage shows only while decoding; a size or memory refusal comes before any memory is
    // reserved.
    bool refusedByItsHeader = false;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class HostilePicture : public ::testing::TestWithParam<HostileCase> {
protected:
    QTemporaryDir m_folder;
};

// A small memory budget, shared by all threads, bounds what every decode may take: each picture
// is refused with its message before any pixel memory exists, or decoded reduced within it,
// whether it is added as a tile or found among the stored pictures of a project.
TEST_P(HostilePicture, IsRefusedWithItsMessageOrDecodedWithinTheBudget) {
    const HostileCase& c = GetParam();
    const QString name = QString::fromUtf8(c.name);
    const QString path = m_folder.filePath(name);
    const QByteArray bytes = writeFile(path, c.make());
    const bool refused = *c.refusal != '\0';

    PictureStore store;
    auto results = importPictures({path, path}, 24000, 16000, 0, false, store.temporaryFolder(),
                                  store.decodeBudget(), 2);
    for (const auto& result : results) {
        ASSERT_EQ(result.ok(), !refused)
            << (result.ok() ? "" : result.error().message.toStdString());
        if (refused) {
            EXPECT_TRUE(result.error().message.contains(name))
                << result.error().message.toStdString();
            EXPECT_TRUE(result.error().message.contains(QString::fromUtf8(c.refusal)))
                << result.error().message.toStdString();
        } else {
            EXPECT_EQ(result.value()->fullSizeImage().size(), c.copy);
            const QSize drawing = result.value()->dwgImage().size();
            EXPECT_EQ(std::max(drawing.width(), drawing.height()), 96);
        }
    }
    EXPECT_LE(store.decodeBudget().peak(), store.decodeBudget().capacity());
    if (c.refusedByItsHeader) {
        EXPECT_EQ(store.decodeBudget().peak(), 0);
    }

    // As a picture stored in a package: the drawing image is decoded reduced, or there is none.
    const QString package = m_folder.filePath(QStringLiteral("Stored.quillonproj"));
    ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/Images")));
    writeFile(package + QStringLiteral("/lattix.design"),
              WorkWithFileFormat::getFileDataForActualJsonData("{}"));
    writeFile(package + QStringLiteral("/Images/") + name, bytes);
    Result<std::unique_ptr<CollageDocument>> document = CollageDocument::readFromPackage(package);
    ASSERT_TRUE(document.ok());
    const QImage drawing = document.value()->getDrawingSizeImage(md5HexString(bytes), 10);
    EXPECT_EQ(drawing.isNull(), refused);
    const MemoryBudget& budget = document.value()->pictureStore().decodeBudget();
    EXPECT_LE(budget.peak(), budget.capacity());
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, HostilePicture,
    ::testing::Values(
        // 36 megapixels in 30 kB; the bench takes 400 megapixels in 1.2 MB.
        HostileCase{"huge.png", [] { return hostile::blackPng(12000, 3000); }, "",
                    QSize(1200, 300)},
        HostileCase{"huge_rgb.png", [] { return hostile::blackPng(6000, 4000, 8, 2); }, "",
                    QSize(1200, 800)},
        HostileCase{"interlaced.png",
                    [] { return hostile::pngOf(detailed(1500, 700, true), true); }, "",
                    QSize(1200, 560)},
        // libjpeg would hold every coefficient of 390 megapixels: over 1 GB for a 1 kB file.
        HostileCase{"progressive.jpg", [] { return progressiveDeclaring(65000, 6000); },
                    "65000 x 6000 pixels, stored in a way that would need more memory", QSize(),
                    true},
        HostileCase{"giant.jpg", [] { return progressiveDeclaring(65500, 65500); },
                    "65500 x 65500 pixels. Quillon reads pictures of up to 400 megapixels", QSize(),
                    true},
        HostileCase{
            "wide.jpg",
            [] { return hostile::jpegDeclaring(hostile::jpegOf(detailed(64, 16)), 65535, 16); },
            "65535 x 16 pixels. Quillon reads JPEG pictures of up to 65500 pixels a side", QSize(),
            true},
        HostileCase{"ends_early.jpg",
                    [] { return hostile::jpegEndingEarly(hostile::jpegOf(detailed(640, 480))); },
                    "is damaged or incomplete", QSize()},
        HostileCase{
            "short_of_rows.jpg",
            [] { return hostile::jpegDeclaring(hostile::jpegOf(detailed(64, 48)), 64, 96); },
            "is damaged or incomplete", QSize()},
        HostileCase{"many_scans.jpg",
                    [] {
                        return hostile::jpegWithRepeatedScan(
                            hostile::jpegOf(detailed(64, 48), 90, true),
                            PictureDecoder::maximumJpegScans);
                    },
                    "is damaged or incomplete", QSize()},
        // A few scans too many are odd, not hostile.
        HostileCase{"some_extra_scans.jpg",
                    [] {
                        return hostile::jpegWithRepeatedScan(
                            hostile::jpegOf(detailed(64, 48), 90, true), 5);
                    },
                    "", QSize(64, 48)},
        // Found by fuzzing: arithmetic coding declaring 22064 x 17416 pixels, its data ending
        // at once; libjpeg took seconds to fill 384 megapixels with zeros without a warning.
        HostileCase{"arithmetic.jpg",
                    [] {
                        return QByteArray::fromHex(
                            "ffd8ffe000104a46494601000101006400640000ffdb004300108e0c0e0c0a100e0d0e"
                            "121110131816161a2818183223251d283a333d3c3933383740485c4e40445745373850"
                            "6d51575f626768403e4dc6797064785c652763ffdb004301113f121815182f1a1a2f63"
                            "4238426363636363636363636363636363526363636363636363636363636363636363"
                            "636363636363636363636363636363636363ffc9001108440856300301220002110103"
                            "1101ffc4001500010100000000000000000000000000000001ffc40014010100000000"
                            "000000000000000000000003ffda000c030100021003100000ffd8ffe1ff0000005a00"
                            "0228ff");
                    },
                    "is a JPEG picture with arithmetic coding", QSize(), true},
        // A whole JPEG whose frame says lossless coding, which libjpeg does not decode.
        HostileCase{"lossless.jpg",
                    [] {
                        QByteArray jpeg = hostile::jpegOf(detailed(64, 48));
                        jpeg[jpeg.indexOf(QByteArray("\xFF\xC0", 2)) + 1] = char(0xC3);
                        return jpeg;
                    },
                    "is a lossless JPEG picture, which Quillon does not read", QSize(), true},
        // Qt's BMP reader would hold 400 MB, and its copy as much.
        HostileCase{"bomb.bmp", [] { return hostile::bmpDeclaring(10000, 10000); },
                    "10000 x 10000 pixels, stored in a way that would need more memory", QSize(),
                    true}),
    [](const ::testing::TestParamInfo<HostileCase>& info) {
        return QString::fromUtf8(info.param.name).replace(u'.', u'_').toStdString();
    });

// ---- Reduced decoding ------------------------------------------------------------------------

struct ReductionCase {
    const char* name;
    std::function<QByteArray(const QImage&)> encode;
    std::function<QImage(QSize)> picture;
    QSize size;
    int box;
    // Averaging whole blocks is exact: a reduction by a whole factor differs from reducing the
    // whole picture only by rounding. Any other factor takes a second, fractional step, which
    // on fine detail (stripes narrower than a block) lands up to a tenth of the contrast away
    // from a single step; on gradients, and on lossy formats, which get gradients because their
    // detail is their own, a few steps of 255.
    int tolerance;
};

void PrintTo(const ReductionCase& c, std::ostream* out) { *out << c.name; }

class ReducedDecode : public ::testing::TestWithParam<ReductionCase> {};

TEST_P(ReducedDecode, MatchesTheWholePictureReduced) {
    const ReductionCase& c = GetParam();
    const QImage original = c.picture(c.size);
    const QByteArray bytes = c.encode(original);
    const Result<QImage> whole = PictureDecoder::decode(bytes);
    ASSERT_TRUE(whole.ok()) << whole.error().message.toStdString();
    EXPECT_EQ(whole.value().size(), c.size);
    const Result<QImage> reduced = PictureDecoder::decode(bytes, QString(), c.box);
    ASSERT_TRUE(reduced.ok()) << reduced.error().message.toStdString();
    const QImage expected = getSmallImage(whole.value(), c.box);
    EXPECT_EQ(reduced.value().size(), expected.size());
    EXPECT_LE(worstDifference(reduced.value(), expected), c.tolerance);
    EXPECT_EQ(reduced.value().hasAlphaChannel(), original.hasAlphaChannel());
}

QByteArray png(const QImage& image) { return hostile::pngOf(image, false); }
QByteArray interlacedPng(const QImage& image) { return hostile::pngOf(image, true); }
QByteArray jpeg(const QImage& image) { return hostile::jpegOf(image, 95); }
QByteArray progressiveJpeg(const QImage& image) { return hostile::jpegOf(image, 95, true); }
QImage fine(QSize size) { return detailed(size.width(), size.height()); }
QImage fineWithAlpha(QSize size) { return detailed(size.width(), size.height(), true); }
QImage gradients(QSize size) { return smooth(size.width(), size.height()); }

INSTANTIATE_TEST_SUITE_P(
    Formats, ReducedDecode,
    ::testing::Values(
        ReductionCase{"png_by_whole_blocks", png, fine, {1000, 600}, 100, 1},
        ReductionCase{"png_with_alpha", png, fineWithAlpha, {800, 400}, 100, 1},
        ReductionCase{"interlaced_png", interlacedPng, fineWithAlpha, {1000, 600}, 100, 1},
        ReductionCase{"png_by_a_fraction", png, gradients, {803, 397}, 90, 3},
        ReductionCase{"fine_png_by_a_fraction", png, fineWithAlpha, {803, 397}, 90, 26},
        ReductionCase{"interlaced_png_by_a_fraction", interlacedPng, gradients, {999, 601}, 120, 3},
        ReductionCase{"png_barely_reduced", png, fine, {410, 300}, 400, 2},
        ReductionCase{"png_not_reduced", png, fine, {300, 200}, 400, 0},
        ReductionCase{"interlaced_png_whole", interlacedPng, fineWithAlpha, {37, 23}, 400, 0},
        ReductionCase{"jpeg_by_an_eighth", jpeg, gradients, {1600, 1200}, 150, 4},
        ReductionCase{"jpeg_by_a_half", jpeg, gradients, {1001, 601}, 400, 4},
        ReductionCase{"progressive_jpeg", progressiveJpeg, gradients, {1200, 900}, 100, 4}),
    [](const ::testing::TestParamInfo<ReductionCase>& info) { return info.param.name; });

// Our own exports are encoded in parallel, with a restart marker after every row of MCUs: the
// markers inside the data are no early end.
TEST(PictureDecoder, ReadsJpegsWithRestartMarkers) {
    const QImage picture = smooth(1200, 700);
    const Result<QByteArray> jpeg =
        PictureEncoder::encodeJpeg(picture, 95, Qt::white, PictureMetadata{}, 4);
    ASSERT_TRUE(jpeg.ok());
    ASSERT_NE(jpeg.value().indexOf(QByteArray("\xFF\xD0", 2)), -1);
    for (const int fitInside : {0, 100}) {
        const Result<QImage> decoded = PictureDecoder::decode(jpeg.value(), QString(), fitInside);
        ASSERT_TRUE(decoded.ok()) << decoded.error().message.toStdString();
        const QImage expected = fitInside ? getSmallImage(picture, fitInside) : picture;
        EXPECT_LE(worstDifference(decoded.value(), expected), 6) << fitInside;
    }
}

// Every EXIF orientation turns the picture as Qt's own reader does, whole and reduced.
TEST(ExifOrientation, TurnsThePictureAsQtDoes) {
    const QByteArray plain = hostile::jpegOf(smooth(120, 80), 95);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        QByteArray tiff("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01", 18);
        tiff += char(0);
        tiff += char(orientation);
        tiff += QByteArray(6, '\0');
        const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
        QByteArray jpeg = plain;
        jpeg.insert(2, QByteArray("\xFF\xE1", 2) + char(0) + char(payload.size() + 2) + payload);

        QBuffer buffer(&jpeg);
        QImageReader reader(&buffer, "jpeg");
        reader.setAutoTransform(true);
        const QImage expected = reader.read();
        ASSERT_FALSE(expected.isNull());

        const Result<QImage> whole = PictureDecoder::decode(jpeg);
        ASSERT_TRUE(whole.ok());
        EXPECT_LE(worstDifference(whole.value(), expected), 2);
        const Result<QImage> reduced = PictureDecoder::decode(jpeg, QString(), 60);
        ASSERT_TRUE(reduced.ok());
        EXPECT_LE(worstDifference(reduced.value(), getSmallImage(expected, 60)), 4);
    }
}

TEST(PictureDecoder, AskedSizesAreNeverEnlargedAndADeclinedPictureIsNoError) {
    const QByteArray bytes = hostile::pngOf(detailed(300, 200), false);
    QBuffer buffer;
    buffer.setData(bytes);
    const auto decodeAt = [&](const PictureDecoder::SizeChoice& choice) {
        buffer.close();
        buffer.open(QIODevice::ReadOnly);
        return PictureDecoder::decode(buffer, QString(), choice);
    };
    QSize told;
    const Result<QImage> declined = decodeAt([&](QSize upright) {
        told = upright;
        return QSize();
    });
    ASSERT_TRUE(declined.ok());
    EXPECT_TRUE(declined.value().isNull());
    EXPECT_EQ(told, QSize(300, 200));
    EXPECT_EQ(decodeAt([](QSize) { return QSize(600, 150); }).value().size(), QSize(300, 150));
    EXPECT_EQ(decodeAt([](QSize) { return QSize(30, 20); }).value().size(), QSize(30, 20));
}

// What a budget cannot hold at the size asked comes at half the size, or a quarter; a picture
// that fits at no size is refused.
TEST(PictureDecoder, ADecodeTooLargeForItsBudgetComesSmaller) {
    MemoryBudget budget(64 * 1024 * 1024);
    const QByteArray png = hostile::blackPng(4000, 3000);
    const Result<QImage> whole = PictureDecoder::decode(png, QString(), 0, &budget);
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(whole.value().size(), QSize(2000, 1500));
    const Result<QImage> fitting = PictureDecoder::decode(png, QString(), 1000, &budget);
    ASSERT_TRUE(fitting.ok());
    EXPECT_EQ(fitting.value().size(), QSize(1000, 750));
    EXPECT_LE(budget.peak(), budget.capacity());

    const Result<QImage> progressive = PictureDecoder::decode(
        hostile::jpegDeclaring(hostile::jpegOf(smooth(16, 16), 90, true), 8000, 6000), QString(), 0,
        &budget);
    ASSERT_FALSE(progressive.ok());
    EXPECT_TRUE(progressive.error().message.contains(QStringLiteral("8000 x 6000 pixels, stored")));
}

// A 16-bit or floating-point TIFF comes from its plugin at 8 or 16 bytes a pixel: its budget is
// charged for that, not for the 4 bytes a pixel it ends as.
TEST(PictureDecoder, DeepTiffsAreChargedWhatTheirPluginDecodesThemInto) {
    struct Deep {
        QImage::Format format;
        qint64 bytesPerPixel;
    };
    for (const Deep deep : {Deep{QImage::Format_RGBA32FPx4, 16}, Deep{QImage::Format_RGBA64, 8},
                            Deep{QImage::Format_ARGB32, 4}}) {
        QImage picture(600, 400, deep.format);
        picture.fill(QColor(40, 120, 200, 255));
        QByteArray tiff;
        QBuffer buffer(&tiff);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(QImageWriter(&buffer, "tiff").write(picture));

        MemoryBudget budget;
        const Result<QImage> decoded =
            PictureDecoder::decode(tiff, QStringLiteral("deep.tif"), 100, &budget);
        ASSERT_TRUE(decoded.ok()) << decoded.error().message.toStdString();
        EXPECT_EQ(decoded.value().size(), QSize(100, 66));
        EXPECT_EQ(decoded.value().pixel(50, 30), QColor(40, 120, 200).rgb());
        EXPECT_GE(budget.peak(), 600 * 400 * deep.bytesPerPixel * 2) << int(deep.format);
    }
}

// ---- Memory budget ----------------------------------------------------------------------------

TEST(MemoryBudget, HoldsNoMoreThanItsCapacityAndServesInTurn) {
    MemoryBudget budget(100);
    const auto untilWaiting = [&](int count) {
        while (budget.waiting() < count) std::this_thread::yield();
    };
    std::vector<int> served;
    std::mutex servedMutex;
    const auto take = [&](int bytes) {
        const MemoryBudget::Reservation held = budget.reserve(bytes);
        const std::lock_guard lock(servedMutex);
        served.push_back(bytes);
    };
    MemoryBudget::Reservation first = budget.reserve(60);
    // The large request waits for the first to go; the small one, asked later, waits behind it
    // though it would fit at once.
    std::thread large(take, 95);
    untilWaiting(1);
    std::thread small(take, 10);
    untilWaiting(2);
    first.release();
    large.join();
    small.join();
    EXPECT_EQ(served, (std::vector<int>{95, 10}));
    EXPECT_EQ(budget.peak(), 95);
    EXPECT_EQ(budget.waiting(), 0);
    EXPECT_THROW(static_cast<void>(budget.reserve(101)), ProgrammerError);
}

}  // namespace
}  // namespace quillon
