/*
 * Tests the picture library of a collage window: adding pictures through the file panel, by a
 * desktop drop and from the samples menu, removing them as one undo step, and dragging library
 * pictures onto canvas cells or within the library. dragAndDrop replays a desktop drag
 * synchronously with sendEvent and records what the target accepted at each stage. The
 * PictureLibrary fixture shows a window and finds the library view, the canvas and the count
 * label. libraryDrag builds the same mime data the library's model writes for a dragged row, so
 * canvas and library drops can be checked without a real drag.
 */
#include "windowtestsupport.h"

#include "app/core/librarydrag.h"
#include "app/ui/onscreendrawingview.h"
#include "app/ui/picturepanel.h"
#include "app/ui/pimagecollectionview.h"
#include "mosaic/gridcollage.h"

#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

#include <memory>

namespace quillon {
namespace {

using testing::clickButton;
using testing::processEventsUntil;
using testing::trigger;
using testing::waitForAlert;
using testing::waitForJob;

// The outcome of one replayed drag. shownAction stays IgnoreAction when the move was refused or
// never sent.
struct DropResult {
    bool enterAccepted = false;
    Qt::DropAction shownAction = Qt::IgnoreAction;
    bool dropAccepted = false;
};

// A drag over target (a view's viewport or the canvas) that ends in a drop, as the desktop
// delivers it: enter, move, drop.
DropResult dragAndDrop(QWidget* target, const QMimeData& data, QPoint at = QPoint(60, 60)) {
    // Both copy and move are offered, so the action the target picks on the move is visible. A
    // refused enter ends the drag there, as the desktop would.
    DropResult result;
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    result.enterAccepted = enter.isAccepted();
    if (!result.enterAccepted) return result;
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    result.shownAction = move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
    QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    result.dropAccepted = drop.isAccepted();
    return result;
}

class PictureLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        window = std::make_unique<CollageCreatorWindow>(std::make_unique<ProjectDocument>());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        library = window->findChild<PImageCollectionView*>(QStringLiteral("imagesCollectionView"));
        canvas = window->findChild<OnScreenDrawingView*>(QStringLiteral("onScreenDrawingView"));
        count = window->findChild<QLabel*>(QStringLiteral("imageCountTextField"));
        ASSERT_TRUE(library && canvas && count);
    }

    CollageCreatorController& controller() { return window->controller(); }
    QUndoStack& undoStack() { return window->document().undoManager(); }

    // Writes count test pictures into a subfolder of the temporary folder and returns that folder.
    // firstSeed lets a later batch start from other seeds.
    QString tiles(const QString& name, int count, int firstSeed = 0) {
        const QString tileFolder = folder.filePath(name);
        testing::writeTestPictures(tileFolder, count, firstSeed);
        return tileFolder;
    }

    // Packs local file URLs the way a file drag from the desktop carries them.
    static std::unique_ptr<QMimeData> files(const QStringList& paths) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
        data->setUrls(urls);
        return data;
    }

    // What the library writes when its picture at row is dragged out.
    std::unique_ptr<QMimeData> libraryDrag(int row) {
        library->setCurrentIndex(library->model()->index(row, 0));
        const QModelIndex dragged = library->draggedIndex();
        EXPECT_EQ(dragged.row(), row);
        return std::unique_ptr<QMimeData>(library->model()->mimeData({dragged}));
    }

    QTemporaryDir folder;
    std::unique_ptr<CollageCreatorWindow> window;
    PImageCollectionView* library = nullptr;
    OnScreenDrawingView* canvas = nullptr;
    QLabel* count = nullptr;
};

