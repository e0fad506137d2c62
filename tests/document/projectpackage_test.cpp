#include "document/collagedocument.h"

#include "base/md5.h"
#include "document/workwithfileformat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <functional>
#include <map>
#include <memory>

namespace quillon {
namespace {

using Container = PVRegularFileWrapperContainer;

const QString corruptText = QStringLiteral("This file is corrupt and can't be opened.");
const QString newerText = QStringLiteral(
    "This file has been created using a more recent version of Quillon than yours. Please update "
    "to the latest version of Quillon to open this file.");
const QString onlyPackagesText = QStringLiteral("Quillon can open .quillonproj files only.");
const QString couldNotSaveText = QStringLiteral("The project could not be saved: ");

QByteArray design(const QByteArray& json = "{\"cs\":\"grid\",\"is\":[]}") {
    return WorkWithFileFormat::getFileDataForActualJsonData(json);
}

// Stored bytes need not be pictures for the package: only their MD5 names them.
QByteArray pictureBytes(char seed, int size = 64) { return QByteArray(size, seed); }

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void makeFifo(const QString& path) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

void makeLink(const QString& target, const QString& path) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()),
              0);
}

// File name -> picture id of every entry of a package's "Images".
std::map<QString, QString> imagesOf(const QString& package) {
    std::map<QString, QString> images;
    const QDir folder(package + QStringLiteral("/Images"));
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        images[name] = md5HexString(readAll(folder.filePath(name)));
    }
    return images;
}

class ProjectPackage : public ::testing::Test {
protected:
    QString pathOf(const QString& name) const { return m_folder.filePath(name); }

    // A package as this program writes it, with the given files in "Images".
    QString makePackage(const QString& name, const QByteArray& designFile,
                        const std::map<QString, QByteArray>& images = {}) {
        const QString package = pathOf(name);
        EXPECT_TRUE(QDir().mkpath(package + QStringLiteral("/Images")));
        writeFile(package + QStringLiteral("/lattix.design"), designFile);
        for (const auto& [file, bytes] : images) {
            writeFile(package + QStringLiteral("/Images/") + file, bytes);
        }
        return package;
    }

    static std::unique_ptr<CollageDocument> open(const QString& package) {
        Result<std::unique_ptr<CollageDocument>> read = CollageDocument::readFromPackage(package);
        EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().message.toStdString());
        return read.ok() ? std::move(read).value() : nullptr;
    }

    // What is in the folder beside the packages: a save must leave nothing of its own there.
    QStringList folderEntries() const {
        return QDir(m_folder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_folder;
};

TEST_F(ProjectPackage, SaveReopenAndSaveAgainKeepTheDesignAndExactlyThePicturesInUse) {
    const QByteArray library1 = pictureBytes('a');
    const QByteArray library2 = pictureBytes('b');
    const QByteArray main = pictureBytes('m');
    const QByteArray removed = pictureBytes('r');
    CollageDocument document;
    // Two pictures share a preferred name, the removed one is no longer in use, and one id is
    // used that the store does not hold.
    document.addImage(Container::withBytes(library1, QStringLiteral("IMG_1.jpg")));
    document.addImage(Container::withBytes(removed, QStringLiteral("gone.jpg")));
    document.addImage(Container::withBytes(library2, QStringLiteral("img_1.JPG")));
    document.addImage(Container::withBytes(main, QStringLiteral("main.png")));
    const QStringList inUse{md5HexString(library1), md5HexString(library2),
                            QStringLiteral("0123456789ABCDEF0123456789ABCDEF"), md5HexString(main)};
    const QByteArray designFile = design("{\"cs\":\"grid\",\"w\":1000}");
    const QString package = pathOf(QStringLiteral("Trip.quillonproj"));

    ASSERT_TRUE(document.writeToPackage(package, designFile, inUse).ok());
    const std::map<QString, QString> expected{
        {QStringLiteral("IMG_1.jpg"), md5HexString(library1)},
        {QStringLiteral("img_1 2.JPG"), md5HexString(library2)},
        {QStringLiteral("main.png"), md5HexString(main)}};
    EXPECT_EQ(imagesOf(package), expected);
    EXPECT_EQ(readAll(package + QStringLiteral("/lattix.design")), designFile);

    // Saved over the package it was opened from: the reopened document's pictures are in memory,
    // so replacing the folder takes none of them away, not even those one save left out and the
    // next one needs again (a picture removed from the library, then the removal undone).
    const std::unique_ptr<CollageDocument> reopened = open(package);
    ASSERT_TRUE(reopened);
    ASSERT_EQ(reopened->jsonData(), std::optional<QByteArray>(designFile));
    ASSERT_TRUE(reopened->writeToPackage(package, *reopened->jsonData(), inUse).ok());
    EXPECT_EQ(readAll(package + QStringLiteral("/lattix.design")), designFile);
    EXPECT_EQ(imagesOf(package), expected);
    ASSERT_TRUE(reopened->writeToPackage(package, *reopened->jsonData(), {inUse.last()}).ok());
    EXPECT_EQ(imagesOf(package).size(), 1u);
    ASSERT_TRUE(reopened->writeToPackage(package, *reopened->jsonData(), inUse).ok());
    EXPECT_EQ(imagesOf(package), expected);
    EXPECT_EQ(readAll(package + QStringLiteral("/lattix.design")), designFile);
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("Trip.quillonproj")});
}

