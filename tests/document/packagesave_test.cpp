#include "document/collagedocument.h"

#include "base/md5.h"
#include "document/designloader.h"
#include "document/packagelock.h"
#include "document/picturedecoder.h"
#include "document/workwithfileformat.h"
#include "mosaic/collagefactory.h"

#include "packagetoolprocess.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

namespace quillon {
namespace {

using Container = PVRegularFileWrapperContainer;
using Step = CollageDocument::SaveStep;
using Answer = CollageDocument::SaveStepAnswer;

QByteArray pngOf(int seed) {
    QImage image(20, 12, QImage::Format_RGB32);
    image.fill(qRgb(seed * 40 % 256, seed * 90 % 256, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray designFile(const QByteArray& json) {
    return WorkWithFileFormat::getFileDataForActualJsonData(json);
}

// Locks the open file as another process of Quillon would.
int lockAsAnotherHolder(int descriptor) {
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    return ::fcntl(descriptor, F_OFD_SETLK, &range);
}

ino_t inodeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class PackageSaving : public ::testing::Test {
protected:
    QString pathOf(const QString& name) const { return m_folder.filePath(name); }

    // A saved project with the given pictures in its library.
    QString saveProject(const QString& name, const std::vector<int>& seeds) {
        CollageDocument document;
        std::unique_ptr<Collage> collage = getNewCollageFor(QStringLiteral("grid"));
        collage->setPictureSource(&document);
        QStringList ids;
        for (int seed : seeds) {
            auto container = Container::withBytes(pngOf(seed), QStringLiteral("p%1.png").arg(seed));
            ids.append(container->md5());
            document.addImage(std::move(container));
        }
        collage->addPictures(ids, {}, {}, {});
        const QString package = pathOf(name);
        EXPECT_TRUE(document.saveCollage(package, *collage).ok());
        return package;
    }

    struct Opened {
        std::unique_ptr<CollageDocument> document;
        DesignLoad load;
    };
    // beforeLoading runs once the package is read (its pictures listed, not read).
    Opened open(const QString& package, const std::function<void()>& beforeLoading = {}) {
        Result<std::unique_ptr<CollageDocument>> read = CollageDocument::readFromPackage(package);
        EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().message.toStdString());
        if (!read) return {};
        if (beforeLoading) beforeLoading();
        Opened opened{std::move(read).value(), {}};
        opened.load = DesignLoader::loadDesign(opened.document->jsonData().value_or(""),
                                               *opened.document, settings());
        return opened;
    }

    QSettings& settings() {
        if (!m_settings) {
            m_settings =
                std::make_unique<QSettings>(pathOf(QStringLiteral("s.ini")), QSettings::IniFormat);
        }
        return *m_settings;
    }

    QTemporaryDir m_folder;
    std::unique_ptr<QSettings> m_settings;
};

TEST_F(PackageSaving, ASaveAgainCarriesThePicturesOverWithoutCopyingThem) {
    const QString package = saveProject(QStringLiteral("Trip.quillonproj"), {1, 2, 3});
    const QString images = package + QStringLiteral("/Images/");
    const ino_t first = inodeOf(images + QStringLiteral("p1.png"));
    const ino_t second = inodeOf(images + QStringLiteral("p2.png"));
    Opened opened = open(package);
    ASSERT_TRUE(opened.load.collage);
    opened.document->addImage(Container::withBytes(pngOf(4), QStringLiteral("p1.png")));
    QStringList ids = opened.load.collage->images();
    ids.removeAt(2);
    ids.append(md5HexString(pngOf(4)));
    opened.load.collage->addPictures({ids.last()}, {}, {}, {});
    opened.load.collage->removePictures({2});

    ASSERT_TRUE(opened.document->saveCollage(package, *opened.load.collage).ok());
    // The same files, not copies of them; the new picture takes a name of its own; the picture
    // taken out of the library is gone from the package but not from the open document.
    EXPECT_EQ(inodeOf(images + QStringLiteral("p1.png")), first);
    EXPECT_EQ(inodeOf(images + QStringLiteral("p2.png")), second);
    EXPECT_EQ(QDir(images).entryList(QDir::Files),
              (QStringList{QStringLiteral("p1 2.png"), QStringLiteral("p1.png"),
                           QStringLiteral("p2.png")}));
    EXPECT_EQ(readAll(images + QStringLiteral("p1 2.png")), pngOf(4));
    EXPECT_FALSE(opened.document->getCompleteSizeImage(md5HexString(pngOf(3))).isNull());
    // The store reads from the new package, whose pictures are all there to be read.
    for (const QString& id : ids) {
        const Container* container = opened.document->getFileWrapperContainer(id);
        ASSERT_NE(container, nullptr);
        EXPECT_TRUE(container->storedFilePath().startsWith(images) ||
                    container->storedFilePath().isEmpty());
        EXPECT_FALSE(opened.document->getCompleteSizeImage(id).isNull());
    }
}

// Save As writes a project of its own: the pictures of the package the document came from are
// copied, not shared, and the document then reads them from the new package.
// A copy is never readable by more people than the picture it copies.
TEST_F(PackageSaving, SaveAsCopiesThePicturesOfTheFormerPackage) {
    const QString package = saveProject(QStringLiteral("Trip.quillonproj"), {1, 2});
    ASSERT_EQ(::chmod(QFile::encodeName(package + QStringLiteral("/Images/p1.png")), 0600), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(package + QStringLiteral("/Images/p2.png")), 0640), 0);
    Opened opened = open(package);
    ASSERT_TRUE(opened.load.collage);
    const QString copy = pathOf(QStringLiteral("Copy.quillonproj"));
    ASSERT_TRUE(opened.document->saveCollage(copy, *opened.load.collage).ok());
    EXPECT_EQ(opened.document->packagePath(), copy);
    for (const QString& name : {QStringLiteral("p1.png"), QStringLiteral("p2.png")}) {
        const QString before = package + QStringLiteral("/Images/") + name;
        const QString after = copy + QStringLiteral("/Images/") + name;
        EXPECT_EQ(readAll(after), readAll(before));
        EXPECT_NE(inodeOf(after), inodeOf(before));
        EXPECT_EQ(modeOf(after), modeOf(before)) << name.toStdString();
    }
    for (const QString& id : opened.load.collage->images()) {
        EXPECT_TRUE(
            opened.document->getFileWrapperContainer(id)->storedFilePath().startsWith(copy + u'/'));
    }
    // The former package is no longer this document's to hold.
    EXPECT_FALSE(QFileInfo::exists(pathOf(QStringLiteral(".Trip.quillonproj.lock"))));
    EXPECT_TRUE(QFileInfo::exists(pathOf(QStringLiteral(".Copy.quillonproj.lock"))));
}

// The write runs on its own thread from what the save took down: a picture removed from the
// document, or the document itself, going meanwhile takes nothing away from it.
TEST_F(PackageSaving, TheWriteNeedsNothingButItsSnapshot) {
    for (const bool documentGoes : {false, true}) {
        SCOPED_TRACE(documentGoes ? "document closed" : "picture removed");
        auto document = std::make_unique<CollageDocument>();
        QStringList ids;
        for (int seed : {5, 6}) {
            const QString source = pathOf(QStringLiteral("source%1.png").arg(seed));
            QFile file(source);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(pngOf(seed));
            file.close();
            const Result<QString> id = document->addImageFromPath(source, 4000, 3000, 0, true);
            ASSERT_TRUE(id.ok());
            ids.append(id.value());
        }
        const QString kept = document->getFileWrapperContainer(ids[0])->tempImageFilePath();
        const QByteArray keptBytes = readAll(kept);
        const QString package = pathOf(documentGoes ? QStringLiteral("A.quillonproj")
                                                    : QStringLiteral("B.quillonproj"));
        Result<std::unique_ptr<PackageSave>> prepared =
            document->prepareSave(package, designFile("{\"cs\":\"grid\"}"), ids);
        ASSERT_TRUE(prepared.ok());
        std::unique_ptr<PackageSave> save = std::move(prepared).value();
        if (documentGoes) {
            document.reset();
        } else {
            document->removeImage(ids[0]);
        }

        std::thread([&] { save->write(); }).join();
        ASSERT_TRUE(save->status().ok()) << save->status().error().message.toStdString();
        if (document) {
            EXPECT_TRUE(document->finishSave(std::move(save)).ok());
            EXPECT_EQ(document->packagePath(), package);
        }
        save.reset();
        EXPECT_EQ(readAll(package + QStringLiteral("/Images/source5.png")), keptBytes);
        EXPECT_FALSE(readAll(package + QStringLiteral("/Images/source6.png")).isEmpty());
        // The copy of the removed picture goes once nobody reads it.
        EXPECT_FALSE(QFile::exists(kept));
    }
}

// A picture that the new package leaves out goes with the package the save gives up, unless it
// is first carried into the store: when it can be neither linked, copied nor read, the save fails
// with each cause, and the package stays as it was.
TEST_F(PackageSaving, APictureThatCannotBeKeptFailsTheSaveWithItsCauses) {
    const QString package = saveProject(QStringLiteral("Trip.quillonproj"), {1, 2});
    const QByteArray design = readAll(package + QStringLiteral("/lattix.design"));
    Opened opened = open(package);
    ASSERT_TRUE(opened.load.collage);
    const QString left = package + QStringLiteral("/Images/p2.png");
    opened.load.collage->removePictures({1});
    opened.document->setSaveStepHook([&](Step step) {
        if (step == Step::PackageSynced) QFile::remove(left);
        return Answer::GoOn;
    });
    const Status saved = opened.document->saveCollage(package, *opened.load.collage);
    ASSERT_FALSE(saved.ok());
    const QString gone = qt_error_string(ENOENT);
    EXPECT_EQ(
        saved.error().message,
        CollageDocument::couldNotSaveMessage(
            QStringLiteral("the picture \u201Cp2.png\u201D could not be kept: it could not be "
                           "linked (%1); it could not be copied (%2); it could not be read "
                           "(%2)")
                .arg(gone, PictureDecoder::openFile(left, PictureDecoder::Links::Refuse)
                               .error()
                               .message)));
    EXPECT_EQ(readAll(package + QStringLiteral("/lattix.design")), design);
}

// A design larger than the reader accepts is refused before anything is written, on both roads
// of a save (the design made on the calling thread, or from a copy on the writing thread), and the
// package saved before stays as it was; a design of exactly the largest size is written.
TEST_F(PackageSaving, ADesignTheReaderWouldRefuseIsNotSaved) {
    const QString package = saveProject(QStringLiteral("Big.quillonproj"), {1, 2});
    const QString designPath = package + QStringLiteral("/lattix.design");
    const QByteArray before = readAll(designPath);
    Opened opened = open(package);
    ASSERT_TRUE(opened.document && opened.load.collage);
    Collage& collage = *opened.load.collage;
    collage.changeRowCount(30);
    for (qint64 row = 0; row < 30; ++row) {
        collage.picturePositionsDictionary()[row * 1000000] = Position(collage.images().first());
    }
    const qint64 designSize =
        WorkWithFileFormat::getFileDataForActualJsonData(collage.jsonStringNSData().value()).size();

    opened.document->setMaximumDesignFileSize(designSize - 1);
    const Status direct = opened.document->saveCollage(package, collage);
    ASSERT_FALSE(direct.ok());
    EXPECT_TRUE(direct.error().message.contains("too many cells"))
        << direct.error().message.toStdString();

    Result<std::unique_ptr<PackageSave>> prepared =
        opened.document->prepareCollageSave(package, undoSnapshotOf(collage));
    ASSERT_TRUE(prepared.ok());
    std::unique_ptr<PackageSave> save = std::move(prepared).value();
    std::thread([&] { save->write(); }).join();
    ASSERT_FALSE(save->status().ok());
    EXPECT_TRUE(save->status().error().message.contains("too many cells"))
        << save->status().error().message.toStdString();
    EXPECT_FALSE(opened.document->finishSave(std::move(save)).ok());

    EXPECT_EQ(readAll(designPath), before);
    const QStringList left =
        QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_TRUE(left.filter(QStringLiteral(".saving-")).isEmpty()) << left.join(u' ').toStdString();

    opened.document->setMaximumDesignFileSize(designSize);
    ASSERT_TRUE(opened.document->saveCollage(package, collage).ok());
    EXPECT_EQ(readAll(designPath).size(), designSize);
}

struct UnreadableCase {
    const char* name;
    // Makes the picture file unreadable, and answers how to make it readable again.
    std::function<std::function<void()>(const QString& path)> spoil;
    // Whether it is readable again by the time of the save.
    bool readableForTheSave;
};

class UnreadablePicture : public PackageSaving,
                          public ::testing::WithParamInterface<UnreadableCase> {};

// A picture of the package that cannot be read while the package opens is said to be unreadable
// (not removed), stays in the collage, and the next save carries its file over unchanged.
TEST_P(UnreadablePicture, IsKeptByTheNextSaveByteForByte) {
    const UnreadableCase& c = GetParam();
    const auto keptBySave = [&] {
        const QString package = saveProject(QStringLiteral("Trip.quillonproj"), {1, 2, 3});
        const QString spoilt = package + QStringLiteral("/Images/p2.png");
        const QByteArray bytes = readAll(spoilt);
        std::function<void()> mend;
        Opened opened = open(package, [&] { mend = c.spoil(spoilt); });
        ASSERT_TRUE(opened.load.collage);
        EXPECT_TRUE(opened.load.unreadablePictures);
        ASSERT_EQ(opened.load.alerts().size(), 1u);
        EXPECT_EQ(opened.load.alerts()[0].title, DesignLoader::unreadablePicturesAlert().title);
        EXPECT_EQ(opened.load.collage->images().size(), 3);
        if (c.readableForTheSave) mend();
        opened.load.collage->setDuplicateSpacing(7);
        ASSERT_TRUE(opened.document->saveCollage(package, *opened.load.collage).ok());
        if (!c.readableForTheSave) mend();
        opened.document.reset();

        EXPECT_EQ(readAll(spoilt), bytes);
        Opened again = open(package);
        ASSERT_TRUE(again.load.collage);
        EXPECT_TRUE(again.load.alerts().empty());
        EXPECT_EQ(again.load.collage->duplicateSpacing(), 7);
        EXPECT_EQ(again.load.collage->nsImages().size(), 3u);
    };
    // Permissions do not keep root from reading.
    if (std::string(c.name) == "NoPermission") {
        runAsOrdinaryUser(m_folder.path(), keptBySave);
    } else {
        keptBySave();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Spoils, UnreadablePicture,
    ::testing::Values(
        // Root reads whatever the permissions say, but no one reads a regular file that has been
        // swapped for a link to it.
        UnreadableCase{"SwappedForALink",
                       [](const QString& path) -> std::function<void()> {
                           const QString aside = path + QStringLiteral(".aside");
                           EXPECT_TRUE(QFile::rename(path, aside));
                           EXPECT_TRUE(QFile::link(aside, path));
                           return [path, aside] {
                               EXPECT_TRUE(QFile::remove(path));
                               EXPECT_TRUE(QFile::rename(aside, path));
                           };
                       },
                       true},
        UnreadableCase{"NoPermission",
                       [](const QString& path) -> std::function<void()> {
                           EXPECT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
                           return [path] {
                               EXPECT_TRUE(QFile::setPermissions(
                                   path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
                           };
                       },
                       false}),
    [](const auto& info) { return std::string(info.param.name); });

// A save in progress holds the lock on its hidden folder: another document's open of the same
// package (here, of this process) leaves it alone, its save is refused, and the first save still
// goes through.
TEST_F(PackageSaving, ALiveSavesFolderIsLeftToIt) {
    const QString package = saveProject(QStringLiteral("Trip.quillonproj"), {1, 2, 3});
    Opened first = open(package);
    ASSERT_TRUE(first.load.collage);
    first.load.collage->setDuplicateSpacing(3);
    bool interleaved = false;
    first.document->setSaveStepHook([&](Step step) {
        if (step != Step::PicturesWritten) return Answer::GoOn;
        const QStringList saving = QDir(m_folder.path())
                                       .entryList({QStringLiteral(".Trip.quillonproj.saving-*")},
                                                  QDir::Dirs | QDir::Hidden);
        EXPECT_EQ(saving.size(), 1);
        Opened second = open(package);
        EXPECT_TRUE(second.load.collage);
        if (!second.load.collage) return Answer::GoOn;
        second.load.collage->setDuplicateSpacing(4);
        EXPECT_FALSE(second.document->saveCollage(package, *second.load.collage).ok());
        EXPECT_TRUE(QFileInfo::exists(m_folder.filePath(saving.value(0))));
        interleaved = true;
        return Answer::GoOn;
    });
    ASSERT_TRUE(first.document->saveCollage(package, *first.load.collage).ok());
    EXPECT_TRUE(interleaved);
    first.document.reset();
    Opened reopened = open(package);
    ASSERT_TRUE(reopened.load.collage);
    EXPECT_TRUE(reopened.load.alerts().empty());
    EXPECT_EQ(reopened.load.collage->duplicateSpacing(), 3);
    EXPECT_EQ(reopened.load.collage->nsImages().size(), 3u);
}

// Two documents of one process on one package (a window opened on the package that a Save As
// of another window is writing): the one without the lock cannot save over the other's pictures
// while that one lives, and can once it has gone.
TEST_F(PackageSaving, ADocumentWithoutThePackagesLockDoesNotSaveOverItsHolder) {
    const QString package = saveProject(QStringLiteral("Trip.quillonproj"), {1, 2, 3});
    Opened holder = open(package);
    ASSERT_TRUE(holder.load.collage);
    Opened other = open(package);
    ASSERT_TRUE(other.load.collage);
    const QStringList pictures = QDir(package + QStringLiteral("/Images")).entryList(QDir::Files);
    ASSERT_EQ(pictures.size(), 3);

    other.load.collage->removePictures({0, 1});
    const Status refused = other.document->saveCollage(package, *other.load.collage);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, CollageDocument::openElsewhereError(package).message);
    EXPECT_EQ(QDir(package + QStringLiteral("/Images")).entryList(QDir::Files), pictures);
    holder.load.collage->setDuplicateSpacing(3);
    ASSERT_TRUE(holder.document->saveCollage(package, *holder.load.collage).ok());
    EXPECT_EQ(QDir(package + QStringLiteral("/Images")).entryList(QDir::Files), pictures);

    holder.load = DesignLoad();
    holder.document.reset();
    EXPECT_TRUE(other.document->saveCollage(package, *other.load.collage).ok());
    EXPECT_EQ(QDir(package + QStringLiteral("/Images")).entryList(QDir::Files).size(), 1);
}

// Another user who shares the folder holds the package; this user cannot write the lock file,
// yet is told that the package is open elsewhere, and takes the lock once it is free.
TEST_F(PackageSaving, ALockFileThatCannotBeWrittenStillKeepsOutASecondWriter) {
    runAsOrdinaryUser(m_folder.path(), [&] {
        const QString package = saveProject(QStringLiteral("Trip.quillonproj"), {1});
        const QByteArray lockPath = QFile::encodeName(PackageLock::lockFilePath(package));
        const int holder = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(lockAsAnotherHolder(holder), 0);
        ASSERT_EQ(::write(holder, "1\n", 2), 2);
        ASSERT_EQ(::chmod(lockPath.constData(), 0444), 0);

        Result<std::unique_ptr<CollageDocument>> refused =
            CollageDocument::readFromPackage(package);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().message, CollageDocument::openElsewhereError(package).message);
        EXPECT_EQ(PackageLock::tryAcquire(package).outcome, PackageLock::Outcome::HeldElsewhere);

        ::close(holder);
        EXPECT_EQ(PackageLock::tryAcquire(package).outcome, PackageLock::Outcome::Acquired);
    });
}

// The lock file was removed under its holder (a clean-up tool) and another process made and
// locked a new one: the first holder, letting go, leaves the new holder's file in place.
TEST_F(PackageSaving, LettingGoLeavesAnotherHoldersLockFile) {
    const QString package = saveProject(QStringLiteral("Trip.quillonproj"), {1});
    const QString lockPath = PackageLock::lockFilePath(package);
    PackageLock::Attempt first = PackageLock::tryAcquire(package);
    ASSERT_EQ(first.outcome, PackageLock::Outcome::Acquired);
    ASSERT_TRUE(QFile::remove(lockPath));
    const int other =
        ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(other, 0);
    ASSERT_EQ(lockAsAnotherHolder(other), 0);
    const ino_t othersFile = inodeOf(lockPath);

    first.lock.reset();
    EXPECT_EQ(inodeOf(lockPath), othersFile);
    EXPECT_EQ(PackageLock::tryAcquire(package).outcome, PackageLock::Outcome::HeldElsewhere);
    ::close(other);
}

// The lock file was removed while the project is open: the next save makes the lock stand again,
// or, when another process has taken the package meanwhile, is refused and writes nothing.
TEST_F(PackageSaving, ASaveAfterTheLockFileWasRemovedTakesTheLockAgainOrIsRefused) {
    const QString package = saveProject(QStringLiteral("Trip.quillonproj"), {1, 2});
    const QString lockPath = PackageLock::lockFilePath(package);
    Opened opened = open(package);
    ASSERT_TRUE(opened.load.collage);

    ASSERT_TRUE(QFile::remove(lockPath));
    opened.load.collage->setDuplicateSpacing(3);
    ASSERT_TRUE(opened.document->saveCollage(package, *opened.load.collage).ok());
    EXPECT_TRUE(QFileInfo::exists(lockPath));
    EXPECT_EQ(PackageLock::tryAcquire(package).outcome, PackageLock::Outcome::HeldInThisProcess);

    ASSERT_TRUE(QFile::remove(lockPath));
    const int other =
        ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(other, 0);
    ASSERT_EQ(lockAsAnotherHolder(other), 0);
    const QByteArray design = readAll(package + QStringLiteral("/lattix.design"));
    opened.load.collage->setDuplicateSpacing(4);
    const Status refused = opened.document->saveCollage(package, *opened.load.collage);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, CollageDocument::openElsewhereError(package).message);
    EXPECT_EQ(readAll(package + QStringLiteral("/lattix.design")), design);
    ::close(other);
}

// A project kept in one folder and reached through a link from another: a save again and a Save As
// through the link write the real package in place, the link stays as it was, and nothing of the
// save (its lock, its hidden folders) lands beside the link.
struct ThroughALinkCase {
    const char* name;
    // What the link holds, with %1 for the fixture's folder.
    std::vector<const char*> links;
    bool saveAs;
};

void PrintTo(const ThroughALinkCase& c, std::ostream* out) { *out << c.name; }

class ThroughALink : public PackageSaving,
                     public ::testing::WithParamInterface<ThroughALinkCase> {};

TEST_P(ThroughALink, WritesTheRealPackageAndKeepsTheLink) {
    const ThroughALinkCase& c = GetParam();
    ASSERT_TRUE(QDir(m_folder.path()).mkpath(QStringLiteral("data")));
    ASSERT_TRUE(QDir(m_folder.path()).mkpath(QStringLiteral("home")));
    const QString real = saveProject(QStringLiteral("data/Trip.quillonproj"), {1, 2});
    // Each link of the chain is home/Trip.quillonproj, home/Trip2.quillonproj... leading to the
    // next; the last leads to the package.
    QString link;
    for (std::size_t i = c.links.size(); i-- > 0;) {
        link = pathOf(i == 0 ? QStringLiteral("home/Trip.quillonproj")
                             : QStringLiteral("home/Trip%1.quillonproj").arg(i + 1));
        const QString target =
            QString::fromLatin1(c.links[i]).replace(QStringLiteral("%1"), m_folder.path());
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link)), 0);
    }
    const auto linkTexts = [&] {
        QStringList texts;
        for (const QString& name : QDir(pathOf(QStringLiteral("home")))
                                       .entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                  QDir::NoDotAndDotDot)) {
            texts << name + QStringLiteral(" -> ") +
                         QFile::symLinkTarget(pathOf(QStringLiteral("home/")) + name);
        }
        return texts;
    };
    const QStringList links = linkTexts();

    std::unique_ptr<CollageDocument> document;
    std::unique_ptr<Collage> collage;
    if (c.saveAs) {
        const QString other = saveProject(QStringLiteral("Other.quillonproj"), {3, 4, 5});
        Opened opened = open(other);
        document = std::move(opened.document);
        collage = std::move(opened.load.collage);
    } else {
        Opened opened = open(link + u'/');
        document = std::move(opened.document);
        collage = std::move(opened.load.collage);
    }
    ASSERT_TRUE(document && collage);
    EXPECT_EQ(PackageLock::tryAcquire(link).outcome,
              c.saveAs ? PackageLock::Outcome::Acquired : PackageLock::Outcome::HeldInThisProcess);
    collage->setDuplicateSpacing(7);
    const Status saved = document->saveCollage(link, *collage);
    ASSERT_TRUE(saved.ok()) << saved.error().message.toStdString();

    EXPECT_EQ(linkTexts(), links);
    EXPECT_EQ(document->packagePath(), QDir(real).canonicalPath());
    EXPECT_EQ(PackageLock::tryAcquire(real).outcome, PackageLock::Outcome::HeldInThisProcess);
    EXPECT_TRUE(QFileInfo::exists(pathOf(QStringLiteral("data/.Trip.quillonproj.lock"))));
    document.reset();
    Opened reopened = open(real);
    ASSERT_TRUE(reopened.load.collage);
    EXPECT_EQ(reopened.load.collage->duplicateSpacing(), 7);
    EXPECT_EQ(reopened.load.collage->nsImages().size(), c.saveAs ? 3u : 2u);
    EXPECT_EQ(QDir(real + QStringLiteral("/Images")).entryList(QDir::Files).size(),
              c.saveAs ? 3 : 2);
    reopened.document.reset();
    EXPECT_EQ(QDir(pathOf(QStringLiteral("data")))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Trip.quillonproj")});
}

