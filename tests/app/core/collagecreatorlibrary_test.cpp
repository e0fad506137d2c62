/*
 * Tests the library side of the collage window controller: the list model's rows and the count
 * text, removing a selection, the open panels, the sample sets from the resource folder, and drops
 * of files, URLs and library drags on the library and the canvas. A drop goes through
 * validateDrop, which picks the cursor, and then acceptDrop, which acts; the two can disagree, as
 * they do for the library's own pictures. Library drags carry an origin, and only a drag whose
 * origin matches this controller's libraryDragOrigin counts as its own. The tests also check that
 * a refused or busy command adds no undo step.
 */
#include "controllertestsupport.h"

#include "app/core/canvasdrop.h"
#include "app/core/librarydrag.h"
#include "app/core/picturelibrarymodel.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include <memory>

namespace quillon {
namespace {

using testing::ControllerTest;
using testing::processEventsUntil;
using testing::writeMainPicture;
using testing::writeTestPictures;

using CollageCreatorLibrary = ControllerTest;

// Builds a drop payload of local file URLs for the given paths. The caller owns the returned
// object; the tests keep it in a unique_ptr.
QMimeData* filesDrop(const QStringList& paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

TEST_F(CollageCreatorLibrary, EveryPictureShowsItsThumbnailAndFileNameAndTheCountFollows) {
    addPictures(tilePictures(10));
    // Three more tiles numbered from 10, tile_0010.jpg to tile_0012.jpg, so row 12 shows
    // tile_0012.jpg.
    addPictures(tilePictures(3, 10));
    EXPECT_EQ(controller->imageCountText(), QStringLiteral("13 Tile Pictures"));
    // A picture whose file is not recorded shows no name.
    controller->collage().addPictures(
        {QStringLiteral("0123456789ABCDEF0123456789ABCDEF")},
        {{"0123456789ABCDEF0123456789ABCDEF", QImage(8, 8, QImage::Format_RGB32)}}, {}, {});
    // Calling the collage directly bypasses the controller, so the model must be reloaded and the
    // count field reset by hand before they show the new picture.
    controller->libraryModel().reload();
    controller->resetImageCountField();

    const PictureLibraryModel& model = controller->libraryModel();
    ASSERT_EQ(model.rowCount(), 14);
    EXPECT_EQ(model.index(0).data().toString(), QStringLiteral("tile_0000.jpg"));
    EXPECT_EQ(model.index(12).data().toString(), QStringLiteral("tile_0012.jpg"));
    // Row 13 is the picture with no recorded file: its display text is an empty string.
    EXPECT_EQ(model.index(13).data().toString(), QString());
    for (int row = 0; row < model.rowCount(); ++row) {
        EXPECT_FALSE(model.index(row).data(Qt::DecorationRole).value<QImage>().isNull()) << row;
        // Rows follow the order of collage().images(); the decoration role carries the thumbnail
        // and PictureIdRole the id.
        EXPECT_EQ(model.index(row).data(PictureLibraryModel::PictureIdRole).toString(),
                  controller->collage().images()[row]);
    }
    // 13 pictures from files plus the one added directly gives 14.
    EXPECT_EQ(controller->imageCountText(), QStringLiteral("14 Tile Pictures"));
}

TEST_F(CollageCreatorLibrary, RemovingTheSelectionTakesThosePicturesAsOneStep) {
    addPictures(tilePictures(6));
    const QStringList before = controller->collage().images();
    const int steps = undoStack().count();

    // No selection: nothing at all, not even an undo step.
    controller->removeImageButtonClicked();
    EXPECT_EQ(undoStack().count(), steps);
    EXPECT_EQ(controller->collage().images(), before);

    QItemSelectionModel& selection = controller->librarySelection();
    // Rows are selected out of order; removal keeps the survivors in their original order, here
    // rows 1, 3 and 5.
    for (int row : {4, 0, 2}) {
        selection.select(controller->libraryModel().index(row), QItemSelectionModel::Select);
    }
    // All three go as a single "Remove Pictures" step, so one undo brings back all six in their
    // first order.
    controller->deleteImagesSelectedInCollectionView();
    EXPECT_EQ(controller->collage().images(), QStringList({before[1], before[3], before[5]}));
    EXPECT_EQ(controller->libraryModel().rowCount(), 3);
    EXPECT_EQ(controller->imageCountText(), QStringLiteral("3 Tile Pictures"));
    EXPECT_EQ(undoStack().count(), steps + 1);
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("Remove Pictures"));
    nextTurn();
    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(controller->collage().images(), before);
}

TEST_F(CollageCreatorLibrary, ThePanelsAskForPicturesAndUseWhatIsChosen) {
    // Tile pictures: files and folders, several, the picture types.
    services.openPanelAnswer = {folder.filePath(QStringLiteral("tiles"))};
    // The four tiles are written into that folder before the click, so the folder is full when the
    // job reads it.
    tilePictures(4);
    controller->addImageButtonClicked();
    ASSERT_EQ(services.openPanels.size(), 1u);
    const OpenPanelRequest tiles = services.openPanels[0];
    EXPECT_EQ(tiles.title, QStringLiteral("Select Photos"));
    EXPECT_TRUE(tiles.canChooseFiles);
    EXPECT_TRUE(tiles.canChooseDirectories);
    EXPECT_TRUE(tiles.allowsMultipleSelection);
    for (const char* pattern : {"*.jpg", "*.jpeg", "*.png", "*.tif", "*.tiff", "*.gif", "*.bmp"}) {
        EXPECT_TRUE(tiles.allowedFilePatterns.contains(QLatin1String(pattern))) << pattern;
    }
    // The pictures arrive through a job, so the test pumps events until four are in, then waits
    // for the job to finish.
    ASSERT_TRUE(processEventsUntil([&] { return controller->collage().images().size() == 4; }));
    waitForJob();

    // A cancelled panel changes nothing.
    const int steps = undoStack().count();
    // An empty answer stands for a cancelled panel.
    services.openPanelAnswer = {};
    controller->selectMultiplePictureFiles();
    controller->selectBackgroundPictureFile();
    // The predicate never holds, so this only runs the event loop for the given time, giving any
    // work wrongly started a chance to land before the checks.
    processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(undoStack().count(), steps);
    EXPECT_EQ(controller->collage().images().size(), 4);

    // The main picture: one file; its crop goes and a new generation is needed.
    ASSERT_TRUE(controller->collage().setMainImagePanZoom(PanZoomPos(0.4, 0.6, 0.5)));
    nextTurn();
    const int stepsBeforeMain = undoStack().count();
    services.openPanelAnswer = {writeMainPicture(folder.filePath(QStringLiteral("main.png")))};
    controller->selectBackgroundPictureFile();
    const OpenPanelRequest main = services.openPanels.back();
    EXPECT_EQ(main.title, QStringLiteral("Select Photo"));
    EXPECT_TRUE(main.canChooseFiles);
    EXPECT_FALSE(main.canChooseDirectories);
    EXPECT_FALSE(main.allowsMultipleSelection);
    // The main-picture panel offers the same file patterns as the tile panel.
    EXPECT_EQ(main.allowedFilePatterns, tiles.allowedFilePatterns);
    ASSERT_TRUE(processEventsUntil([&] { return !controller->collage().mainImage().isNull(); }));
    EXPECT_FALSE(controller->collage().mainImagePanZoom().has_value());
    EXPECT_TRUE(controller->collage().needsMosaicReGeneration());
    // Setting the background is exactly one step, and that step also cleared the crop.
    EXPECT_EQ(undoStack().count(), stepsBeforeMain + 1);
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("Set Background Picture"));
}

TEST_F(CollageCreatorLibrary, TheSamplePicturesComeFromTheResourceFolder) {
    const QString resources = folder.filePath(QStringLiteral("resources"));
    // Two sample sets: three pictures under sample_tile_pictures_400 and two, numbered from 50,
    // under sample_tile_pictures_600.
    writeTestPictures(QDir(resources).filePath(QStringLiteral("sample_tile_pictures_400")), 3);
    writeTestPictures(QDir(resources).filePath(QStringLiteral("sample_tile_pictures_600")), 2, 50);
    controller->setResourceFolder(resources);

    // Entries 0, 3 and -1 name no set: no job starts, no step is recorded and no alert is shown.
    for (int entry : {0, 3, -1}) controller->addSampleTilePicturesButtonClicked(entry);
    EXPECT_FALSE(controller->isBusy());
    EXPECT_EQ(undoStack().count(), 0);

    // Entry 1 adds the three pictures of the 400 folder and entry 2 the two of the 600 folder,
    // giving 3 and then 5.
    controller->addSampleTilePicturesButtonClicked(1);
    waitForJob();
    EXPECT_EQ(controller->collage().images().size(), 3);
    controller->addSampleTilePicturesButtonClicked(2);
    waitForJob();
    EXPECT_EQ(controller->collage().images().size(), 5);
    EXPECT_EQ(controller->imageCountText(), QStringLiteral("5 Tile Pictures"));
    EXPECT_TRUE(services.alerts.empty());

    // Without the folders the user hears where they were looked for, and nothing changes.
    const int steps = undoStack().count();
    // With a resource folder that does not exist, the alert names the path that was searched.
    controller->setResourceFolder(folder.filePath(QStringLiteral("nowhere")));
    controller->addSampleTilePicturesButtonClicked(2);
    ASSERT_EQ(services.alerts.size(), 1u);
    EXPECT_EQ(services.alerts[0].messageText,
              QStringLiteral("The sample pictures could not be found"));
    EXPECT_TRUE(services.alerts[0].informativeText.contains(QStringLiteral("nowhere")));
    EXPECT_FALSE(controller->isBusy());
    EXPECT_EQ(undoStack().count(), steps);
}

TEST_F(CollageCreatorLibrary, DropsOnTheLibraryAddFilesAndRefuseTheLibrarysOwnPictures) {
    addPictures(tilePictures(3));
    const QStringList order = controller->collage().images();
    const int steps = undoStack().count();

    // Its own picture: the move cursor, then a refusal; the order stays.
    std::unique_ptr<QMimeData> own(LibraryDrag::mimeData(0, controller->libraryDragOrigin()));
    // validateDrop shows the move cursor, yet acceptDrop refuses, so the library order stays as it
    // was.
    EXPECT_EQ(controller->validateDrop(*own), Qt::MoveAction);
    EXPECT_FALSE(controller->acceptDrop(*own));

    // Another window's picture and plain text mean nothing here.
    std::unique_ptr<QMimeData> foreign(LibraryDrag::mimeData(0, LibraryDrag::newOrigin()));
    QMimeData text;
    // Plain text carries neither URLs nor a library drag, so it is ignored.
    text.setText(QStringLiteral("GGGGG,0"));
    for (const QMimeData* data : {foreign.get(), &text}) {
        EXPECT_EQ(controller->validateDrop(*data), Qt::IgnoreAction);
        EXPECT_FALSE(controller->acceptDrop(*data));
    }
    EXPECT_EQ(controller->collage().images(), order);
    EXPECT_EQ(undoStack().count(), steps);
    EXPECT_TRUE(services.alerts.empty());
    EXPECT_FALSE(controller->isBusy());

    // Files and folders are added.
    std::unique_ptr<QMimeData> files(
        filesDrop({writeTestPictures(folder.filePath("more"), 2, 20)}));
    // The drop holds the one path writeTestPictures returned; it gets the copy cursor, and its two
    // pictures, numbered from 20, come in through a job.
    EXPECT_EQ(controller->validateDrop(*files), Qt::CopyAction);
    EXPECT_TRUE(controller->acceptDrop(*files));
    waitForJob();
    EXPECT_EQ(controller->collage().images().size(), 5);
    // New pictures go after the existing three, whose order is unchanged.
    EXPECT_EQ(controller->collage().images().mid(0, 3), order);

    // Files of which none is a picture: the sheet, nothing added, a new generation needed.
    QFile notes(folder.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("no picture");
    notes.close();
    std::unique_ptr<QMimeData> noPicture(filesDrop({notes.fileName()}));
    // Counting ended sheets shows that the job ran even though it added nothing.
    const int sheets = services.sheetsEnded;
    // acceptDrop takes a file drop before the files are read, so it returns true here and the job
    // then finds no picture.
    EXPECT_TRUE(controller->acceptDrop(*noPicture));
    waitForJob();
    EXPECT_EQ(services.sheetsEnded, sheets + 1);
    EXPECT_EQ(controller->collage().images().size(), 5);
    // This collage was never generated in the test, so the flag is still set after the empty add.
    EXPECT_TRUE(controller->collage().needsMosaicReGeneration());
}

TEST_F(CollageCreatorLibrary, PicturesThatAreNoFilesShowHowToAddThem) {
    QMimeData remote;
    // A URL that is not a local file.
    remote.setUrls({QUrl(QStringLiteral("https://photos.example.com/album/7"))});
    // validateDrop lets it through with the copy cursor, but acceptDrop returns false after
    // showing the help alert.
    EXPECT_EQ(controller->validateDrop(remote), Qt::CopyAction);
    EXPECT_FALSE(controller->acceptDrop(remote));
    // The canvas shows the same help.
    EXPECT_FALSE(CanvasDrop::performDragOperation(remote, QPointF(), QRectF(0, 0, 400, 300),
                                                  *controller, controller->libraryDragOrigin()));
    // One alert from the library drop and one from the canvas drop, with the same texts and a
    // single OK button.
    ASSERT_EQ(services.alerts.size(), 2u);
    for (const AlertRequest& alert : services.alerts) {
        EXPECT_EQ(alert.messageText,
                  QStringLiteral("Add Pictures from either Photos app or iPhoto"));
        EXPECT_EQ(alert.buttons, QStringList{QStringLiteral("OK")});
        EXPECT_EQ(
            alert.informativeText,
            QStringLiteral(
                "Steps to add pictures from Photos app\n\n1. Open Finder and create a new "
                "folder.\n2. Drag pictures that you want to add from Photos app to the new folder "
                "in Finder.\n3. Add pictures from folder to Quillon.\n\n\nYou can add pictures "
                "from iPhoto in two ways:\n\nMethod 1:\nOpen iPhoto and drag pictures from your "
                "photo albums in the panel on the left.\n\nMethod 2:\n1. Click the + button on "
                "the left. This will open a file selection window.\n2. Select photos from the "
                "MEDIA category on the left in the window that opens."));
    }
    EXPECT_EQ(undoStack().count(), 0);
    EXPECT_FALSE(controller->isBusy());
}

TEST_F(CollageCreatorLibrary, ALibraryPictureDroppedOnACellReplacesItsTileOnlyForAPictureItHas) {
    prepareGeneratableCollage();
    generate();
    const QRectF bounds(0, 0, 400, 300);
    const QPointF point(200, 150);
    // Finds the cell under the centre of the view: the view point is mapped into collage
    // coordinates and looked up with the zoomed size.
    const CanvasTransform view = controller->canvasTransform(bounds.size());
    const QSizeF zoomed = view.zoomedSize();
    const qint64 key =
        controller->collage().ptLiesIn(view.collagePointAt(point), zoomed.width(), zoomed.height());
    // A negative key would mean no cell lies at that point.
    ASSERT_GE(key, 0);
    const QString dropped = controller->collage().images()[5];
    const int steps = undoStack().count();

    // Indexes outside the library, and drags of another window's library, change nothing.
    for (qint64 index : {qint64(-1), qint64(12), qint64(1) << 40}) {
        std::unique_ptr<QMimeData> data(
            LibraryDrag::mimeData(index, controller->libraryDragOrigin()));
        // The results are not checked one by one; the step count and the alerts below show that
        // nothing happened.
        CanvasDrop::performDragOperation(*data, point, bounds, *controller,
                                         controller->libraryDragOrigin());
    }
    std::unique_ptr<QMimeData> foreign(LibraryDrag::mimeData(5, LibraryDrag::newOrigin()));
    // Index 5 from another window's drag is refused, even though index 5 exists in this library.
    EXPECT_FALSE(CanvasDrop::performDragOperation(*foreign, point, bounds, *controller,
                                                  controller->libraryDragOrigin()));
    EXPECT_EQ(undoStack().count(), steps);
    EXPECT_TRUE(services.alerts.empty());

    std::unique_ptr<QMimeData> own(LibraryDrag::mimeData(5, controller->libraryDragOrigin()));
    // The same index from this controller's own drag puts library picture 5 into that cell,
    // selects the cell and records one step.
    EXPECT_TRUE(CanvasDrop::performDragOperation(*own, point, bounds, *controller,
                                                 controller->libraryDragOrigin()));
    EXPECT_EQ(controller->collage().picturePositionsDictionary().at(key).picture(), dropped);
    EXPECT_EQ(controller->collage().selectedImagePosition(), key);
    EXPECT_EQ(undoStack().count(), steps + 1);
}

TEST_F(CollageCreatorLibrary, NoPanelNoSampleAndNoDropWhileAJobRuns) {
    const QStringList pictures = tilePictures(4);
    const QString resources = folder.filePath(QStringLiteral("resources"));
    // A sample set exists, so a refusal of the sample button below is due to the job and not to a
    // missing folder.
    writeTestPictures(QDir(resources).filePath(QStringLiteral("sample_tile_pictures_400")), 2, 40);
    controller->setResourceFolder(resources);
    ASSERT_TRUE(controller->addImagesFromDirectoriesOrFiles(pictures));
    ASSERT_TRUE(controller->isBusy());
    const int steps = undoStack().count();

    // These commands return nothing, so their refusal shows only as no panel, no alert and no new
    // step.
    controller->addImageButtonClicked();
    controller->selectBackgroundPictureFile();
    controller->addSampleTilePicturesButtonClicked(1);
    std::unique_ptr<QMimeData> files(filesDrop(pictures));
    EXPECT_FALSE(controller->acceptDrop(*files));
    QMimeData remote;
    // Even the remote URL, which otherwise shows the help alert, raises no alert while busy.
    remote.setUrls({QUrl(QStringLiteral("https://photos.example.com/album/7"))});
    EXPECT_FALSE(controller->acceptDrop(remote));
    controller->removeImageButtonClicked();

    EXPECT_TRUE(services.openPanels.empty());
    EXPECT_TRUE(services.alerts.empty());
    EXPECT_EQ(undoStack().count(), steps);
    waitForJob();
    // Only the first job's four pictures end up in the library; the dropped files and the sample
    // set were never added.
    EXPECT_EQ(controller->collage().images().size(), 4);
}

}  // namespace
}  // namespace quillon
