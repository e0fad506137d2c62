/*
 * Tests the per-user private temporary folder inside a TemporaryEnvironment. The preferred place
 * is made with mode 0700 and owned by the effective user, and each makeFolder call gives a
 * distinct, locked subfolder. A PictureStore's folder is one of these subfolders and stays until
 * its last keeper goes. Parameterised cases plant a link, a file, an open folder or another user's
 * folder at the preferred place, then check that it is left untouched while the fallback serves.
 * Other tests check the error when no place can be used, and a store whose folder cannot be
 * locked, run in a child process.
 */
#include "document/privatetemporaryfolder.h"

#include "document/folderlock.h"
#include "document/picturestore.h"
#include "document/temporaryenvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <vector>

namespace quillon {
namespace {

class PrivateTemporaryFolderTest : public ::testing::Test, protected TemporaryEnvironment {
protected:
    // Each test stops at once if the environment could not be prepared.
    void SetUp() override { ASSERT_TRUE(isValid()); }
};

// lstat describes a symbolic link itself rather than its target. On failure the test failure is
// recorded and a zeroed struct comes back.
struct stat statOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

TEST_F(PrivateTemporaryFolderTest, IsMadeForTheUserAloneAndHoldsLockedFolders) {
    const Result<QString> path = PrivateTemporaryFolder::path();
    ASSERT_TRUE(path.ok()) << path.error().message.toStdString();
    EXPECT_EQ(path.value(), preferred());
    const struct stat info = statOf(preferred());
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(PrivateTemporaryFolder::path().value(), preferred());

    const Result<FolderLock> first = PrivateTemporaryFolder::makeFolder();
    const Result<FolderLock> second = PrivateTemporaryFolder::makeFolder();
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_NE(first.value().folder(), second.value().folder());
    for (const Result<FolderLock>* made : {&first, &second}) {
        const QFileInfo folder(made->value().folder());
        EXPECT_EQ(folder.absolutePath(), preferred());
        EXPECT_TRUE(PrivateTemporaryFolder::isFolderName(folder.fileName()));
        EXPECT_EQ(FolderLock::stateOf(folder.filePath()), FolderLock::State::Held);
        EXPECT_EQ(statOf(folder.filePath()).st_mode & 0777, 0700u);
    }
    // The store's folder is one of them, locked for as long as it lives.
    QString storeFolder;
    // The keeper holds the store's folder beyond the store's lifetime. The folder stays Held after
    // the store's scope ends and is removed only when the keeper is reset.
    std::shared_ptr<const void> keeper;
    {
        PictureStore store;
        storeFolder = store.temporaryFolder();
        EXPECT_FALSE(store.temporaryFolderProblem().has_value());
        EXPECT_EQ(QFileInfo(storeFolder).absolutePath(), preferred());
        EXPECT_EQ(FolderLock::stateOf(storeFolder), FolderLock::State::Held);
        keeper = store.temporaryFolderKeeper();
    }
    EXPECT_EQ(FolderLock::stateOf(storeFolder), FolderLock::State::Held);
    keeper.reset();
    EXPECT_FALSE(QFileInfo::exists(storeFolder));
}

// What another user may have put where the folder belongs (scratch is a folder for what it needs
// beside). Quillon must leave it as it was.
struct TakenCase {
    // Used both as the generated test name and by PrintTo.
    const char* name;
    // Cases that must chown to another user are skipped unless the test runs as root.
    bool needsRoot;
    std::function<void(const QString& path, const QString& scratch)> plant;
};

// gtest cannot print the std::function member, so the case prints as its name.
void PrintTo(const TakenCase& planted, std::ostream* out) { *out << planted.name; }

class TakenName : public PrivateTemporaryFolderTest,
                  public ::testing::WithParamInterface<TakenCase> {};

// Records the mode in octal, the owner, the size, the link target and, following a link, the names
// of the folder's entries. Comparing the snapshot before and after therefore catches a changed
// mode, a new owner, a new target, or an entry added or removed; a missing path gives "missing".
QString snapshot(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return QStringLiteral("missing");
    QString text = QStringLiteral("%1 %2 %3 %4")
                       .arg(info.st_mode, 0, 8)
                       .arg(info.st_uid)
                       .arg(info.st_size)
                       .arg(QFileInfo(path).symLinkTarget());
    const QString folder = S_ISLNK(info.st_mode) ? QFileInfo(path).symLinkTarget() : path;
    if (QFileInfo(folder).isDir()) {
        text += u' ' + QDir(folder)
                           .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                           .join(u',');
    }
    return text;
}

// After the planted object appears, path(), makeFolder and a new store must all use the fallback,
// which gets mode 0700. openFolder must refuse the preferred place with -1, and the snapshot must
// be unchanged.
TEST_P(TakenName, IsLeftAloneAndTheCacheFolderServesInstead) {
    if (GetParam().needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder away";
    const QString scratch = temporary.filePath(QStringLiteral("scratch"));
    ASSERT_TRUE(QDir().mkdir(scratch));
    GetParam().plant(preferred(), scratch);
    const QString before = snapshot(preferred());

    const Result<QString> path = PrivateTemporaryFolder::path();
    ASSERT_TRUE(path.ok()) << path.error().message.toStdString();
    EXPECT_EQ(path.value(), fallback());
    EXPECT_EQ(statOf(fallback()).st_mode & 0777, 0700u);
    const Result<FolderLock> made = PrivateTemporaryFolder::makeFolder();
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(QFileInfo(made.value().folder()).absolutePath(), fallback());
    const PictureStore store;
    EXPECT_EQ(QFileInfo(store.temporaryFolder()).absolutePath(), fallback());
    EXPECT_EQ(PrivateTemporaryFolder::openFolder(preferred()), -1);

    EXPECT_EQ(snapshot(preferred()), before);
}

// mkdir's mode is masked by the umask, so chmod sets the exact mode afterwards; for example, 0755
// survives even under umask 077. The file "theirs" makes any emptying or removal show in the
// snapshot.
void plantFolder(const QString& path, mode_t mode) {
    ASSERT_EQ(::mkdir(QFile::encodeName(path).constData(), mode), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    QFile file(QDir(path).filePath(QStringLiteral("theirs")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

INSTANTIATE_TEST_SUITE_P(
    Planted, TakenName,
    ::testing::Values(
        // A link may lead to a folder that is private in every way, the user's own.
        TakenCase{"LinkToAPrivateFolder", false,
                  [](const QString& path, const QString& scratch) {
                      // The target sits in scratch, outside the preferred place, so only the link
                      // occupies the name.
                      const QString target = scratch + QStringLiteral("/target");
                      plantFolder(target, 0700);
                      ASSERT_TRUE(QFile::link(target, path));
                  }},
        TakenCase{"File", false,
                  [](const QString& path, const QString&) {
                      QFile file(path);
                      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                      file.write("not a folder");
                  }},
        TakenCase{"FolderOthersMayEnter", false,
                  [](const QString& path, const QString&) { plantFolder(path, 0755); }},
        TakenCase{"FolderOfAnotherUser", true,
                  [](const QString& path, const QString&) {
                      plantFolder(path, 0700);
                      ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
                  }}),
    [](const ::testing::TestParamInfo<TakenCase>& info) { return std::string(info.param.name); });

// With TMPDIR pointing at a file, the error must name that path. A store then has an empty folder
// and reports the same message as its problem.
TEST_F(PrivateTemporaryFolderTest, WithNoPlaceLeftTheErrorNamesThePlacesAndTheStoreSaysWhy) {
    // The system's temporary folder is a file: nothing can be made in it.
    const QString notAFolder = temporary.filePath(QStringLiteral("not-a-folder"));
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("TMPDIR", QFile::encodeName(notAFolder));
    Result<QString> path = PrivateTemporaryFolder::path();
    ASSERT_FALSE(path.ok());
    EXPECT_TRUE(path.error().message.contains(notAFolder)) << path.error().message.toStdString();
    const PictureStore store;
    EXPECT_TRUE(store.temporaryFolder().isEmpty());
    ASSERT_TRUE(store.temporaryFolderProblem().has_value());
    EXPECT_EQ(store.temporaryFolderProblem()->message, path.error().message);

    // Both places taken.
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    // Both the preferred and the fallback names become links to the cache folder, so neither place
    // can be used and the error must name both.
    ASSERT_TRUE(QFile::link(cache.path(), preferred()));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(fallback()).absolutePath()));
    ASSERT_TRUE(QFile::link(cache.path(), fallback()));
    path = PrivateTemporaryFolder::path();
    ASSERT_FALSE(path.ok());
    EXPECT_TRUE(path.error().message.contains(preferred()) &&
                path.error().message.contains(fallback()))
        << path.error().message.toStdString();
}

// Makes a store with no descriptor left, so that the lock of the folder it has just made cannot be
// taken; exits with 0 when the store has no folder, says why, and left nothing in place.
[[noreturn]] void makeAStoreWithNoDescriptorLeft(const QString& place) {
    // A low descriptor limit lets the loop below run out of descriptors quickly; the return value
    // of setrlimit is not checked.
    const rlimit limit{256, 256};
    ::setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<int> taken;
    // Opens /dev/null until open fails, so the store has no descriptor left for the lock.
    for (int descriptor; (descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
        taken.push_back(descriptor);
    }
    bool ok = false;
    {
        const PictureStore store;
        ok = store.temporaryFolder().isEmpty() && store.temporaryFolderProblem().has_value();
    }
    // The descriptors are closed before the emptiness check, because listing the place needs one.
    for (const int descriptor : taken) ::close(descriptor);
    ok = ok &&
         QDir(place).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // _Exit ends the child without running destructors or atexit handlers, so only the status
    // reaches the parent.
    std::_Exit(ok ? 0 : 1);
}

// The folder goes again, and the store keeps its copies in memory and tells the log why.
TEST_F(PrivateTemporaryFolderTest, AStoreWhoseFolderCannotBeLockedHasNoneAndSaysWhy) {
    // Earlier tests leave threads behind: the child starts afresh rather than fork this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The place is worked out in the parent, before the limits are changed in the child.
    const QString place = PrivateTemporaryFolder::path().value();
    // The child must exit with 0 and write the store's log message "could not lock its temporary
    // folder".
    EXPECT_EXIT(makeAStoreWithNoDescriptorLeft(place), ::testing::ExitedWithCode(0),
                "could not lock its temporary folder");
}

}  // namespace
}  // namespace quillon
