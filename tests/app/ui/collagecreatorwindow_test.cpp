/*
 * Exercises whole project windows, either owned by a MyDocumentController or built straight over a
 * ProjectDocument, by driving their widgets, menu actions, panels and alerts with Qt events. The
 * fixture writes test pictures into a temporary folder and offers helpers that drop files onto the
 * canvas, shrink the grid lattice and grab the canvas's pixels. The tests check undo steps and
 * their names, save and reopen, the switch between grid and hexagon collages, removal from the
 * picture library, the corrupt-file alert, and the questions asked on quit, also while an add job
 * runs. Steps call processEvents or processEventsUntil so the window handles pending events and
 * shows its panels before the next check.
 */
#include "windowtestsupport.h"

#include "app/core/canvaseditdamage.h"
#include "app/core/picturelibrarymodel.h"
#include "app/ui/mydocumentcontroller.h"
#include "app/ui/onscreendrawingview.h"
#include "app/ui/picturepanel.h"
#include "core/controllertestsupport.h"
#include "mosaic/gridcollage.h"
#include "mosaic/hexagoncollage.h"

#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

namespace quillon {
namespace {

using testing::clickButton;
using testing::processEventsUntil;
using testing::trigger;
using testing::waitForAlert;
using testing::waitForJob;

class ProjectWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // Each call writes count pictures into the same "tiles" folder and returns that folder, which
    // tests then add or drop as a whole.
    QString tiles(int count) {
        const QString tileFolder = folder.filePath(QStringLiteral("tiles"));
        testing::writeTestPictures(tileFolder, count);
        return tileFolder;
    }

    // Picture files dropped on the canvas, as the desktop's file manager drops them.
    static void dropOnCanvas(CollageCreatorWindow& window, const QStringList& paths) {
        // A failed ASSERT inside this void helper only returns from the helper; the calling test
        // goes on.
        auto* canvas =
            window.findChild<OnScreenDrawingView*>(QStringLiteral("onScreenDrawingView"));
        ASSERT_NE(canvas, nullptr);
        QMimeData data;
        QList<QUrl> urls;
        // Local file URLs, the form a desktop drop of files takes.
        for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
        // A drop is only delivered after the drag enter has been accepted, so both events are sent
        // and the enter's acceptance is checked first.
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(canvas, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &drop);
        EXPECT_TRUE(drop.isAccepted());
    }

    // A lattice a few dozen pictures can fill, through the window's own controls where it has
    // them.
    static void makeSmallLattice(CollageCreatorWindow& window) {
        dynamic_cast<GridCollage&>(window.controller().collage()).changeRowCount(8);
        window.findChild<QSpinBox*>(QStringLiteral("duplicateSpacingField"))->setValue(1);
        QApplication::processEvents();
    }

    // grab renders the canvas off screen, so the images can be compared pixel for pixel after a
    // reopen.
    static QImage canvasPixels(CollageCreatorWindow& window) {
        return window.findChild<OnScreenDrawingView*>(QStringLiteral("onScreenDrawingView"))
            ->grab()
            .toImage();
    }

