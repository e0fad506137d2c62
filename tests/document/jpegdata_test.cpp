/*
 * Tests of JPEG segment parsing and writing. loadData splits bytes into sections, each with a
 * marker and, for an EXIF APP1 segment, a libexif object; setExifData inserts or replaces that
 * segment; saveData and saveFile turn the sections back into bytes. The tests build EXIF data by
 * hand, splice segments into Qt-encoded files, and feed broken and randomly damaged bytes. They
 * check that every refusal carries the single specification error message and that the message
 * also reaches the captured log. Marker name and description lookups are checked against a table
 * of known and unknown marker bytes.
 */
#include "document/jpegdata.h"
#include "document/jpegmarker.h"
#include "document/pictureencoder.h"
#include "exiftestsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <libexif/exif-content.h>
#include <libexif/exif-utils.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace quillon {
namespace {

using exiftest::CapturedLog;
using exiftest::qtJpeg;
using exiftest::testPicture;

// A new EXIF data object with one ASCII ImageDescription of the given text.
ExifDataPointer exifWithDescription(const QByteArray& text) {
    // The entry joins IFD 0 before exif_entry_initialize, so libexif initializes it as part of
    // this data object rather than as a loose entry.
    ExifDataPointer exif(exif_data_new());
    ExifEntryPointer entry(exif_entry_new());
    exif_content_add_entry(exif->ifd[EXIF_IFD_0], entry.get());
    exif_entry_initialize(entry.get(), EXIF_TAG_IMAGE_DESCRIPTION);
    ExifMemPointer mem(exif_mem_new_default());
    // Initialization leaves a default value, so the buffer is resized to the text plus a
    // terminating NUL. For "first" that is 6 bytes, and both size and components become 6 because
    // an ASCII component is one byte.
    entry->data = static_cast<unsigned char*>(
        exif_mem_realloc(mem.get(), entry->data, ExifLong(text.size() + 1)));
    std::memcpy(entry->data, text.constData(), std::size_t(text.size()));
    entry->data[text.size()] = '\0';
    entry->size = unsigned(text.size() + 1);
    entry->components = entry->size;
    return exif;
}

// Answers an empty string when IFD 0 has no ImageDescription. Otherwise the value is formatted
// into a 256-byte buffer, so longer text comes back cut short.
QString descriptionOf(ExifData* exif) {
    ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_IMAGE_DESCRIPTION);
    if (!entry) return {};
    char value[256] = {};
    return QString::fromUtf8(exif_entry_get_value(entry, value, sizeof value));
}

// One marker per parsed section, in file order, so tests can compare a file's layout without
// looking at segment contents.
std::vector<quint8> markersOf(const JpegData& jpeg) {
    std::vector<quint8> markers;
    for (const JpegData::Section& s : jpeg.sections()) markers.push_back(s.marker);
    return markers;
}

// A segment as it stands in a file.
QByteArray segment(quint8 marker, const QByteArray& content) {
    QByteArray bytes;
    bytes.append(char(0xFF)).append(char(marker));
    // The big-endian length counts its own two bytes, so 10 bytes of content give a length of 12,
    // written as 0x00 0x0C.
    bytes.append(char((content.size() + 2) >> 8)).append(char((content.size() + 2) & 0xFF));
    return bytes + content;
}

