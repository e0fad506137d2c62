/*
 * Tests how pictures are decoded and imported from disk. PictureDecoder must recognise formats by
 * their content, refuse broken, oversized or non-regular files with a message naming them, apply
 * EXIF orientation and decode JPEG at a reduced size. The Container factory is checked for the
 * kind, size, name and md5 of the copy it stores. importPictures is checked for keeping input
 * order, progress texts and the memory budget across thread counts. Inputs are built in memory by
 * Qt's writers, a hand-written GIF encoder and the hostile helpers, then written into the
 * QTemporaryDir of the PictureFolder fixture.
 */
#include "document/pictureimport.h"

#include "base/md5.h"
#include "document/memorybudget.h"
#include "document/picturedecoder.h"
#include "document/pvregularfilewrappercontainer.h"
#include "hostilepictures.h"
#include "model/pictureutilities.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <mutex>
#include <ostream>
#include <random>
#include <set>
#include <vector>

namespace quillon {
namespace {

using Container = PVRegularFileWrapperContainer;

// Colours for top-left, top-right, bottom-left and bottom-right, indexed by quadrantOf. They are
// also the four GIF palette entries in this order, so a quadrant number doubles as a palette
// index.
const QRgb quadrantColours[4] = {qRgb(220, 20, 20), qRgb(20, 200, 20), qRgb(20, 20, 220),
                                 qRgb(240, 240, 240)};

int quadrantOf(int x, int y, int width, int height) {
    // The row half gives 0 or 2 and the column half adds 0 or 1; for 40 x 30, pixel (30, 22) is
    // quadrant 2 + 1 = 3.
    return (y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1);
}

QImage quadrants(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, quadrantColours[quadrantOf(x, y, width, height)]);
        }
    }
    return image;
}

// Left half red, right half blue, with a gradient so that JPEG has detail to compress.
QImage patterned(int width, int height, int tint = 0) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool left = x < width / 2;
            // tint sets the blue of the left half and the red of the right half, so different
            // tints make pictures with different bytes and ids. Green repeats every 64 steps of x
            // + y.
            image.setPixel(x, y, qRgb(left ? 230 : tint, (x + y) % 64, left ? tint : 230));
        }
    }
    return image;
}

// Quality -1 keeps the writer's default. A failed write is reported, but whatever bytes were
// written are still returned.
QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

using hostile::bmpDeclaring;
using hostile::le16;
using hostile::pngDeclaring;

// Qt writes no GIF, so the test writes its own: four palette colours, and a clear code after
// every two pixels so that the LZW codes stay three bits wide.
QByteArray gifOf(int width, int height) {
    QByteArray gif("GIF89a");
    // GIF stores sizes little-endian, and quint16 limits each side to 65535.
    gif += le16(quint16(width)) + le16(quint16(height));
    gif += QByteArray("\x91\x00\x00", 3);
    for (const QRgb colour : quadrantColours) {
        gif += char(qRed(colour));
        gif += char(qGreen(colour));
        gif += char(qBlue(colour));
    }
    // Image descriptor that places the picture at 0, 0 with its full size.
    gif += ',' + le16(0) + le16(0) + le16(quint16(width)) + le16(quint16(height)) + '\0';
    gif += '\x02';

    QByteArray codes;
    quint32 pending = 0;
    int pendingBits = 0;
    // Packs three-bit codes starting from the least significant bit and writes out whole bytes.
    // Codes 4, 0 and 1 give pending 4, then 4, then 4 | 1 << 6 = 68 with nine bits, so byte 68 is
    // written and one bit is left over.
    const auto put = [&](quint32 code) {
        pending |= code << pendingBits;
        pendingBits += 3;
        while (pendingBits >= 8) {
            codes += char(pending & 0xFF);
            pending >>= 8;
            pendingBits -= 8;
        }
    };
    for (int i = 0; i < width * height; ++i) {
        // Code 4 before every even pixel is the clear code that resets the table, so no code ever
        // needs a fourth bit.
        if (i % 2 == 0) put(4);
        // Each pixel's code is its quadrant, which is also its palette index.
        put(quint32(quadrantOf(i % width, i / width, width, height)));
    }
    // Code 5 ends the data, and any leftover bits are padded into one last byte.
    put(5);
    if (pendingBits > 0) codes += char(pending & 0xFF);
    // The data goes in sub-blocks of at most 255 bytes, each led by its length. The zero byte
    // after them ends the sequence, and ';' ends the file.
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        gif += char(block.size());
        gif += block;
    }
    gif += '\0';
    gif += ';';
    return gif;
}

