#include "app/core/temporaryfolders.h"

#include "document/filelock.h"
#include "document/folderlock.h"
#include "document/picturestore.h"
#include "document/privatetemporaryfolder.h"
#include "document/temporaryenvironment.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>
#include <utility>

namespace quillon {
namespace {

class TemporaryFoldersTest : public ::testing::Test, protected TemporaryEnvironment {
protected:
    void SetUp() override { ASSERT_TRUE(isValid()); }
};

QString privateFolder() { return PrivateTemporaryFolder::path().value(); }

QString quillonName() {
    return QString::fromLatin1(PrivateTemporaryFolder::kFolderNamePrefix) +
           QUuid::createUuid().toString(QUuid::Id128);
}

// A folder with a picture in it, and a lock file nobody holds when asked for.
QString plant(const QString& parent, const QString& name, bool freeLock = false) {
    const QString folder = QDir(parent).filePath(name);
    EXPECT_TRUE(QDir().mkdir(folder));
    QFile file(QDir(folder).filePath(QStringLiteral("picture.jpeg")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    if (freeLock) {
        EXPECT_TRUE(FileLock::tryLockFile(QDir(folder).filePath(FolderLock::kFileName)).isHeld());
    }
    return folder;
}

TEST_F(TemporaryFoldersTest, EachFolderIsNewLockedAndStaysAfterItsWindowUnlessRemoved) {
    QString first, second;
    {
        TemporaryFolders folders;
        first = folders.makeFolder().value();
        second = folders.makeFolder().value();
        EXPECT_NE(first, second);
        EXPECT_EQ(QFileInfo(first).absolutePath(), privateFolder());
        EXPECT_EQ(FolderLock::stateOf(first), FolderLock::State::Held);
        folders.remove(first);
        EXPECT_FALSE(QFileInfo::exists(first));
        EXPECT_EQ(folders.folders(), QStringList{second});
        // A folder that is not one of them is left alone.
        folders.remove(privateFolder());
        EXPECT_TRUE(QFileInfo::exists(privateFolder()));
    }
    // Its files went to another program, which may read them later.
    EXPECT_TRUE(QFileInfo::exists(second));
    EXPECT_EQ(FolderLock::stateOf(second), FolderLock::State::Free);
}

// What a start removes from the private folder: what no live Quillon holds, handed-out pictures
// only a day after they went out, and nothing that Quillon did not make.
TEST_F(TemporaryFoldersTest, AStartRemovesOnlyWhatAQuillonThatIsGoneLeft) {
    auto handing = std::make_unique<TemporaryFolders>();
    const QString handedOut = handing->makeFolder().value();
    const Result<FolderLock> live = PrivateTemporaryFolder::makeFolder();
    ASSERT_TRUE(live.ok());
    // A live project's pictures.
    const PictureStore store;
    ASSERT_FALSE(store.temporaryFolder().isEmpty());
    // The picture store of a project whose process was killed.
    QString killed;
    {
        const Result<FolderLock> made = PrivateTemporaryFolder::makeFolder();
        killed = made.value().folder();
    }
    // A folder with no lock: one that a process has only just made, or an old one.
    const QString unlocked = plant(privateFolder(), quillonName());
    const QString notQuillons = plant(privateFolder(), QStringLiteral("notes"), true);

    const auto present = [&] {
        int count = 0;
        for (const QString& folder : {handedOut, live.value().folder(), store.temporaryFolder(),
                                      killed, unlocked, notQuillons}) {
            count += QFileInfo::exists(folder);
        }
        return count;
    };
    const QDateTime now = QDateTime::currentDateTime();
    // Just made: a killed process's folder may be one whose lock is about to be taken.
    EXPECT_EQ(TemporaryFolders::removeLeftovers(now), 0);
    EXPECT_EQ(present(), 6);

    EXPECT_EQ(TemporaryFolders::removeLeftovers(now.addSecs(600)), 1);
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_EQ(present(), 5);

    // The window that handed the picture out is gone, then a day passes.
    handing.reset();
    EXPECT_EQ(TemporaryFolders::removeLeftovers(now.addSecs(3600)), 0);
    EXPECT_EQ(TemporaryFolders::removeLeftovers(now.addDays(2)), 2);
    EXPECT_FALSE(QFileInfo::exists(handedOut));
    EXPECT_FALSE(QFileInfo::exists(unlocked));
    EXPECT_EQ(present(), 3);
    EXPECT_TRUE(QFileInfo::exists(QDir(notQuillons).filePath(QStringLiteral("picture.jpeg"))));
}

// What the sweep must never touch, planted where it looks or beside it. Each planting answers the
// path of what it planted; what is there, links not followed, must be the same afterwards.
struct PlantedCase {
    const char* name;
    bool needsRoot;
    std::function<QString(const QString& temporary)> plant;
};

void PrintTo(const PlantedCase& planted, std::ostream* out) { *out << planted.name; }

class NeverTouched : public TemporaryFoldersTest,
                     public ::testing::WithParamInterface<PlantedCase> {};

// Every entry under path, a link's target included, with its kind and size.
QStringList snapshot(const QString& path) {
    QStringList entries;
    const auto add = [&entries](const QString& entry) {
        struct stat info {};
        if (::lstat(QFile::encodeName(entry).constData(), &info) != 0) return;
        entries << QStringLiteral("%1 %2 %3 %4")
                       .arg(entry)
                       .arg(info.st_mode, 0, 8)
                       .arg(info.st_size)
                       .arg(QFileInfo(entry).symLinkTarget());
    };
    add(path);
    const QFileInfo top(path);
    const QString folder = top.isSymLink() ? top.symLinkTarget() : path;
    if (top.isSymLink()) add(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) add(it.next());
    entries.sort();
    return entries;
}

TEST_P(NeverTouched, ByAStartLongAfter) {
    if (GetParam().needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder away";
    const QString planted = GetParam().plant(temporary.path());
    const QStringList before = snapshot(planted);
    ASSERT_FALSE(before.isEmpty());
    EXPECT_EQ(TemporaryFolders::removeLeftovers(QDateTime::currentDateTime().addDays(3)), 0);
    EXPECT_EQ(snapshot(planted), before);
}

// A folder of Quillon's naming, old, with a free lock file, in a folder that is a link.
QString abandonedBehindLink(const QString& temporary, const QString& linkPath) {
    const QString target = plant(temporary, QStringLiteral("target"));
    plant(target, quillonName(), true);
    EXPECT_TRUE(QFile::link(target, linkPath));
    return linkPath;
}

INSTANTIATE_TEST_SUITE_P(
    Planted, NeverTouched,
    ::testing::Values(
        // Beside the private folder: the system's temporary folder is never swept.
        PlantedCase{"UsersQuillonFolderBeside", false,
                    [](const QString& temporary) {
                        privateFolder();
                        return plant(temporary, QStringLiteral("quillon-notes"), true);
                    }},
        PlantedCase{"QuillonNamedFolderBeside", false,
                    [](const QString& temporary) {
                        privateFolder();
                        return plant(temporary, quillonName(), true);
                    }},
        // Inside it: only real folders of Quillon's naming that are the user's.
        PlantedCase{"LinkInside", false,
                    [](const QString& temporary) {
                        return abandonedBehindLink(temporary,
                                                   privateFolder() + u'/' + quillonName());
                    }},
        PlantedCase{
            "FolderNotMadeByQuillonInside", false,
            [](const QString&) { return plant(privateFolder(), QStringLiteral("notes"), true); }},
        PlantedCase{"FileInside", false,
                    [](const QString&) {
                        const QString path = privateFolder() + u'/' + quillonName();
                        QFile file(path);
                        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                        return path;
                    }},
        PlantedCase{"FolderOfAnotherUserInside", true,
                    [](const QString&) {
                        const QString folder = plant(privateFolder(), quillonName(), true);
                        EXPECT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
                        return folder;
                    }},
        // The private folder's name taken by someone else: what it holds is not Quillon's.
        PlantedCase{"PrivateNameIsALink", false,
                    [](const QString& temporary) {
                        return abandonedBehindLink(
                            temporary, TemporaryEnvironment::privateFolderIn(temporary));
                    }},
        PlantedCase{"PrivateNameIsAFolderOthersMayEnter", false,
                    [](const QString& temporary) {
                        const QString folder =
                            plant(temporary, TemporaryEnvironment::privateFolderIn(temporary));
                        EXPECT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
                        plant(folder, quillonName(), true);
                        return folder;
                    }}),
    [](const ::testing::TestParamInfo<PlantedCase>& info) { return std::string(info.param.name); });

// With the private folder's name taken, Quillon's folders go to the cache folder, and a start
// clears up there.
TEST_F(TemporaryFoldersTest, AStartClearsUpWhereTheFoldersWentInstead) {
    ASSERT_TRUE(QFile::link(cache.path(), preferred()));
    QString killed;
    {
        const Result<FolderLock> made = PrivateTemporaryFolder::makeFolder();
        killed = made.value().folder();
    }
    EXPECT_TRUE(killed.startsWith(cache.path() + QStringLiteral("/quillon/temporary/")));
    EXPECT_EQ(TemporaryFolders::removeLeftovers(QDateTime::currentDateTime().addSecs(600)), 1);
    EXPECT_FALSE(QFileInfo::exists(killed));
}

// A start that clears up holds a folder's lock for a moment while it decides; the process that
// has just made the folder still takes the lock.
TEST_F(TemporaryFoldersTest, AFolderIsLockedThoughAStartLooksAtItMeanwhile) {
    const QString folder = plant(privateFolder(), quillonName());
    FileLock looking =
        FileLock::tryLockFile(QDir(folder).filePath(QString::fromLatin1(FolderLock::kFileName)));
    ASSERT_TRUE(looking.isHeld());
    std::thread done([&looking] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        looking.release();
    });
    const FolderLock lock(folder);
    done.join();
    EXPECT_TRUE(lock.isHeld());
    EXPECT_EQ(FolderLock::stateOf(folder), FolderLock::State::Held);
}

// The private folder is renamed and its name given to a link to a folder of same-named folders
// while the sweep runs (between finding its first leftover and removing it): the sweep goes on in
// the folder it opened, and touches nothing where the link leads.
TEST_F(TemporaryFoldersTest, ASweepWhoseFolderIsSwappedForALinkTouchesNothingOutsideIt) {
    const QString place = privateFolder();
    const QString elsewhere = temporary.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkdir(elsewhere));
    constexpr int kFolders = 40;
    for (int i = 0; i < kFolders; ++i) {
        const QString name = quillonName();
        plant(place, name, true);
        plant(elsewhere, name, true);
    }
    const QStringList outside = snapshot(elsewhere);
    const QString renamed = place + QStringLiteral(".renamed");
    bool swapped = false;
    const int removed = TemporaryFolders::removeLeftovers(
        QDateTime::currentDateTime().addSecs(600), [&](const QString&) {
            if (std::exchange(swapped, true)) return;
            ASSERT_TRUE(QDir().rename(place, renamed));
            ASSERT_TRUE(QFile::link(elsewhere, place));
        });
    EXPECT_TRUE(swapped);
    EXPECT_EQ(snapshot(elsewhere), outside);
    EXPECT_EQ(removed, kFolders);
    EXPECT_TRUE(
        QDir(renamed)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
            .isEmpty());
}

}  // namespace
}  // namespace quillon
