/*
 * Checks the UtilityFunctions helpers against fixed inputs: email checking, form encoding of query
 * parameters, flattening of given paths into files, the per-version settings keys, the random
 * helpers and the link commands. Each test stands alone. The path tests build their own files in a
 * QTemporaryDir, which is removed when the test ends. The link test gives the object a
 * RecordingUrlOpener, so URLs are recorded rather than opened.
 */
#include "app/core/utilityfunctions.h"

#include "fakewindowservices.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace quillon {
namespace {

using testing::RecordingUrlOpener;

// Each case pairs an address with its expected verdict. A single-letter ending, a missing dot, a
// space, a trailing newline and an empty string must all be rejected, so a match somewhere inside
// the string is not enough.
TEST(UtilityFunctions, EmailCheck) {
    struct Case {
        const char* address;
        bool valid;
    };
    for (const Case& c : std::vector<Case>{{"ann@example.com", true},
                                           {"a.b+c@mail.example.co.uk", true},
                                           {"ann@example.c", false},
                                           {"ann@example", false},
                                           {"@", false},
                                           {"@example.com", false},
                                           {"ann@exa mple.com", false},
                                           {"ann@example.com\n", false},
                                           {"", false}}) {
        // The address is streamed after a failure so the output names the failing case.
        EXPECT_EQ(UtilityFunctions::NSStringIsValidEmail(QString::fromUtf8(c.address)), c.valid)
            << c.address;
    }
}

// Keys and values are both percent-encoded, including '+', '@', brackets, '&', '=', '/' and
// spaces, so no value can add a field or move a split. Pairs keep their given order and are joined
// with '&'.
TEST(UtilityFunctions, FormEncodingEscapesEverythingThatCouldChangeTheForm) {
    const QString body = UtilityFunctions::NSStringFromQueryParameters(
        {{QStringLiteral("MERGE0"), QStringLiteral("a+b@x.org")},
         {QStringLiteral("group[10309][1]"), QStringLiteral("1")},
         {QStringLiteral("MERGE1"), QStringLiteral("Zoë & Ann = 2/3")}});
    EXPECT_EQ(body, QStringLiteral("MERGE0=a%2Bb%40x.org&group%5B10309%5D%5B1%5D=1&"
                                   "MERGE1=Zo%C3%AB%20%26%20Ann%20%3D%202%2F3"));
    // With no parameters the body is an empty string.
    EXPECT_EQ(UtilityFunctions::NSStringFromQueryParameters({}), QString());
}

// Expected: a file given directly is kept and a missing path is dropped. A folder gives the files
// directly inside it, sorted by name. The subfolder's c.jpg is not taken.
TEST(UtilityFunctions, FlattenPathsTakesFilesAndOneLevelOfFolders) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("pictures/sub")));
    for (const char* name :
         {"pictures/b.jpg", "pictures/a.png", "pictures/sub/c.jpg", "single.jpg"}) {
        QFile file(root.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QStringList flat = UtilityFunctions::flattenPaths(
        {root.filePath(QStringLiteral("single.jpg")), root.filePath(QStringLiteral("missing.jpg")),
         root.filePath(QStringLiteral("pictures"))});
    EXPECT_EQ(flat, QStringList({root.filePath(QStringLiteral("single.jpg")),
                                 root.filePath(QStringLiteral("pictures/a.png")),
                                 root.filePath(QStringLiteral("pictures/b.jpg"))}));
    EXPECT_TRUE(UtilityFunctions::flattenPaths({}).isEmpty());
}

// A name that is no valid UTF-8 has no path Qt can open; the file is counted, not lost silently.
TEST(UtilityFunctions, FlattenPathsCountsFilesWhoseNamesAreNoText) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The names are made from raw bytes through the C library, because they are not valid UTF-8
    // and a QString cannot carry them.
    const QByteArray folder = QFile::encodeName(dir.path());
    for (const QByteArray& name : {QByteArray("/caf\xe9.jpg"), QByteArray("/ok.jpg")}) {
        FILE* file = std::fopen((folder + name).constData(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    // The folder with such a name holds nothing, and the expected count of 1 shows that only the
    // file is counted.
    ASSERT_EQ(mkdir((folder + "/sub\xff").constData(), 0700), 0);
    // Starting at -1 shows that flattenPaths writes the count rather than leaving it.
    int unnamable = -1;
    EXPECT_EQ(UtilityFunctions::flattenPaths({dir.path()}, &unnamable),
              QStringList(QDir(dir.path()).filePath(QStringLiteral("ok.jpg"))));
    EXPECT_EQ(unnamable, 1);
    // QDir cannot see them to remove them with the folder.
    std::remove((folder + "/caf\xe9.jpg").constData());
    rmdir((folder + "/sub\xff").constData());
}

// The keys end in the version 1.2.3 that the test program's main sets. The system version only has
// to be three dot-separated numbers.
TEST(UtilityFunctions, PerVersionKeysAndSystemVersion) {
    EXPECT_EQ(UtilityFunctions::currentVersionImageSaveCountKey(),
              QStringLiteral("com.corvane.quillon.imagesavecount_1.2.3"));
    EXPECT_EQ(UtilityFunctions::currentVersionRateSupressedKey(),
              QStringLiteral("com.corvane.quillon.ratingsuppressed1.2.3"));
    EXPECT_EQ(UtilityFunctions::currentVersionForMailingList(), QStringLiteral("1.2.3"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"))
                    .match(UtilityFunctions::getMacOSXVersion())
                    .hasMatch());
}

// Each value must be a whole multiple of 1/64 between 0 and 63/64, so at most 64 values can come
// out. For example, 0.5 times 64 gives exactly 32. randomSign may only give 1 or -1.
TEST(UtilityFunctions, RandomHelpers) {
    for (int i = 0; i < 200; ++i) {
        const double r = UtilityFunctions::randomFrom0to1();
        EXPECT_GE(r, 0.0);
        EXPECT_LE(r, 63.0 / 64.0);
        EXPECT_EQ(r * 64.0, double(int(r * 64.0)));
        EXPECT_EQ(std::abs(UtilityFunctions::randomSign()), 1);
    }
    // Sorting the shuffled copy must give back the input, so no element is lost or repeated.
    EXPECT_TRUE(UtilityFunctions::randomlyShuffledNewArray(QStringList()).isEmpty());
    QStringList shuffled =
        UtilityFunctions::randomlyShuffledNewArray(QStringList{"a", "b", "c", "d"});
    shuffled.sort();
    EXPECT_EQ(shuffled, QStringList({"a", "b", "c", "d"}));
}

// The opener keeps each URL in call order, so entries 0 to 3 match the four calls above. Only a
// fragment, path or query item of each URL is checked.
TEST(UtilityFunctions, LinkCommandsOpenOurPagesAndTheShareAddresses) {
    RecordingUrlOpener opener;
    UtilityFunctions links(opener);
    links.quickStartVideo();
    links.showHelpPage();
    links.shareCollageCreatorOnTwitter();
    links.shareCollageCreatorOnFacebook();
    ASSERT_EQ(opener.opened.size(), 4u);
    EXPECT_EQ(opener.opened[0].fragment(), QStringLiteral("quick-start-video"));
    EXPECT_TRUE(QUrlQuery(opener.opened[1]).hasQueryItem(QStringLiteral("utm_campaign")));
    EXPECT_EQ(opener.opened[2].path(), QStringLiteral("/share"));
    EXPECT_TRUE(QUrlQuery(opener.opened[2]).hasQueryItem(QStringLiteral("text")));
    EXPECT_EQ(opener.opened[3].path(), QStringLiteral("/share.php"));
    // FullyDecoded turns the percent-encoded share parameter back into the plain site address it
    // must carry.
    EXPECT_EQ(QUrlQuery(opener.opened[3]).queryItemValue(QStringLiteral("u"), QUrl::FullyDecoded),
              QStringLiteral("https://quillon.app"));
}

}  // namespace
}  // namespace quillon
