/*
 * Exercises the controller's background jobs, adding pictures and generating the mosaic, through
 * the ControllerTest fixture, whose services object records the sheets, alerts and panels the
 * controller asks for. A job starts on the GUI thread, and its result reaches the collage, the
 * library model and the undo stack only when the event loop delivers its end, so the tests wait
 * for the job before checking. Between start and end the controller counts as busy and turns
 * commands away. The remaining tests cover refusals that leave the project as it was: the engine's
 * refusal, a drop before generation, a main picture that is no picture, and a window closed while
 * a job runs.
 */
#include "controllertestsupport.h"

#include "app/core/picturelibrarymodel.h"

#include <QFile>

#include <thread>

namespace quillon {
namespace {

using testing::ControllerTest;
using testing::processEventsUntil;

using CollageCreatorJobs = ControllerTest;

// The tiles folder holds seven files: five tiles, one file without pixels and one exact copy of a
// tile. Five distinct pictures result, and only the file without pixels counts as skipped, because
// the copy is a duplicate rather than a failure.
TEST_F(CollageCreatorJobs, AddingAFolderAddsItsPicturesOnceAndSaysWhatWasSkipped) {
    const QStringList pictures = tilePictures(5);
    QFile notAPicture(folder.filePath(QStringLiteral("tiles/notes.jpg")));
    ASSERT_TRUE(notAPicture.open(QIODevice::WriteOnly));
    notAPicture.write("these are no pixels");
    notAPicture.close();
    // The same picture under a second name is one picture.
    ASSERT_TRUE(QFile::copy(pictures[0], folder.filePath(QStringLiteral("tiles/zz_copy.jpg"))));

    addPictures({folder.filePath(QStringLiteral("tiles"))});
    const Collage& collage = controller->collage();
    ASSERT_EQ(collage.images().size(), 5);
    EXPECT_EQ(controller->lastSkippedFileCount(), 1);
    EXPECT_EQ(controller->imageCountText(),
              QStringLiteral("5 Tile Pictures \u2014 1 file could not be added"));
    // The first path wins, and every picture is in the store with its screen copy.
    EXPECT_EQ(collage.md5ToPathsDictionary().at(collage.images()[0]), pictures[0]);
    for (const QString& id : collage.images()) {
        EXPECT_FALSE(collage.cachedNsImage(id).isNull());
        EXPECT_NE(document->collageDocument().getFileWrapperContainer(id), nullptr);
    }
    EXPECT_EQ(controller->libraryModel().rowCount(), 5);
    EXPECT_EQ(controller->libraryModel().fileNameAt(0), QStringLiteral("tile_0000.jpg"));
    // The sheet showed the job's texts, ending with the count of pictures read, and is gone.
    EXPECT_EQ(services.sheetTitles, QStringList{QStringLiteral("Adding Pictures...")});
    // Six pictures were read: the five tiles and the copy; the file without pixels is not counted.
    EXPECT_TRUE(services.sheetTexts.contains(QStringLiteral("This will take a few minutes... 6")))
        << services.sheetTexts.join(" | ").toStdString();
    EXPECT_FALSE(services.sheetShown);
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("Add Pictures"));

    // The same folder again adds nothing: no step, and the project stays as it was.
    const int steps = undoStack().count();
    // The whole design dictionary is compared, so any change at all made by the second add would
    // show.
    const JsonObject design = controller->collage().dictionaryRepresentation(false);
    addPictures({folder.filePath(QStringLiteral("tiles"))});
    EXPECT_EQ(controller->collage().dictionaryRepresentation(false), design);
    EXPECT_EQ(undoStack().count(), steps);
    // The skipped-file note stays because the second add skipped the same unreadable file again.
    EXPECT_EQ(controller->imageCountText(),
              QStringLiteral("5 Tile Pictures \u2014 1 file could not be added"));

