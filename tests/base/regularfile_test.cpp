/*
 * Table-driven checks that RegularFile::read and RegularFile::open give bytes only for a regular
 * file no larger than the byte cap, and otherwise one Failure. Each row builds its entry in a
 * fresh temporary folder: a file, an empty file, a folder, a FIFO, symbolic links, missing paths
 * or devices. Both calls are then judged through describe, so a mismatch prints as readable text.
 * Links::Refuse reports any link as not a regular file, while Links::Follow judges what the link
 * leads to. A negative cap throws ProgrammerError from both calls.
 */
#include "base/regularfile.h"

#include "base/programmererror.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <string>

namespace quillon {
namespace {

using Links = RegularFile::Links;
using Failure = RegularFile::Failure;

// Large enough that a reader stopping after a first partial read would be caught.
QByteArray sample() {
    // The 3 extra bytes keep the size off a round multiple of 1024.
    QByteArray bytes(200 * 1024 + 3, Qt::Uninitialized);
    // Each byte comes from its index, so a chunk that is shifted, lost or repeated changes the
    // hash that describe prints. For example, index 1 gives (131 + 7) & 0xFF = 138.
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 131 + 7) & 0xFF);
    return bytes;
}

// Computed once at static initialisation. The caps in the table are set relative to it.
const qint64 sampleSize = sample().size();

// The outcome as text, so that a failing row says what it got.
std::string describe(const RegularFile::Contents& contents) {
    // Bytes print as their length and MD5 hex, so two results print the same only when both size
    // and hash match.
    if (const QByteArray* bytes = std::get_if<QByteArray>(&contents)) {
        return "bytes[" + std::to_string(bytes->size()) + "] " +
               QCryptographicHash::hash(*bytes, QCryptographicHash::Md5).toHex().toStdString();
    }
    switch (std::get<Failure>(contents)) {
        case Failure::Missing:
            return "Missing";
        case Failure::CannotOpen:
            return "CannotOpen";
        case Failure::NotARegularFile:
            return "NotARegularFile";
        case Failure::TooLarge:
            return "TooLarge";
        case Failure::ReadFailed:
            return "ReadFailed";
    }
    // Reached only if the Failure value matches none of the cases above.
    return "unknown failure";
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // write answers the count of bytes written, and a short write would leave the file smaller
    // than the row expects.
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void makeLink(const QByteArray& target, const QString& path) {
    // symlink stores the target text without resolving it, so a target that does not exist still
    // makes a link, one that dangles.
    ASSERT_EQ(::symlink(target.constData(), QFile::encodeName(path).constData()), 0);
}

struct ReadCase {
    const char* name;
    // Puts the entry in place inside the folder and answers the path to read.
    std::function<QString(const QDir& folder)> make;
    qint64 maximumSize;
    Links links;
    // Either the exact bytes or the Failure that both read and open must answer.
    RegularFile::Contents expected;
};

// Lets gtest show a row by its name in failure output.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ReadRegularFile : public ::testing::TestWithParam<ReadCase> {
protected:
    // Every row's entries are made inside this folder.
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }
    QTemporaryDir m_folder;
};

// A FIFO without a writer would block a plain open for reading forever: its rows end only if the
// reader never waits on it.
TEST_P(ReadRegularFile, GivesTheBytesOfARegularFileWithinTheCapOnly) {
    const ReadCase& c = GetParam();
    const QString path = c.make(QDir(m_folder.path()));
    // An ASSERT inside make only returns from make, so this check stops the row when its setup
    // already failed fatally.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(describe(RegularFile::read(path, c.maximumSize, c.links)), describe(c.expected));

    // Opening judges the same way, and the open file reads the same bytes from its start.
    RegularFile::Opened opened = RegularFile::open(path, c.maximumSize, c.links);
    // open answers either an open QFile or a Failure. An open file must read the same bytes that
    // read answered.
    if (std::unique_ptr<QFile>* file = std::get_if<std::unique_ptr<QFile>>(&opened)) {
        EXPECT_EQ(describe((*file)->readAll()), describe(c.expected));
    } else {
        EXPECT_EQ(describe(std::get<Failure>(opened)), describe(c.expected));
    }
}

