/*
 * Exercises how a collage document reads and writes its project package: a folder holding a design
 * file, an "Images" folder of pictures, and an optional preview and template info. A fixture
 * builds packages by hand in a temporary folder, opens them with CollageDocument::readFromPackage
 * and saves them with writeToPackage. It then compares the design bytes, the picture file names
 * and their MD5s, and what lies beside the package. Parameterised suites feed it malformed
 * template info, packages it must refuse with a given message, and saves stopped after each step
 * by a hook. One suite limits file size to make writes fail as on a full disk.
 */
#include "document/collagedocument.h"

#include "base/md5.h"
#include "document/picturedecoder.h"
#include "document/workwithfileformat.h"

#include "packagetoolprocess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillon {
namespace {

using Container = PVRegularFileWrapperContainer;

// Expected user messages; refusal tests compare them whole, failed saves only by prefix since the
// rest of that message varies.
const QString corruptText = QStringLiteral("This file is corrupt and can't be opened.");
const QString newerText = QStringLiteral(
    "This file has been created using a more recent version of Quillon than yours. Please update "
    "to the latest version of Quillon to open this file.");
const QString onlyPackagesText = QStringLiteral("Quillon can open .quillonproj files only.");
const QString couldNotSaveText = QStringLiteral("The project could not be saved: ");

// Wraps the JSON in the design file's envelope, so a test writes exactly the bytes a real save
// would. The default is the smallest design the tests use.
QByteArray design(const QByteArray& json = "{\"cs\":\"grid\",\"is\":[]}") {
    return WorkWithFileFormat::getFileDataForActualJsonData(json);
}

// Stored bytes need not be pictures for the package: only their MD5 names them.
QByteArray pictureBytes(char seed, int size = 64) { return QByteArray(size, seed); }

// A failing ASSERT here only returns from this helper; the calling test carries on, with gtest
// recording the fatal failure.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, so a missing file compares unequal to any non-empty
// expectation instead of aborting.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Mode 0600 lets only the test's own user open the FIFO. Opening one for reading blocks until a
// writer appears, so any code that opens it would hang the test.
void makeFifo(const QString& path) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

// Creates a symbolic link at path pointing at target; the target need not exist, which the
// dangling-link case relies on.
void makeLink(const QString& target, const QString& path) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()),
              0);
}

// File name -> picture id of every entry of a package's "Images".
std::map<QString, QString> imagesOf(const QString& package) {
    // Keyed by file name, so two files with equal bytes still give two entries. QDir::Files
    // without QDir::AllDirs leaves sub-folders out, and QDir::Hidden keeps dot files in.
    std::map<QString, QString> images;
    const QDir folder(package + QStringLiteral("/Images"));
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        images[name] = md5HexString(readAll(folder.filePath(name)));
    }
    return images;
}

// Each test gets its own temporary folder through m_folder, removed when the fixture is destroyed,
// so packages of one test never meet another's.
class ProjectPackage : public ::testing::Test {
protected:
    QString pathOf(const QString& name) const { return m_folder.filePath(name); }

    // A package as this program writes it, with the given files in "Images".
    QString makePackage(const QString& name, const QByteArray& designFile,
                        const std::map<QString, QByteArray>& images = {}) {
        // "Images" is created even when no images are given, so an empty package still has the
        // layout a save produces.
        const QString package = pathOf(name);
        EXPECT_TRUE(QDir().mkpath(package + QStringLiteral("/Images")));
        writeFile(package + QStringLiteral("/lattix.design"), designFile);
        for (const auto& [file, bytes] : images) {
            writeFile(package + QStringLiteral("/Images/") + file, bytes);
        }
        return package;
    }

    // EXPECT rather than ASSERT so the read error message is printed; callers then ASSERT on the
    // returned pointer, which is null on failure.
    static std::unique_ptr<CollageDocument> open(const QString& package) {
        Result<std::unique_ptr<CollageDocument>> read = CollageDocument::readFromPackage(package);
        EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().message.toStdString());
        // Moving out of the rvalue Result hands over the unique_ptr, since it cannot be copied.
        return read.ok() ? std::move(read).value() : nullptr;
    }

    // What is in the folder beside the packages: a save must leave nothing of its own there.
    // What lies beside the packages, but for the locks of the documents still open.
    QStringList folderEntries() const {
        QStringList entries =
            QDir(m_folder.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // Lock files of still-open documents start with a dot and end in ".quillonproj.lock";
        // dropping them lets tests expect the bare package name while documents stay open.
        entries.removeIf([](const QString& name) {
            return name.startsWith(u'.') && name.endsWith(QStringLiteral(".quillonproj.lock"));
        });
        return entries;
    }

    // Owned per fixture instance; its path is the folder beside every package a test makes.
    QTemporaryDir m_folder;
};

