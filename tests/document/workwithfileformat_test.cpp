/*
 * Pins, byte by byte, the envelope WorkWithFileFormat writes around a payload, and what the reader
 * answers on it. The layout starts with eight magic bytes and a version byte at 8. A 32-byte
 * position text at 10 holds the payload's offset and length as decimal numbers, each followed by a
 * comma. Zero fill runs up to 170, then come the MD5 of bytes 0..169 at 170, the MD5 of the
 * payload at 186, and the payload from 202. Damaged, cut and crafted envelopes must be refused
 * with the corrupt-file message, and readFile reads only regular files within a size cap.
 */
#include "document/workwithfileformat.h"

#include "base/md5.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <optional>
#include <vector>

namespace quillon {
namespace {

const QString corruptText = QStringLiteral("This file is corrupt and can't be opened.");
const QString newerText = QStringLiteral(
    "This file has been created using a more recent version of Quillon than yours. Please update "
    "to the latest version of Quillon to open this file.");

// Byte i is (i * 131 + 7) mod 256, so i = 0, 1, 2 give 7, 138, 13. Since 131 is odd, each run of
// 256 bytes holds every value once.
QByteArray samplePayload(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) bytes[i] = char((i * 131 + 7) & 0xFF);
    return bytes;
}

// A header whose bytes were changed on purpose gets a matching digest again, so that the checks
// behind the header digest are reached.
void resealHeader(QByteArray& envelope) {
    envelope.replace(170, 16, nsdataMD5(envelope.first(170)));
}

QByteArray withPositionText(QByteArray envelope, const QByteArray& text) {
    // The field is 32 bytes at offset 10. Longer texts are cut to 32 and shorter ones padded with
    // NUL, which then reads as the text's end.
    QByteArray field = text.left(32);
    field.append(32 - field.size(), '\0');
    envelope.replace(10, 32, field);
    resealHeader(envelope);
    return envelope;
}

// Collects every position at which XOR-ing that one byte with the mask still leaves a valid
// envelope, so an empty result means each such change is caught. A mask of 0 would change nothing
// and return every position.
std::vector<int> acceptedDamage(const QByteArray& envelope, int xorMask) {
    std::vector<int> accepted;
    for (int i = 0; i < envelope.size(); ++i) {
        QByteArray damaged = envelope;
        damaged[i] = char(damaged[i] ^ xorMask);
        if (WorkWithFileFormat::containsValidFileFormat(damaged)) accepted.push_back(i);
    }
    return accepted;
}

TEST(WorkWithFileFormat, WritesTheHeaderByteByByte) {
    const QByteArray payload = samplePayload(5120);
    const QByteArray envelope = WorkWithFileFormat::getFileDataForActualJsonData(payload);

    // The size is the 202 header bytes plus the 5120-byte payload.
    ASSERT_EQ(envelope.size(), 5322);
    EXPECT_EQ(envelope.first(10).toHex(), QByteArray("8610aa2431a6be5a0800"));
    // The position text names the payload's offset and length, 202 and 5120, each ended by a
    // comma.
    EXPECT_EQ(envelope.sliced(10, 9), QByteArray("202,5120,"));
    EXPECT_EQ(envelope.sliced(19, 170 - 19), QByteArray(170 - 19, '\0'));
    EXPECT_EQ(envelope.sliced(170, 16), nsdataMD5(envelope.first(170)));
    EXPECT_EQ(envelope.sliced(186, 16), nsdataMD5(payload));
    EXPECT_EQ(envelope.sliced(202), payload);
    // The version byte at 8 is 0x08.
    EXPECT_EQ(WorkWithFileFormat::getFileCreatedUsingVersion(envelope), 8);

    const Result<QByteArray> read = WorkWithFileFormat::readPayload(envelope);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), payload);
}