// An APP1 segment carrying an EXIF orientation, to be placed right after the start marker.
QByteArray exifOrientationSegment(int orientation) {
    QByteArray tiff("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01", 18);
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray(6, '\0');
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // A JPEG segment length counts its own two bytes, so it is the payload size plus 2.
    const int length = int(payload.size()) + 2;
    return QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload;
}

QByteArray withSegment(QByteArray jpeg, const QByteArray& segment) {
    // Offset 2 is just after the two-byte start-of-image marker, so the new segment comes first.
    jpeg.insert(2, segment);
    return jpeg;
}

bool near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

bool formatAvailable(const char* format) {
    // Lets format tests skip when the Qt build has no reader plugin for a format.
    return QImageReader::supportedImageFormats().contains(format);
}

// The texts a job reports; percentages are not expected.
struct TextLog : PVUpdateProgress {
    QStringList texts;
    void updateProgressWithString(const QString& text) override { texts << text; }
    // Any percentage report fails the test, because only text updates are expected.
    void updateProgress(qint64, bool) override { ADD_FAILURE() << "percentage progress"; }
};

class PictureFolder : public ::testing::Test {
protected:
    QString pathOf(const QString& name) const { return m_folder.filePath(name); }

    // Returns the full path, so tests can hand it straight to the importer. A failed open is
    // recorded, but the name is still returned.
    QString write(const QString& name, const QByteArray& bytes) {
        QFile file(pathOf(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    QTemporaryDir m_folder;
};

struct FormatCase {
    const char* format;
    std::function<QByteArray()> make;
    // Largest allowed difference per channel: 0 for the lossless formats, 24 for JPEG and WebP at
    // quality 95.
    int tolerance;
};

// Shows the case by its format in gtest output, not as a byte dump of the std::function.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.format; }

class DecodesFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DecodesFormat, ToItsSizeAndColours) {
    const FormatCase c = GetParam();
    if (!formatAvailable(c.format)) GTEST_SKIP() << "no Qt plugin for " << c.format;
    const QByteArray bytes = c.make();
    // formatOf must name the format from the bytes alone.
    EXPECT_EQ(PictureDecoder::formatOf(bytes), QByteArray(c.format));

    const Result<QImage> image = PictureDecoder::decode(bytes, QStringLiteral("sample"));
    ASSERT_TRUE(image.ok()) << image.error().message.toStdString();
    ASSERT_EQ(image.value().size(), QSize(40, 30));
    for (int q = 0; q < 4; ++q) {
        // q % 2 picks the right column and q / 2 the lower row. The points (10, 7), (30, 7), (10,
        // 22) and (30, 22) lie well inside the four quadrants of 40 x 30, away from the borders
        // where lossy formats blur colours.
        const QRgb found = image.value().pixel(q % 2 ? 30 : 10, q / 2 ? 22 : 7);
        EXPECT_TRUE(near(found, quadrantColours[q], c.tolerance))
            << c.format << " quadrant " << q << " " << std::hex << found;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DecodesFormat,
    ::testing::Values(FormatCase{"jpeg", [] { return encoded(quadrants(40, 30), "jpeg", 95); }, 24},
                      FormatCase{"png", [] { return encoded(quadrants(40, 30), "png"); }, 0},
                      FormatCase{"tiff", [] { return encoded(quadrants(40, 30), "tiff"); }, 0},
                      FormatCase{"gif", [] { return gifOf(40, 30); }, 0},
                      FormatCase{"bmp", [] { return encoded(quadrants(40, 30), "bmp"); }, 0},
                      FormatCase{"webp", [] { return encoded(quadrants(40, 30), "webp", 95); },
                                 24}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.format; });

struct HostileCase {
    const char* name;
    std::function<void(const QString& path)> make;
    // A fragment that the error text must contain, besides the file name.
    const char* message;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class RefusesHostileFile : public PictureFolder,
                           public ::testing::WithParamInterface<HostileCase> {};

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray randomBytes(int size) {
    // The fixed seed 7 gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(7);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes) b = char(random() & 0xFF);
    return bytes;
}

// Shared by the cut and headless cases, which keep only a prefix of these bytes.
QByteArray sampleJpeg() { return encoded(patterned(400, 300), "jpeg", 90); }

TEST_P(RefusesHostileFile, WithAMessageNamingItAndNothingWritten) {
    const HostileCase c = GetParam();
    const QString path = pathOf(QString::fromUtf8(c.name));
    c.make(path);
    // A separate folder for copies. It must stay empty, which shows that a refused file leaves
    // nothing behind.
    QTemporaryDir copies;

    const Result<std::unique_ptr<Container>> made =
        Container::getNewRegularFileWrapperContainerForImage(path, 12000, 8000, 0, false,
                                                             copies.path());
    ASSERT_FALSE(made.ok());
    const QString message = made.error().message;
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.name))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << message.toStdString();
    EXPECT_TRUE(QDir(copies.path()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusesHostileFile,
    ::testing::Values(
        HostileCase{"noise.jpg", [](const QString& p) { writeBytes(p, randomBytes(5000)); },
                    "is not a picture"},
        HostileCase{"notes.png", [](const QString& p) { writeBytes(p, "just some text\n"); },
                    "is not a picture"},
        HostileCase{"empty.jpg", [](const QString& p) { writeBytes(p, QByteArray()); },
                    "is not a picture"},
        HostileCase{"bomb.png",
                    [](const QString& p) { writeBytes(p, pngDeclaring(100000, 100000)); },
                    "100000 x 100000 pixels"},
        // Both sides allowed, but 600 megapixels.
        HostileCase{"crowded.png",
                    [](const QString& p) { writeBytes(p, pngDeclaring(30000, 20000)); },
                    "30000 x 20000 pixels"},
        HostileCase{"wide.bmp", [](const QString& p) { writeBytes(p, bmpDeclaring(70000, 1)); },
                    "70000 x 1 pixels"},
        HostileCase{"tall.png", [](const QString& p) { writeBytes(p, pngDeclaring(2, 65536)); },
                    "2 x 65536 pixels"},
        HostileCase{"cut.jpg",
                    [](const QString& p) {
                        const QByteArray jpeg = sampleJpeg();
                        // Half the bytes keeps the header intact, so the failure must be reported
                        // as damage, not as "not a picture".
                        writeBytes(p, jpeg.left(jpeg.size() / 2));
                    },
                    "damaged or incomplete"},
        HostileCase{"headless.jpg", [](const QString& p) { writeBytes(p, sampleJpeg().left(120)); },
                    "damaged or incomplete"},
        HostileCase{"cut.png",
                    [](const QString& p) {
                        const QByteArray png = encoded(patterned(400, 300), "png");
                        writeBytes(p, png.left(png.size() / 2));
                    },
                    "damaged or incomplete"},
        HostileCase{"pipe.jpg",
                    [](const QString& p) {
                        // A named pipe carries a picture suffix but is not a regular file.
                        ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0);
                    },
                    "not a picture file"},
        HostileCase{"folder.jpg", [](const QString& p) { ASSERT_TRUE(QDir().mkdir(p)); },
                    "not a picture file"},
        HostileCase{"device.jpg",
                    [](const QString& p) {
                        // A link to a device: following it leads to something that is not a
                        // regular file, so it must be refused just like the pipe.
                        ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(p).constData()), 0);
                    },
                    "not a picture file"},
        HostileCase{"huge.jpg",
                    [](const QString& p) {
                        // Sparse: no disk is spent on it.
                        QFile file(p);
                        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                        ASSERT_TRUE(file.resize(PictureDecoder::maximumFileSize + 1));
                    },
                    "larger than 256 MB"},
        HostileCase{"missing.jpg", [](const QString&) {}, "does not exist"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) {
        // gtest names may not contain '.', so "cut.jpg" becomes "cut_jpg".
        return QString::fromUtf8(info.param.name).replace(u'.', u'_').toStdString();
    });

TEST_F(PictureFolder, LinksAreFollowedForImportsAndRefusedForStoredCopies) {
    const QString target = write(QStringLiteral("real.png"), encoded(patterned(60, 40), "png"));
    const QString link = pathOf(QStringLiteral("link.png"));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
              0);

    // An import may read through the link to the PNG it points at. A stored copy may not be a
    // link, and withRegularFile then gives a null image.
    EXPECT_TRUE(PictureDecoder::openFile(link, PictureDecoder::Links::Follow).ok());
    const Result<std::unique_ptr<QFile>> refused =
        PictureDecoder::openFile(link, PictureDecoder::Links::Refuse);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().message.contains(QStringLiteral("not a picture file")));
    EXPECT_TRUE(Container::withRegularFile(link, QString())->fullSizeImage().isNull());
}