// Covers a first save from a new document, a reopen, and saves over the package the document came
// from.
TEST_F(ProjectPackage, SaveReopenAndSaveAgainKeepTheDesignAndExactlyThePicturesInUse) {
    const QByteArray library1 = pictureBytes('a');
    const QByteArray library2 = pictureBytes('b');
    const QByteArray main = pictureBytes('m');
    const QByteArray removed = pictureBytes('r');
    auto document = std::make_unique<CollageDocument>();
    // Two pictures share a preferred name, the removed one is no longer in use, and one id is
    // used that the store does not hold.
    document->addImage(Container::withBytes(library1, QStringLiteral("IMG_1.jpg")));
    // This picture is added but its id is left out of inUse below, so no save may write it.
    document->addImage(Container::withBytes(removed, QStringLiteral("gone.jpg")));
    // "IMG_1.jpg" and "img_1.JPG" differ only in case; the expected map shows the second one
    // stored as "img_1 2.JPG", so names clash regardless of case and the second gets " 2" before
    // its extension.
    document->addImage(Container::withBytes(library2, QStringLiteral("img_1.JPG")));
    document->addImage(Container::withBytes(main, QStringLiteral("main.png")));
    // The all-hex id is in use but held by no picture; the save still succeeds and writes just the
    // three known pictures.
    const QStringList inUse{md5HexString(library1), md5HexString(library2),
                            QStringLiteral("0123456789ABCDEF0123456789ABCDEF"), md5HexString(main)};
    const QByteArray designFile = design("{\"cs\":\"grid\",\"w\":1000}");
    const QString package = pathOf(QStringLiteral("Trip.quillonproj"));

    ASSERT_TRUE(document->writeToPackage(package, designFile, inUse).ok());
    const std::map<QString, QString> expected{
        {QStringLiteral("IMG_1.jpg"), md5HexString(library1)},
        {QStringLiteral("img_1 2.JPG"), md5HexString(library2)},
        {QStringLiteral("main.png"), md5HexString(main)}};
    EXPECT_EQ(imagesOf(package), expected);
    EXPECT_EQ(readAll(package + QStringLiteral("/lattix.design")), designFile);

    // Saved over the package it was opened from: replacing the folder takes none of the reopened
    // document's pictures away, not even those one save left out and the next one needs again
    // (a picture removed from the library, then the removal undone).
    document.reset();
    // Reopening after the first document is gone shows the package alone carries the design and
    // pictures.
    const std::unique_ptr<CollageDocument> reopened = open(package);
    ASSERT_TRUE(reopened);
    ASSERT_EQ(reopened->jsonData(), std::optional<QByteArray>(designFile));
    ASSERT_TRUE(reopened->writeToPackage(package, *reopened->jsonData(), inUse).ok());
    EXPECT_EQ(readAll(package + QStringLiteral("/lattix.design")), designFile);
    EXPECT_EQ(imagesOf(package), expected);
    // Keeping only the main picture leaves one file; the following save with every id must bring
    // the other two back. So the reopened document still holds them after its own package folder
    // was replaced.
    ASSERT_TRUE(reopened->writeToPackage(package, *reopened->jsonData(), {inUse.last()}).ok());
    EXPECT_EQ(imagesOf(package).size(), 1u);
    ASSERT_TRUE(reopened->writeToPackage(package, *reopened->jsonData(), inUse).ok());
    EXPECT_EQ(imagesOf(package), expected);
    EXPECT_EQ(readAll(package + QStringLiteral("/lattix.design")), designFile);
    // Only the package remains beside it: no staging or old folder is left from the three saves
    // over it.
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("Trip.quillonproj")});
}