    QTemporaryDir folder;
};

TEST_F(ProjectWindow, AddGenerateUndoRedoSaveAndReopenGiveTheSameMosaic) {
    // The document controller creates and owns the windows; the test only holds raw pointers to
    // them.
    MyDocumentController documents;
    CollageCreatorWindow* window = documents.newDocument();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Untitled[*] \u2014 Quillon"));
    EXPECT_FALSE(window->isWindowModified());
    CollageCreatorController& controller = window->controller();
    makeSmallLattice(*window);

    // Pictures dropped on the canvas are added behind the progress sheet.
    dropOnCanvas(*window, {tiles(24)});
    // The sheet has to be up and window-modal while the add job still runs.
    EXPECT_TRUE(window->progressSheet().isVisible());
    EXPECT_EQ(window->progressSheet().windowModality(), Qt::WindowModal);
    EXPECT_EQ(window->progressSheet().title(), QStringLiteral("Adding Pictures..."));
    waitForJob(*window);
    EXPECT_FALSE(window->progressSheet().isVisible());
    EXPECT_EQ(
        window->findChild<QListView*>(QStringLiteral("imagesCollectionView"))->model()->rowCount(),
        24);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("imageCountTextField"))->text(),
              QStringLiteral("24 Tile Pictures"));
    // The undo action's text names the last step.
    EXPECT_EQ(MenuBarBuilder::actionNamed(window, "undo")->text(),
              QStringLiteral("&Undo Add Pictures"));
    EXPECT_TRUE(window->isWindowModified());

    // The main picture comes through its panel.
    trigger(window, "addMainImageButtonClickedFromToolbar");
    PicturePanel* panel = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (panel = window->findChild<PicturePanel*>()); }));
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    panel->selectFile(testing::writeMainPicture(folder.filePath(QStringLiteral("main.png"))));
    panel->accept();
    // Setting the main picture finishes later, so the test waits for the collage to hold it.
    ASSERT_TRUE(processEventsUntil([&] { return !controller.collage().mainImage().isNull(); }));
    QApplication::processEvents();

    trigger(window, "generateMosaicLayout");
    EXPECT_EQ(window->progressSheet().title(), QStringLiteral("Generating Mosaic..."));
    waitForJob(*window);
    ASSERT_FALSE(controller.collage().needsMosaicReGeneration());
    // A snapshot of the generated collage, compared after redo and after reopening.
    const JsonObject generated = controller.collage().dictionaryRepresentation(true);

    trigger(window, "undo");
    // Undoing the generation leaves a layout that needs regenerating, and redo must bring back
    // exactly the snapshot.
    EXPECT_TRUE(controller.collage().needsMosaicReGeneration());
    trigger(window, "redo");
    EXPECT_EQ(controller.collage().dictionaryRepresentation(true), generated);

    // Save As through its panel.
    trigger(window, "saveDocumentAs");
    QFileDialog* savePanel = nullptr;
    // Takes the last visible QFileDialog child as the save panel.
    ASSERT_TRUE(processEventsUntil([&] {
        for (QFileDialog* dialog : window->findChildren<QFileDialog*>()) {
            if (dialog->isVisible()) savePanel = dialog;
        }
        return savePanel != nullptr;
    }));
    const QString path = folder.filePath(QStringLiteral("Mosaic.quillonproj"));
    savePanel->selectFile(path);
    // Invoking accept through the meta-object system runs it as if the panel's button had been
    // pressed.
    QMetaObject::invokeMethod(savePanel, "accept");
    // The save is over once the window is no longer modified.
    ASSERT_TRUE(processEventsUntil([&] { return !window->isWindowModified(); }));
    // The project is a folder package holding the design file.
    EXPECT_TRUE(QDir(path).exists(QStringLiteral("lattix.design")));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Mosaic[*] \u2014 Quillon"));
    EXPECT_EQ(documents.recentDocumentURLs().value(0), QFileInfo(path).absoluteFilePath());
    // The pixels shown before closing, which the reopened window must match.
    const QImage shown = canvasPixels(*window);

    // Opening it again while it is open raises its window.
    EXPECT_EQ(documents.openDocumentWithContentsOfURL(path), window);

    // The QPointer turns null once the window is deleted, which is how the test knows the close
    // finished.
    QPointer<CollageCreatorWindow> closing = window;
    trigger(window, "performClose");
    ASSERT_TRUE(processEventsUntil([&] { return closing.isNull(); }));

    CollageCreatorWindow* reopened = documents.openDocumentWithContentsOfURL(path);
    ASSERT_NE(reopened, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(reopened));
    QApplication::processEvents();
    EXPECT_EQ(reopened->controller().collage().dictionaryRepresentation(true), generated);
    EXPECT_FALSE(reopened->isWindowModified());
    EXPECT_EQ(canvasPixels(*reopened), shown);
}

TEST_F(ProjectWindow, UndoKeepsFifteenStepsAndASliderDragIsOne) {
    CollageCreatorWindow window(std::make_unique<ProjectDocument>());
    window.show();
    auto* slider = window.findChild<QSlider*>(QStringLiteral("colorizationLevelSlider"));
    ASSERT_NE(slider, nullptr);
    QUndoStack& stack = window.document().undoManager();
    // Twenty slider changes each make one step; the stack never grows past kLevelsOfUndo and ends
    // full.
    for (int value = 1; value <= 20; ++value) {
        slider->setValue(value * 4);
        QApplication::processEvents();
        EXPECT_LE(stack.count(), ProjectDocument::kLevelsOfUndo);
    }
    EXPECT_EQ(stack.count(), ProjectDocument::kLevelsOfUndo);

    stack.clear();
    // The slider's press and release signals are emitted by hand, so the six changes between them
    // count as one drag.
    emit slider->sliderPressed();
    for (int value = 10; value <= 60; value += 10) {
        slider->setValue(value);
        QApplication::processEvents();
    }
    emit slider->sliderReleased();
    QApplication::processEvents();
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Colorization"));
    // The last value, 60, ends as a level of 0.6.
    EXPECT_DOUBLE_EQ(window.controller().collage().colorizationLevel(), 0.6);
}