TEST_F(PictureLibrary, PicturesComeByThePanelAndByADropAndGoWithDeleteAsOneStep) {
    // The second tab is selected first, so the test can check that the toolbar command switches
    // back to tab 0 before opening the window-modal panel.
    auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("tabView"));
    tabs->setCurrentIndex(1);
    trigger(window.get(), "addImageButtonClickedFromToolbar");
    EXPECT_EQ(tabs->currentIndex(), 0);
    PicturePanel* panel = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (panel = window->findChild<PicturePanel*>()); }));
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Select Photos"));
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    // A folder chosen in the panel stands for its pictures.
    const QString first = tiles(QStringLiteral("first"), 6);
    panel->setDirectory(folder.path());
    panel->selectFile(first);
    panel->accept();
    // The import of six small pictures may end before the loop looks at the job.
    ASSERT_TRUE(processEventsUntil([&] { return library->model()->rowCount() == 6; }));
    waitForJob(*window);
    EXPECT_EQ(count->text(), QStringLiteral("6 Tile Pictures"));

    // Files dropped from the desktop onto the library.
    QStringList dropped;
    // A second batch of 3 pictures with seeds from 30. Full paths are built from the folder's file
    // list.
    for (const QString& name :
         QDir(tiles(QStringLiteral("second"), 3, 30)).entryList(QDir::Files)) {
        dropped << folder.filePath(QStringLiteral("second/") + name);
    }
    // The drop goes to the viewport, because the view's viewport receives the drag events. The
    // library shows Copy and takes the drop, making 6 + 3 = 9.
    const DropResult drop = dragAndDrop(library->viewport(), *files(dropped));
    EXPECT_TRUE(drop.enterAccepted);
    EXPECT_EQ(drop.shownAction, Qt::CopyAction);
    EXPECT_TRUE(drop.dropAccepted);
    waitForJob(*window);
    EXPECT_EQ(count->text(), QStringLiteral("9 Tile Pictures"));

    // The order and the undo count are kept, so the removal can be measured as a single step and
    // undone exactly.
    const QStringList before = controller().collage().images();
    const int steps = undoStack().count();
    library->clearSelection();
    // Rows 1, 4 and 7 are selected together: one Delete must remove all three (9 - 3 = 6) as one
    // undoable step with its own title.
    for (int row : {1, 4, 7}) {
        library->selectionModel()->select(library->model()->index(row, 0),
                                          QItemSelectionModel::Select);
    }
    library->setFocus();
    QTest::keyClick(library, Qt::Key_Delete);
    EXPECT_EQ(library->model()->rowCount(), 6);
    EXPECT_EQ(count->text(), QStringLiteral("6 Tile Pictures"));
    EXPECT_EQ(undoStack().count(), steps + 1);
    EXPECT_EQ(MenuBarBuilder::actionNamed(window.get(), "undo")->text(),
              QStringLiteral("&Undo Remove Pictures"));
    QApplication::processEvents();
    // Undo must bring back the same list in the same order and the count of 9.
    trigger(window.get(), "undo");
    EXPECT_EQ(controller().collage().images(), before);
    EXPECT_EQ(count->text(), QStringLiteral("9 Tile Pictures"));
}