TEST_F(ProjectPackage, PicturesWithEqualBytesAreEachKeptAndWrittenAgain) {
    const QByteArray bytes = pictureBytes('e');
    const QString package = makePackage(QStringLiteral("Twins.quillonproj"), design(),
                                        {{QStringLiteral("one.jpg"), bytes},
                                         {QStringLiteral("two.jpg"), bytes},
                                         {QStringLiteral(".hidden"), pictureBytes('h')}});
    ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/Images/sub/deeper")));
    writeFile(package + QStringLiteral("/Images/sub/inner.jpg"), pictureBytes('i'));

    const std::unique_ptr<CollageDocument> document = open(package);
    ASSERT_TRUE(document);
    // Sub-folders are no pictures; every regular file is one, whatever its name.
    const PictureStore::Containers& stored = document->pictureStore().imageWrapperContainers();
    ASSERT_EQ(stored.size(), 3u);
    QStringList ids;
    for (const auto& container : stored) ids.append(container->md5());
    EXPECT_EQ(ids.count(md5HexString(bytes)), 2);

    ASSERT_TRUE(
        document->writeToPackage(package, *document->jsonData(), {md5HexString(bytes)}).ok());
    const std::map<QString, QString> expected{{QStringLiteral("one.jpg"), md5HexString(bytes)},
                                              {QStringLiteral("two.jpg"), md5HexString(bytes)}};
    EXPECT_EQ(imagesOf(package), expected);
    EXPECT_FALSE(QFileInfo::exists(package + QStringLiteral("/Images/sub")));
}

TEST_F(ProjectPackage, PreviewAndTemplateInfoAreReadAndNotWritten) {
    const QString package = makePackage(QStringLiteral("Template.quillonproj"), design());
    writeFile(package + QStringLiteral("/preview.jpeg"), pictureBytes('p'));
    writeFile(package + QStringLiteral("/TemplateInfo.plist"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n<dict>\n"
              "  <key>Category1</key>\n  <string>Travel &amp; Places</string>\n"
              "  <!-- a note -->\n"
              "  <key>Description</key>\n  <string/>\n"
              "</dict>\n</plist>\n");

    const std::unique_ptr<CollageDocument> document = open(package);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->previewImage(), std::optional<QByteArray>(pictureBytes('p')));
    const CollageDocument::TemplateInfo expected{
        {QStringLiteral("Category1"), QStringLiteral("Travel & Places")},
        {QStringLiteral("Description"), QString()}};
    EXPECT_EQ(document->templateInfoDict(), std::optional(expected));

    ASSERT_TRUE(document->writeToPackage(package, *document->jsonData(), {}).ok());
    EXPECT_FALSE(QFileInfo::exists(package + QStringLiteral("/preview.jpeg")));
    EXPECT_FALSE(QFileInfo::exists(package + QStringLiteral("/TemplateInfo.plist")));
    EXPECT_TRUE(QFileInfo(package + QStringLiteral("/Images")).isDir());
}