// Two stored files with identical bytes share an MD5 but remain separate pictures.
TEST_F(ProjectPackage, PicturesWithEqualBytesAreEachKeptAndWrittenAgain) {
    const QByteArray bytes = pictureBytes('e');
    const QString package = makePackage(QStringLiteral("Twins.quillonproj"), design(),
                                        {{QStringLiteral("one.jpg"), bytes},
                                         {QStringLiteral("two.jpg"), bytes},
                                         {QStringLiteral(".hidden"), pictureBytes('h')}});
    // Nested folders inside "Images" must not be taken for pictures.
    ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/Images/sub/deeper")));
    writeFile(package + QStringLiteral("/Images/sub/inner.jpg"), pictureBytes('i'));

    const std::unique_ptr<CollageDocument> document = open(package);
    ASSERT_TRUE(document);
    // Sub-folders are no pictures; every regular file is one, whatever its name.
    const PictureStore::Containers& stored = document->pictureStore().imageWrapperContainers();
    // Three regular files: one.jpg, two.jpg and the hidden file; the folders sub and sub/deeper
    // and the file inside sub are not counted.
    ASSERT_EQ(stored.size(), 3u);
    QStringList ids;
    for (const auto& container : stored) ids.append(container->md5());
    EXPECT_EQ(ids.count(md5HexString(bytes)), 2);

    // With only the shared id in use, both files holding those bytes are written again under their
    // names, while the hidden picture, not in use, is left out.
    ASSERT_TRUE(
        document->writeToPackage(package, *document->jsonData(), {md5HexString(bytes)}).ok());
    const std::map<QString, QString> expected{{QStringLiteral("one.jpg"), md5HexString(bytes)},
                                              {QStringLiteral("two.jpg"), md5HexString(bytes)}};
    EXPECT_EQ(imagesOf(package), expected);
    // The rewritten package is built afresh, so the sub-folder is not carried over.
    EXPECT_FALSE(QFileInfo::exists(package + QStringLiteral("/Images/sub")));
}

// The preview and template info come from the opened package but a save writes neither, while
// still making an empty "Images".
TEST_F(ProjectPackage, PreviewAndTemplateInfoAreReadAndNotWritten) {
    const QString package = makePackage(QStringLiteral("Template.quillonproj"), design());
    writeFile(package + QStringLiteral("/preview.jpeg"), pictureBytes('p'));
    // Checks XML parsing: the &amp; entity must become "&", the comment must be skipped, and the
    // empty <string/> must give an empty value.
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
    // The preview is returned as raw bytes, unchanged.
    EXPECT_EQ(document->previewImage(), std::optional<QByteArray>(pictureBytes('p')));
    const CollageDocument::TemplateInfo expected{
        {QStringLiteral("Category1"), QStringLiteral("Travel & Places")},
        {QStringLiteral("Description"), QString()}};
    EXPECT_EQ(document->templateInfoDict(), std::optional(expected));

    // An empty inUse list writes no pictures at all.
    ASSERT_TRUE(document->writeToPackage(package, *document->jsonData(), {}).ok());
    EXPECT_FALSE(QFileInfo::exists(package + QStringLiteral("/preview.jpeg")));
    EXPECT_FALSE(QFileInfo::exists(package + QStringLiteral("/TemplateInfo.plist")));
    EXPECT_TRUE(QFileInfo(package + QStringLiteral("/Images")).isDir());
}

// name becomes the test name suffix, text the whole TemplateInfo.plist content.
struct TemplateCase {
    const char* name;
    QByteArray text;
};

// Each parameter is a TemplateInfo.plist that must be ignored rather than fail the open.
class HostileTemplateInfo : public ProjectPackage,
                            public ::testing::WithParamInterface<TemplateCase> {};

// The design is valid, so any refusal to open would come from the template info alone.
TEST_P(HostileTemplateInfo, IsIgnoredAndThePackageStillOpens) {
    const QString package = makePackage(QStringLiteral("Hostile.quillonproj"), design());
    writeFile(package + QStringLiteral("/TemplateInfo.plist"), GetParam().text);

    const std::unique_ptr<CollageDocument> document = open(package);
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->templateInfoDict().has_value());
}

// Puts a dict body inside a minimal XML plist, so each case varies only in what the dict holds.
QByteArray wrapped(const QByteArray& dictBody) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + dictBody + "</dict></plist>";
}

// Builds nested entity definitions where each entity refers ten times to the one before.
QByteArray entityBomb() {
    QByteArray dtd = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a0 \"lol\">";
    // From a0 = "lol", a1 expands to 10 copies, a2 to 100, and a9 to 10^9 copies, about 3 GB if a
    // parser expanded it.
    for (int i = 1; i < 10; ++i) {
        dtd += "<!ENTITY a" + QByteArray::number(i) + " \"";
        for (int j = 0; j < 10; ++j) dtd += "&a" + QByteArray::number(i - 1) + ";";
        dtd += "\">";
    }
    // Only a9 is referenced, in a single string value, so the whole expansion would be needed to
    // read it.
    return dtd + "]><plist><dict><key>k</key><string>&a9;</string></dict></plist>";
}