TEST_F(PictureLibrary, ALibraryPictureOnACellIsRefusedBeforeGenerationAndPlacedAfter) {
    // The spacing is set through its spin box, and processEvents lets the change reach the collage
    // before tiles are dropped on the canvas.
    dynamic_cast<GridCollage&>(controller().collage()).changeRowCount(6);
    window->findChild<QSpinBox*>(QStringLiteral("duplicateSpacingField"))->setValue(1);
    QApplication::processEvents();
    ASSERT_TRUE(dragAndDrop(canvas, *files({tiles(QStringLiteral("tiles"), 12)})).dropAccepted);
    waitForJob(*window);
    ASSERT_TRUE(controller().setBackgroundPicture(
        testing::writeMainPicture(folder.filePath(QStringLiteral("main.png")))));
    QApplication::processEvents();

    // The canvas centre is the drop point, and library row 2 the picture.
    const QPoint at(canvas->width() / 2, canvas->height() / 2);
    std::unique_ptr<QMimeData> picture = libraryDrag(2);
    ASSERT_NE(picture, nullptr);
    int steps = undoStack().count();
    // Before generation the canvas takes the drag but answers the drop with an alert asking for a
    // generation. After OK, the undo count must not change.
    const DropResult early = dragAndDrop(canvas, *picture, at);
    EXPECT_TRUE(early.enterAccepted);
    QMessageBox* alert = waitForAlert(window.get());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Generate Mosaic"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Please generate the mosaic."));
    clickButton(alert, QStringLiteral("OK"));
    QApplication::processEvents();
    EXPECT_EQ(undoStack().count(), steps);

    trigger(window.get(), "generateMosaicLayout");
    waitForJob(*window);
    ASSERT_FALSE(controller().collage().needsMosaicReGeneration());
    // The widget point is mapped into collage coordinates through the canvas transform; ptLiesIn
    // returns the key of the cell there, and a negative key means no cell.
    const CanvasTransform view = controller().canvasTransform(QSizeF(canvas->size()));
    const qint64 key = controller().collage().ptLiesIn(
        view.collagePointAt(QPointF(at)), view.zoomedSize().width(), view.zoomedSize().height());
    ASSERT_GE(key, 0);

    // The drag string as plain text, or another window's library picture: refused.
    QMimeData text;
    text.setText(QStringLiteral("GGGGG,2"));
    CollageCreatorWindow other(std::make_unique<ProjectDocument>());
    std::unique_ptr<QMimeData> foreign(
        LibraryDrag::mimeData(2, other.controller().libraryDragOrigin()));
    steps = undoStack().count();
    const JsonObject generated = controller().collage().dictionaryRepresentation(false);
    for (const QMimeData* refused :
         {static_cast<const QMimeData*>(&text), static_cast<const QMimeData*>(foreign.get())}) {
        EXPECT_FALSE(dragAndDrop(canvas, *refused, at).dropAccepted);
    }
    EXPECT_EQ(undoStack().count(), steps);
    EXPECT_EQ(controller().collage().dictionaryRepresentation(false), generated);

    // Now the library picture is taken with Copy, the cell under the point holds images()[2], and
    // exactly one undo step is added.
    const DropResult placed = dragAndDrop(canvas, *picture, at);
    EXPECT_EQ(placed.shownAction, Qt::CopyAction);
    EXPECT_TRUE(placed.dropAccepted);
    EXPECT_EQ(controller().collage().picturePositionsDictionary().at(key).picture(),
              controller().collage().images()[2]);
    EXPECT_EQ(undoStack().count(), steps + 1);
}

TEST_F(PictureLibrary, ALibraryPictureDraggedWithinTheLibraryShowsMoveAndIsRefused) {
    ASSERT_TRUE(dragAndDrop(canvas, *files({tiles(QStringLiteral("tiles"), 4)})).dropAccepted);
    waitForJob(*window);
    const QStringList order = controller().collage().images();
    const int steps = undoStack().count();

    // Dropping a library picture back onto the library shows Move but is refused, leaving the
    // order and the undo stack as they were.
    const DropResult within = dragAndDrop(library->viewport(), *libraryDrag(3), QPoint(10, 10));
    EXPECT_TRUE(within.enterAccepted);
    EXPECT_EQ(within.shownAction, Qt::MoveAction);
    EXPECT_FALSE(within.dropAccepted);
    EXPECT_EQ(controller().collage().images(), order);
    EXPECT_EQ(undoStack().count(), steps);

    // Text is no picture: the library does not even take the drag.
    QMimeData text;
    text.setText(QStringLiteral("GGGGG,3"));
    EXPECT_FALSE(dragAndDrop(library->viewport(), text).enterAccepted);
}

TEST_F(PictureLibrary, TheSamplesPopUpAddsItsFolders) {
    // Two sample folders of 4 and 6 pictures are written under a resource folder. The toolbar
    // button's menu is expected to offer one entry for each.
    const QString resources = folder.filePath(QStringLiteral("resources"));
    testing::writeTestPictures(QDir(resources).filePath(QStringLiteral("sample_tile_pictures_400")),
                               4);
    testing::writeTestPictures(QDir(resources).filePath(QStringLiteral("sample_tile_pictures_600")),
                               6, 60);
    controller().setResourceFolder(resources);
    auto* samples = window->findChild<QToolButton*>(QStringLiteral("addSampleTilePicturesButton"));
    ASSERT_NE(samples, nullptr);
    ASSERT_NE(samples->menu(), nullptr);
    const QList<QAction*> entries = samples->menu()->actions();
    ASSERT_EQ(entries.size(), 2);
    // Entries add their folders in listed order: the first gives 4 pictures, the second 6 more,
    // for 10.
    entries[0]->trigger();
    waitForJob(*window);
    EXPECT_EQ(count->text(), QStringLiteral("4 Tile Pictures"));
    entries[1]->trigger();
    waitForJob(*window);
    EXPECT_EQ(count->text(), QStringLiteral("10 Tile Pictures"));
}

}  // namespace
}  // namespace quillon