TEST(WorkWithFileFormat, EmptyPayloadMakesABareHeader) {
    const QByteArray envelope = WorkWithFileFormat::getFileDataForActualJsonData(QByteArray());
    // With no payload, the envelope is the 202-byte header alone, and its text names the empty
    // range 202,0.
    ASSERT_EQ(envelope.size(), 202);
    EXPECT_EQ(envelope.sliced(10, 7), QByteArray("202,0,\0", 7));
    // The payload digest here is the MD5 of zero bytes.
    EXPECT_EQ(envelope.sliced(186, 16).toHex(), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));

    const Result<QByteArray> read = WorkWithFileFormat::readPayload(envelope);
    ASSERT_TRUE(read.ok());
    EXPECT_TRUE(read.value().isEmpty());
}

TEST(WorkWithFileFormat, RefusesEverySingleDamagedByte) {
    // Bytes 0..169 (zero fill and version byte included) are covered by the header digest, the
    // header digest checks itself, and the payload digest and the payload meet at the payload
    // check: no byte of the file is left unguarded.
    const QByteArray payload = samplePayload(5120);
    const QByteArray large = WorkWithFileFormat::getFileDataForActualJsonData(payload);
    // Both masks are tried at each of the 5322 positions: 0xFF flips every bit of a byte, and 0x01
    // only its lowest.
    EXPECT_EQ(acceptedDamage(large, 0xFF), std::vector<int>{});
    EXPECT_EQ(acceptedDamage(large, 0x01), std::vector<int>{});

    QByteArray damaged = large;
    // A flip deep inside the payload is caught only by the payload digest, and it is reported with
    // the corrupt-file message.
    damaged[5000] = char(damaged[5000] ^ 0x40);
    const Result<QByteArray> read = WorkWithFileFormat::readPayload(damaged);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().message, corruptText);

    // Every other value at every position, on a small envelope.
    const QByteArray small = WorkWithFileFormat::getFileDataForActualJsonData(samplePayload(40));
    std::vector<int> acceptedValues;
    for (int mask = 1; mask < 256; ++mask) {
        for (int position : acceptedDamage(small, mask)) acceptedValues.push_back(position);
    }
    EXPECT_EQ(acceptedValues, std::vector<int>{});
}

TEST(WorkWithFileFormat, RefusesEveryTruncation) {
    const QByteArray envelope =
        WorkWithFileFormat::getFileDataForActualJsonData(samplePayload(5120));
    std::vector<int> accepted;
    // Every prefix from empty up to one byte short is tried, so some end inside the header, some
    // at its end and some inside the payload.
    for (int length = 0; length < envelope.size(); ++length) {
        const QByteArray cut = envelope.first(length);
        if (WorkWithFileFormat::containsValidFileFormat(cut) ||
            WorkWithFileFormat::readPayload(cut).ok()) {
            accepted.push_back(length);
        }
        // A prefix that still holds the position text names a range ending past the cut, so
        // nothing is cut out.
        EXPECT_FALSE(WorkWithFileFormat::getActualData(cut).has_value()) << "cut to " << length;
    }
    EXPECT_EQ(accepted, std::vector<int>{});
    // Two bytes cannot hold the version byte at 8, so the version reads as 0.
    EXPECT_EQ(WorkWithFileFormat::getFileCreatedUsingVersion(QByteArray("\x86\x10", 2)), 0);
}

TEST(WorkWithFileFormat, ForeignMagicIsRefusedEvenWithMatchingDigests) {
    // Only byte 0 of the magic differs, and the payload is untouched while the header is resealed,
    // so both digests match. The refusal can therefore come only from the magic.
    QByteArray envelope = WorkWithFileFormat::getFileDataForActualJsonData("{}");
    envelope[0] = char(0x87);
    resealHeader(envelope);
    EXPECT_FALSE(WorkWithFileFormat::containsValidFileFormat(envelope));
}

// Each case holds a version byte, the value getFileCreatedUsingVersion must report for it, and
// whether readPayload must accept the envelope.
struct VersionCase {
    unsigned char byte;
    int readAs;
    bool accepted;
};

class EnvelopeVersion : public ::testing::TestWithParam<VersionCase> {};