struct TemplateCase {
    const char* name;
    QByteArray text;
};

class HostileTemplateInfo : public ProjectPackage,
                            public ::testing::WithParamInterface<TemplateCase> {};

TEST_P(HostileTemplateInfo, IsIgnoredAndThePackageStillOpens) {
    const QString package = makePackage(QStringLiteral("Hostile.quillonproj"), design());
    writeFile(package + QStringLiteral("/TemplateInfo.plist"), GetParam().text);

    const std::unique_ptr<CollageDocument> document = open(package);
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->templateInfoDict().has_value());
}

QByteArray wrapped(const QByteArray& dictBody) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + dictBody + "</dict></plist>";
}

QByteArray entityBomb() {
    QByteArray dtd = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a0 \"lol\">";
    for (int i = 1; i < 10; ++i) {
        dtd += "<!ENTITY a" + QByteArray::number(i) + " \"";
        for (int j = 0; j < 10; ++j) dtd += "&a" + QByteArray::number(i - 1) + ";";
        dtd += "\">";
    }
    return dtd + "]><plist><dict><key>k</key><string>&a9;</string></dict></plist>";
}

INSTANTIATE_TEST_SUITE_P(
    Contents, HostileTemplateInfo,
    ::testing::Values(
        TemplateCase{"binary", QByteArray("bplist00\xd1\x01\x02QaQb\x08\x0b\x0d\x00", 20)},
        TemplateCase{"empty", QByteArray()},
        TemplateCase{"integerValue", wrapped("<key>k</key><integer>3</integer>")},
        TemplateCase{"nestedDict", wrapped("<key>k</key><dict/>")},
        TemplateCase{"markupInString", wrapped("<key>k</key><string>a<b/>c</string>")},
        TemplateCase{"keyWithoutValue", wrapped("<key>k</key>")},
        TemplateCase{"valueWithoutKey", wrapped("<string>v</string>")},
        TemplateCase{"arrayRoot", "<plist><array><string>a</string></array></plist>"},
        TemplateCase{"otherRoot", "<html><dict/></html>"},
        TemplateCase{"secondRootValue", "<plist><dict/><dict/></plist>"},
        TemplateCase{"cutOff", wrapped("<key>k</key><string>v</string>").chopped(9)},
        TemplateCase{"notWellFormed", wrapped("<key>k</key><string>v</strin>")},
        TemplateCase{"undeclaredEntity", wrapped("<key>k</key><string>&nope;</string>")},
        TemplateCase{"entityBomb", entityBomb()},
        TemplateCase{"deepNesting", "<plist>" + QByteArray(100000, '<')},
        TemplateCase{"tooLarge", wrapped("<key>k</key><string>" +
                                         QByteArray(CollageDocument::maximumTemplateInfoSize, 'x') +
                                         "</string>")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProjectPackage, TemplateInfoThatIsNoFileIsIgnoredWithoutWaiting) {
    const QString package = makePackage(QStringLiteral("Fifo.quillonproj"), design());
    makeFifo(package + QStringLiteral("/TemplateInfo.plist"));
    makeFifo(package + QStringLiteral("/preview.jpeg"));

    const std::unique_ptr<CollageDocument> document = open(package);
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->templateInfoDict().has_value());
    EXPECT_FALSE(document->previewImage().has_value());
}

class FailedSave : public ProjectPackage {
protected:
    void SetUp() override {
        m_package = makePackage(QStringLiteral("Old.quillonproj"), m_oldDesign,
                                {{QStringLiteral("old.jpg"), pictureBytes('o')}});
        m_document.addImage(
            Container::withBytes(pictureBytes('n', 256 * 1024), QStringLiteral("new.jpg")));
        m_inUse = QStringList{md5HexString(pictureBytes('n', 256 * 1024))};
    }

    Status save() { return m_document.writeToPackage(m_package, design("{\"new\":1}"), m_inUse); }

    static void expectRefusal(const Status& saved) {
        ASSERT_FALSE(saved.ok());
        EXPECT_TRUE(saved.error().message.startsWith(couldNotSaveText))
            << saved.error().message.toStdString();
    }

    // The old package opens as it was, and the save left nothing beside it.
    void expectOldPackageIntact() {
        const std::unique_ptr<CollageDocument> old = open(m_package);
        ASSERT_TRUE(old);
        EXPECT_EQ(old->jsonData(), std::optional<QByteArray>(m_oldDesign));
        const std::map<QString, QString> pictures{
            {QStringLiteral("old.jpg"), md5HexString(pictureBytes('o'))}};
        EXPECT_EQ(imagesOf(m_package), pictures);
        EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("Old.quillonproj")});
    }

    const QByteArray m_oldDesign = design("{\"old\":1}");
    QString m_package;
    CollageDocument m_document;
    QStringList m_inUse;
};