// Covers a binary-form file, empty text, values other than strings, nested markup, unpaired keys
// and values, wrong or doubled roots, truncated and ill-formed XML, unknown or exploding entities,
// 100000 open brackets, and a string of maximumTemplateInfoSize bytes, which with its wrapping
// exceeds that limit.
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

// Both optional files are FIFOs; since opening one for reading would block with no writer,
// finishing at all shows they are skipped before any read.
TEST_F(ProjectPackage, TemplateInfoThatIsNoFileIsIgnoredWithoutWaiting) {
    const QString package = makePackage(QStringLiteral("Fifo.quillonproj"), design());
    makeFifo(package + QStringLiteral("/TemplateInfo.plist"));
    makeFifo(package + QStringLiteral("/preview.jpeg"));

    const std::unique_ptr<CollageDocument> document = open(package);
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->templateInfoDict().has_value());
    EXPECT_FALSE(document->previewImage().has_value());
}

// Each test starts from an existing package holding the old design and old.jpg, and a new document
// whose save onto it must fail.
class FailedSave : public ProjectPackage {
protected:
    void SetUp() override {
        m_package = makePackage(QStringLiteral("Old.quillonproj"), m_oldDesign,
                                {{QStringLiteral("old.jpg"), pictureBytes('o')}});
        // The new picture is 256 KiB, large enough to pass the 64 KiB file size limit the
        // full-disk test sets.
        m_document.addImage(
            Container::withBytes(pictureBytes('n', 256 * 1024), QStringLiteral("new.jpg")));
        m_inUse = QStringList{md5HexString(pictureBytes('n', 256 * 1024))};
    }

    // Saves a different design over m_package with every id in m_inUse, so a partial save would be
    // visible.
    Status save() { return m_document.writeToPackage(m_package, design("{\"new\":1}"), m_inUse); }

    // Only the prefix is compared; the rest of the message names what went wrong.
    static void expectRefusal(const Status& saved) {
        ASSERT_FALSE(saved.ok());
        EXPECT_TRUE(saved.error().message.startsWith(couldNotSaveText))
            << saved.error().message.toStdString();
    }

    // The old package opens as it was, and the save left nothing beside it.
    void expectOldPackageIntact() {
        // Reopening proves the design file and "Images" still form a readable package.
        const std::unique_ptr<CollageDocument> old = open(m_package);
        ASSERT_TRUE(old);
        EXPECT_EQ(old->jsonData(), std::optional<QByteArray>(m_oldDesign));
        const std::map<QString, QString> pictures{
            {QStringLiteral("old.jpg"), md5HexString(pictureBytes('o'))}};
        EXPECT_EQ(imagesOf(m_package), pictures);
        // No staging folder or moved-aside old package may remain next to the package.
        EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("Old.quillonproj")});
    }

    // Initialised in the class so SetUp and expectOldPackageIntact compare the same bytes.
    const QByteArray m_oldDesign = design("{\"old\":1}");
    QString m_package;
    CollageDocument m_document;
    QStringList m_inUse;
};

using Step = CollageDocument::SaveStep;
using Answer = CollageDocument::SaveStepAnswer;

// One parameter: which folder-replacement method the save uses, and how the stopped step behaves.
struct StopCase {
    const char* name;
    // Whether folders are exchanged in one step, or moved aside and in.
    bool exchange;
    // Fail lets the save undo what it can; Crash leaves everything as it is at that moment.
    Answer answer;
};

// Runs the stop-at-every-step test once per StopCase.
class StoppedSave : public ProjectPackage, public ::testing::WithParamInterface<StopCase> {};