// The reader compares the version as a signed byte, so only 9..127 count as newer.
TEST_P(EnvelopeVersion, OnlyNewerVersionsAreRefused) {
    const QByteArray payload = samplePayload(64);
    QByteArray envelope = WorkWithFileFormat::getFileDataForActualJsonData(payload);
    // The header is resealed after the version byte changes, so the version check alone decides.
    envelope[8] = char(GetParam().byte);
    resealHeader(envelope);

    EXPECT_TRUE(WorkWithFileFormat::containsValidFileFormat(envelope));
    EXPECT_EQ(WorkWithFileFormat::getFileCreatedUsingVersion(envelope), GetParam().readAs);
    const Result<QByteArray> read = WorkWithFileFormat::readPayload(envelope);
    ASSERT_EQ(read.ok(), GetParam().accepted);
    if (read.ok()) {
        EXPECT_EQ(read.value(), payload);
    } else {
        EXPECT_EQ(read.error().message, newerText);
    }

    // Damage is reported before the version.
    envelope[202 + 10] = char(envelope[202 + 10] ^ 1);
    const Result<QByteArray> damaged = WorkWithFileFormat::readPayload(envelope);
    ASSERT_FALSE(damaged.ok());
    EXPECT_EQ(damaged.error().message, corruptText);
}

// 0x08 is the version written, and 0x80 and 0xFF read as -128 and -1, so they pass as older.
INSTANTIATE_TEST_SUITE_P(Bytes, EnvelopeVersion,
                         ::testing::Values(VersionCase{0x00, 0, true}, VersionCase{0x07, 7, true},
                                           VersionCase{0x08, 8, true}, VersionCase{0x09, 9, false},
                                           VersionCase{0x7F, 127, false},
                                           VersionCase{0x80, -128, true},
                                           VersionCase{0xFF, -1, true}));

struct PositionCase {
    QByteArray text;
    std::optional<int> cutLength;  // what getActualData cuts, none when it refuses
    bool accepted;                 // whether the whole envelope then passes
};

class PositionText : public ::testing::TestWithParam<PositionCase> {};

// The position text sits under a valid header digest here, as a crafted or buggy writer would
// leave it: it must be read strictly and never name bytes outside the data.
TEST_P(PositionText, IsReadStrictlyAndKeptInsideTheData) {
    const QByteArray payload = samplePayload(5120);
    // withPositionText reseals the header, so only the parsing of the text and the payload digest
    // can refuse.
    const QByteArray envelope = withPositionText(
        WorkWithFileFormat::getFileDataForActualJsonData(payload), GetParam().text);

    const std::optional<QByteArray> cut = WorkWithFileFormat::getActualData(envelope);
    ASSERT_EQ(cut.has_value(), GetParam().cutLength.has_value());
    if (cut) {
        EXPECT_EQ(cut->size(), *GetParam().cutLength);
    }

    const Result<QByteArray> read = WorkWithFileFormat::readPayload(envelope);
    ASSERT_EQ(read.ok(), GetParam().accepted);
    if (read.ok()) {
        EXPECT_EQ(read.value(), payload);
    } else {
        EXPECT_EQ(read.error().message, corruptText);
    }
}

// Leading zeros and anything after the second comma are accepted. A missing comma, an empty
// number, a sign, a blank, a hex prefix or another separator makes getActualData refuse. A range
// inside the data is cut even when its digest then fails, and one reaching past the data is
// refused. For example, 5322,0 is an empty cut at the very end, while 5323,0 starts past it. An
// offset plus length overflowing a signed 64-bit sum, and numbers beyond 64 bits, are refused as
// well.
INSTANTIATE_TEST_SUITE_P(
    Texts, PositionText,
    ::testing::Values(
        PositionCase{"202,5120,", 5120, true}, PositionCase{"202,5120,junk", 5120, true},
        PositionCase{"0202,05120,", 5120, true},
        PositionCase{"202,5119,", 5119, false},          // payload digest no longer matches
        PositionCase{"0,202,", 202, false},              // the header itself, digest mismatch
        PositionCase{"5322,0,", 0, false},               // empty range at the very end
        PositionCase{"202,5121,", std::nullopt, false},  // one byte past the end
        PositionCase{"5323,0,", std::nullopt, false},
        PositionCase{QByteArray("202,5120\0", 9), std::nullopt, false},
        PositionCase{"202", std::nullopt, false}, PositionCase{"", std::nullopt, false},
        PositionCase{"202,,", std::nullopt, false}, PositionCase{",5120,", std::nullopt, false},
        PositionCase{"+202,5120,", std::nullopt, false},
        PositionCase{"-202,5120,", std::nullopt, false},
        PositionCase{"202,-5120,", std::nullopt, false},
        PositionCase{" 202,5120,", std::nullopt, false},
        PositionCase{"202, 5120,", std::nullopt, false},
        PositionCase{"0xCA,5120,", std::nullopt, false},
        PositionCase{"202;5120;", std::nullopt, false},
        PositionCase{"9223372036854775807,1,", std::nullopt, false},
        PositionCase{"202,9223372036854775807,", std::nullopt, false},
        PositionCase{"9223372036854775808,0,", std::nullopt, false},
        PositionCase{"202,99999999999999999999999999,", std::nullopt, false},
        PositionCase{"18446744073709551618,5120,", std::nullopt, false}));

