#include "document/packagepath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>
#include <ostream>
#include <string>

namespace quillon {
namespace {

// A project kept on a data disk and reached from the home folder:
//
//   data/P.quillonproj/          the package
//   data/inner/                  a folder beside it
//   home/P.quillonproj -> ../data/P.quillonproj
//   home/Absolute.quillonproj -> ROOT/data/P.quillonproj
//   home/Chain.quillonproj -> P.quillonproj
//   home/inner -> ../data/inner
//   home/Nowhere.quillonproj -> ../data/Gone.quillonproj
//   home/Loop.quillonproj -> Round.quillonproj -> Loop.quillonproj
class PackagePathTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        QDir root(m_root.path());
        ASSERT_TRUE(root.mkpath(QStringLiteral("data/P.quillonproj")));
        ASSERT_TRUE(root.mkpath(QStringLiteral("data/inner")));
        ASSERT_TRUE(root.mkpath(QStringLiteral("home")));
        link("../data/P.quillonproj", "home/P.quillonproj");
        link(QFile::encodeName(path("data/P.quillonproj")), "home/Absolute.quillonproj");
        link("P.quillonproj", "home/Chain.quillonproj");
        link("../data/inner", "home/inner");
        link("../data/Gone.quillonproj", "home/Nowhere.quillonproj");
        link("Round.quillonproj", "home/Loop.quillonproj");
        link("Loop.quillonproj", "home/Round.quillonproj");
        m_previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_root.path()));
    }
    void TearDown() override { QDir::setCurrent(m_previousFolder); }

    void link(const QByteArray& target, const char* at) {
        ASSERT_EQ(::symlink(target.constData(), QFile::encodeName(path(at)).constData()), 0) << at;
    }
    // A path under the fixture's folder, by its real path (the temporary folder may be a link).
    QString path(const char* relative) const {
        return QDir(m_root.path()).canonicalPath() + u'/' + QString::fromUtf8(relative);
    }

    QTemporaryDir m_root;
    QString m_previousFolder;
};

struct SpellingCase {
    const char* name;
    // Relative to the fixture's folder, which is the current folder.
    const char* given;
    // What clean() and resolve() answer, relative to the fixture's folder; resolve() refuses
    // when resolved is null.
    const char* cleaned;
    const char* resolved;
};

void PrintTo(const SpellingCase& c, std::ostream* out) { *out << c.name; }

class Spellings : public PackagePathTest, public ::testing::WithParamInterface<SpellingCase> {};

TEST_P(Spellings, NameThePackageTheSystemWouldFind) {
    const SpellingCase& c = GetParam();
    EXPECT_EQ(PackagePath::clean(QString::fromUtf8(c.given)), path(c.cleaned));
    EXPECT_EQ(PackagePath::clean(path(c.given)), path(c.cleaned));
    const Result<QString> resolved = PackagePath::resolve(QString::fromUtf8(c.given));
    ASSERT_EQ(resolved.ok(), c.resolved != nullptr);
    if (resolved) {
        EXPECT_EQ(resolved.value(), path(c.resolved));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Spellings,
    ::testing::Values(
        SpellingCase{"Real", "data/P.quillonproj", "data/P.quillonproj", "data/P.quillonproj"},
        SpellingCase{"TrailingSlash", "data/P.quillonproj/", "data/P.quillonproj",
                     "data/P.quillonproj"},
        SpellingCase{"TrailingSlashes", "data/P.quillonproj//", "data/P.quillonproj",
                     "data/P.quillonproj"},
        SpellingCase{"DotsAndDoubledSlashes", "./data//./P.quillonproj/.", "data/P.quillonproj",
                     "data/P.quillonproj"},
        SpellingCase{"UpAndDown", "data/inner/../P.quillonproj", "data/P.quillonproj",
                     "data/P.quillonproj"},
        // Up from a link to a folder goes up from where the link leads.
        SpellingCase{"UpFromALink", "home/inner/../P.quillonproj", "data/P.quillonproj",
                     "data/P.quillonproj"},
        SpellingCase{"UpFromALinkNamingAFolder", "home/inner/..", "data", "data"},
        // The package's own link is kept by clean() and followed by resolve().
        SpellingCase{"RelativeLink", "home/P.quillonproj/", "home/P.quillonproj",
                     "data/P.quillonproj"},
        SpellingCase{"AbsoluteLink", "home/Absolute.quillonproj", "home/Absolute.quillonproj",
                     "data/P.quillonproj"},
        SpellingCase{"LinkToALink", "home/Chain.quillonproj", "home/Chain.quillonproj",
                     "data/P.quillonproj"},
        // A new package's path is its own.
        SpellingCase{"NotThereYet", "home/New.quillonproj/", "home/New.quillonproj",
                     "home/New.quillonproj"},
        SpellingCase{"NotThereYetBehindALinkedFolder", "home/inner/New.quillonproj",
                     "home/inner/New.quillonproj", "data/inner/New.quillonproj"},
        SpellingCase{"LinkThatLeadsNowhere", "home/Nowhere.quillonproj", "home/Nowhere.quillonproj",
                     nullptr},
        SpellingCase{"LinksInACircle", "home/Loop.quillonproj", "home/Loop.quillonproj", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A link that leads to nothing, or round in a circle, is refused with a message that names it.
TEST_F(PackagePathTest, ALinkThatLeadsToNoPackageIsNamed) {
    const Result<QString> nowhere =
        PackagePath::resolve(QStringLiteral("home/Nowhere.quillonproj"));
    ASSERT_FALSE(nowhere.ok());
    EXPECT_EQ(nowhere.error().message,
              QStringLiteral("\u201C%1\u201D is a link to \u201C%2\u201D, which does not exist.")
                  .arg(path("home/Nowhere.quillonproj"), path("data/Gone.quillonproj")));
    const Result<QString> loop = PackagePath::resolve(QStringLiteral("home/Loop.quillonproj"));
    ASSERT_FALSE(loop.ok());
    EXPECT_EQ(loop.error().message,
              QStringLiteral("\u201C%1\u201D is a link that leads round in a circle.")
                  .arg(path("home/Loop.quillonproj")));
    EXPECT_EQ(PackagePath::clean(QString()), QString());
}

}  // namespace
}  // namespace quillon