// The save over the package its document was opened from stops after each of its steps in turn,
// as a failing disk (it undoes what it can) or a power cut (everything stays) would stop it:
// every time, the path opens with the old project or the new one, whole, and nothing is left
// beside it once it has been opened.
TEST_P(StoppedSave, LeavesThePathOpeningTheOldOrTheNewProject) {
    // Each round of the loop below builds the package anew, stops the save at one more step, and
    // checks the result.
    const StopCase& c = GetParam();
    const QByteArray oldDesign = design("{\"old\":1}");
    const QByteArray newDesign = design("{\"new\":1}");
    const QByteArray kept = pictureBytes('k'), added = pictureBytes('a', 256 * 1024),
                     another = pictureBytes('b');
    const std::map<QString, QString> oldImages{{QStringLiteral("kept.jpg"), md5HexString(kept)}};
    const std::map<QString, QString> newImages{
        {QStringLiteral("added.jpg"), md5HexString(added)},
        {QStringLiteral("another.jpg"), md5HexString(another)},
        {QStringLiteral("kept.jpg"), md5HexString(kept)}};
    const QStringList inUse{md5HexString(kept), md5HexString(added), md5HexString(another)};
    // Three PictureWritten steps, one per id in inUse. The exchange method replaces the package in
    // one step where the move method needs two, so the lists hold 10 and 11 steps.
    const std::vector<Step> allSteps =
        c.exchange
            ? std::vector<Step>{Step::StagingFolderMade, Step::ImagesFolderMade,
                                Step::PictureWritten,    Step::PictureWritten,
                                Step::PictureWritten,    Step::PicturesWritten,
                                Step::DesignWritten,     Step::PackageSynced,
                                Step::PackagesExchanged, Step::OldPackageRemoved}
            : std::vector<Step>{
                  Step::StagingFolderMade, Step::ImagesFolderMade, Step::PictureWritten,
                  Step::PictureWritten,    Step::PictureWritten,   Step::PicturesWritten,
                  Step::DesignWritten,     Step::PackageSynced,    Step::OldPackageMovedAside,
                  Step::NewPackageMovedIn, Step::OldPackageRemoved};

    // stopAt runs one past the last step; in that round the hook never stops the save, giving the
    // full, uninterrupted run.
    for (std::size_t stopAt = 0; stopAt <= allSteps.size(); ++stopAt) {
        SCOPED_TRACE(stopAt < allSteps.size() ? "stopped after step " + std::to_string(stopAt)
                                              : std::string("not stopped"));
        const QString package = makePackage(QStringLiteral("Trip.quillonproj"), oldDesign,
                                            {{QStringLiteral("kept.jpg"), kept}});
        // The save goes over the package the document was opened from, which keeps kept.jpg
        // readable only from the old folder.
        std::unique_ptr<CollageDocument> document = open(package);
        ASSERT_TRUE(document);
        document->addImage(Container::withBytes(added, QStringLiteral("added.jpg")));
        document->addImage(Container::withBytes(another, QStringLiteral("another.jpg")));
        document->setFolderExchangeUsed(c.exchange);
        std::vector<Step> steps;
        // The hook records each step reached and answers for it; the save proceeds only on GoOn.
        document->setSaveStepHook([&](Step step) {
            steps.push_back(step);
            // The answer is given at zero-based step stopAt: stopAt = 0 stops right after
            // StagingFolderMade.
            return steps.size() == stopAt + 1 ? c.answer : Answer::GoOn;
        });

        const Status saved = document->writeToPackage(package, newDesign, inUse);
        // The save must stop exactly at the step it was told to: for stopAt = 3 the steps are the
        // first four, and in the unstopped round all of them.
        ASSERT_EQ(steps, std::vector<Step>(allSteps.begin(),
                                           allSteps.begin() + std::ptrdiff_t(std::min(
                                                                  stopAt + 1, allSteps.size()))));
        const std::unique_ptr<CollageDocument> reopened = open(package);
        ASSERT_TRUE(reopened);
        // A missing design gives an empty array, which matches neither design, so the next check
        // fails.
        const QByteArray found = reopened->jsonData().value_or(QByteArray());
        // Whatever the stop, the package holds one whole project, never a mix.
        ASSERT_TRUE(found == oldDesign || found == newDesign);
        const bool isNew = found == newDesign;
        // The pictures match the design found: the new project has all three, the old one only
        // kept.jpg.
        EXPECT_EQ(imagesOf(package), isNew ? newImages : oldImages);
        // Any staging or old folder left by the stop is gone once the package has been reopened.
        EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("Trip.quillonproj")});
        // The new project is there exactly when the save reached the step that put it there.
        const auto placed = std::find_if(allSteps.begin(), allSteps.end(), [](Step step) {
            return step == Step::PackagesExchanged || step == Step::NewPackageMovedIn;
        });
        // For exchange, PackagesExchanged is step 8, so stopAt 0 to 7 gives the old project and 8
        // onward the new; for moves, NewPackageMovedIn is step 9.
        EXPECT_EQ(isNew, stopAt >= std::size_t(placed - allSteps.begin()));
        // Only a stop between moving the old package aside and the new one in is repaired, and
        // the user is told.
        const bool repaired =
            c.answer == Answer::Crash && steps.back() == Step::OldPackageMovedAside;
        EXPECT_EQ(reopened->openingNotice().has_value(), repaired);
        // After a Fail, or with no stop, the document can still be used. The result is ok exactly
        // when the new project got into place, so a failure at OldPackageRemoved still reports
        // success.
        if (c.answer == Answer::Fail || stopAt == allSteps.size()) {
            EXPECT_EQ(saved.ok(), isNew) << (saved.ok() ? "" : saved.error().message.toStdString());
            // The document saves again, with every picture it had.
            document->setSaveStepHook({});
            // With the hook cleared, this save must still find every picture, although the package
            // it was opened from may have been replaced or removed.
            ASSERT_TRUE(document->writeToPackage(package, newDesign, inUse).ok());
            EXPECT_EQ(imagesOf(package), newImages);
        }
        // Removed so that the next round's makePackage starts from a fresh old package.
        ASSERT_TRUE(QDir(package).removeRecursively());
    }
}