TEST(WorkWithFileFormat, PayloadRangeComesFromTheHeaderText) {
    const QByteArray payload = samplePayload(300);
    const QByteArray written = WorkWithFileFormat::getFileDataForActualJsonData(payload);

    // Four foreign bytes between header and payload, named by the text.
    QByteArray shifted = written.first(202) + QByteArray("GAP!") + payload;
    shifted = withPositionText(shifted, "206,300,");
    Result<QByteArray> read = WorkWithFileFormat::readPayload(shifted);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), payload);

    // Bytes after the named range are not looked at.
    read = WorkWithFileFormat::readPayload(written + QByteArray("trailing"));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), payload);
}

// Each test gets its own temporary folder, and writeFile returns the full path of the file it puts
// there.
class ReadFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    QString pathOf(const QString& name) const { return m_folder.filePath(name); }

    QString writeFile(const QString& name, const QByteArray& bytes) const {
        QFile file(pathOf(name));
        // The QFile closes when it leaves scope at the end of writeFile, so the bytes are written
        // before any test reads them.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    static void expectCorrupt(const Result<QByteArray>& read) {
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().message, corruptText);
    }

    QTemporaryDir m_folder;
};

TEST_F(ReadFile, ReadsRegularFilesUpToTheCap) {
    const QByteArray envelope = WorkWithFileFormat::getFileDataForActualJsonData("{\"a\":1}");
    const QString path = writeFile("lattix.design", envelope);

    Result<QByteArray> read = WorkWithFileFormat::readFile(path);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), envelope);

    // The second argument is a size cap: a file of exactly the cap is read, and a cap one byte
    // short refuses it as corrupt.
    read = WorkWithFileFormat::readFile(path, envelope.size());
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), envelope);
    expectCorrupt(WorkWithFileFormat::readFile(path, envelope.size() - 1));

    // An empty regular file reads successfully as no bytes.
    read = WorkWithFileFormat::readFile(writeFile("empty", QByteArray()));
    ASSERT_TRUE(read.ok());
    EXPECT_TRUE(read.value().isEmpty());
}

TEST_F(ReadFile, RefusesWhatIsNotARegularFile) {
    const QString target = writeFile("target", "bytes");
    ASSERT_TRUE(QDir(m_folder.path()).mkdir("folder"));
    // The link points at a readable regular file, so its refusal comes from it being a link.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pathOf("fifo")).constData(), 0600), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                        QFile::encodeName(pathOf("link")).constData()),
              0);

    // A FIFO without a writer would block a plain open for reading forever.
    for (const char* name : {"folder", "fifo", "link", "missing"}) {
        SCOPED_TRACE(name);
        expectCorrupt(WorkWithFileFormat::readFile(pathOf(name)));
    }
    expectCorrupt(WorkWithFileFormat::readFile(QString()));
    // /dev/null is a character device, not a regular file.
    expectCorrupt(WorkWithFileFormat::readFile("/dev/null"));
}

}  // namespace
}  // namespace quillon