TEST(JpegCompleteness, OnlyAJpegThatReachesItsEndMarkerDecodes) {
    const QByteArray jpeg = encoded(patterned(64, 48), "jpeg", 90);
    // A thumbnail inside the EXIF data ends with an end marker of its own.
    const QByteArray thumbnail = encoded(patterned(16, 12), "jpeg", 50);
    const QByteArray exif = QByteArray("Exif\0\0", 6) + thumbnail;
    const QByteArray app1 = QByteArray("\xFF\xE1", 2) + char((exif.size() + 2) >> 8) +
                            char((exif.size() + 2) & 0xFF) + exif;
    // The APP1 segment holding the thumbnail goes right after the start marker, so an end marker
    // appears long before the real end of the file.
    const QByteArray withThumbnail = withSegment(jpeg, app1);

    for (const QByteArray& whole :
         {jpeg, withThumbnail, jpeg + QByteArray(5000, '\0') + "trailer"}) {
        EXPECT_TRUE(PictureDecoder::decode(whole).ok());
    }
    // Every cut is refused, not completed with grey, whether reduced on the way in or not.
    for (const QByteArray& whole : {jpeg, withThumbnail}) {
        // Every prefix is tried, from 0 bytes to one byte short of the whole. Cuts that keep the
        // thumbnail's end marker must fail too.
        for (qsizetype cut = 0; cut < whole.size(); ++cut) {
            ASSERT_FALSE(PictureDecoder::decode(whole.left(cut)).ok()) << "cut at " << cut;
            // The third argument asks for a reduced decode that fits 16; a shortened stream must
            // be refused there as well.
            ASSERT_FALSE(PictureDecoder::decode(whole.left(cut), QString(), 16).ok())
                << "cut at " << cut;
        }
    }
}