// Covers both replacement methods with both ways of stopping.
INSTANTIATE_TEST_SUITE_P(Stops, StoppedSave,
                         ::testing::Values(StopCase{"ExchangeFails", true, Answer::Fail},
                                           StopCase{"ExchangeCrashes", true, Answer::Crash},
                                           StopCase{"MoveFails", false, Answer::Fail},
                                           StopCase{"MoveCrashes", false, Answer::Crash}),
                         [](const auto& info) { return std::string(info.param.name); });

// Leftover folders of this package are removed, quietly, when it is opened and when it is saved;
// look-alikes must survive.
TEST_F(ProjectPackage, LeftoversOfInterruptedSavesGoAtTheNextOpenOrSave) {
    const QString package = makePackage(QStringLiteral("Trip.quillonproj"), design(),
                                        {{QStringLiteral("a.jpg"), pictureBytes('a')}});
    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    // None of these may be touched: a suffix that is no 32-hex id, another package's leftover, and
    // a name without the leading dot.
    const QStringList others{QStringLiteral(".Trip.quillonproj.saving-notanid"),
                             QStringLiteral(".Other.quillonproj.saving-") + id,
                             QStringLiteral("Trip.quillonproj.saving-") + id};
    for (const QString& other : others) ASSERT_TRUE(QDir().mkpath(pathOf(other)));
    // Creates this package's staging and old folders, each with a 1 MiB picture, as a stopped save
    // would leave them.
    const auto leaveBehind = [&] {
        for (const QString& name : {QStringLiteral(".Trip.quillonproj.saving-") + id,
                                    QStringLiteral(".Trip.quillonproj.old-") + id}) {
            ASSERT_TRUE(QDir().mkpath(pathOf(name) + QStringLiteral("/Images")));
            writeFile(pathOf(name) + QStringLiteral("/Images/big.jpg"), pictureBytes('x', 1 << 20));
        }
    };
    QStringList expected = others;
    expected.append(QStringLiteral("Trip.quillonproj"));
    expected.sort();

    // Leftovers exist before opening, so the open must remove them.
    leaveBehind();
    std::unique_ptr<CollageDocument> document = open(package);
    ASSERT_TRUE(document);
    // Removing leftovers is no repair, so the opening notice stays empty.
    EXPECT_FALSE(document->openingNotice().has_value());
    QStringList entries = folderEntries();
    entries.sort();
    EXPECT_EQ(entries, expected);

    // Placed again while the document is open, so this time the save must remove them.
    leaveBehind();
    ASSERT_TRUE(
        document->writeToPackage(package, design(), {md5HexString(pictureBytes('a'))}).ok());
    entries = folderEntries();
    entries.sort();
    EXPECT_EQ(entries, expected);
}