TEST_F(ProjectWindow, UndoAfterTheGridToHexagonChangeGivesTheGridBackWithoutReadingTheStore) {
    // The counting store lets the test check that undo and redo read no images from it.
    auto counting = std::make_unique<testing::CountingCollageDocument>();
    testing::CountingCollageDocument* store = counting.get();
    CollageCreatorWindow window(
        std::make_unique<ProjectDocument>(std::move(counting), QString(), std::nullopt));
    window.show();
    makeSmallLattice(window);
    dropOnCanvas(window, {tiles(20)});
    waitForJob(window);
    ASSERT_TRUE(window.controller().setBackgroundPicture(
        testing::writeMainPicture(folder.filePath(QStringLiteral("main.png")))));
    QApplication::processEvents();
    trigger(&window, "generateMosaicLayout");
    waitForJob(window);
    const JsonObject grid = window.controller().collage().dictionaryRepresentation(false);

    auto* pattern = window.findChild<QComboBox*>(QStringLiteral("collageTypePopUpButton"));
    // setCurrentIndex does not emit activated, which only a user's choice does, so the signal is
    // emitted by hand; index 2 is the hexagon pattern.
    pattern->setCurrentIndex(2);
    emit pattern->activated(2);
    QApplication::processEvents();
    ASSERT_TRUE(dynamic_cast<HexagonCollage*>(&window.controller().collage()));
    EXPECT_TRUE(
        window.findChild<QWidget*>(QStringLiteral("hexagonLayoutControlsBox"))->isVisible());
    EXPECT_FALSE(window.findChild<QWidget*>(QStringLiteral("gridLayoutControlsBox"))->isVisible());

    // Counts taken after the switch, so only undo, redo and the grab below can change them.
    const int drawingRequests = store->drawingImageRequests;
    const int completeRequests = store->completeImageRequests;
    trigger(&window, "undo");
    ASSERT_TRUE(dynamic_cast<GridCollage*>(&window.controller().collage()));
    EXPECT_EQ(window.controller().collage().dictionaryRepresentation(false), grid);
    // Undo also puts the pattern menu and the visible layout controls back to the grid.
    EXPECT_EQ(pattern->currentIndex(), 0);
    EXPECT_TRUE(window.findChild<QWidget*>(QStringLiteral("gridLayoutControlsBox"))->isVisible());
    trigger(&window, "redo");
    EXPECT_TRUE(dynamic_cast<HexagonCollage*>(&window.controller().collage()));
    window.grab();  // draws the canvas of the restored collage, too
    EXPECT_EQ(store->drawingImageRequests, drawingRequests);
    EXPECT_EQ(store->completeImageRequests, completeRequests);
}