// The table mixes named markers, standalone ones that carry no length (RST3, SOI, EOI, TEM), and
// three bytes with no name. isJpegMarker must be true exactly when a name exists.
TEST(JpegMarker, NamesAndDescriptions) {
    struct MarkerCase {
        quint8 marker;
        const char* name;
        const char* description;
        bool standalone;
    };
    for (const MarkerCase c : {MarkerCase{0xC1, "SOF1", "Encoding (extended sequential)", false},
                               MarkerCase{0xC4, "DHT", "Define Huffman table", false},
                               MarkerCase{0xD3, "RST3", "Restart 3", true},
                               MarkerCase{0xD8, "SOI", "Start of image", true},
                               MarkerCase{0xD9, "EOI", "End of image", true},
                               MarkerCase{0xDA, "SOS", "Start of scan", false},
                               MarkerCase{0xED, "APP13", "Application segment 13", false},
                               MarkerCase{0xFE, "COM", "Comment", false},
                               MarkerCase{0x01, "TEM", "Temporary use in arithmetic coding", true},
                               MarkerCase{0x00, "", "", false}, MarkerCase{0xBF, "", "", false},
                               MarkerCase{0xFF, "", "", false}}) {
        EXPECT_EQ(jpegMarkerName(c.marker), c.name) << int(c.marker);
        EXPECT_EQ(jpegMarkerDescription(c.marker), c.description) << int(c.marker);
        EXPECT_EQ(isJpegMarker(c.marker), *c.name != '\0') << int(c.marker);
        EXPECT_EQ(isStandaloneJpegMarker(c.marker), c.standalone) << int(c.marker);
    }
}

// Both baseline and progressive Qt output must come back byte for byte. This requires that
// everything from the first SOS onward stays in that section, and Qt's files carry no EXIF.
TEST(JpegData, WritesBackTheVeryBytesItRead) {
    for (bool progressive : {false, true}) {
        const QByteArray file = qtJpeg(testPicture(), progressive);
        Result<JpegData> jpeg = JpegData::loadData(file);
        ASSERT_TRUE(jpeg) << progressive;
        const std::vector<quint8> markers = markersOf(jpeg.value());
        EXPECT_EQ(markers.front(), JpegMarker::SOI);
        EXPECT_EQ(markers.back(), JpegMarker::SOS);
        EXPECT_EQ(jpeg.value().exifData(), nullptr);
        // A progressive file's later scans stay in the first scan's image data.
        EXPECT_EQ(std::count(markers.begin(), markers.end(), JpegMarker::SOS), 1);
        Result<QByteArray> written = jpeg.value().saveData();
        ASSERT_TRUE(written);
        EXPECT_EQ(written.value(), file) << progressive;
    }
}

TEST(JpegData, ExifGoesInAsTheSecondSegmentAndIsReplacedLater) {
    const QImage picture = testPicture();
    const QByteArray file = qtJpeg(picture, true);
    Result<JpegData> jpeg = JpegData::loadData(file);
    ASSERT_TRUE(jpeg);
    const std::size_t count = jpeg.value().sections().size();

    // The first setExifData adds an APP1 right after SOI, so the count rises by one. The second
    // replaces that segment rather than adding another. Passing null afterwards leaves the segment
    // in place: the count stays at count + 1 and the saved file still says "second".
    ExifDataPointer first = exifWithDescription("first");
    jpeg.value().setExifData(first.get());
    ASSERT_EQ(jpeg.value().sections().size(), count + 1);
    EXPECT_EQ(jpeg.value().sections()[1].marker, JpegMarker::APP1);
    ExifDataPointer second = exifWithDescription("second");
    jpeg.value().setExifData(second.get());
    jpeg.value().setExifData(nullptr);
    EXPECT_EQ(jpeg.value().sections().size(), count + 1);

    Result<QByteArray> written = jpeg.value().saveData();
    ASSERT_TRUE(written);
    // The picture is untouched and libexif finds the new details in the file.
    EXPECT_EQ(QImage::fromData(written.value(), "JPEG"), QImage::fromData(file, "JPEG"));
    ExifDataPointer read(
        exif_data_new_from_data(reinterpret_cast<const uchar*>(written.value().constData()),
                                unsigned(written.value().size())));
    EXPECT_EQ(descriptionOf(read.get()), "second");

    // Read back, the segment is parsed again; a container without segments takes it first.
    Result<JpegData> again = JpegData::loadData(written.value());
    ASSERT_TRUE(again);
    EXPECT_EQ(descriptionOf(again.value().exifData()), "second");
    // A default JpegData has no SOI, so the EXIF segment becomes its only section.
    JpegData empty;
    empty.setExifData(first.get());
    EXPECT_EQ(markersOf(empty), std::vector<quint8>{JpegMarker::APP1});
}