QString regular(const QDir& folder) {
    const QString path = folder.filePath("file");
    writeFile(path, sample());
    return path;
}

QString linkToRegular(const QDir& folder) {
    // regular writes "file" first, and "link" then points at that file's full path.
    makeLink(QFile::encodeName(regular(folder)), folder.filePath("link"));
    return folder.filePath("link");
}

QString fifo(const QDir& folder) {
    const QString path = folder.filePath("fifo");
    EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    return path;
}

// The rows around the cap show that it is inclusive: a size equal to the cap reads, and a cap one
// byte short gives TooLarge. A path that runs through a regular file as if it were a folder counts
// as Missing, and an empty path counts as CannotOpen. The last lambda names each generated test
// after its row.
INSTANTIATE_TEST_SUITE_P(
    Entries, ReadRegularFile,
    ::testing::Values(
        ReadCase{"regular", regular, sampleSize * 2, Links::Refuse, sample()},
        ReadCase{"exactly_at_the_cap", regular, sampleSize, Links::Refuse, sample()},
        ReadCase{"one_byte_over", regular, sampleSize - 1, Links::Refuse, Failure::TooLarge},
        ReadCase{"empty",
                 [](const QDir& folder) {
                     // An empty file with a cap of 0 still reads, since a size of 0 does not
                     // exceed 0.
                     writeFile(folder.filePath("empty"), QByteArray());
                     return folder.filePath("empty");
                 },
                 0, Links::Refuse, QByteArray()},
        ReadCase{"folder",
                 [](const QDir& folder) {
                     // A folder is refused even with links followed, so the check is on the kind
                     // of entry and not on links alone.
                     EXPECT_TRUE(folder.mkdir("sub"));
                     return folder.filePath("sub");
                 },
                 sampleSize, Links::Follow, Failure::NotARegularFile},
        ReadCase{"fifo_links_refused", fifo, sampleSize, Links::Refuse, Failure::NotARegularFile},
        ReadCase{"fifo_links_followed", fifo, sampleSize, Links::Follow, Failure::NotARegularFile},
        ReadCase{"link_refused", linkToRegular, sampleSize, Links::Refuse,
                 Failure::NotARegularFile},
        ReadCase{"link_followed", linkToRegular, sampleSize, Links::Follow, sample()},
        // Following a link judges what it leads to.
        ReadCase{"link_to_a_device_followed",
                 [](const QDir& folder) {
                     // /dev/zero never ends, so it has to be refused by its kind before any read;
                     // otherwise reading it whole would not return.
                     makeLink("/dev/zero", folder.filePath("zero"));
                     return folder.filePath("zero");
                 },
                 sampleSize, Links::Follow, Failure::NotARegularFile},
        ReadCase{"dangling_link_followed",
                 [](const QDir& folder) {
                     // The link points at "gone", which is never created, so following it finds
                     // nothing.
                     makeLink(QFile::encodeName(folder.filePath("gone")), folder.filePath("link"));
                     return folder.filePath("link");
                 },
                 sampleSize, Links::Follow, Failure::Missing},
        ReadCase{"missing", [](const QDir& folder) { return folder.filePath("missing"); },
                 sampleSize, Links::Follow, Failure::Missing},
        ReadCase{"inside_a_file",
                 [](const QDir& folder) { return regular(folder) + QStringLiteral("/inner"); },
                 sampleSize, Links::Refuse, Failure::Missing},
        ReadCase{"empty_path", [](const QDir&) { return QString(); }, sampleSize, Links::Follow,
                 Failure::CannotOpen},
        ReadCase{"dev_null", [](const QDir&) { return QStringLiteral("/dev/null"); }, sampleSize,
                 Links::Follow, Failure::NotARegularFile}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(RegularFile, ANegativeCapIsAProgrammerError) {
    // The result is discarded, since each call must throw before it answers.
    EXPECT_THROW(static_cast<void>(RegularFile::read("/dev/null", -1, Links::Follow)),
                 ProgrammerError);
    EXPECT_THROW(static_cast<void>(RegularFile::open("/dev/null", -1, Links::Follow)),
                 ProgrammerError);
}

}  // namespace
}  // namespace quillon