TEST(PictureDecoder, TurnsPicturesUprightByTheirExifOrientation) {
    // Stored 300 x 200, red left and blue right; orientation 6 turns it a quarter clockwise.
    const QByteArray jpeg =
        withSegment(encoded(patterned(300, 200), "jpeg", 95), exifOrientationSegment(6));
    // fitInside 0 decodes at full size. 100 fits the upright 200 x 300 picture inside 100 pixels,
    // giving 200 * 100 / 300 = 66.67, which is truncated to 66.
    for (const int fitInside : {0, 100}) {
        const Result<QImage> image = PictureDecoder::decode(jpeg, QString(), fitInside);
        ASSERT_TRUE(image.ok());
        EXPECT_EQ(image.value().size(), fitInside ? QSize(66, 100) : QSize(200, 300));
        const QImage& upright = image.value();
        // A quarter turn clockwise moves the red left edge to the top and the blue right edge to
        // the bottom. Sampling the middle column three rows in from each end checks both.
        EXPECT_GT(qRed(upright.pixel(upright.width() / 2, 3)), 180);
        EXPECT_GT(qBlue(upright.pixel(upright.width() / 2, upright.height() - 4)), 180);
    }
}

struct FitCase {
    int width, height, box;
};

class ScaledJpegDecode : public ::testing::TestWithParam<FitCase> {};