class InterruptedSave : public FailedSave,
                        public ::testing::WithParamInterface<CollageDocument::SaveStep> {};

TEST_P(InterruptedSave, LeavesTheOldPackageAsItWas) {
    const CollageDocument::SaveStep failAt = GetParam();
    m_document.setSaveStepHook([failAt](CollageDocument::SaveStep step) {
        return step == failAt ? CollageDocument::SaveStepAnswer::Fail
                              : CollageDocument::SaveStepAnswer::GoOn;
    });
    expectRefusal(save());
    expectOldPackageIntact();

    // The same document saves once nothing is in the way.
    m_document.setSaveStepHook({});
    ASSERT_TRUE(save().ok());
    EXPECT_EQ(readAll(m_package + QStringLiteral("/lattix.design")), design("{\"new\":1}"));
    EXPECT_EQ(imagesOf(m_package).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Steps, InterruptedSave,
                         ::testing::Values(CollageDocument::SaveStep::PicturesWritten,
                                           CollageDocument::SaveStep::DesignWritten,
                                           CollageDocument::SaveStep::OldPackageMovedAside));

TEST_F(FailedSave, WhenTheDiskIsFullLeavesTheOldPackageAsItWas) {
    // A file size limit makes writes fail as a full disk does, for root too.
    struct rlimit previous {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = previous;
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const Status saved = save();
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    expectRefusal(saved);
    EXPECT_TRUE(saved.error().message.contains(QStringLiteral("Images/new.jpg")));
    expectOldPackageIntact();
}

TEST_F(FailedSave, WhenAPictureCannotBeReadLeavesTheOldPackageAsItWas) {
    // An imported copy whose file was taken away by someone else.
    const QString vanished = pathOf(QStringLiteral("vanished.jpg"));
    writeFile(vanished, pictureBytes('v'));
    m_document.addImage(Container::withRegularFile(vanished, QStringLiteral("vanished.jpg")));
    m_inUse.append(md5HexString(pictureBytes('v')));
    ASSERT_TRUE(QFile::remove(vanished));

    const Status saved = save();
    expectRefusal(saved);
    EXPECT_TRUE(saved.error().message.contains(QStringLiteral("vanished.jpg")));
    expectOldPackageIntact();
}

TEST_F(FailedSave, IntoAFolderThatCannotBeWrittenLeavesTheOldPackageAsItWas) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    ASSERT_EQ(::chmod(QFile::encodeName(m_folder.path()).constData(), 0555), 0);
    const Status saved = save();
    ::chmod(QFile::encodeName(m_folder.path()).constData(), 0755);
    expectRefusal(saved);
    expectOldPackageIntact();
}

TEST_F(ProjectPackage, SavesOnlyAsAPackageAndIntoAFolderThatExists) {
    CollageDocument document;
    const Status wrongType =
        document.writeToPackage(pathOf(QStringLiteral("x.design")), design(), {});
    ASSERT_FALSE(wrongType.ok());
    EXPECT_EQ(wrongType.error().message,
              QStringLiteral("\nUse 'File -> Save As' menu to save this file."));

    const Status noFolder =
        document.writeToPackage(pathOf(QStringLiteral("missing/x.quillonproj")), design(), {});
    ASSERT_FALSE(noFolder.ok());
    EXPECT_TRUE(noFolder.error().message.startsWith(couldNotSaveText));
    EXPECT_TRUE(folderEntries().isEmpty());
}

// Sets up a package (or anything else) at the path it is given.
using PackageMaker = std::function<void(const QString& path, const QString& outside)>;

struct RefusalCase {
    const char* name;
    PackageMaker make;
    QString message;
    const char* packageName = "Refused.quillonproj";
};

class RefusedPackage : public ProjectPackage, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedPackage, WithTheMessageForTheUser) {
    const QString package = pathOf(QString::fromUtf8(GetParam().packageName));
    const QString outside = pathOf(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    GetParam().make(package, outside);

    const Result<std::unique_ptr<CollageDocument>> read = CollageDocument::readFromPackage(package);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().message, GetParam().message);
}