TEST(JpegData, OtherApplicationSegmentsAndFillBytesSurvive) {
    const QByteArray file = qtJpeg(testPicture());
    // The content is a namespace string, a NUL, then the packet. Subtracting one from sizeof drops
    // only the literal's final NUL and keeps the embedded one.
    static const char xmpContent[] = "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>";
    const QByteArray xmp = segment(JpegMarker::APP1, QByteArray(xmpContent, sizeof xmpContent - 1));
    // SOI, fill bytes, an XMP segment, then the rest of the file.
    const QByteArray withXmp = file.left(2) + QByteArray(3, char(0xFF)) + xmp + file.mid(2);
    Result<JpegData> jpeg = JpegData::loadData(withXmp);
    ASSERT_TRUE(jpeg);
    // This APP1 is not read as EXIF, so exifData stays null. setExifData then adds its own segment
    // while the spliced XMP bytes, fill bytes aside, come through unchanged.
    EXPECT_EQ(jpeg.value().exifData(), nullptr);
    ExifDataPointer exif = exifWithDescription("details");
    jpeg.value().setExifData(exif.get());
    Result<QByteArray> written = jpeg.value().saveData();
    ASSERT_TRUE(written);
    EXPECT_TRUE(written.value().contains(xmp));
    EXPECT_FALSE(QImage::fromData(written.value(), "JPEG").isNull());
}

TEST(JpegData, BytesThatBreakTheMarkerRulesAreRefusedAndLogged) {
    const QByteArray file = qtJpeg(testPicture());
    // Cases cover: no marker at the start, only fill bytes, a byte after 0xFF that names no
    // marker, a length that is cut short or below two, a length running past the data, and
    // non-marker bytes after SOI.
    const std::vector<std::pair<const char*, QByteArray>> broken = {
        {"empty", QByteArray()},
        {"no marker first", QByteArray("\x00\xFF\xD8", 3)},
        {"fill bytes only", QByteArray("\xFF\xFF\xFF", 3)},
        {"not a marker", QByteArray("\xFF\xD8\xFF\x00", 4)},
        {"length cut off", QByteArray("\xFF\xD8\xFF\xE0\x00", 5)},
        {"length below two", QByteArray("\xFF\xD8\xFF\xE0\x00\x01", 6)},
        {"length past the end", file.left(15)},
        {"junk between segments", file.left(2) + "junk" + file.mid(2)},
    };
    for (const auto& [name, bytes] : broken) {
        CapturedLog log;
        const Result<JpegData> jpeg = JpegData::loadData(bytes, log.get());
        // Each case must fail with the same message, and the log must hold exactly that one line,
        // not one per parsing step.
        ASSERT_FALSE(jpeg) << name;
        EXPECT_EQ(jpeg.error().message, "Data does not follow JPEG specification.") << name;
        EXPECT_EQ(log.messages, QStringList({"Data does not follow JPEG specification."})) << name;
    }

    // EXIF data that libexif cannot make sense of is no reason to refuse the file.
    const QByteArray junkExif = segment(
        JpegMarker::APP1, QByteArray("Exif\0\0", 6) + QByteArray("II*\0\x08\0\0\0\xFF\xFF", 10));
    Result<JpegData> jpeg = JpegData::loadData(file.left(2) + junkExif + file.mid(2));
    ASSERT_TRUE(jpeg);
    EXPECT_NE(jpeg.value().exifData(), nullptr);

    // A file that ends at EOI without scan is read; what trails EOI is not kept.
    Result<JpegData> bare = JpegData::loadData(QByteArray("\xFF\xD8\xFF\xD9trailing", 12));
    ASSERT_TRUE(bare);
    // The sections are only SOI and EOI, so the trailing bytes are not written back on save.
    EXPECT_EQ(markersOf(bare.value()), (std::vector<quint8>{JpegMarker::SOI, JpegMarker::EOI}));
}

