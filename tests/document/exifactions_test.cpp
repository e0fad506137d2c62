/*
 * Tests the EXIF helpers in ExifActions: reading tag and IFD names from text, setting values with
 * checks, removing tags, describing the data as text, XML, a summary or a table, saving a
 * thumbnail, and writing EXIF into a JPEG and reading it back. Each test builds its own ExifData
 * with newExif and sets entries through actionSetValue. It then reads them back through valueOf,
 * which shows them as libexif formats them. CapturedLog collects what the helpers log, so tests
 * can check the exact messages and that each failure is reported.
 */
#include "document/exifactions.h"
#include "document/jpegdata.h"
#include "exiftestsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <libexif/exif-content.h>
#include <libexif/exif-utils.h>

#include <cstdlib>
#include <cstring>

namespace quillon {
namespace {

using exiftest::CapturedLog;
using exiftest::qtJpeg;
using exiftest::testPicture;

// Empty EXIF data in Motorola (big-endian) byte order, owned by the returned pointer.
ExifDataPointer newExif() {
    ExifDataPointer exif(exif_data_new());
    exif_data_set_byte_order(exif.get(), EXIF_BYTE_ORDER_MOTOROLA);
    return exif;
}

QString valueOf(ExifData* exif, ExifIfd ifd, ExifTag tag) {
    ExifEntry* entry = exif_content_get_entry(exif->ifd[ifd], tag);
    if (!entry) return QStringLiteral("<none>");
    char value[256] = {};
    return QString::fromUtf8(exif_entry_get_value(entry, value, sizeof value));
}

// True only when the file opened and every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Numbers may be hex with either prefix case or decimal, and names are trimmed. Both
// "GPSVersionID" and "0" give tag 0. Anything above 0xFFFF (0x10000, 65536), trailing junk, a bare
// "0x" and empty text give no tag.
TEST(ExifText, TagsFromNumbersAndNames) {
    struct TagCase {
        const char* text;
        std::optional<ExifTag> tag;
    };
    for (const TagCase c :
         {TagCase{"0x0128", EXIF_TAG_RESOLUTION_UNIT}, TagCase{"0X11a", EXIF_TAG_X_RESOLUTION},
          TagCase{"296", EXIF_TAG_RESOLUTION_UNIT},
          TagCase{"ResolutionUnit", EXIF_TAG_RESOLUTION_UNIT},
          TagCase{" UserComment ", EXIF_TAG_USER_COMMENT}, TagCase{"GPSVersionID", ExifTag(0)},
          TagCase{"0", ExifTag(0)}, TagCase{"NoSuchTag", std::nullopt},
          TagCase{"0x10000", std::nullopt}, TagCase{"65536", std::nullopt},
          TagCase{"12abc", std::nullopt}, TagCase{"0x", std::nullopt}, TagCase{"", std::nullopt}}) {
        // Streaming the text names the failing case in the test output.
        EXPECT_EQ(ExifActions::tagFromText(c.text), c.tag) << c.text;
    }

    // IFD names match without regard to case; "3" names no IFD.
    EXPECT_EQ(ExifActions::ifdFromText("EXIF"), EXIF_IFD_EXIF);
    EXPECT_EQ(ExifActions::ifdFromText("gps"), EXIF_IFD_GPS);
    EXPECT_EQ(ExifActions::ifdFromText("0"), EXIF_IFD_0);
    EXPECT_EQ(ExifActions::ifdFromText("Interoperability"), EXIF_IFD_INTEROPERABILITY);
    EXPECT_EQ(ExifActions::ifdFromText("3"), std::nullopt);

    // cappedLength counts 0 for null and otherwise stops at the cap, so "abc" gives 2 under a cap
    // of 2 and 3 under a cap of 10.
    EXPECT_EQ(ExifActions::cappedLength(nullptr, 5), 0u);
    EXPECT_EQ(ExifActions::cappedLength("abc", 2), 2u);
    EXPECT_EQ(ExifActions::cappedLength("abc", 10), 3u);
    EXPECT_EQ(ExifActions::textOrEmpty(nullptr), "");
    EXPECT_EQ(ExifActions::textOrEmpty("text"), "text");
}

// The cases run in order on one ExifData, so a rejected value must leave the last accepted one in
// place: after "150" succeeds, "1 2", "a/b" and "1/2/3" still show 150.
TEST(ExifActions, ValuesFromTextAreCheckedBeforeTheyAreSet) {
    ExifDataPointer exif = newExif();
    struct SetCase {
        ExifIfd ifd;
        ExifTag tag;
        const char* text;
        bool ok;
        const char* shown;  // the value libexif shows afterwards
    };
    for (const SetCase c : {
             // A rational written as "300/1" is shown as "300". Resolution unit 3 is shown as
             // "Centimeter". 70000 does not fit a 16-bit short and -1 is negative, so both are
             // refused. 4294967295, the largest 32-bit value, fits the pixel dimension. An empty
             // description is accepted.
             SetCase{EXIF_IFD_0, EXIF_TAG_X_RESOLUTION, "300/1", true, "300"},
             SetCase{EXIF_IFD_0, EXIF_TAG_X_RESOLUTION, "150", true, "150"},
             SetCase{EXIF_IFD_0, EXIF_TAG_X_RESOLUTION, "1 2", false, "150"},
             SetCase{EXIF_IFD_0, EXIF_TAG_X_RESOLUTION, "a/b", false, "150"},
             SetCase{EXIF_IFD_0, EXIF_TAG_X_RESOLUTION, "1/2/3", false, "150"},
             SetCase{EXIF_IFD_0, EXIF_TAG_RESOLUTION_UNIT, "3", true, "Centimeter"},
             SetCase{EXIF_IFD_0, EXIF_TAG_RESOLUTION_UNIT, "70000", false, "Centimeter"},
             SetCase{EXIF_IFD_0, EXIF_TAG_RESOLUTION_UNIT, "-1", false, "Centimeter"},
             SetCase{EXIF_IFD_0, EXIF_TAG_RESOLUTION_UNIT, "", false, "Centimeter"},
             SetCase{EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION, "4294967295", true, "4294967295"},
             SetCase{EXIF_IFD_0, EXIF_TAG_IMAGE_DESCRIPTION, "Hello, mosaic", true,
                     "Hello, mosaic"},
             SetCase{EXIF_IFD_0, EXIF_TAG_IMAGE_DESCRIPTION, "", true, ""},
         }) {
        // A fresh log for each case, so messages from one case cannot satisfy the next.
        CapturedLog log;
        const Status status =
            ExifActions::actionSetValue(exif.get(), c.ifd, c.tag, c.text, log.get());
        EXPECT_EQ(status.ok(), c.ok) << c.text;
        // Every refusal must carry a message saying why.
        if (!status) {
            EXPECT_FALSE(status.error().message.isEmpty());
        }
        EXPECT_EQ(valueOf(exif.get(), c.ifd, c.tag), c.shown) << c.text;
    }

    // A tag libexif does not know in the IFD cannot be made.
    CapturedLog log;
    // Tag 0xABCD is unknown to libexif in IFD 0, so setting it fails, creates no entry and logs
    // under the domain "exif".
    EXPECT_FALSE(
        ExifActions::actionSetValue(exif.get(), EXIF_IFD_0, ExifTag(0xABCD), "1", log.get()));
    EXPECT_EQ(exif_content_get_entry(exif->ifd[EXIF_IFD_0], ExifTag(0xABCD)), nullptr);
    EXPECT_FALSE(log.messages.isEmpty());
    EXPECT_EQ(log.domains.value(0), "exif");
}

// The same tag is set in IFD 0 and IFD 1 so that removing it from one IFD can be told apart from
// removing it from all.
TEST(ExifActions, RemovingFromOneIfdOrFromAll) {
    ExifDataPointer exif = newExif();
    for (ExifIfd ifd : {EXIF_IFD_0, EXIF_IFD_1}) {
        ASSERT_TRUE(
            ExifActions::actionSetValue(exif.get(), ifd, EXIF_TAG_X_RESOLUTION, "72", nullptr));
    }
    EXPECT_TRUE(
        ExifActions::actionRemoveTag(exif.get(), EXIF_IFD_1, EXIF_TAG_X_RESOLUTION, nullptr));
    EXPECT_EQ(valueOf(exif.get(), EXIF_IFD_1, EXIF_TAG_X_RESOLUTION), "<none>");
    EXPECT_EQ(valueOf(exif.get(), EXIF_IFD_0, EXIF_TAG_X_RESOLUTION), "72");
    // Removing a tag that is no longer there fails.
    EXPECT_FALSE(
        ExifActions::actionRemoveTag(exif.get(), EXIF_IFD_1, EXIF_TAG_X_RESOLUTION, nullptr));
    ASSERT_TRUE(
        ExifActions::actionSetValue(exif.get(), EXIF_IFD_1, EXIF_TAG_X_RESOLUTION, "72", nullptr));
    // With no IFD given, the tag goes from every IFD that holds it.
    EXPECT_TRUE(
        ExifActions::actionRemoveTag(exif.get(), std::nullopt, EXIF_TAG_X_RESOLUTION, nullptr));
    EXPECT_EQ(valueOf(exif.get(), EXIF_IFD_0, EXIF_TAG_X_RESOLUTION), "<none>");
    EXPECT_EQ(valueOf(exif.get(), EXIF_IFD_1, EXIF_TAG_X_RESOLUTION), "<none>");
}

TEST(ExifActions, DescriptionsOfTheData) {
    ExifDataPointer exif = newExif();
    ASSERT_TRUE(
        ExifActions::actionSetValue(exif.get(), EXIF_IFD_0, EXIF_TAG_X_RESOLUTION, "300", nullptr));
    ASSERT_TRUE(ExifActions::actionSetValue(exif.get(), EXIF_IFD_0, EXIF_TAG_IMAGE_DESCRIPTION,
                                            "Fish & <chips>", nullptr));

    Result<QString> shown =
        ExifActions::actionShowTag(exif.get(), std::nullopt, EXIF_TAG_X_RESOLUTION);
    ASSERT_TRUE(shown);
    // The form is the tag's title, the IFD in parentheses, then the value and a newline.
    EXPECT_EQ(shown.value(), "X-Resolution (0): 300\n");
    // Asking in an IFD that lacks the tag fails, and so does asking for a tag that was never set.
    EXPECT_FALSE(ExifActions::actionShowTag(exif.get(), EXIF_IFD_1, EXIF_TAG_X_RESOLUTION));
    EXPECT_FALSE(ExifActions::actionShowTag(exif.get(), std::nullopt, EXIF_TAG_ARTIST));

    const QString xml = ExifActions::actionTagListXml(exif.get());
    EXPECT_TRUE(xml.startsWith("<exif>\n"));
    EXPECT_TRUE(xml.endsWith("</exif>\n"));
    EXPECT_TRUE(xml.contains("\t<XResolution>300</XResolution>\n"));
    // XML escapes the ampersand and the angle brackets of the value.
    EXPECT_TRUE(xml.contains("<ImageDescription>Fish &amp; &lt;chips&gt;</ImageDescription>"));

    const QString summary = ExifActions::actionShowSummary(exif.get());
    // The summary pads the title to a column before the bar, and says nothing of a thumbnail when
    // there is none.
    EXPECT_TRUE(summary.contains("X-Resolution        |300\n")) << summary.toStdString();
    EXPECT_FALSE(summary.contains("thumbnail"));

    // The table has a row for every known tag; the ones present are starred in their IFD.
    const QString table = ExifActions::actionTagTable(exif.get());
    const QStringList lines = table.split('\n', Qt::SkipEmptyParts);
    // Every known tag gets a row. The XResolution row carries its hex number, a star in the IFD 0
    // column and a dash in the next. With no data there are no stars at all.
    EXPECT_GT(lines.size(), 100);
    const QStringList xRow = lines.filter(QRegularExpression("^0x011a XResolution "));
    ASSERT_EQ(xRow.size(), 1);
    EXPECT_TRUE(xRow[0].contains(QRegularExpression("XResolution +\\* +-")))
        << xRow[0].toStdString();
    EXPECT_FALSE(ExifActions::actionTagTable(nullptr).contains('*'));

    // Data without a MakerNote says so instead of failing.
    EXPECT_TRUE(ExifActions::actionMnote(exif.get()).contains("no MakerNote"));
}

TEST(ExifActions, ThumbnailsAreSavedWhenThereIsOne) {
    QTemporaryDir dir;
    ExifDataPointer exif = newExif();
    // With no thumbnail the save fails and creates no file.
    EXPECT_FALSE(ExifActions::actionSaveThumb(exif.get(), dir.filePath("thumb.jpg"), nullptr));
    EXPECT_FALSE(QFile::exists(dir.filePath("thumb.jpg")));

    const QByteArray thumbnail = qtJpeg(testPicture(16, 12));
    // The data frees its thumbnail with libexif's default allocator, which is malloc's.
    exif->data = static_cast<unsigned char*>(std::malloc(std::size_t(thumbnail.size())));
    std::memcpy(exif->data, thumbnail.constData(), std::size_t(thumbnail.size()));
    // The size must match the buffer, since the saved file is compared byte for byte with it.
    exif->size = unsigned(thumbnail.size());

    CapturedLog log;
    const QString path = dir.filePath("thumb.jpg");
    ASSERT_TRUE(ExifActions::actionSaveThumb(exif.get(), path, log.get()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), thumbnail);
    // Success logs exactly one message naming the written path.
    EXPECT_EQ(log.messages, QStringList({QString("Wrote file '%1'.").arg(path)}));
    EXPECT_TRUE(
        ExifActions::actionShowSummary(exif.get())
            .contains(QString("EXIF data contains a thumbnail (%1 bytes).").arg(thumbnail.size())));
}

TEST(ExifActions, SavingIntoAJpegAndLoadingItAgain) {
    QTemporaryDir dir;
    const QString in = dir.filePath("in.jpg");
    const QString out = dir.filePath("out.jpg");
    // The input is Qt's JPEG, which holds no EXIF, so any EXIF found in the output came from the
    // save.
    ASSERT_TRUE(writeFile(in, qtJpeg(testPicture())));
    ExifDataPointer exif = newExif();
    ASSERT_TRUE(
        ExifActions::actionSetValue(exif.get(), EXIF_IFD_0, EXIF_TAG_ARTIST, "Someone", nullptr));

    CapturedLog log;
    ASSERT_TRUE(ExifActions::actionSaveExif(exif.get(), in, out, log.get()));
    EXPECT_EQ(log.messages, QStringList({QString("Wrote file '%1'.").arg(out)}));

    Result<QByteArray> bytes = ExifActions::readFile(out);
    ASSERT_TRUE(bytes);
    // The written file is fed whole to a libexif loader and the data taken back out of it.
    ExifLoaderPointer loader(exif_loader_new());
    exif_loader_write(loader.get(), reinterpret_cast<unsigned char*>(bytes.value().data()),
                      unsigned(bytes.value().size()));
    ExifDataPointer read = ExifActions::exifDataFromLoader(loader.get());
    ASSERT_TRUE(read);
    EXPECT_EQ(valueOf(read.get(), EXIF_IFD_0, EXIF_TAG_ARTIST), "Someone");

    // A file without EXIF gives the loader nothing; neither does a missing file.
    Result<QByteArray> plain = ExifActions::readFile(in);
    ASSERT_TRUE(plain);
    ExifLoaderPointer empty(exif_loader_new());
    exif_loader_write(empty.get(), reinterpret_cast<unsigned char*>(plain.value().data()),
                      unsigned(plain.value().size()));
    // A loader that met no EXIF yields a null pointer.
    EXPECT_FALSE(ExifActions::exifDataFromLoader(empty.get()));
    // Reading a missing file fails instead of returning empty bytes.
    EXPECT_FALSE(ExifActions::readFile(dir.filePath("absent.jpg")));
}

// A 70000-character description pushes the EXIF block past the 65533 bytes allowed.
TEST(ExifActions, TooMuchExifDataIsLoggedAndNotWritten) {
    QTemporaryDir dir;
    const QString in = dir.filePath("in.jpg");
    ASSERT_TRUE(writeFile(in, qtJpeg(testPicture())));
    ExifDataPointer exif = newExif();
    ASSERT_TRUE(ExifActions::actionSetValue(exif.get(), EXIF_IFD_0, EXIF_TAG_IMAGE_DESCRIPTION,
                                            QString(70000, 'x'), nullptr));
    CapturedLog log;
    // Input and output are the same path, so a partial write would show in the file checked below.
    const Status status = ExifActions::actionSaveExif(exif.get(), in, in, log.get());
    ASSERT_FALSE(status);
    ASSERT_EQ(log.messages.size(), 1);
    EXPECT_TRUE(log.messages[0].startsWith("Too much EXIF data ("));
    EXPECT_TRUE(log.messages[0].endsWith(" bytes). Only 65533 bytes are allowed."));
    // The status carries the same text as the single logged message.
    EXPECT_EQ(status.error().message, log.messages[0]);
    QFile file(in);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file must still equal a freshly made JPEG of the same picture, so nothing was written.
    EXPECT_EQ(file.readAll(), qtJpeg(testPicture()));
}

}  // namespace
}  // namespace quillon