    // One undo removes all five pictures, since the folder was a single "Add Pictures" step, and
    // the count text then loses its skipped-file suffix.
    ASSERT_TRUE(controller->undo());
    EXPECT_TRUE(controller->collage().images().isEmpty());
    EXPECT_EQ(controller->imageCountText(), QStringLiteral("0 Tile Pictures"));
}

TEST_F(CollageCreatorJobs, CommandsAreRefusedWhileAJobRuns) {
    const QStringList pictures = tilePictures(4);
    // Nothing in this test processes events until waitForJob, so every command below meets the
    // busy controller.
    ASSERT_TRUE(controller->addImagesFromDirectoriesOrFiles(pictures));
    // The job's end reaches the GUI thread only through the event loop.
    ASSERT_TRUE(controller->isBusy());
    const int steps = undoStack().count();
    EXPECT_FALSE(controller->addImagesFromDirectoriesOrFiles(pictures));
    EXPECT_FALSE(controller->generateMosaicLayout());
    EXPECT_FALSE(controller->undo());
    EXPECT_FALSE(controller->setBackgroundPicture(pictures[0]));
    // Commands without a return value are checked by their effects: the type is still grid, no
    // panel opened and no undo step appeared.
    controller->changeCollageType(1);
    controller->selectMultiplePictureFiles();
    controller->addImagesAsAResultOfDraggingIntoDrawingView(pictures, QPointF());
    EXPECT_EQ(undoStack().count(), steps);
    EXPECT_TRUE(services.openPanels.empty());
    EXPECT_EQ(controller->collage().collageType(), QStringLiteral("grid"));
    // Only after the job ends do its four pictures appear.
    waitForJob();
    EXPECT_EQ(controller->collage().images().size(), 4);
}

TEST_F(CollageCreatorJobs, GenerationFillsEveryCellAndTheEnginesRefusalIsAnAlert) {
    // Six rows for twelve tiles.
    grid().changeRowCount(6);
    nextTurn();
    addPictures(tilePictures(12));
    const int steps = undoStack().count();
    const JsonObject design = controller->collage().dictionaryRepresentation(false);
    // No main picture: the engine refuses with its own title and text, and nothing changed.
    generate();
    EXPECT_EQ(undoStack().count(), steps);
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("Add Pictures"));
    EXPECT_EQ(controller->collage().dictionaryRepresentation(false), design);
    ASSERT_EQ(services.alerts.size(), 1u);
    EXPECT_FALSE(services.alerts[0].messageText.isEmpty());
    EXPECT_FALSE(services.alerts[0].informativeText.isEmpty());
    // The refused generation leaves the regeneration flag set, so exports still ask for a
    // generation.
    EXPECT_TRUE(controller->collage().needsMosaicReGeneration());
    EXPECT_FALSE(services.sheetShown);

    controller->collage().setDuplicateSpacing(1);
    ASSERT_TRUE(controller->setBackgroundPicture(
        testing::writeMainPicture(folder.filePath(QStringLiteral("main.png")))));
    nextTurn();
    generate();
    // Still one alert: the second generation raised none of its own.
    EXPECT_EQ(services.alerts.size(), 1u);
    EXPECT_EQ(services.sheetTitles.last(), QStringLiteral("Generating Mosaic..."));
    // The engine's percentages, as the sheet shows them.
    EXPECT_TRUE(services.sheetTexts.contains(QStringLiteral("This will take a few minutes... 5%")))
        << services.sheetTexts.join(" | ").toStdString();
    const Collage& collage = controller->collage();
    EXPECT_FALSE(collage.needsMosaicReGeneration());
    // Every cell of the lattice gets an entry, rowCount × columnCount in all, and each names a
    // picture from the library.
    ASSERT_EQ(qint64(collage.picturePositionsDictionary().size()),
              grid().rowCount() * grid().columnCount());
    for (const auto& [key, cell] : collage.picturePositionsDictionary()) {
        EXPECT_TRUE(collage.images().contains(cell.picture())) << key;
    }
    // The generation is one step back.
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("Generate Mosaic"));
    // Undoing the generation sets the regeneration flag again.
    ASSERT_TRUE(controller->undo());
    EXPECT_TRUE(controller->collage().needsMosaicReGeneration());
}