TEST_P(ScaledJpegDecode, MakesTheSizeGetSmallImageMakes) {
    const FitCase c = GetParam();
    const QByteArray jpeg = encoded(patterned(c.width, c.height), "jpeg", 90);
    const Result<QImage> whole = PictureDecoder::decode(jpeg);
    const Result<QImage> scaled = PictureDecoder::decode(jpeg, QString(), c.box);
    ASSERT_TRUE(whole.ok() && scaled.ok());
    // getSmallImage on the full decode is the reference; fittedSize and the reduced JPEG decode
    // must both give its size.
    const QSize expected = getSmallImage(whole.value(), c.box).size();
    EXPECT_EQ(PictureDecoder::fittedSize(QSize(c.width, c.height), c.box), expected);
    EXPECT_EQ(scaled.value().size(), expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScaledJpegDecode,
                         ::testing::Values(FitCase{1000, 600, 400}, FitCase{600, 1000, 400},
                                           FitCase{1001, 999, 400}, FitCase{800, 800, 400},
                                           FitCase{3000, 20, 400}, FitCase{390, 300, 400},
                                           FitCase{401, 100, 400}, FitCase{2400, 1800, 900}));

struct CopyCase {
    bool saveLarge;
    // Usable is a real folder, None passes an empty path, and Unwritable names a subfolder that is
    // never created.
    enum Folder { Usable, None, Unwritable } folder;
    QByteArray format;
    QSize size;
    const char* name;
};

class MakesACopy : public PictureFolder, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(MakesACopy, OfTheRightKindSizeAndNameWithItsId) {
    const CopyCase c = GetParam();
    // PNG bytes under a name that says otherwise: the content decides.
    const QString source =
        write(QStringLiteral("IMG_0042.HEIC"), encoded(patterned(2500, 1000), "png"));
    QTemporaryDir copies;
    const QString folder = c.folder == CopyCase::Usable ? copies.path()
                           : c.folder == CopyCase::None ? QString()
                                                        : copies.filePath(QStringLiteral("gone"));

    // With saveLarge false, the 2500 x 1000 source comes back as a 900 x 360 JPEG; with it set, as
    // a 2000 x 800 PNG. Both keep the ratio of 2.5.
    Result<std::unique_ptr<Container>> made = Container::getNewRegularFileWrapperContainerForImage(
        source, 12000, 8000, 0, c.saveLarge, folder);
    ASSERT_TRUE(made.ok()) << made.error().message.toStdString();
    const Container& copy = *made.value();
    // The stored name keeps the source's base name but takes the suffix of the format that was
    // actually written.
    EXPECT_EQ(copy.regularFileWrapperPrefferedName(), QString::fromUtf8(c.name));
    const Result<QByteArray> stored = copy.storedBytes();
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(PictureDecoder::formatOf(stored.value()), c.format);
    // The id is the MD5 of the stored bytes, so identical content gives identical ids.
    EXPECT_EQ(copy.md5(), md5HexString(stored.value()));
    EXPECT_EQ(copy.fullSizeImage().size(), c.size);
    // Only a usable folder receives a temporary file, with the same suffix as the name. Otherwise
    // the import still succeeds, with an empty path.
    if (c.folder == CopyCase::Usable) {
        EXPECT_EQ(QFileInfo(copy.tempImageFilePath()).absolutePath(),
                  QFileInfo(copies.path()).absoluteFilePath());
        EXPECT_EQ(QFileInfo(copy.tempImageFilePath()).suffix(),
                  QFileInfo(QString::fromUtf8(c.name)).suffix());
    } else {
        EXPECT_TRUE(copy.tempImageFilePath().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MakesACopy,
    ::testing::Values(CopyCase{false, CopyCase::Usable, "jpeg", QSize(900, 360), "IMG_0042.jpg"},
                      CopyCase{true, CopyCase::Usable, "png", QSize(2000, 800), "IMG_0042.png"},
                      CopyCase{false, CopyCase::None, "jpeg", QSize(900, 360), "IMG_0042.jpg"},
                      CopyCase{false, CopyCase::Unwritable, "jpeg", QSize(900, 360),
                               "IMG_0042.jpg"}));

TEST_F(PictureFolder, ImportsInInputOrderWhateverTheThreadCount) {
    // first is written twice, as a.jpg and d.jpg, so two inputs must share one id.
    const QByteArray first = encoded(patterned(900, 600, 40), "jpeg", 92);
    const QStringList paths = {
        write(QStringLiteral("a.jpg"), first),
        write(QStringLiteral("b.png"), encoded(patterned(700, 500, 90), "png")),
        write(QStringLiteral("c.jpg"), "not a picture"),
        write(QStringLiteral("d.jpg"), first),
        pathOf(QStringLiteral("missing.jpg")),
        write(QStringLiteral("f.jpg"), encoded(patterned(1600, 1200, 150), "jpeg", 92)),
        write(QStringLiteral("g.bmp"), encoded(patterned(300, 200, 200), "bmp")),
    };
    // c.jpg holds text and missing.jpg is never written, so indexes 2 and 4 fail.
    const std::vector<bool> expectedOk = {true, true, false, true, false, true, true};

    // The reference: one picture at a time through the single import.
    QStringList referenceIds;
    QTemporaryDir referenceFolder;
    for (const QString& path : paths) {
        const Result<std::unique_ptr<Container>> one =
            Container::getNewRegularFileWrapperContainerForImage(path, 12000, 8000, 0, false,
                                                                 referenceFolder.path());
        // A failed import leaves an empty id, which keeps the list aligned with paths.
        referenceIds.append(one.ok() ? one.value()->md5() : QString());
    }

    // One thread, eight threads and 0 as the count must all give the same answers.
    for (const int threadCount : {1, 8, 0}) {
        SCOPED_TRACE(threadCount);
        QTemporaryDir copies;
        TextLog reported;
        std::mutex handled;
        std::set<int> imported;
        // Little memory for many threads: decodes wait for each other, and the answers stay.
        MemoryBudget budget(48 * 1024 * 1024);
        const auto results = importPictures(
            paths, 12000, 8000, 0, false, copies.path(), budget, threadCount, &reported,
            [&](int index, const Container& container, const QImage& fullImage) {
                EXPECT_FALSE(fullImage.isNull());
                EXPECT_FALSE(container.dwgImage().isNull());
                const std::lock_guard<std::mutex> lock(handled);
                imported.insert(index);
            });

        // There is one result per path, in input order, failures included.
        ASSERT_EQ(results.size(), size_t(paths.size()));
        for (size_t i = 0; i < results.size(); ++i) {
            ASSERT_EQ(results[i].ok(), expectedOk[i]) << i;
            if (results[i].ok()) {
                EXPECT_EQ(results[i].value()->md5(), referenceIds[qsizetype(i)]) << i;
                EXPECT_EQ(results[i].value()->dwgImage().width(), 96) << i;
            } else {
                // Each failure's message names the file it is about.
                EXPECT_TRUE(results[i].error().message.contains(QFileInfo(paths[i]).fileName()));
            }
        }
        EXPECT_EQ(results[0].value()->md5(), results[3].value()->md5());
        EXPECT_NE(results[0].value()->md5(), results[5].value()->md5());
        // A running count of the pictures read, the unreadable ones left out.
        QStringList counts;
        // Five pictures are read, so the counts run from 1 to 5 in order whatever the thread
        // count.
        for (int n = 1; n <= 5; ++n) {
            counts << QStringLiteral("This will take a few minutes... %1").arg(n);
        }
        EXPECT_EQ(reported.texts, counts);
        EXPECT_EQ(imported, (std::set<int>{0, 1, 3, 5, 6}));
        // The budget must have been used, and its peak must never exceed its capacity.
        EXPECT_GT(budget.peak(), 0);
        EXPECT_LE(budget.peak(), budget.capacity());
    }

    TextLog nothing;
    MemoryBudget budget;
    // An empty list gives no results and reports nothing, even with eight threads.
    EXPECT_TRUE(
        importPictures({}, 12000, 8000, 0, false, QString(), budget, 8, &nothing).empty());
    EXPECT_TRUE(nothing.texts.isEmpty());
}

}  // namespace
}  // namespace quillon