TEST_F(ProjectWindow, AMouseGestureOnTheCanvasIsOneUndoStep) {
    CollageCreatorWindow window(std::make_unique<ProjectDocument>());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    makeSmallLattice(window);
    dropOnCanvas(window, {tiles(20)});
    waitForJob(window);
    ASSERT_TRUE(window.controller().setBackgroundPicture(
        testing::writeMainPicture(folder.filePath(QStringLiteral("main.png")))));
    QApplication::processEvents();
    trigger(&window, "generateMosaicLayout");
    waitForJob(window);
    const JsonObject before = window.controller().collage().dictionaryRepresentation(false);
    const int steps = window.document().undoManager().count();

    auto* canvas = window.findChild<OnScreenDrawingView*>(QStringLiteral("onScreenDrawingView"));
    // A press point left of and above the canvas's centre, which has to lie on a tile.
    const QPoint from = canvas->rect().center() - QPoint(60, 40);
    // Onto the nearest tile that shows another picture: a drop onto the same picture changes
    // nothing, and is no step.
    const Collage& collage = window.controller().collage();
    const CanvasTransform view = window.controller().canvasTransform(QSizeF(canvas->size()));
    // ptLiesIn gives the key of the cell under the point, negative when there is none.
    const qint64 fromKey = collage.ptLiesIn(view.collagePointAt(from), view.zoomedSize().width(),
                                            view.zoomedSize().height());
    ASSERT_GE(fromKey, 0);
    const QString fromPicture = collage.picturePositionsDictionary().at(fromKey).picture();
    QPoint to;
    double nearest = 1e300;
    // Finds the tile nearest to a point 120 right and 72 below the press whose picture differs
    // from the pressed one.
    for (const auto& [key, cell] : collage.picturePositionsDictionary()) {
        if (cell.picture() == fromPicture) continue;
        const QPointF centre =
            view.viewPointAt(CanvasEditDamage::cellRect(collage, key, view.zoomedSize())->center());
        const double distance = QLineF(centre, QPointF(from + QPoint(120, 72))).length();
        if (distance < nearest) {
            nearest = distance;
            to = centre.toPoint();
        }
    }
    // Still 1e300 means every tile shows the pressed picture, and no drag could change anything.
    ASSERT_LT(nearest, 1e300);
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    // Six moves at equal fractions of the way, so the third lands halfway between the two tiles.
    for (int i = 1; i <= 6; ++i) {
        QTest::mouseMove(canvas, from + (to - from) * i / 6);
        QApplication::processEvents();
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    QApplication::processEvents();
    // The whole press, move and release gesture makes exactly one undo step.
    EXPECT_EQ(window.document().undoManager().count(), steps + 1);
    trigger(&window, "undo");
    EXPECT_EQ(window.controller().collage().dictionaryRepresentation(false), before);
}

TEST_F(ProjectWindow, TheDeleteKeysRemoveTheSelectedLibraryPicturesAsOneStep) {
    CollageCreatorWindow window(std::make_unique<ProjectDocument>());
    window.show();
    dropOnCanvas(window, {tiles(6)});
    waitForJob(window);
    auto* library = window.findChild<QListView*>(QStringLiteral("imagesCollectionView"));
    auto* count = window.findChild<QLabel*>(QStringLiteral("imageCountTextField"));
    const int steps = window.document().undoManager().count();
    // Nothing selected: nothing happens.
    QTest::keyClick(library, Qt::Key_Delete);
    EXPECT_EQ(window.document().undoManager().count(), steps);
    // Rows 1 and 4 are selected, and Backspace removes both, leaving 6 - 2 = 4 pictures.
    library->selectionModel()->select(library->model()->index(1, 0), QItemSelectionModel::Select);
    library->selectionModel()->select(library->model()->index(4, 0), QItemSelectionModel::Select);
    QTest::keyClick(library, Qt::Key_Backspace);
    EXPECT_EQ(library->model()->rowCount(), 4);
    EXPECT_EQ(count->text(), QStringLiteral("4 Tile Pictures"));
    EXPECT_EQ(MenuBarBuilder::actionNamed(&window, "undo")->text(),
              QStringLiteral("&Undo Remove Pictures"));
    // One undo brings both pictures back, as they were removed in a single step.
    trigger(&window, "undo");
    EXPECT_EQ(library->model()->rowCount(), 6);
    EXPECT_EQ(count->text(), QStringLiteral("6 Tile Pictures"));
}

TEST_F(ProjectWindow, ADamagedProjectShowsTheCorruptFileAlertAndOpensNoWindow) {
    const QString path = folder.filePath(QStringLiteral("Damaged.quillonproj"));
    {
        // The project is saved and destroyed inside the scope, before its design file is damaged.
        ProjectDocument document;
        testing::FakeWindowServices services;
        document.makeWindowControllers(services);
        ASSERT_TRUE(document.saveToPackage(path).ok());
    }
    QFile design(QDir(path).filePath(QStringLiteral("lattix.design")));
    ASSERT_TRUE(design.open(QIODevice::ReadWrite));
    // Replaces the last three bytes of the design file with closing braces, damaging its ending.
    design.seek(design.size() - 3);
    design.write("}}}");
    design.close();

    MyDocumentController documents;
    bool nothingOpen = false;
    QObject::connect(&documents, &MyDocumentController::nothingLeftOpen,
                     [&] { nothingOpen = true; });
    // A damaged project gives no window and adds no document.
    EXPECT_EQ(documents.openDocumentWithContentsOfURL(path), nullptr);
    EXPECT_TRUE(documents.documents().isEmpty());
    QMessageBox* alert = documents.pendingAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("File couldn't be opened"));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("This file is corrupt and can't be opened."));
    // Dismissing the alert with nothing open ends with the controller's nothingLeftOpen signal.
    alert->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(processEventsUntil([&] { return nothingOpen; }));
}