TEST_F(CollageCreatorJobs, AddingOnlyFilesThatAreNoPicturesKeepsTheGeneratedMosaic) {
    prepareGeneratableCollage();
    generate();
    const JsonObject design = controller->collage().dictionaryRepresentation(false);
    const int steps = undoStack().count();
    const QString notes = folder.filePath(QStringLiteral("notes.txt"));
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();

    // The only file given is unreadable, so the add skips it and, with nothing new, neither marks
    // the mosaic for regeneration nor records a step.
    addPictures({notes});
    EXPECT_EQ(controller->lastSkippedFileCount(), 1);
    EXPECT_FALSE(controller->collage().needsMosaicReGeneration());
    EXPECT_EQ(controller->collage().dictionaryRepresentation(false), design);
    EXPECT_EQ(undoStack().count(), steps);
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("Generate Mosaic"));
}

TEST_F(CollageCreatorJobs, ClosingTheWindowDuringAJobNeitherWaitsOnItNorCrashes) {
    prepareGeneratableCollage(40);
    // A lattice large enough that the generation is still running when the window goes.
    grid().changeRowCount(200);
    controller->collage().setDuplicateSpacing(1);
    nextTurn();
    ASSERT_TRUE(controller->generateMosaicLayout());
    // The short sleep lets the generation get going before the document, and with it the
    // controller, is destroyed; the test passes if destruction returns and nothing crashes.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    document.reset();

    // The same for adding pictures, with its copies being written into the store's folder.
    document = std::make_unique<ProjectDocument>();
    // A fresh document and its window controller replace the destroyed ones, wired to the same
    // services.
    controller = &document->makeWindowControllers(services);
    // Thirty tiles, numbered from 100 on.
    ASSERT_TRUE(controller->addImagesFromDirectoriesOrFiles(tilePictures(30, 100)));
    document.reset();
    // Any event the ended jobs posted is delivered here, after its controller is gone.
    QCoreApplication::processEvents();
}

TEST_F(CollageCreatorJobs, APictureDroppedBeforeGenerationAsksForIt) {
    addPictures(tilePictures(3));
    const int steps = undoStack().count();
    // Library row 1 dropped on the canvas before any generation: the controller only alerts and
    // records no step.
    controller->imageDraggedFromImagesCollectionViewIndex(1, QPointF(10, 10),
                                                          QRectF(0, 0, 400, 300));
    ASSERT_EQ(services.alerts.size(), 1u);
    EXPECT_EQ(services.alerts[0].messageText, QStringLiteral("Generate Mosaic"));
    EXPECT_EQ(services.alerts[0].informativeText, QStringLiteral("Please generate the mosaic."));
    EXPECT_EQ(undoStack().count(), steps);
}

TEST_F(CollageCreatorJobs, AFileThatIsNoPictureCannotBecomeTheMainPicture) {
    // The file has a picture's name but HTML content, so it cannot load, and the refusal must
    // leave the document unedited and without a main picture.
    QFile notAPicture(folder.filePath(QStringLiteral("main.png")));
    ASSERT_TRUE(notAPicture.open(QIODevice::WriteOnly));
    notAPicture.write("<html>no picture</html>");
    notAPicture.close();
    EXPECT_FALSE(controller->setBackgroundPicture(notAPicture.fileName()));
    ASSERT_EQ(services.alerts.size(), 1u);
    EXPECT_FALSE(services.alerts[0].informativeText.isEmpty());
    EXPECT_EQ(undoStack().count(), 0);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(controller->collage().mainImage().isNull());
}

}  // namespace
}  // namespace quillon
