/*
 * Tests LibExifHelper::addExifDataTo, which reads a JPEG and writes its pixel size, colour space,
 * resolution and a credit comment as EXIF to a destination that may be the source itself. Results
 * are read back directly through libexif, and through JpegData to count EXIF segments. Failure
 * cases check that bad input, an unwritable target or failed allocations return an error while the
 * destination keeps its old bytes. The out-of-memory test passes a counting allocator through the
 * optional ExifMem argument.
 */
#include "document/libexifhelper.h"
#include "document/jpegdata.h"
#include "document/jpegmarker.h"
#include "document/pictureencoder.h"
#include "exiftestsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <libexif/exif-content.h>
#include <libexif/exif-utils.h>

#include <cstdlib>
#include <limits>

namespace quillon {
namespace {

using exiftest::CapturedLog;
using exiftest::qtJpeg;
using exiftest::testPicture;

// True only when the file opened and every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Gives an empty array when the file cannot be opened, so a missing file never compares equal to
// "kept".
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The EXIF details libexif finds in a file.
struct ReadDetails {
    // exif is null when libexif finds no EXIF data in the file.
    explicit ReadDetails(const QString& path)
        : exif(exif_data_new_from_file(path.toLocal8Bit().constData())) {}
    // Answers null rather than dereferencing when nothing was read.
    ExifEntry* entry(ExifIfd ifd, ExifTag tag) const {
        return exif ? exif_content_get_entry(exif->ifd[ifd], tag) : nullptr;
    }
    ExifByteOrder order() const { return exif_data_get_byte_order(exif.get()); }
    ExifDataPointer exif;
};

// Answers -1 when JpegData refuses the file, otherwise the number of sections holding parsed EXIF.
// A result of 1 after writing shows an old segment was replaced, not joined by a second one.
int exifSegments(const QString& path) {
    Result<JpegData> jpeg = JpegData::loadData(readFile(path));
    if (!jpeg) return -1;
    int count = 0;
    for (const JpegData::Section& s : jpeg.value().sections()) count += s.exif != nullptr;
    return count;
}

TEST(LibExifHelper, WritesSizeColourSpaceResolutionAndCredit) {
    QTemporaryDir dir;
    const QImage picture = testPicture();
    Result<QByteArray> encoded =
        PictureEncoder::encodeJpeg(picture, 90, Qt::white, PictureMetadata{150, "Old", "Old"});
    ASSERT_TRUE(encoded);
    // A file of Qt's without EXIF, and one of our encoder's whose EXIF segment gets replaced.
    for (const QByteArray& source : {qtJpeg(picture), encoded.value()}) {
        const QString in = dir.filePath("in.jpg");
        const QString out = dir.filePath("out.jpg");
        ASSERT_TRUE(writeFile(in, source));
        ASSERT_TRUE(LibExifHelper::addExifDataTo(in, out, 7200, 5400, 300));

        const ReadDetails d(out);
        ASSERT_TRUE(d.exif);
        struct NumberCase {
            ExifIfd ifd;
            ExifTag tag;
            ExifFormat format;
            quint32 value;
        };
        for (const NumberCase c :
             {NumberCase{EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION, EXIF_FORMAT_LONG, 7200},
              NumberCase{EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION, EXIF_FORMAT_LONG, 5400},
              NumberCase{EXIF_IFD_EXIF, EXIF_TAG_COLOR_SPACE, EXIF_FORMAT_SHORT, 1},
              NumberCase{EXIF_IFD_0, EXIF_TAG_RESOLUTION_UNIT, EXIF_FORMAT_SHORT, 2}}) {
            ExifEntry* e = d.entry(c.ifd, c.tag);
            ASSERT_NE(e, nullptr) << c.tag;
            EXPECT_EQ(e->format, c.format) << c.tag;
            // Values are read in the file's own byte order, so the checks hold whichever order the
            // writer chose.
            EXPECT_EQ(c.format == EXIF_FORMAT_LONG ? exif_get_long(e->data, d.order())
                                                   : exif_get_short(e->data, d.order()),
                      c.value)
                << c.tag;
        }
        for (ExifTag tag : {EXIF_TAG_X_RESOLUTION, EXIF_TAG_Y_RESOLUTION}) {
            ExifEntry* e = d.entry(EXIF_IFD_0, tag);
            ASSERT_NE(e, nullptr);
            ASSERT_EQ(e->format, EXIF_FORMAT_RATIONAL);
            // A resolution of 300 must be stored as the rational 300/1 for both X and Y.
            const ExifRational r = exif_get_rational(e->data, d.order());
            EXPECT_EQ(r.numerator, 300u);
            EXPECT_EQ(r.denominator, 1u);
        }
        ExifEntry* comment = d.entry(EXIF_IFD_EXIF, EXIF_TAG_USER_COMMENT);
        ASSERT_NE(comment, nullptr);
        EXPECT_EQ(comment->format, EXIF_FORMAT_UNDEFINED);
        // UserComment carries an 8-byte character-code prefix, "ASCII" and three NULs, then the
        // text. Comparing the full entry size also shows that no terminator is appended.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(comment->data), int(comment->size)),
                  QByteArray("ASCII\0\0\0", 8) +
                      "Mosaic created using Quillon software from https://quillon.app");

        EXPECT_EQ(exifSegments(out), 1);
        // Both images are converted to RGB32 so that only pixel values are compared; adding EXIF
        // must not change the picture.
        EXPECT_EQ(QImage(out).convertToFormat(QImage::Format_RGB32),
                  QImage::fromData(source).convertToFormat(QImage::Format_RGB32));
    }
}

TEST(LibExifHelper, WritesInPlace) {
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.jpg");
    ASSERT_TRUE(writeFile(path, qtJpeg(testPicture())));
    ASSERT_TRUE(LibExifHelper::addExifDataTo(path, path, 64, 48, 72));
    const ReadDetails d(path);
    ASSERT_NE(d.entry(EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION), nullptr);
    EXPECT_EQ(exifSegments(path), 1);
}

TEST(LibExifHelper, FailuresLeaveTheDestinationAsItWas) {
    QTemporaryDir dir;
    const QString jpeg = dir.filePath("picture.jpg");
    const QString png = dir.filePath("picture.png");
    const QString out = dir.filePath("out.jpg");
    ASSERT_TRUE(writeFile(jpeg, qtJpeg(testPicture())));
    ASSERT_TRUE(testPicture().save(png));
    ASSERT_TRUE(writeFile(out, "kept"));

    struct FailureCase {
        const char* name;
        QString source;
        qint64 width, height, resolution;
        QString destination;
    };
    // One more than a 32-bit EXIF LONG can hold, that is 2^32.
    const qint64 tooLarge = qint64(std::numeric_limits<quint32>::max()) + 1;
    for (const FailureCase& c :
         {FailureCase{"not a JPEG", png, 10, 10, 300, out},
          FailureCase{"missing", dir.filePath("absent.jpg"), 10, 10, 300, out},
          FailureCase{"no width", jpeg, 0, 10, 300, out},
          FailureCase{"negative height", jpeg, 10, -5, 300, out},
          FailureCase{"width past 32 bits", jpeg, tooLarge, 10, 300, out},
          FailureCase{"no resolution", jpeg, 10, 10, 0, out},
          FailureCase{"folder missing", jpeg, 10, 10, 300, dir.filePath("no/such/out.jpg")}}) {
        // Every case, including the missing-folder case that writes elsewhere, must leave the
        // "kept" file untouched and give a non-empty message.
        CapturedLog log;
        const Status status = LibExifHelper::addExifDataTo(c.source, c.destination, c.width,
                                                           c.height, c.resolution, log.get());
        ASSERT_FALSE(status) << c.name;
        EXPECT_FALSE(status.error().message.isEmpty()) << c.name;
        EXPECT_EQ(readFile(out), "kept") << c.name;
    }
}

// An allocator that fails once a number of allocations has been made.
struct FailingAllocator {
    // State is static because the C callbacks get no user pointer. Each call decrements left and
    // fails once it was at or below zero; with left = 2, two calls succeed and the third returns
    // null.
    static inline int left = 0;
    static void* alloc(ExifLong size) {
        if (left-- <= 0) return nullptr;
        return std::calloc(size, 1);
    }
    static void* realloc(void* p, ExifLong size) {
        if (left-- <= 0) return nullptr;
        return std::realloc(p, size);
    }
    static void free(void* p) { std::free(p); }
};

TEST(LibExifHelper, RunningOutOfMemoryIsAnErrorNotTheEnd) {
    QTemporaryDir dir;
    const QString in = dir.filePath("in.jpg");
    const QString out = dir.filePath("out.jpg");
    ASSERT_TRUE(writeFile(in, qtJpeg(testPicture())));
    FailingAllocator::left = 1;  // for the allocator itself
    ExifMemPointer mem(exif_mem_new(&FailingAllocator::alloc, &FailingAllocator::realloc,
                                    &FailingAllocator::free));
    ASSERT_TRUE(mem);

    bool succeeded = false;
    QStringList logged;
    // The allowance grows from zero until a whole write succeeds, up to 200 tries. Each failing
    // try must report memory or a write failure and leave no output file behind.
    for (int allowed = 0; allowed < 200 && !succeeded; ++allowed) {
        FailingAllocator::left = allowed;
        CapturedLog log;
        const Status status =
            LibExifHelper::addExifDataTo(in, out, 100, 100, 300, log.get(), mem.get());
        succeeded = status.ok();
        if (!succeeded) {
            EXPECT_TRUE(status.error().message.contains("memory") ||
                        status.error().message.contains("could not be written"))
                << allowed << ": " << status.error().message.toStdString();
            EXPECT_FALSE(QFile::exists(out)) << allowed;
            logged += log.messages;
        }
    }
    EXPECT_TRUE(succeeded);
    // The tag makers name themselves in the log when they give up.
    EXPECT_TRUE(logged.filter("create_tag").size() > 0) << logged.join("\n").toStdString();
    EXPECT_TRUE(logged.filter("init_tag").size() > 0) << logged.join("\n").toStdString();
}

}  // namespace
}  // namespace quillon