// "Images" may hold what no package this program wrote holds. An entry that is no regular file,
// or too large to be a picture, is no stored picture: the package opens without it, and a save
// does not carry it over. Files nobody asks for are never read.
TEST_F(ProjectPackage, ImagesEntriesThatAreNoPicturesAreLeftOutAndUnaskedOnesAreNotRead) {
    // The linked secret file lies outside the package; it must not come in as a picture.
    const QString outside = pathOf(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    writeFile(outside + QStringLiteral("/secret.jpg"), pictureBytes('s'));
    const QString package = makePackage(QStringLiteral("Odd.quillonproj"), design(),
                                        {{QStringLiteral("a.jpg"), pictureBytes('a')},
                                         {QStringLiteral("b.jpg"), pictureBytes('b')}});
    const QString images = package + QStringLiteral("/Images/");
    // The FIFO, the links to a file outside, to /dev/zero and to nothing, and the folder all have
    // picture names, yet none may be stored.
    makeFifo(images + QStringLiteral("fifo.jpg"));
    makeLink(outside + QStringLiteral("/secret.jpg"), images + QStringLiteral("link.jpg"));
    makeLink(QStringLiteral("/dev/zero"), images + QStringLiteral("zero.jpg"));
    makeLink(outside + QStringLiteral("/missing.jpg"), images + QStringLiteral("dangling.jpg"));
    ASSERT_TRUE(QDir().mkpath(images + QStringLiteral("folder.jpg")));
    // Sparse files: no disk is spent on them.
    for (const auto& [name, size] :
         {std::pair{QStringLiteral("large.jpg"), qint64(255) << 20},
          std::pair{QStringLiteral("oversized.jpg"), PictureDecoder::maximumFileSize + 1}}) {
        // Resizing an empty file makes it sparse: 255 MiB is qint64(255) << 20 = 267,386,880
        // bytes, while the other file is one byte over PictureDecoder::maximumFileSize.
        QFile file(images + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
    }

    // Opening must not hang on the FIFO or read /dev/zero without end.
    const std::unique_ptr<CollageDocument> document = open(package);
    ASSERT_TRUE(document);
    QStringList stored;
    for (const auto& container : document->pictureStore().imageWrapperContainers()) {
        stored.append(container->regularFileWrapperPrefferedName());
    }
    // Only regular files within the size limit are stored, in name order here; large.jpg counts
    // although it is never read.
    EXPECT_EQ(stored, (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"),
                                   QStringLiteral("large.jpg")}));
    const QString idA = md5HexString(pictureBytes('a'));
    ASSERT_NE(document->getFileWrapperContainer(idA), nullptr);
    EXPECT_EQ(document->getFileWrapperContainer(idA)->regularFileWrapperPrefferedName(),
              QStringLiteral("a.jpg"));
    // The MD5 of large.jpg, third in the list, is not known after opening, so its 255 MiB were not
    // read to name it.
    EXPECT_FALSE(document->pictureStore().imageWrapperContainers()[2]->md5IsKnown());

    // Only a.jpg is in use, so large.jpg, never read, is not copied either.
    ASSERT_TRUE(document->writeToPackage(package, *document->jsonData(), {idA}).ok());
    EXPECT_EQ(imagesOf(package), (std::map<QString, QString>{{QStringLiteral("a.jpg"), idA}}));
    // Listing with System shows no FIFO, link or folder was carried into the new "Images".
    EXPECT_EQ(QDir(package + QStringLiteral("/Images"))
                  .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("a.jpg")});
}

// The write of the 256 KiB new picture must exceed the 64 KiB limit and fail the save.
TEST_F(FailedSave, WhenTheDiskIsFullLeavesTheOldPackageAsItWas) {
    // A file size limit makes writes fail as a full disk does, for root too.
    struct rlimit previous {};
    // The previous limit is kept so the process gets its own back after the save.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Going over the size limit raises SIGXFSZ, which would end the process; ignored, the write
    // fails with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = previous;
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The limit and handler are restored before any assertion, so a failing ASSERT cannot leave
    // them in place for the reopen and later tests.
    const Status saved = save();
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    expectRefusal(saved);
    // The error names the picture that could not be written, relative to the package.
    EXPECT_TRUE(saved.error().message.contains(QStringLiteral("Images/new.jpg")));
    expectOldPackageIntact();
}

// A picture that exists when added but whose file is gone at save time must fail the save.
TEST_F(FailedSave, WhenAPictureCannotBeReadLeavesTheOldPackageAsItWas) {
    // An imported copy whose file was taken away by someone else.
    const QString vanished = pathOf(QStringLiteral("vanished.jpg"));
    writeFile(vanished, pictureBytes('v'));
    // Unlike withBytes, this picture's bytes stay in the file at vanished, so the save must read
    // them from there.
    m_document.addImage(Container::withRegularFile(vanished, QStringLiteral("vanished.jpg")));
    m_inUse.append(md5HexString(pictureBytes('v')));
    // Removed after adding and before saving, so only the save's read can fail.
    ASSERT_TRUE(QFile::remove(vanished));

    const Status saved = save();
    expectRefusal(saved);
    EXPECT_TRUE(saved.error().message.contains(QStringLiteral("vanished.jpg")));
    expectOldPackageIntact();
}

// A folder that allows no new entries must make the save fail before it touches the old package.
TEST_F(FailedSave, IntoAFolderThatCannotBeWrittenLeavesTheOldPackageAsItWas) {
    // The save and its checks run inside runAsOrdinaryUser, since the mode bits below restrict
    // only a process lacking the privilege to override them.
    runAsOrdinaryUser(m_folder.path(), [&] {
        // 0555 keeps the folder readable and enterable but forbids creating entries in it, such as
        // a staging folder.
        ASSERT_EQ(::chmod(QFile::encodeName(m_folder.path()).constData(), 0555), 0);
        const Status saved = save();
        ::chmod(QFile::encodeName(m_folder.path()).constData(), 0755);
        expectRefusal(saved);
        expectOldPackageIntact();
    });
}

// A wrong extension and a missing parent folder are refused with different messages.
TEST_F(ProjectPackage, SavesOnlyAsAPackageAndIntoAFolderThatExists) {
    CollageDocument document;
    // The ".design" name is refused with a message pointing to Save As, not the could-not-save
    // message.
    const Status wrongType =
        document.writeToPackage(pathOf(QStringLiteral("x.design")), design(), {});
    ASSERT_FALSE(wrongType.ok());
    EXPECT_EQ(wrongType.error().message,
              QStringLiteral("\nUse 'File -> Save As' menu to save this file."));

    const Status noFolder =
        document.writeToPackage(pathOf(QStringLiteral("missing/x.quillonproj")), design(), {});
    ASSERT_FALSE(noFolder.ok());
    EXPECT_TRUE(noFolder.error().message.startsWith(couldNotSaveText));
    // The failed save into a missing folder created nothing, not even that folder.
    EXPECT_TRUE(folderEntries().isEmpty());
}

// Sets up a package (or anything else) at the path it is given.
using PackageMaker = std::function<void(const QString& path, const QString& outside)>;

// Each case sets up one path, tries to open it, and expects exactly message.
struct RefusalCase {
    const char* name;
    PackageMaker make;
    QString message;
    // Defaults to a package name; only the wrong-extension case overrides it.
    const char* packageName = "Refused.quillonproj";
};

class RefusedPackage : public ProjectPackage, public ::testing::WithParamInterface<RefusalCase> {};

// outside is made for cases that link to a file outside the package; the others ignore it.
TEST_P(RefusedPackage, WithTheMessageForTheUser) {
    const QString package = pathOf(QString::fromUtf8(GetParam().packageName));
    const QString outside = pathOf(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    GetParam().make(package, outside);

    const Result<std::unique_ptr<CollageDocument>> read = CollageDocument::readFromPackage(package);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().message, GetParam().message);
}

// Creates the package folder and its "Images" folder, with no design file.
void packageFolders(const QString& path) { ASSERT_TRUE(QDir().mkpath(path + "/Images")); }

void designAs(const QString& path, const QByteArray& bytes) {
    packageFolders(path);
    writeFile(path + "/lattix.design", bytes);
}

// Sets byte 8 to version, then puts the MD5 of the first 170 bytes into the 16 bytes at offset
// 170, so the checksum there still matches the changed header.
QByteArray withVersion(QByteArray envelope, char version) {
    envelope[8] = version;
    envelope.replace(170, 16, nsdataMD5(envelope.first(170)));
    return envelope;
}

// Refusals: no design, a design that is a folder, a FIFO or a link out of the package, a truncated
// or empty design, a newer version, a file or an unknown folder at the path, and nothing there.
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
                        // Only the design path is made, as a folder, so no regular design file
                        // exists.
                        ASSERT_TRUE(QDir().mkpath(path + "/lattix.design"));
                    },
                    corruptText},
        RefusalCase{"DesignIsAFifo",
                    [](const QString& path, const QString&) {
                        packageFolders(path);
                        // A design that is a FIFO is refused as corrupt, and opening must not
                        // block on it.
                        makeFifo(path + "/lattix.design");
                    },
                    corruptText},
        RefusalCase{"DesignLinksOutOfThePackage",
                    [](const QString& path, const QString& outside) {
                        packageFolders(path);
                        writeFile(outside + "/lattix.design", design());
                        // The target outside is a valid design, so the refusal comes only from the
                        // link leaving the package.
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
                        // Version 9 with a matching header checksum; alone it gives the
                        // newer-version message.
                        QByteArray bytes = withVersion(design(), 9);
                        // Changing the last byte damages the payload, and that case expects the
                        // corrupt message, not the newer-version one.
                        bytes[bytes.size() - 1] = 'X';
                        designAs(path, bytes);
                    },
                    corruptText},
        RefusalCase{"FileInsteadOfAFolder",
                    [](const QString& path, const QString&) { writeFile(path, design()); },
                    onlyPackagesText},
        RefusalCase{"NothingThere", [](const QString&, const QString&) {},
                    QStringLiteral("\u201CRefused.quillonproj\u201D does not exist.")},
        RefusalCase{"FolderWithAnotherExtension",
                    [](const QString& path, const QString&) { designAs(path, design()); },
                    onlyPackagesText, "Refused.folder"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillon
