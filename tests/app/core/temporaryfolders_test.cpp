#include "app/core/temporaryfolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quillon {
namespace {

class TemporaryFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        previous = qgetenv("TMPDIR");
        qputenv("TMPDIR", root.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("TMPDIR", previous); }

    QString make(const QString& name) {
        const QString folder = root.filePath(name);
        EXPECT_TRUE(QDir().mkdir(folder));
        QFile file(QDir(folder).filePath(QStringLiteral("picture.jpeg")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return folder;
    }

    QTemporaryDir root;
    QByteArray previous;
};

TEST_F(TemporaryFoldersTest, EachFolderIsNewLockedAndStaysAfterItsWindowUnlessRemoved) {
    QString first, second;
    {
        TemporaryFolders folders;
        first = folders.makeFolder().value();
        second = folders.makeFolder().value();
        EXPECT_NE(first, second);
        EXPECT_TRUE(first.startsWith(root.path()));
        EXPECT_EQ(FolderLock::stateOf(first), FolderLock::State::Held);
        folders.remove(first);
        EXPECT_FALSE(QFileInfo::exists(first));
        EXPECT_EQ(folders.folders(), QStringList{second});
        // A folder that is not one of them is left alone.
        folders.remove(root.path());
        EXPECT_TRUE(QFileInfo::exists(root.path()));
    }
    // Its files went to another program, which may read them later.
    EXPECT_TRUE(QFileInfo::exists(second));
    EXPECT_EQ(FolderLock::stateOf(second), FolderLock::State::Free);
}

// What a start removes from the temporary folder: what no live Quillon holds, handed-out
// pictures only a day after they went out, and nothing that is not a folder of Quillon's.
TEST_F(TemporaryFoldersTest, AStartRemovesOnlyWhatAQuillonThatIsGoneLeft) {
    auto handing = std::make_unique<TemporaryFolders>();
    const QString handedOut = handing->makeFolder().value();

    const QString live = make(QStringLiteral("quillon-live"));
    const FolderLock liveLock(live);
    ASSERT_TRUE(liveLock.isHeld());

    // The picture store of a project whose process was killed.
    const QString killed = make(QStringLiteral("quillon-killed"));
    { const FolderLock lock(killed); }
    // A folder with no lock: one that a process has only just made, or an old one.
    const QString unlocked = make(QStringLiteral("quillon-unlocked"));
    const QString other = make(QStringLiteral("other-program"));
    { const FolderLock lock(other); }
    const QString elsewhere = make(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QFile::link(elsewhere, root.filePath(QStringLiteral("quillon-link"))));
    { const FolderLock lock(elsewhere); }

    const auto present = [&] {
        int count = 0;
        for (const QString& folder : {handedOut, live, killed, unlocked, other, elsewhere}) {
            count += QFileInfo::exists(folder);
        }
        return count;
    };
    const QDateTime now = QDateTime::currentDateTime();
    // Just made: a killed process's folder may be one whose lock is about to be taken.
    EXPECT_EQ(TemporaryFolders::removeLeftovers(root.path(), now), 0);
    EXPECT_EQ(present(), 6);

    EXPECT_EQ(TemporaryFolders::removeLeftovers(root.path(), now.addSecs(600)), 1);
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_EQ(present(), 5);

    // The window that handed the picture out is gone, then a day passes.
    handing.reset();
    EXPECT_EQ(TemporaryFolders::removeLeftovers(root.path(), now.addSecs(3600)), 0);
    EXPECT_EQ(TemporaryFolders::removeLeftovers(root.path(), now.addDays(2)), 2);
    EXPECT_FALSE(QFileInfo::exists(handedOut));
    EXPECT_FALSE(QFileInfo::exists(unlocked));
    EXPECT_TRUE(QFileInfo::exists(live));
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_TRUE(QFileInfo::exists(QDir(elsewhere).filePath(QStringLiteral("picture.jpeg"))));
}

// A start that looks at the folders holds a lock for a moment while it tells whether its process
// lives; the process that has just made the folder still takes the lock.
TEST_F(TemporaryFoldersTest, AFolderIsLockedThoughAStartLooksAtItMeanwhile) {
    const QString folder = make(QStringLiteral("quillon-starting"));
    const QByteArray lockPath =
        QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(FolderLock::kFileName)));
    const int looking = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(looking, 0);
    ASSERT_EQ(::flock(looking, LOCK_EX | LOCK_NB), 0);
    std::thread done([looking] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::close(looking);
    });
    const FolderLock lock(folder);
    done.join();
    EXPECT_TRUE(lock.isHeld());
    EXPECT_EQ(FolderLock::stateOf(folder), FolderLock::State::Held);
}

}  // namespace
}  // namespace quillon