TEST(JpegData, DamagedFilesLoadOrAreRefusedButNeverHurt) {
    // A file of our encoder's, whose EXIF segment libexif parses, damaged a few bytes at a time
    // in its segments.
    Result<QByteArray> encoded = PictureEncoder::encodeJpeg(testPicture(), 80, Qt::white,
                                                            PictureMetadata{300, "Soft", "Words"});
    ASSERT_TRUE(encoded);
    const QByteArray file = encoded.value();
    // The damage is confined to bytes before the first SOS, where the segment structure and the
    // EXIF segment lie; at least 100 such bytes must exist.
    const qsizetype headerEnd = file.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(headerEnd, 100);
    // The fixed seed makes the 400 rounds repeatable. Each round overwrites one to four header
    // bytes with random values.
    std::mt19937 random(7);
    int loaded = 0;
    for (int round = 0; round < 400; ++round) {
        QByteArray damaged = file;
        const int changes = 1 + int(random() % 4);
        for (int i = 0; i < changes; ++i) {
            damaged[qsizetype(random() % quint32(headerEnd))] = char(random() & 0xFF);
        }
        Result<JpegData> jpeg = JpegData::loadData(damaged);
        if (!jpeg) {
            EXPECT_EQ(jpeg.error().message, "Data does not follow JPEG specification.");
            continue;
        }
        // Files that still load are saved and dumped so those paths meet odd sections too. Only a
        // crash or a different error message fails the test, and at least one round must load.
        ++loaded;
        (void)jpeg.value().saveData();
        (void)jpeg.value().dump();
    }
    EXPECT_GT(loaded, 0);
}

TEST(JpegData, ExifTooLargeForItsSegmentIsNotWrittenAndTheOldFileStays) {
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.jpg");
    const QByteArray file = qtJpeg(testPicture());
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    Result<JpegData> jpeg = JpegData::loadFile(path);
    ASSERT_TRUE(jpeg);
    // Seventy thousand bytes of description cannot fit a segment whose two-byte length stops at
    // 65535. saveData must refuse and name APP1, and saveFile must leave the file on disk
    // unchanged.
    ExifDataPointer huge = exifWithDescription(QByteArray(70000, 'x'));
    jpeg.value().setExifData(huge.get());
    const Result<QByteArray> bytes = jpeg.value().saveData();
    ASSERT_FALSE(bytes);
    EXPECT_TRUE(bytes.error().message.contains("APP1")) << bytes.error().message.toStdString();
    EXPECT_FALSE(jpeg.value().saveFile(path));
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), file);

    // Saving into a missing folder, loading an absent file and loading a folder must each fail.
    EXPECT_FALSE(jpeg.value().saveFile(dir.filePath("missing/folder/picture.jpg")));
    EXPECT_FALSE(JpegData::loadFile(dir.filePath("absent.jpg")));
    EXPECT_FALSE(JpegData::loadFile(dir.path()));
}

TEST(JpegData, DumpNamesTheSegmentsAndTheTags) {
    Result<JpegData> jpeg = JpegData::loadData(qtJpeg(testPicture()));
    ASSERT_TRUE(jpeg);
    ExifDataPointer exif = exifWithDescription("described");
    jpeg.value().setExifData(exif.get());
    const QString dump = jpeg.value().dump();
    // The dump header states the size that saveData yields for the same object after setExifData,
    // so the expected number is taken from saveData.
    const int size = int(jpeg.value().saveData().value().size());
    EXPECT_TRUE(dump.startsWith(QString("Dumping JPEG data (%1 bytes of data)...\n").arg(size)));
    for (const char* part : {"SOI", "Start of image", "APP1", "ImageDescription", "described",
                             "bytes of image data"}) {
        EXPECT_TRUE(dump.contains(part)) << part;
    }
}

}  // namespace
}  // namespace quillon
