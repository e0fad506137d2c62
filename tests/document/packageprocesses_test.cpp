#include "document/collagedocument.h"

#include "document/designloader.h"
#include "document/packagelock.h"
#include "document/workwithfileformat.h"
#include "mosaic/collagefactory.h"

#include "entrystate.h"
#include "packagetoolprocess.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

namespace quillon {
namespace {

using Container = PVRegularFileWrapperContainer;

QByteArray pngOf(int seed) {
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(qRgb(seed * 5 % 256, seed * 11 % 256, seed * 17 % 256));
    image.setPixel(0, 0, qRgb(seed % 256, seed / 256, 7));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

// Two processes on one package: a save and an open, or two saves, at the same moment or one in
// the middle of the other; and a save killed at each of its steps. Every time the package holds
// every picture of one whole project, and a process that was refused says why.
class PackageProcesses : public ::testing::Test {
protected:
    static constexpr int kPictures = 24;

    void SetUp() override {
        m_package = m_folder.filePath(QStringLiteral("Shared.quillonproj"));
        CollageDocument document;
        std::unique_ptr<Collage> collage = getNewCollageFor(QStringLiteral("grid"));
        collage->setPictureSource(&document);
        QStringList ids;
        for (int i = 0; i < kPictures; ++i) {
            auto container = Container::withBytes(pngOf(i + 1), QStringLiteral("tile.png"));
            ids.append(container->md5());
            document.addImage(std::move(container));
        }
        collage->addPictures(ids, {}, {}, {});
        collage->setDuplicateSpacing(10);
        ASSERT_TRUE(document.saveCollage(m_package, *collage).ok());
        m_ids = ids;
    }

    static QStringList toolArguments(const char* command, const QString& package, int ms,
                                     int killAt = -1) {
        QStringList arguments{QString::fromLatin1(command), package, QString::number(ms)};
        if (killAt >= 0) arguments.append(QString::number(killAt));
        return arguments;
    }

    // The package opens with every picture of its design, and nothing but the package (and the
    // lock of the document open here) lies beside it.
    qint64 expectWholeProject() {
        Result<std::unique_ptr<CollageDocument>> read = CollageDocument::readFromPackage(m_package);
        EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().message.toStdString());
        if (!read) return -1;
        QSettings settings(m_folder.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
        const DesignLoad load = DesignLoader::loadDesign(read.value()->jsonData().value_or(""),
                                                         *read.value(), settings);
        EXPECT_TRUE(load.collage);
        EXPECT_TRUE(load.alerts().empty());
        if (!load.collage) return -1;
        EXPECT_EQ(load.collage->images(), m_ids);
        EXPECT_EQ(QDir(m_package + QStringLiteral("/Images")).entryList(QDir::Files).size(),
                  kPictures);
        QStringList beside =
            QDir(QFileInfo(m_package).path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        beside.removeAll(QStringLiteral("s.ini"));
        EXPECT_EQ(beside, (QStringList{QStringLiteral(".Shared.quillonproj.lock"),
                                       QStringLiteral("Shared.quillonproj")}));
        return load.collage->duplicateSpacing();
    }

    static void expectSavedOrRefused(const QString& said) {
        EXPECT_TRUE(said.endsWith(QStringLiteral("saved\n")) ||
                    said.contains(QStringLiteral("refused: \u201CShared.quillonproj\u201D is open "
                                                 "in another Quillon process.")))
            << said.toStdString();
    }

    // The hidden entries that saves of any package leave beside it (in folder, by default the
    // package's).
    QStringList leftovers(const QString& folder = QString()) const {
        return QDir(folder.isEmpty() ? QFileInfo(m_package).path() : folder)
            .entryList({QStringLiteral("*.saving-*"), QStringLiteral("*.old-*")},
                       QDir::AllEntries | QDir::Hidden | QDir::System);
    }

    QTemporaryDir m_folder;
    QString m_package;
    QStringList m_ids;
};

TEST_F(PackageProcesses, AnOpenDuringASaveIsRefusedAndTheSaveGoesThrough) {
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Tool saver(toolArguments("save", m_package, 5));
        ASSERT_TRUE(saver.waitUntilOpened());
        Tool opener(toolArguments("open", m_package, 0));
        const QString opened = opener.finish();
        EXPECT_TRUE(opened.startsWith(QStringLiteral(
            "refused: \u201CShared.quillonproj\u201D is open in another Quillon process. Close "
            "it there, then try again.")))
            << opened.toStdString();
        EXPECT_EQ(saver.finish(), QStringLiteral("opened\nsaved\n"));
        EXPECT_EQ(expectWholeProject(), 10 + round + 1);
    }
}

TEST_F(PackageProcesses, ProcessesStartedTogetherLeaveOneWholeProject) {
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Two saves at once, then a save and an open at once.
        Tool first(toolArguments("save", m_package, 1));
        Tool second(toolArguments(round % 2 == 0 ? "save" : "open", m_package, 1));
        const QString firstSaid = first.finish();
        const QString secondSaid = second.finish();
        expectSavedOrRefused(firstSaid);
        if (round % 2 == 0) {
            expectSavedOrRefused(secondSaid);
        } else {
            EXPECT_TRUE(secondSaid == QStringLiteral("opened\n") ||
                        secondSaid.startsWith(QStringLiteral("refused: ")))
                << secondSaid.toStdString();
        }
        EXPECT_GE(expectWholeProject(), 10 + 1);
    }
}

TEST_F(PackageProcesses, ASaveKilledAtAnyStepLeavesTheOldOrTheNewProject) {
    // Staging, Images, a step per picture, pictures written, design written, synced, exchanged,
    // old package removed: one past the last is a save that is not killed.
    const int steps = 2 + kPictures + 5;
    qint64 level = 10;
    for (int killAt = 0; killAt <= steps; ++killAt) {
        SCOPED_TRACE("killed at step " + std::to_string(killAt));
        Tool saver(toolArguments("save", m_package, 0, killAt));
        const QString said = saver.finish();
        EXPECT_EQ(saver.wasKilled(), killAt < steps) << said.toStdString();
        const qint64 found = expectWholeProject();
        // The new project is there exactly when the save had exchanged the packages.
        EXPECT_EQ(found, killAt >= steps - 2 ? level + 1 : level);
        level = found;
    }
}

// A package is owned while a document has it open, also through a Revert (the document read
// again takes over the lock), and no longer once it is closed; a save over a package another
// process has open is refused, and the package is left as it was.
TEST_F(PackageProcesses, APackageIsOwnedWhileOpenAndThroughARevert) {
    const QString lockFile = m_folder.filePath(QStringLiteral(".Shared.quillonproj.lock"));
    const auto openedElsewhere = [&] {
        Tool opener(toolArguments("open", m_package, 0));
        return opener.finish() == QStringLiteral("opened\n");
    };
    Result<std::unique_ptr<CollageDocument>> read = CollageDocument::readFromPackage(m_package);
    ASSERT_TRUE(read.ok());
    std::unique_ptr<CollageDocument> document = std::move(read).value();
    EXPECT_TRUE(QFileInfo::exists(lockFile));
    EXPECT_FALSE(openedElsewhere());

    Result<std::unique_ptr<CollageDocument>> reverted = document->readAgain();
    ASSERT_TRUE(reverted.ok());
    document = std::move(reverted).value();
    EXPECT_FALSE(openedElsewhere());
    ASSERT_TRUE(document->saveCollage(m_package, *getNewCollageFor(QStringLiteral("grid"))).ok());
    EXPECT_FALSE(openedElsewhere());
    document.reset();
    EXPECT_FALSE(QFileInfo::exists(lockFile));
    EXPECT_TRUE(openedElsewhere());

    const QByteArray design = readAll(m_package + QStringLiteral("/lattix.design"));
    Tool holder(toolArguments("open", m_package, 3000));
    ASSERT_TRUE(holder.waitUntilOpened());
    CollageDocument other;
    const Status saved = other.saveCollage(m_package, *getNewCollageFor(QStringLiteral("grid")));
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().title, CollageDocument::openElsewhereError(m_package).title);
    EXPECT_EQ(saved.error().message, CollageDocument::openElsewhereError(m_package).message);
    EXPECT_EQ(readAll(m_package + QStringLiteral("/lattix.design")), design);
    EXPECT_EQ(CollageDocument::readFromPackage(m_package).error().message,
              CollageDocument::openElsewhereError(m_package).message);
    holder.finish();
}

// A package whose name leaves no room beside it for ".NAME.lock" (nor for the names of a save's
// hidden folders) is locked all the same, under a shortened name, and saved again.
TEST_F(PackageProcesses, APackageWithTheLongestNameIsLockedAndSaved) {
    const QString name = QString(255 - 12, u'L') + QStringLiteral(".quillonproj");
    const QString package = m_folder.filePath(name);
    {
        Result<std::unique_ptr<CollageDocument>> read = CollageDocument::readFromPackage(m_package);
        ASSERT_TRUE(read.ok());
        ASSERT_TRUE(
            read.value()->saveCollage(package, *getNewCollageFor(QStringLiteral("grid"))).ok());
    }
    EXPECT_LE(QFileInfo(PackageLock::lockFilePath(package)).fileName().toUtf8().size(), 255);

    Result<std::unique_ptr<CollageDocument>> read = CollageDocument::readFromPackage(package);
    ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
    EXPECT_TRUE(QFileInfo::exists(PackageLock::lockFilePath(package)));
    EXPECT_EQ(PackageLock::tryAcquire(package).outcome, PackageLock::Outcome::HeldInThisProcess);
    Tool opener(toolArguments("open", package, 0));
    EXPECT_TRUE(opener.finish().startsWith(QStringLiteral("refused: "))) << name.toStdString();
    EXPECT_TRUE(read.value()->saveCollage(package, *getNewCollageFor(QStringLiteral("grid"))).ok());
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
}

// Where an exclusive lock needs a descriptor open for writing (NFS), a save again and a Save As
// go through and leave nothing of theirs beside the packages.
TEST_F(PackageProcesses, SavesGoThroughWhereLocksNeedADescriptorOpenForWriting) {
    Tool again(toolArguments("save", m_package, 0), Tool::Shim::Nfs);
    EXPECT_EQ(again.finish(), QStringLiteral("opened\nsaved\n"));
    const QString copy = m_folder.filePath(QStringLiteral("Copy.quillonproj"));
    Tool saveAs(toolArguments("save-as", m_package, 0) << copy, Tool::Shim::Nfs);
    EXPECT_EQ(saveAs.finish(), QStringLiteral("opened\nsaved\n"));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
    EXPECT_EQ(QDir(copy + QStringLiteral("/Images")).entryList(QDir::Files).size(), kPictures);
    ASSERT_TRUE(QDir(copy).removeRecursively());
    EXPECT_EQ(expectWholeProject(), 11);
}

// A sync that fails, of any file or folder of the new package or of the folder holding it, fails
// the save with the system's cause: the package it would have replaced stays as it was, and
// nothing of the save is left.
struct FailingSyncCase {
    const char* name;
    // A glob of the paths whose syncs fail; %1 stands for the folder of the packages.
    const char* pattern;
};

class FailingSync : public PackageProcesses,
                    public ::testing::WithParamInterface<FailingSyncCase> {};

TEST_P(FailingSync, FailsTheSaveAndKeepsTheOldPackage) {
    const QString target = m_folder.filePath(QStringLiteral("Target.quillonproj"));
    {
        CollageDocument document;
        ASSERT_TRUE(document.saveCollage(target, *getNewCollageFor(QStringLiteral("grid"))).ok());
    }
    const QByteArray design = readAll(target + QStringLiteral("/lattix.design"));
    const QString pattern =
        QString::fromLatin1(GetParam().pattern).replace(QStringLiteral("%1"), m_folder.path());

    // The pictures come from another package, so that they are copied and synced.
    Tool saveAs(toolArguments("save-as", m_package, 0) << target, Tool::Shim::Nfs, pattern);
    const QString said = saveAs.finish();
    EXPECT_TRUE(said.startsWith(QStringLiteral("opened\nfailed: The project could not be saved: ")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(qt_error_string(EIO))) << said.toStdString();
    EXPECT_EQ(readAll(target + QStringLiteral("/lattix.design")), design);
    EXPECT_TRUE(QDir(target + QStringLiteral("/Images")).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
    ASSERT_TRUE(QDir(target).removeRecursively());
    EXPECT_EQ(expectWholeProject(), 10);
}

INSTANTIATE_TEST_SUITE_P(
    Syncs, FailingSync,
    ::testing::Values(FailingSyncCase{"Picture", "*/.Target.quillonproj.saving-*/Images/*"},
                      FailingSyncCase{"Design", "*/.Target.quillonproj.saving-*/lattix.design"},
                      FailingSyncCase{"ImagesFolder", "*/.Target.quillonproj.saving-*/Images"},
                      FailingSyncCase{
                          "StagingFolder",
                          "*/.Target.quillonproj.saving-????????????????????????????????"},
                      FailingSyncCase{"ParentFolder", "%1"}),
    [](const auto& info) { return std::string(info.param.name); });

// What a lock file's path may hold instead of a lock file: a FIFO (as unpacking an archive may
// leave), a folder, a link, a second name of another file, a file with something else in it.
// Each is left exactly as it is, and the package is refused at once, with a message that names
// the file, in this process and in others: no two processes both save.
struct PlantedCase {
    const char* name;
    std::function<void(const QByteArray& lockPath, const QByteArray& outside)> plant;
};

class PlantedAtTheLockPath : public PackageProcesses,
                             public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedAtTheLockPath, RefusesThePackageAndLeavesItAsItIs) {
    const QString lockPath = m_folder.filePath(QStringLiteral(".Shared.quillonproj.lock"));
    const QByteArray lock = QFile::encodeName(lockPath);
    QTemporaryDir elsewhere;
    const QByteArray outside = QFile::encodeName(elsewhere.filePath(QStringLiteral("notes.txt")));
    {
        QFile notes(QFile::decodeName(outside));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("twelve bytes");
    }
    GetParam().plant(lock, outside);
    const QString before = entryState(lockPath) + u'|' + entryState(QFile::decodeName(outside));
    const QByteArray design = readAll(m_package + QStringLiteral("/lattix.design"));
    const QString message =
        QStringLiteral("\u201C%1\u201D is not a lock file of Quillon. Remove it, then try again.")
            .arg(lockPath);

    Tool first(toolArguments("save", m_package, 0));
    Tool second(toolArguments("save", m_package, 0));
    Tool opener(toolArguments("open", m_package, 0));
    for (Tool* tool : {&first, &second, &opener}) {
        EXPECT_EQ(tool->finish(), QStringLiteral("failed: ") + message + u'\n');
    }
    Result<std::unique_ptr<CollageDocument>> read = CollageDocument::readFromPackage(m_package);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().message, message);
    CollageDocument other;
    const Status saved = other.saveCollage(m_package, *getNewCollageFor(QStringLiteral("grid")));
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message, message);

    EXPECT_EQ(entryState(lockPath) + u'|' + entryState(QFile::decodeName(outside)), before);
    EXPECT_EQ(readAll(m_package + QStringLiteral("/lattix.design")), design);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, PlantedAtTheLockPath,
    ::testing::Values(
        PlantedCase{"Fifo",
                    [](const QByteArray& lock, const QByteArray&) {
                        ASSERT_EQ(::mkfifo(lock.constData(), 0444), 0);
                    }},
        PlantedCase{"Folder",
                    [](const QByteArray& lock, const QByteArray&) {
                        ASSERT_EQ(::mkdir(lock.constData(), 0755), 0);
                    }},
        PlantedCase{"LinkToAFile",
                    [](const QByteArray& lock, const QByteArray& outside) {
                        ASSERT_EQ(::symlink(outside.constData(), lock.constData()), 0);
                    }},
        PlantedCase{"LinkToNothing",
                    [](const QByteArray& lock, const QByteArray& outside) {
                        ASSERT_EQ(::symlink((outside + ".gone").constData(), lock.constData()), 0);
                    }},
        PlantedCase{"SecondNameOfAFile",
                    [](const QByteArray& lock, const QByteArray& outside) {
                        ASSERT_EQ(::link(outside.constData(), lock.constData()), 0);
                    }},
        PlantedCase{"FileOfSomethingElse",
                    [](const QByteArray& lock, const QByteArray& outside) {
                        ASSERT_TRUE(
                            QFile::copy(QFile::decodeName(outside), QFile::decodeName(lock)));
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// A file of other contents at the lock path is no lock while some process holds it, as a second
// Quillon does for the moment it takes to find that out: it is refused as no lock file, not as a
// project open elsewhere.
TEST_F(PackageProcesses, AFileThatIsNoLockIsNamedSoWhileAnotherProcessHoldsIt) {
    const QString lockPath = m_folder.filePath(QStringLiteral(".Shared.quillonproj.lock"));
    const int held = ::open(QFile::encodeName(lockPath).constData(),
                            O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::write(held, "twelve bytes", 12), 12);
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &range), 0);

    Tool opener(toolArguments("open", m_package, 0));
    EXPECT_EQ(opener.finish(),
              QStringLiteral("failed: \u201C%1\u201D is not a lock file of Quillon. Remove it, "
                             "then try again.\n")
                  .arg(lockPath));
    ::close(held);
    EXPECT_EQ(readAll(lockPath), QByteArray("twelve bytes"));
}

// One package by several spellings: while a process holds it by one of them, a second process
// that names it by another is kept out, from a Save As onto it as from an open, and the holder's
// project stays whole.
struct SpellingCase {
    const char* name;
    // Relative to the fixture's folder (the tools' working folder), or absolute with %1 for it.
    const char* held;
    const char* other;
};

void PrintTo(const SpellingCase& c, std::ostream* out) { *out << c.name; }

class TwoSpellings : public PackageProcesses, public ::testing::WithParamInterface<SpellingCase> {
protected:
    // The project is kept in data/ and reached through a link from home/, where another link
    // leads into it; a second project beside them is saved as the first.
    void SetUp() override {
        PackageProcesses::SetUp();
        QDir folder(m_folder.path());
        ASSERT_TRUE(folder.mkpath(QStringLiteral("data")));
        ASSERT_TRUE(folder.mkpath(QStringLiteral("home")));
        {
            Result<std::unique_ptr<CollageDocument>> read =
                CollageDocument::readFromPackage(m_package);
            ASSERT_TRUE(read.ok());
            ASSERT_TRUE(read.value()
                            ->saveCollage(m_folder.filePath(QStringLiteral("Other.quillonproj")),
                                          *getNewCollageFor(QStringLiteral("grid")))
                            .ok());
        }
        const QString kept = m_folder.filePath(QStringLiteral("data/Shared.quillonproj"));
        ASSERT_TRUE(folder.rename(m_package, kept));
        m_package = kept;
        for (const auto& [target, link] :
             {std::pair{"../data/Shared.quillonproj", "home/Shared.quillonproj"},
              std::pair{"../data/Shared.quillonproj/Images", "home/inner"}}) {
            ASSERT_EQ(::symlink(target, QFile::encodeName(m_folder.filePath(link)).constData()), 0);
        }
    }

    QString spelled(const char* spelling) const {
        return QString::fromUtf8(spelling).replace(QStringLiteral("%1"), m_folder.path());
    }
    Tool::Setting inFixtureFolder() const {
        Tool::Setting setting;
        setting.workingDirectory = m_folder.path();
        return setting;
    }
};

TEST_P(TwoSpellings, MeetOneLock) {
    const SpellingCase& c = GetParam();
    const QString refused = QStringLiteral(
        "refused: \u201CShared.quillonproj\u201D is open in another Quillon process. Close it "
        "there, then try again.\n");
    const QByteArray design = readAll(m_package + QStringLiteral("/lattix.design"));
    {
        Tool holder(toolArguments("open", spelled(c.held), 600000), inFixtureFolder());
        ASSERT_TRUE(holder.waitUntilOpened());
        Tool saveAs(toolArguments("save-as", QStringLiteral("Other.quillonproj"), 0)
                        << spelled(c.other),
                    inFixtureFolder());
        EXPECT_EQ(saveAs.finish(), QStringLiteral("opened\n") + refused);
        Tool opener(toolArguments("open", spelled(c.other), 0), inFixtureFolder());
        EXPECT_EQ(opener.finish(), refused);
    }
    EXPECT_EQ(readAll(m_package + QStringLiteral("/lattix.design")), design);
    EXPECT_EQ(expectWholeProject(), 10);
    EXPECT_TRUE(
        QFileInfo(m_folder.filePath(QStringLiteral("home/Shared.quillonproj"))).isSymLink());
    EXPECT_EQ(QDir(m_folder.filePath(QStringLiteral("home")))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                  .size(),
              2);
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, TwoSpellings,
    ::testing::Values(SpellingCase{"LinkThenRealPath", "%1/home/Shared.quillonproj",
                                   "%1/data/Shared.quillonproj"},
                      SpellingCase{"RealPathThenLink", "%1/data/Shared.quillonproj",
                                   "%1/home/Shared.quillonproj"},
                      SpellingCase{"UpFromALinkThenLink", "%1/home/inner/../../Shared.quillonproj",
                                   "home/Shared.quillonproj/"},
                      SpellingCase{"TrailingSlashThenRelativePath", "%1/data/Shared.quillonproj/",
                                   "data/./Shared.quillonproj"},
                      SpellingCase{"RelativeLinkThenUpAndDown", "home/Shared.quillonproj",
                                   "%1/data/Shared.quillonproj/Images/../../Shared.quillonproj"}),
    [](const auto& info) { return std::string(info.param.name); });

// A drop folder: one this user may write and enter but not read (mode 0333, or 1733 with the
// sticky bit). Run as an ordinary user, for whom the mode holds: a Save As into it and a save
// again there go through, and a save that fails there (a file of the new package, or the folder's
// entries, failing to reach the disk) keeps the package it would have replaced; none of them
// leaves a hidden entry.
class DropFolder : public PackageProcesses, public ::testing::WithParamInterface<mode_t> {};

TEST_P(DropFolder, IsSavedIntoAndLeftWithNothingHidden) {
    // The project to save as, readable by the other user.
    ASSERT_EQ(::chmod(QFile::encodeName(m_folder.path()).constData(), 0755), 0);
    const QString drop = m_folder.filePath(QStringLiteral("drop"));
    ASSERT_TRUE(QDir().mkdir(drop));
    // The mode binds the user who saves: nobody, one of the others, where the test runs as root;
    // the test's own user, the folder's owner, otherwise.
    const mode_t mode = ::geteuid() == 0
                            ? GetParam()
                            : (GetParam() & ~mode_t(S_IRWXU)) | ((GetParam() & S_IRWXO) << 6);
    ASSERT_EQ(::chmod(QFile::encodeName(drop).constData(), mode), 0);
    const QString target = drop + QStringLiteral("/Target.quillonproj");
    // Looked at with the folder readable for a moment: the test may be the ordinary user whom
    // its mode binds.
    const auto dropped = [&] {
        EXPECT_EQ(::chmod(QFile::encodeName(drop).constData(), mode | S_IRUSR), 0);
        const QStringList entries = QDir(drop).entryList(QDir::AllEntries | QDir::Hidden |
                                                         QDir::System | QDir::NoDotAndDotDot);
        EXPECT_EQ(::chmod(QFile::encodeName(drop).constData(), mode), 0);
        return entries;
    };
    const auto asNobody = [](const QString& failingSync) {
        Tool::Setting setting;
        setting.asNobody = true;
        setting.shim = failingSync.isEmpty() ? Tool::Shim::None : Tool::Shim::Nfs;
        setting.failingSync = failingSync;
        return setting;
    };

    Tool saveAs(toolArguments("save-as", m_package, 0) << target, asNobody(QString()));
    EXPECT_EQ(saveAs.finish(), QStringLiteral("opened\nsaved\n"));
    EXPECT_EQ(dropped(), QStringList{QStringLiteral("Target.quillonproj")});
    Tool again(toolArguments("save", target, 0), asNobody(QString()));
    EXPECT_EQ(again.finish(), QStringLiteral("opened\nsaved\n"));
    EXPECT_EQ(dropped(), QStringList{QStringLiteral("Target.quillonproj")});
    const QByteArray design = readAll(target + QStringLiteral("/lattix.design"));
    ASSERT_FALSE(design.isEmpty());

    for (const QString& failing :
         {QStringLiteral("*/.Target.quillonproj.saving-*/lattix.design"),
          // The new package in place, its folder's entries are made durable through it.
          QStringLiteral("*/drop/Target.quillonproj")}) {
        SCOPED_TRACE(failing.toStdString());
        Tool failed(toolArguments("save", target, 0), asNobody(failing));
        const QString said = failed.finish();
        EXPECT_TRUE(
            said.startsWith(QStringLiteral("opened\nfailed: The project could not be saved: ")))
            << said.toStdString();
        EXPECT_TRUE(said.contains(qt_error_string(EIO))) << said.toStdString();
        EXPECT_EQ(readAll(target + QStringLiteral("/lattix.design")), design);
        EXPECT_EQ(dropped(), QStringList{QStringLiteral("Target.quillonproj")});
    }
    EXPECT_EQ(QDir(target + QStringLiteral("/Images")).entryList(QDir::Files).size(), kPictures);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, DropFolder, ::testing::Values(mode_t(0333), mode_t(01733)), [](const auto& info) {
        return QStringLiteral("Mode%1").arg(info.param, 4, 8, QLatin1Char('0')).toStdString();
    });

// In a folder that every user may write (mode 0777, no sticky bit), another user's file lies at
// the lock path, where this user cannot write it: it is removed only when it is a lock file that
// a Quillon left behind (nobody holds it and it holds a process id); a lock file that is held
// keeps the package open elsewhere, and anything else is that user's own and stays as it is.
struct OtherUsersFileCase {
    const char* name;
    const char* contents;
    bool held;
    // What the tool, run as an ordinary user, says when it opens the package; %1 is the lock
    // file's path.
    const char* said;
    bool kept;
};

void PrintTo(const OtherUsersFileCase& c, std::ostream* out) { *out << c.name; }

class OtherUsersFileAtTheLockPath : public PackageProcesses,
                                    public ::testing::WithParamInterface<OtherUsersFileCase> {};

TEST_P(OtherUsersFileAtTheLockPath, IsRemovedOnlyWhenItIsALeftoverLock) {
    const OtherUsersFileCase& c = GetParam();
    ASSERT_EQ(::chmod(QFile::encodeName(m_folder.path()).constData(), 0777), 0);
    const QString lockPath = m_folder.filePath(QStringLiteral(".Shared.quillonproj.lock"));
    const QByteArray lock = QFile::encodeName(lockPath);
    const int planted = ::open(lock.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(planted, 0);
    const qsizetype length = qsizetype(std::strlen(c.contents));
    ASSERT_EQ(::write(planted, c.contents, size_t(length)), ssize_t(length));
    if (c.held) {
        struct flock range {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(planted, F_OFD_SETLK, &range), 0);
    }
    struct stat before {};
    ASSERT_EQ(::lstat(lock.constData(), &before), 0);

    Tool tool(toolArguments("open", m_package, 0),
              Tool::Setting{Tool::Shim::None, QString(), {}, true, QString()});
    EXPECT_EQ(tool.finish(), QString::fromUtf8(c.said).replace(QStringLiteral("%1"), lockPath));
    ::close(planted);
    struct stat after {};
    if (c.kept) {
        ASSERT_EQ(::lstat(lock.constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(readAll(lockPath), QByteArray(c.contents));
        ASSERT_TRUE(QFile::remove(lockPath));
    } else {
        EXPECT_NE(::lstat(lock.constData(), &after), 0);
    }
    EXPECT_EQ(expectWholeProject(), 10);
}

INSTANTIATE_TEST_SUITE_P(
    Files, OtherUsersFileAtTheLockPath,
    ::testing::Values(
        OtherUsersFileCase{"Notes", "my notes\n", false,
                           "failed: \u201C%1\u201D is not a lock file of Quillon. Remove it, then "
                           "try again.\n",
                           true},
        OtherUsersFileCase{"LeftoverLock", "12345\n", false, "opened\n", false},
        OtherUsersFileCase{"HeldLock", "12345\n", true,
                           "refused: \u201CShared.quillonproj\u201D is open in another Quillon "
                           "process. Close it there, then try again.\n",
                           true}),
    [](const auto& info) { return std::string(info.param.name); });

// The new package is in place when the sync of the folder holding it fails, and the exchange
// that would undo it fails as well: the old package is not deleted but kept beside the path,
// which holds the whole new package, and the save says so. The next open removes the old one.
TEST_F(PackageProcesses, ADoubleFaultLeavesTheNewPackageAndSaysSo) {
    const QByteArray design = readAll(m_package + QStringLiteral("/lattix.design"));
    Tool::Setting setting;
    setting.shim = Tool::Shim::Nfs;
    setting.failingSync = m_folder.path();
    setting.environment = {QStringLiteral("QUILLON_TEST_EXCHANGES_THAT_WORK=1")};
    Tool saver(toolArguments("save", m_package, 0), setting);
    const QString said = saver.finish();

    const QStringList kept = leftovers();
    ASSERT_EQ(kept.size(), 1) << kept.join(u' ').toStdString();
    const QString keptPath = m_folder.filePath(kept[0]);
    EXPECT_EQ(readAll(keptPath + QStringLiteral("/lattix.design")), design);
    const Error expected = CollageDocument::unconfirmedSaveError(
        QStringLiteral("Shared.quillonproj"),
        QStringLiteral("the folder \u201C%1\u201D could not be written to (%2)")
            .arg(m_folder.path(), qt_error_string(EIO)),
        keptPath);
    EXPECT_EQ(said, QStringLiteral("opened\nfailed: ") + expected.message + u'\n');
    EXPECT_NE(readAll(m_package + QStringLiteral("/lattix.design")), design);
    EXPECT_EQ(expectWholeProject(), 11);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
}

}  // namespace
}  // namespace quillon