TEST_F(ProjectWindow, QuittingAsksForEachEditedProjectEvenDuringAJob) {
    MyDocumentController documents;
    CollageCreatorWindow* first = documents.newDocument();
    CollageCreatorWindow* second = documents.newDocument();
    // A third project with no edits, which must close on quit without asking.
    CollageCreatorWindow* untouched = documents.newDocument();
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Untitled 2[*] \u2014 Quillon"));
    for (CollageCreatorWindow* window : {first, second}) {
        // Both projects are edited, so quitting has to ask about each.
        window->controller().collage().setBackgroundColor(Qt::blue);
        QApplication::processEvents();
    }
    // A job runs in the second window while the user quits.
    dynamic_cast<GridCollage&>(second->controller().collage()).changeRowCount(400);
    ASSERT_TRUE(second->controller().addImagesFromDirectoriesOrFiles({tiles(60)}));

    trigger(first, "terminate");
    QMessageBox* ask = waitForAlert(first);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->text(), QStringLiteral("Do you want to save the changes made to the document "
                                          "\u201CUntitled\u201D?"));
    // Cancel stops the quit, and all three projects stay open.
    clickButton(ask, QStringLiteral("Cancel"));
    QApplication::processEvents();
    EXPECT_EQ(documents.documents().size(), 3);

    bool nothingOpen = false;
    QObject::connect(&documents, &MyDocumentController::nothingLeftOpen,
                     [&] { nothingOpen = true; });
    trigger(first, "terminate");
    // Declining the first save moves the quit on to the second project, even though its job is
    // still running.
    clickButton(waitForAlert(first), QStringLiteral("Don't Save"));
    QMessageBox* askSecond = waitForAlert(second);
    ASSERT_NE(askSecond, nullptr);
    EXPECT_TRUE(askSecond->text().contains(QStringLiteral("Untitled 2")));
    clickButton(askSecond, QStringLiteral("Don't Save"));
    // After the second answer the untouched project closes without a question and nothing is left
    // open.
    ASSERT_TRUE(processEventsUntil([&] { return nothingOpen; }));
    EXPECT_TRUE(documents.documents().isEmpty());
    // The untouched window is only created, never used, so Q_UNUSED keeps the compiler quiet about
    // it.
    Q_UNUSED(untouched);
}

// Quit answering Save while pictures are being added: the save waits for them and writes them
// too, then the window closes.
TEST_F(ProjectWindow, QuitAnsweringSaveDuringAJobSavesOnceTheJobHasEnded) {
    const QString path = folder.filePath(QStringLiteral("Busy.quillonproj"));
    MyDocumentController documents;
    CollageCreatorWindow* window = documents.newDocument();
    // Saved once first, so the project has a package at path for the Save answer to write into.
    ASSERT_TRUE(window->document().saveToPackage(path).ok());
    bool nothingOpen = false;
    QObject::connect(&documents, &MyDocumentController::nothingLeftOpen,
                     [&] { nothingOpen = true; });
    // A large lattice so the add job is still running when the question is answered.
    dynamic_cast<GridCollage&>(window->controller().collage()).changeRowCount(400);
    // An edit made before the add: the add's own step comes only once its pictures are in.
    window->controller().makeDocumentDirty(QStringLiteral("Rows"));
    ASSERT_TRUE(window->controller().addImagesFromDirectoriesOrFiles({tiles(40)}));

    trigger(window, "terminate");
    clickButton(waitForAlert(window), QStringLiteral("Save"));
    ASSERT_TRUE(processEventsUntil([&] { return nothingOpen; }));
    // All 40 pictures in the package's Images folder show that the save waited for the add job.
    ASSERT_EQ(QDir(QDir(path).filePath(QStringLiteral("Images"))).entryList(QDir::Files).size(),
              40);
}

TEST_F(ProjectWindow, EveryOutletIsAnObjectOfItsName) {
    CollageCreatorWindow window(std::make_unique<ProjectDocument>());
    // Each name must belong to some object under the window; a missing one is printed with the
    // failure.
    for (const char* name : {"tabView",
                             "imagesCollectionView",
                             "onScreenDrawingView",
                             "zoomView",
                             "mainImageHolderView",
                             "zoomViewContainer",
                             "imageCountTextField",
                             "layoutControlsBox",
                             "gridLayoutControlsBox",
                             "hexagonLayoutControlsBox",
                             "backgroundControlsBox",
                             "backgroundBehindTilesControlsBox",
                             "colorMatchingBordersControlsBox",
                             "tilePictureManagemenetBordersControlsBox",
                             "settingsOptionsScrollView",
                             "textOptionsScrollView",
                             "settingsOptionsContainerStackView",
                             "textOptionsContainerStackView",
                             "progressIndicator",
                             "sheetMessagePanel",
                             "sheetMessageTitleTextField",
                             "sheetMessageExplanationTextField",
                             "sheetMessageProgressIndicator",
                             "shareFromToolbarButton",
                             "shareMenu",
                             "notificationView",
                             "notificationStringTextField",
                             "exportPictureSeparatorMenuItem",
                             "exportPictureArrangementMenuItem"}) {
        EXPECT_NE(window.findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    }
}

}  // namespace
}  // namespace quillon