void packageFolders(const QString& path) { ASSERT_TRUE(QDir().mkpath(path + "/Images")); }

void designAs(const QString& path, const QByteArray& bytes) {
    packageFolders(path);
    writeFile(path + "/lattix.design", bytes);
}

QByteArray withVersion(QByteArray envelope, char version) {
    envelope[8] = version;
    envelope.replace(170, 16, nsdataMD5(envelope.first(170)));
    return envelope;
}

INSTANTIATE_TEST_SUITE_P(
    Packages, RefusedPackage,
    ::testing::Values(
        RefusalCase{"NoDesignThoughImagesAreFull",
                    [](const QString& path, const QString&) {
                        packageFolders(path);
                        writeFile(path + "/Images/a.jpg", pictureBytes('a'));
                    },
                    corruptText},
        RefusalCase{"DesignIsAFolder",
                    [](const QString& path, const QString&) {
                        ASSERT_TRUE(QDir().mkpath(path + "/lattix.design"));
                    },
                    corruptText},
        RefusalCase{"DesignIsAFifo",
                    [](const QString& path, const QString&) {
                        packageFolders(path);
                        makeFifo(path + "/lattix.design");
                    },
                    corruptText},
        RefusalCase{"DesignLinksOutOfThePackage",
                    [](const QString& path, const QString& outside) {
                        packageFolders(path);
                        writeFile(outside + "/lattix.design", design());
                        makeLink(outside + "/lattix.design", path + "/lattix.design");
                    },
                    corruptText},
        RefusalCase{
            "DesignShorterThanTheHeader",
            [](const QString& path, const QString&) { designAs(path, design().first(201)); },
            corruptText},
        RefusalCase{"DesignEmpty",
                    [](const QString& path, const QString&) { designAs(path, QByteArray()); },
                    corruptText},
        RefusalCase{
            "NewerVersion",
            [](const QString& path, const QString&) { designAs(path, withVersion(design(), 9)); },
            newerText},
        RefusalCase{"NewerVersionWithDamagedPayload",
                    [](const QString& path, const QString&) {
                        QByteArray bytes = withVersion(design(), 9);
                        bytes[bytes.size() - 1] = 'X';
                        designAs(path, bytes);
                    },
                    corruptText},
        RefusalCase{"FifoAmongThePictures",
                    [](const QString& path, const QString&) {
                        designAs(path, design());
                        writeFile(path + "/Images/a.jpg", pictureBytes('a'));
                        makeFifo(path + "/Images/b.jpg");
                    },
                    corruptText},
        RefusalCase{"LinkAmongThePictures",
                    [](const QString& path, const QString& outside) {
                        designAs(path, design());
                        writeFile(outside + "/secret", pictureBytes('s'));
                        makeLink(outside + "/secret", path + "/Images/a.jpg");
                    },
                    corruptText},
        RefusalCase{"BrokenLinkAmongThePictures",
                    [](const QString& path, const QString& outside) {
                        designAs(path, design());
                        makeLink(outside + "/missing", path + "/Images/a.jpg");
                    },
                    corruptText},
        RefusalCase{"LinkToADeviceAmongThePictures",
                    [](const QString& path, const QString&) {
                        designAs(path, design());
                        makeLink("/dev/zero", path + "/Images/zero.jpg");
                    },
                    corruptText},
        RefusalCase{"FileInsteadOfAFolder",
                    [](const QString& path, const QString&) { writeFile(path, design()); },
                    onlyPackagesText},
        RefusalCase{"NothingThere", [](const QString&, const QString&) {}, onlyPackagesText},
        RefusalCase{"FolderWithAnotherExtension",
                    [](const QString& path, const QString&) { designAs(path, design()); },
                    onlyPackagesText, "Refused.folder"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillon
