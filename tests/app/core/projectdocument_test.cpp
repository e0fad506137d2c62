/*
 * Tests for ProjectDocument on top of the ControllerTest fixture, which provides the document,
 * controller, fake window services, temporary folder and undo stack. The tests cover saving a
 * package and reopening it with openPackage and makeWindowControllers, along with undoing an
 * interrupted save, refusing unreadable designs and reporting pictures that have gone. They also
 * cover revert, background saves that run on a worker while the window waits, packages reached
 * through a symbolic link, and a save during an undo gesture. CollageDocument's save-step hook
 * makes a save fail, crash or pause at a named step, and it is reset to empty afterwards so later
 * saves run normally.
 */
#include "controllertestsupport.h"

#include "document/workwithfileformat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>

#include <future>
#include <optional>
#include <utility>

namespace quillon {
namespace {

using testing::ControllerTest;

class ProjectDocumentTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        // A private ini file in the test folder, handed to openPackage and revertToSaved.
        settings = std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.ini")),
                                               QSettings::IniFormat);
    }

    QString saveGenerated() {
        prepareGeneratableCollage();
        generate();
        const QString path = folder.filePath(QStringLiteral("My Mosaic.quillonproj"));
        const Status saved = document->saveToPackage(path);
        // The error is read only when the save failed. The path is returned even then, and the
        // EXPECT records the failure.
        EXPECT_TRUE(saved.ok()) << (saved ? "" : saved.error().message.toStdString());
        return path;
    }

    void writeDesign(const QString& package, const QByteArray& bytes) {
        // Overwrites the design inside an existing package. The ASSERT in this void helper ends
        // only the helper.
        QFile design(QDir(package).filePath(QStringLiteral("lattix.design")));
        ASSERT_TRUE(design.open(QIODevice::WriteOnly | QIODevice::Truncate));
        design.write(bytes);
    }

    std::unique_ptr<QSettings> settings;
};

TEST_F(ProjectDocumentTest, NewProjectsStartUntitledWithTheExportDefaults) {
    EXPECT_TRUE(document->fileName().isEmpty());
    EXPECT_EQ(document->displayName(), QStringLiteral("Untitled"));
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(document->jpegCompression(), 0.96);
    EXPECT_EQ(document->tiffCompression(), 1);
    EXPECT_EQ(document->printOrientation(), QPageLayout::Landscape);
    EXPECT_EQ(controller->collage().collageType(), QStringLiteral("grid"));
    EXPECT_TRUE(services.alerts.empty());
}

TEST_F(ProjectDocumentTest, ASavedProjectReopensWithTheSameMosaic) {
    const QString path = saveGenerated();
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(document->displayName(), QStringLiteral("My Mosaic"));
    // A snapshot of the saved state, compared against the reopened collage.
    const JsonObject saved = controller->collage().dictionaryRepresentation(true);

    // An Opening carries a document (null on failure) plus the alerts raised while reading. Alerts
    // raised when a window is made go to that window's services instead.
    ProjectDocument::Opening opening = ProjectDocument::openPackage(path, *settings);
    ASSERT_TRUE(opening.document);
    EXPECT_TRUE(opening.alerts.empty());
    // A separate fake window, so alerts from the reopened project are counted apart from the
    // fixture's own services.
    testing::FakeWindowServices otherWindow;
    CollageCreatorController& reopened = opening.document->makeWindowControllers(otherWindow);
    EXPECT_TRUE(otherWindow.alerts.empty());
    EXPECT_EQ(reopened.collage().dictionaryRepresentation(true), saved);
    EXPECT_FALSE(reopened.collage().needsMosaicReGeneration());
    EXPECT_EQ(reopened.imageCountText(), QStringLiteral("12 Tile Pictures"));
    EXPECT_FALSE(opening.document->isDocumentEdited());
    // The design's size joined the user's sizes, so the size pop-up can show it.
    EXPECT_GE(reopened.getSelectedCollageSizeIndex(), 0);
}

TEST_F(ProjectDocumentTest, ASaveCutShortIsUndoneAtTheNextOpenAndTheWindowSaysSo) {
    const QString path = saveGenerated();
    const JsonObject saved = controller->collage().dictionaryRepresentation(true);
    // An edit after the save, so a successful reopen has to bring back the saved state rather than
    // this one.
    controller->changeCollageType(4);
    nextTurn();

    // Where folders cannot be exchanged, a crash after the old package was moved aside leaves
    // nothing at the path until the next open puts the old package back.
    document->collageDocument().setFolderExchangeUsed(false);
    // The hook crashes the save right after the old package has been moved aside.
    document->collageDocument().setSaveStepHook([](CollageDocument::SaveStep step) {
        return step == CollageDocument::SaveStep::OldPackageMovedAside
                   ? CollageDocument::SaveStepAnswer::Crash
                   : CollageDocument::SaveStepAnswer::GoOn;
    });
    EXPECT_FALSE(document->saveToPackage(path).ok());
    document->collageDocument().setSaveStepHook({});

    ProjectDocument::Opening opening = ProjectDocument::openPackage(path, *settings);
    ASSERT_TRUE(opening.document);
    testing::FakeWindowServices otherWindow;
    CollageCreatorController& reopened = opening.document->makeWindowControllers(otherWindow);
    // The reopened project matches the state before the edit, and its window raises exactly one
    // alert about the repair.
    EXPECT_EQ(reopened.collage().dictionaryRepresentation(true), saved);
    ASSERT_EQ(otherWindow.alerts.size(), 1u);
    EXPECT_FALSE(otherWindow.alerts.front().informativeText.isEmpty());
}

TEST_F(ProjectDocumentTest, ADesignThatCannotBeReadOpensNoWindow) {
    const QString path = saveGenerated();
    struct Case {
        const char* name;
        QByteArray design;
    };
    // Four ways a design can be unreadable: the envelope, the JSON inside it, an unknown layout
    // name, and a width of 10 that is out of range. All four must give the same title and message.
    for (const Case& c :
         {Case{"damaged envelope", QByteArray("not an envelope at all")},
          Case{"payload not JSON", WorkWithFileFormat::getFileDataForActualJsonData("{oops")},
          Case{"unknown layout", WorkWithFileFormat::getFileDataForActualJsonData(
                                     R"({"cs":"triangle","w":800,"h":600,"resk":300})")},
          Case{"size out of range", WorkWithFileFormat::getFileDataForActualJsonData(
                                        R"({"cs":"grid","w":10,"h":600,"resk":300})")}}) {
        // Each pass overwrites the same package's design, so each case starts from the saved
        // package with one thing broken.
        writeDesign(path, c.design);
        const ProjectDocument::Opening opening = ProjectDocument::openPackage(path, *settings);
        EXPECT_FALSE(opening.document) << c.name;
        ASSERT_FALSE(opening.alerts.empty()) << c.name;
        EXPECT_EQ(opening.alerts.back().title, QStringLiteral("File couldn't be opened")) << c.name;
        EXPECT_EQ(opening.alerts.back().message,
                  QStringLiteral("This file is corrupt and can't be opened."))
            << c.name;
    }
    // A path with nothing at it also opens no document, though its alert text is not fixed here.
    const ProjectDocument::Opening missing = ProjectDocument::openPackage(
        folder.filePath(QStringLiteral("none.quillonproj")), *settings);
    EXPECT_FALSE(missing.document);
    EXPECT_FALSE(missing.alerts.empty());
}

TEST_F(ProjectDocumentTest, PicturesThatAreGoneAreLeftOutAndSaid) {
    const QString path = saveGenerated();
    // Only the main picture's copy is a PNG.
    QDir images(QDir(path).filePath(QStringLiteral("Images")));
    const QStringList mainPicture = images.entryList({QStringLiteral("*.png")}, QDir::Files);
    ASSERT_EQ(mainPicture.size(), 1);
    // Removes the main picture's copy from the package, leaving the tile pictures in place.
    ASSERT_TRUE(images.remove(mainPicture[0]));

    ProjectDocument::Opening opening = ProjectDocument::openPackage(path, *settings);
    ASSERT_TRUE(opening.document);
    testing::FakeWindowServices window;
    CollageCreatorController& reopened = opening.document->makeWindowControllers(window);
    ASSERT_EQ(window.alerts.size(), 1u);
    EXPECT_EQ(window.alerts[0].messageText,
              QStringLiteral("Some pictures are no longer available"));
    // The missing main picture is dropped, while all 12 tiles are kept.
    EXPECT_TRUE(reopened.collage().mainImagePath().isEmpty());
    EXPECT_EQ(reopened.collage().images().size(), 12);
}

TEST_F(ProjectDocumentTest, RevertForgetsTheChangesAndAFailedSaveKeepsTheFile) {
    const QString path = saveGenerated();
    const JsonObject saved = controller->collage().dictionaryRepresentation(true);
    controller->changeCollageType(4);
    nextTurn();
    EXPECT_TRUE(document->isDocumentEdited());

    // A save that cannot be written leaves the package as it was.
    document->collageDocument().setSaveStepHook([](CollageDocument::SaveStep step) {
        // The hook fails the save at the design step, before anything has replaced the package on
        // disk.
        return step == CollageDocument::SaveStep::DesignWritten
                   ? CollageDocument::SaveStepAnswer::Fail
                   : CollageDocument::SaveStepAnswer::GoOn;
    });
    EXPECT_FALSE(document->saveToPackage(path).ok());
    // A failed save leaves the project marked as edited.
    EXPECT_TRUE(document->isDocumentEdited());
    document->collageDocument().setSaveStepHook({});

    // Reads the project back from its file name, and clears the undo stack and the edited mark.
    ASSERT_TRUE(document->revertToSaved(*settings).ok());
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(undoStack().count(), 0);
    EXPECT_EQ(controller->collage().dictionaryRepresentation(true), saved);
    EXPECT_EQ(controller->imageCountText(), QStringLiteral("12 Tile Pictures"));
}

// Save and Save As write the package on a worker, from the project as it was when they began.
TEST_F(ProjectDocumentTest, ASaveInTheBackgroundWritesWhatASaveOnThisThreadWrites) {
    prepareGeneratableCollage();
    generate();
    const QString here = folder.filePath(QStringLiteral("Here.quillonproj"));
    ASSERT_TRUE(document->saveToPackage(here).ok());
    // Red is saved to here. Blue is set afterwards and is what the background save writes to
    // there. The later save to here also writes blue, so the two designs can be compared.
    controller->collage().setBackgroundColor(Qt::red);
    nextTurn();
    ASSERT_TRUE(document->isDocumentEdited());
    ASSERT_TRUE(document->saveToPackage(here).ok());
    controller->collage().setBackgroundColor(Qt::blue);
    nextTurn();

    // A slow disk: the sheet "Saving..." covers the window after a while. The write is held
    // until the window has shown it, however long that takes on a busy machine.
    std::promise<void> sheetSeen;
    // The shared_future is copied into the hook, which runs on the worker, while the promise stays
    // with the test.
    std::shared_future<void> sheetSeenByTest = sheetSeen.get_future().share();
    bool released = false;
    const auto releaseWrite = [&] {
        // std::exchange makes set_value happen only once, because a second call on the same
        // promise throws.
        if (!std::exchange(released, true)) sheetSeen.set_value();
    };
    // An assertion that ends the test early lets the write go on too.
    const auto releaseAtTheEnd = qScopeGuard(releaseWrite);
    document->collageDocument().setSaveStepHook([sheetSeenByTest](CollageDocument::SaveStep step) {
        // Holds the worker at this step until the test releases it.
        if (step == CollageDocument::SaveStep::PackageSynced) sheetSeenByTest.wait();
        return CollageDocument::SaveStepAnswer::GoOn;
    });
    const QString there = folder.filePath(QStringLiteral("There.quillonproj"));
    std::optional<Status> heard;
    ASSERT_TRUE(document->saveToPackageInBackground(there, [&](Status s) { heard = s; }));
    EXPECT_TRUE(controller->isBusy());
    EXPECT_TRUE(document->isSaving());
    // One save at a time; the window's commands wait meanwhile.
    EXPECT_FALSE(document->saveToPackageInBackground(there, [](Status) {}));
    // While the save runs, the window's other commands are refused rather than queued.
    EXPECT_FALSE(controller->generateMosaicLayout());
    ASSERT_TRUE(testing::processEventsUntil([&] { return services.sheetShown; }));
    // The write is still held, so no answer can have come yet.
    EXPECT_FALSE(heard.has_value());
    EXPECT_TRUE(document->isSaving());
    releaseWrite();
    ASSERT_TRUE(testing::processEventsUntil([&] { return heard.has_value(); }));
    ASSERT_TRUE(heard->ok()) << heard->error().message.toStdString();
    EXPECT_FALSE(document->isSaving());
    EXPECT_FALSE(document->isDocumentEdited());
    // After Save As, the file name becomes the absolute path of the new package.
    EXPECT_EQ(document->fileName(), QFileInfo(there).absoluteFilePath());
    // Exactly one "Saving..." sheet is shown, and it is the last sheet shown.
    EXPECT_EQ(services.sheetTitles.count(QStringLiteral("Saving...")), 1);
    EXPECT_EQ(services.sheetTitles.last(), QStringLiteral("Saving..."));
    EXPECT_FALSE(services.sheetShown);

    // The same project written on this thread gives the same package.
    document->collageDocument().setSaveStepHook({});
    ASSERT_TRUE(document->saveToPackage(here).ok());
    const auto design = [](const QString& package) {
        QFile file(QDir(package).filePath(QStringLiteral("lattix.design")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    };
    EXPECT_EQ(design(there), design(here));
    const auto images = [](const QString& package) {
        return QDir(QDir(package).filePath(QStringLiteral("Images"))).entryList(QDir::Files);
    };
    EXPECT_EQ(images(there), images(here));
    // 13 files, consistent with the 12 tile pictures plus the main picture's copy.
    EXPECT_EQ(images(there).size(), 13);
}

TEST_F(ProjectDocumentTest, ABackgroundSaveThatFailsOrIsOvertakenLeavesTheProjectEdited) {
    prepareGeneratableCollage();
    nextTurn();
    ASSERT_TRUE(document->isDocumentEdited());

    // Nowhere to write: the error, and nothing changes.
    std::optional<Status> heard;
    // The folder "gone" does not exist, so the save fails, and the project keeps no file name and
    // stays edited.
    ASSERT_TRUE(document->saveToPackageInBackground(
        folder.filePath(QStringLiteral("gone/Mosaic.quillonproj")), [&](Status s) { heard = s; }));
    ASSERT_TRUE(testing::processEventsUntil([&] { return heard.has_value(); }));
    EXPECT_FALSE(heard->ok());
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(document->fileName().isEmpty());

    // A change the save does not hold (made while it wrote) keeps the project edited.
    heard.reset();
    const QString path = folder.filePath(QStringLiteral("Mosaic.quillonproj"));
    ASSERT_TRUE(document->saveToPackageInBackground(path, [&](Status s) { heard = s; }));
    // Pushed while the worker writes, so this change is not in the package: the save succeeds but
    // the project stays edited.
    undoStack().push(new QUndoCommand(QStringLiteral("Elsewhere")));
    ASSERT_TRUE(testing::processEventsUntil([&] { return heard.has_value(); }));
    EXPECT_TRUE(heard->ok());
    EXPECT_EQ(document->fileName(), QFileInfo(path).absoluteFilePath());
    EXPECT_TRUE(document->isDocumentEdited());
}

// A project kept in one folder and opened through a link from another: the window's save writes
// the real package and the link stays the way to it, the project's file as the user named it.
TEST_F(ProjectDocumentTest, AProjectOpenedThroughALinkIsSavedWhereItIsKept) {
    const QString saved = saveGenerated();
    QDir root(folder.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("data")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("home")));
    const QString real = folder.filePath(QStringLiteral("data/My Mosaic.quillonproj"));
    ASSERT_TRUE(root.rename(saved, real));
    const QString link = folder.filePath(QStringLiteral("home/My Mosaic.quillonproj"));
    // The relative target is resolved from the link's folder: home/../data.
    ASSERT_TRUE(QFile::link(QStringLiteral("../data/My Mosaic.quillonproj"), link));

    // The trailing slash is dropped, but the link path is kept as the file name rather than
    // resolved to the real package.
    ProjectDocument::Opening opening = ProjectDocument::openPackage(link + u'/', *settings);
    ASSERT_TRUE(opening.document);
    EXPECT_EQ(opening.document->fileName(), link);
    testing::FakeWindowServices window;
    CollageCreatorController& reopened = opening.document->makeWindowControllers(window);
    reopened.collage().setBackgroundColor(Qt::red);
    nextTurn();
    ASSERT_TRUE(opening.document->isDocumentEdited());
    std::optional<Status> heard;
    ASSERT_TRUE(opening.document->saveToPackageInBackground(opening.document->fileName(),
                                                            [&](Status s) { heard = s; }));
    ASSERT_TRUE(testing::processEventsUntil([&] { return heard.has_value(); }));
    ASSERT_TRUE(heard->ok()) << heard->error().message.toStdString();
    EXPECT_FALSE(opening.document->isDocumentEdited());
    EXPECT_EQ(opening.document->fileName(), link);
    // The link still points to the real package, so the save wrote through the link and did not
    // replace it.
    EXPECT_EQ(QFile::symLinkTarget(link), QDir(real).canonicalPath());
    // The first document is closed before the real package is opened again.
    opening.document.reset();

    ProjectDocument::Opening again = ProjectDocument::openPackage(real, *settings);
    ASSERT_TRUE(again.document);
    testing::FakeWindowServices otherWindow;
    EXPECT_EQ(again.document->makeWindowControllers(otherWindow).collage().backgroundColor(),
              QColor(Qt::red));
    // The home folder holds only the link, with no temporary or moved-aside packages left beside
    // it.
    EXPECT_EQ(QDir(folder.filePath(QStringLiteral("home")))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("My Mosaic.quillonproj")});
}

// A shortcut pressed while a slider is held: the save closes the step under way, so the rest of
// the drag is a change of its own and the project shows as edited again.
TEST_F(ProjectDocumentTest, ASaveDuringAHeldSliderLeavesTheRestOfTheDragEdited) {
    const QString path = folder.filePath(QStringLiteral("Mosaic.quillonproj"));
    // The gesture stays open across the save, so both level changes would otherwise belong to one
    // undo step.
    controller->beginUndoGesture();
    controller->collage().setColorizationLevel(0.4);
    ASSERT_TRUE(document->saveToPackage(path).ok());
    EXPECT_FALSE(document->isDocumentEdited());
    controller->collage().setColorizationLevel(0.6);
    controller->endUndoGesture();
    nextTurn();
    EXPECT_TRUE(document->isDocumentEdited());
    // Two steps: 0.4 before the save and 0.6 after it. Undoing the second returns to exactly the
    // saved state, which is why the project no longer shows as edited.
    EXPECT_EQ(undoStack().count(), 2);
    undoStack().undo();
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_DOUBLE_EQ(controller->collage().colorizationLevel(), 0.4);
}

}  // namespace
}  // namespace quillon