INSTANTIATE_TEST_SUITE_P(
    Links, ThroughALink,
    ::testing::Values(
        ThroughALinkCase{"RelativeLinkSavedAgain", {"../data/Trip.quillonproj"}, false},
        ThroughALinkCase{"RelativeLinkSavedAs", {"../data/Trip.quillonproj"}, true},
        ThroughALinkCase{"AbsoluteLinkSavedAgain", {"%1/data/Trip.quillonproj"}, false},
        ThroughALinkCase{"AbsoluteLinkSavedAs", {"%1/data/Trip.quillonproj"}, true},
        ThroughALinkCase{
            "LinkToALinkSavedAgain", {"Trip2.quillonproj", "../data/Trip.quillonproj"}, false},
        ThroughALinkCase{
            "LinkToALinkSavedAs", {"Trip2.quillonproj", "../data/Trip.quillonproj"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A link that leads to no package is neither opened nor saved through: the message names it, and
// nothing is made where it leads, nor beside it.
TEST_F(PackageSaving, ALinkThatLeadsNowhereIsRefusedWithItsName) {
    const QString link = pathOf(QStringLiteral("Gone.quillonproj"));
    const QString missing = pathOf(QStringLiteral("data/Gone.quillonproj"));
    ASSERT_EQ(::symlink("data/Gone.quillonproj", QFile::encodeName(link).constData()), 0);
    ASSERT_TRUE(QDir(m_folder.path()).mkpath(QStringLiteral("data")));
    const QString message =
        QStringLiteral("\u201C%1\u201D is a link to \u201C%2\u201D, which does not exist.")
            .arg(QFileInfo(link).absoluteFilePath(), QFileInfo(missing).absoluteFilePath());
    const Result<std::unique_ptr<CollageDocument>> read = CollageDocument::readFromPackage(link);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().message, message);
    CollageDocument document;
    const Status saved =
        document.saveCollage(link + u'/', *getNewCollageFor(QStringLiteral("grid")));
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message, message);
    EXPECT_EQ(QFile::symLinkTarget(link), missing);
    EXPECT_TRUE(QDir(pathOf(QStringLiteral("data")))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
    EXPECT_EQ(QDir(m_folder.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDir::Name),
              (QStringList{QStringLiteral("Gone.quillonproj"), QStringLiteral("data")}));
}

}  // namespace
}  // namespace quillon
