/*
 * Drives a live collage window through its settings panel the way a user would, and checks both
 * the model and the undo stack after each gesture. The SettingsBoxes fixture shows the window and
 * waits until it is exposed before each test. It finds controls by object name, and it fakes
 * pop-up picks, wheel notches, focus changes and crop-frame drags. Most tests end by undoing and
 * comparing the collage's dictionaryRepresentation with a snapshot taken at the start. That
 * comparison proves each gesture added exactly the undo steps the test counts.
 */
#include "windowtestsupport.h"

#include "app/core/cropimagecontroller.h"
#include "app/ui/cropsheet.h"
#include "app/ui/cropview.h"
#include "app/ui/customsizesheet.h"
#include "app/ui/onscreendrawingview.h"
#include "app/ui/pvpreferenceswindowcontroller.h"
#include "mosaic/gridcollage.h"
#include "mosaic/hexagoncollage.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <QWheelEvent>

namespace quillon {
namespace {

using testing::processEventsUntil;
using testing::trigger;
using testing::waitForJob;

class SettingsBoxes : public ::testing::Test {
protected:
    // Both asserts stop the test early: a missing temporary folder would break
    // generateSmallMosaic, and an unexposed window would break focus and mouse input.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Looks a control up by its object name. A missing name is reported as a test failure with the
    // name, and null is returned.
    template <class T>
    T* child(const char* name) {
        T* found = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // setCurrentIndex alone does not emit activated, which Qt keeps for user picks. The signal is
    // emitted by hand so the window reacts as it would to a real choice.
    static void choose(QComboBox* popUp, int index) {
        popUp->setCurrentIndex(index);
        emit popUp->activated(index);
        QApplication::processEvents();
    }

    // A generated mosaic of a small grid, made through the window's own controls.
    void generateSmallMosaic() {
        // Six rows and a duplicate spacing of one keep the mosaic small enough for 14 test
        // pictures. These values must be set before generating, so the event loop runs once first.
        auto* rows = child<QSpinBox>("rowCountTextField");
        rows->setValue(6);
        child<QSpinBox>("duplicateSpacingField")->setValue(1);
        QApplication::processEvents();
        ASSERT_TRUE(controller().addImagesFromDirectoriesOrFiles(
            testing::writeTestPictures(folder.filePath(QStringLiteral("tiles")), 14)));
        // The tiles must finish loading before the main picture is set and the layout is
        // generated. The last assert proves the mosaic matches the current settings.
        waitForJob(window);
        ASSERT_TRUE(controller().setBackgroundPicture(
            testing::writeMainPicture(folder.filePath(QStringLiteral("main.png")))));
        QApplication::processEvents();
        trigger(&window, "generateMosaicLayout");
        waitForJob(window);
        ASSERT_FALSE(controller().collage().needsMosaicReGeneration());
    }

    // One notch of the wheel over the middle of widget: up for a positive delta.
    static void turnWheel(QWidget* widget, int delta) {
        // The event is sent synchronously. Its angle delta is (0, delta) and its pixel delta is
        // empty. In Qt's eighth-degree units, 120 is one 15° notch.
        const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
        QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &event);
        QApplication::processEvents();
    }

    void giveFocus(QWidget* widget) {
        // hasFocus only holds inside the active window, so the window is activated and waited for
        // before focus is set.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        widget->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(widget->hasFocus());
    }

    CollageCreatorController& controller() { return window.controller(); }
    // The cast throws std::bad_cast if the current pattern is not a grid. Call it only while the
    // collage is a GridCollage.
    GridCollage& grid() { return dynamic_cast<GridCollage&>(controller().collage()); }
    QUndoStack& undoStack() { return window.document().undoManager(); }
    QString undoText() { return MenuBarBuilder::actionNamed(&window, "undo")->text(); }

    CropSheet* openCropSheet() {
        // The sheet is found by type rather than name. Repainting lays out the crop view, and
        // isLaidOutInView checks that before any drag relies on the frame's position.
        CropSheet* sheet = window.findChild<CropSheet*>();
        EXPECT_NE(sheet, nullptr);
        if (!sheet || !QTest::qWaitForWindowExposed(sheet)) return nullptr;
        sheet->cropView()->repaint();
        EXPECT_TRUE(controller().cropImageController().isLaidOutInView());
        return sheet;
    }

    // A point of the crop sheet's picture-drawing coordinates (y up) in its view.
    static QPoint cropViewPoint(CropSheet& sheet, QPointF p) {
        // The view's y axis points down, so y is flipped against the view height. For example, a
        // height of 400, an origin of (10, 20) and p = (100, 50) give (110, 330).
        const QPointF origin = sheet.controller()->myorigin();
        return QPointF(p.x() + origin.x(), sheet.cropView()->height() - (p.y() + origin.y()))
            .toPoint();
    }

    // Drags the crop frame's right edge by dx view points.
    static void dragRightEdge(CropSheet& sheet, int dx) {
        // The press starts one point inside the right edge, at mid-height, so it grabs that edge.
        // Release happens at the moved point, so a negative dx narrows the crop.
        const QRectF frame = sheet.controller()->myframe();
        const QPoint from = cropViewPoint(sheet, QPointF(frame.right() - 1.0, frame.center().y()));
        QTest::mousePress(sheet.cropView(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(sheet.cropView(), from + QPoint(dx, 0));
        QTest::mouseRelease(sheet.cropView(), Qt::LeftButton, Qt::NoModifier, from + QPoint(dx, 0));
    }

    // Checked in SetUp; generateSmallMosaic writes its tiles and main picture here.
    QTemporaryDir folder;
    // Each test gets a fresh window with an empty ProjectDocument, so the undo stack starts at
    // zero.
    CollageCreatorWindow window{std::make_unique<ProjectDocument>()};
};

TEST_F(SettingsBoxes, TheLatticeBoxesFollowThePatternAndChangeTheLatticeAsOneStepEach) {
    auto* pattern = child<QComboBox>("collageTypePopUpButton");
    auto* rows = child<QSpinBox>("rowCountTextField");
    auto* tiles = child<QLabel>("tileCountTextField");
    // The initial lattice is 90 columns by 67 rows, and the row box shows the grid's row count.
    EXPECT_EQ(tiles->text(), QStringLiteral("90 \u00D7 67"));
    EXPECT_EQ(rows->value(), 67);

    // Typing a row count takes effect when the typing is done.
    rows->selectAll();
    // Keystrokes alone leave the grid at 67 rows; only Return commits the typed value.
    QTest::keyClicks(rows, QStringLiteral("12"));
    EXPECT_EQ(grid().rowCount(), 67);
    QTest::keyClick(rows, Qt::Key_Return);
    EXPECT_EQ(grid().rowCount(), 12);
    // Sixteen columns is 12 rows scaled by the canvas's 7200:5400 ratio.
    EXPECT_EQ(child<QLabel>("columnCountTextField")->text(), QStringLiteral("\u00D7 16 columns"));
    EXPECT_EQ(tiles->text(), QStringLiteral("16 \u00D7 12"));
    QApplication::processEvents();
    choose(child<QComboBox>("cellSizePopUpButton"), 7);
    EXPECT_DOUBLE_EQ(grid().cellWByH(), 2.0);
    // The row change and the cell-size pick (index 7, a cell twice as wide as high) are two steps.
    EXPECT_EQ(undoStack().count(), 2);

    // Index 4 switches to the hexagon pattern. This swaps which layout box is visible and shows a
    // cell count instead of columns × rows.
    choose(pattern, 4);
    ASSERT_TRUE(dynamic_cast<HexagonCollage*>(&controller().collage()));
    EXPECT_TRUE(child<QWidget>("hexagonLayoutControlsBox")->isVisible());
    EXPECT_FALSE(child<QWidget>("gridLayoutControlsBox")->isVisible());
    EXPECT_EQ(tiles->text(), QStringLiteral("5400"));
    QApplication::processEvents();
    // Fast decrease, then increase, adds two more steps after the pattern change. That makes 2 + 1
    // + 2 = 5.
    auto* fewer = child<QToolButton>("fastDecreasePositionsButton");
    auto* more = child<QToolButton>("increasePositionsButton");
    EXPECT_TRUE(fewer->isEnabled());
    QTest::mouseClick(fewer, Qt::LeftButton);
    const qint64 cells = controller().collage().numberOfCellsForDisplay();
    EXPECT_LT(cells, 5400);
    EXPECT_EQ(tiles->text(), QString::number(cells));
    QApplication::processEvents();
    QTest::mouseClick(more, Qt::LeftButton);
    EXPECT_GT(controller().collage().numberOfCellsForDisplay(), cells);
    EXPECT_EQ(undoStack().count(), 5);
    EXPECT_TRUE(MenuBarBuilder::actionNamed(&window, "increasePositions")->isEnabled());

    // Back to the grid, step by step.
    QApplication::processEvents();
    // The first two undos revert the increase and the decrease, restoring 5400 cells. The third
    // reverts the pattern change. After that the increase command is disabled again, because it
    // belongs to the hexagon pattern.
    trigger(&window, "undo");
    trigger(&window, "undo");
    EXPECT_EQ(controller().collage().numberOfCellsForDisplay(), 5400);
    trigger(&window, "undo");
    ASSERT_TRUE(dynamic_cast<GridCollage*>(&controller().collage()));
    EXPECT_EQ(pattern->currentIndex(), 0);
    EXPECT_TRUE(child<QWidget>("gridLayoutControlsBox")->isVisible());
    EXPECT_EQ(rows->value(), grid().rowCount());
    EXPECT_FALSE(MenuBarBuilder::actionNamed(&window, "increasePositions")->isEnabled());
}

TEST_F(SettingsBoxes, ASelectedTileAndTheMainPictureAreCroppedThroughTheSheet) {
    auto* cropTile = child<QPushButton>("cropSelectedImageButton");
    auto* cropMain = child<QPushButton>("cropMainPhotoButton");
    auto* removeTile = child<QPushButton>("removeSelectedPictureButton");
    // Neither crop button works before a mosaic exists, and cropping a tile needs a selected tile.
    EXPECT_FALSE(cropTile->isEnabled());
    EXPECT_FALSE(cropMain->isEnabled());
    generateSmallMosaic();
    EXPECT_TRUE(cropMain->isEnabled());
    EXPECT_FALSE(cropTile->isEnabled());

    // A click on a tile selects it.
    auto* canvas = child<OnScreenDrawingView>("onScreenDrawingView");
    // A click at the canvas centre selects the tile under it; selectedImagePosition is -1 when
    // nothing is selected.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->rect().center());
    QApplication::processEvents();
    ASSERT_GE(controller().collage().selectedImagePosition(), 0);
    ASSERT_TRUE(cropTile->isEnabled());
    EXPECT_TRUE(removeTile->isEnabled());
    EXPECT_TRUE(MenuBarBuilder::actionNamed(&window, "cropSelectedImage")->isEnabled());
    // The tile's picture path is the key the crop is stored under in imagePanZoomDictionary.
    const QString picture = controller()
                                .collage()
                                .picturePositionsDictionary()
                                .at(controller().collage().selectedImagePosition())
                                .picture();
    const int steps = undoStack().count();

    QTest::mouseClick(cropTile, Qt::LeftButton);
    CropSheet* sheet = openCropSheet();
    ASSERT_NE(sheet, nullptr);
    // Cropping a tile hides the remove-crop button, presumably because no crop is stored for it
    // yet.
    EXPECT_FALSE(sheet->removeCropButton()->isVisible());
    dragRightEdge(*sheet, -40);
    const PanZoomPos tileCrop = sheet->controller()->cropResult().pz;
    // Narrowing the frame leaves the pan-zoom's l() below 1.0.
    EXPECT_LT(tileCrop.l(), 1.0);
    QTest::mouseClick(sheet->cropButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    ASSERT_EQ(controller().collage().imagePanZoomDictionary().count(picture), 1u);
    EXPECT_EQ(controller().collage().imagePanZoomDictionary().at(picture), tileCrop);
    // A tile crop changes only how that picture is drawn. The mosaic stays current, and the crop
    // adds one undo step.
    EXPECT_FALSE(controller().collage().needsMosaicReGeneration());
    EXPECT_EQ(undoStack().count(), steps + 1);
    QApplication::processEvents();

    QTest::mouseClick(cropMain, Qt::LeftButton);
    sheet = openCropSheet();
    ASSERT_NE(sheet, nullptr);
    // The main picture's crop is held to the collage's 7200 by 5400 shape.
    EXPECT_DOUBLE_EQ(*sheet->controller()->wtoh(), 7200.0 / 5400.0);
    dragRightEdge(*sheet, -60);
    const PanZoomPos mainCrop = sheet->controller()->cropResult().pz;
    QTest::mouseClick(sheet->cropButton(), Qt::LeftButton);
    ASSERT_TRUE(controller().collage().mainImagePanZoom());
    EXPECT_EQ(*controller().collage().mainImagePanZoom(), mainCrop);
    EXPECT_LT(mainCrop.l(), 0.95);
    // Cropping the main picture changes what the mosaic matches, so it must be generated again.
    // This is the second step, and it leaves no tile selected.
    EXPECT_TRUE(controller().collage().needsMosaicReGeneration());
    EXPECT_EQ(undoStack().count(), steps + 2);
    EXPECT_FALSE(cropTile->isEnabled());

    QApplication::processEvents();
    // Undoing the main crop clears it and the regeneration flag together.
    trigger(&window, "undo");
    EXPECT_FALSE(controller().collage().mainImagePanZoom());
    EXPECT_FALSE(controller().collage().needsMosaicReGeneration());
}

TEST_F(SettingsBoxes, ASizeOfOnesOwnComesThroughTheCustomSizeSheet) {
    auto* sizes = child<QComboBox>("collageSizePopUpButton");
    // The last pop-up item opens the custom size sheet instead of naming a size.
    EXPECT_EQ(sizes->currentText(), QStringLiteral("18 X 24"));
    choose(sizes, sizes->count() - 1);
    CustomSizeSheet& sheet = window.customSizeSheet();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    auto* width = sheet.findChild<QLineEdit*>(QStringLiteral("customSizeWidthTextField"));
    auto* height = sheet.findChild<QLineEdit*>(QStringLiteral("customSizeHeightTextField"));
    auto* name = sheet.findChild<QLineEdit*>(QStringLiteral("customSizeNameTextField"));
    // The sheet is prefilled with the current size at 300 pixels per inch.
    EXPECT_EQ(width->text(), QStringLiteral("7200"));
    EXPECT_EQ(height->text(), QStringLiteral("5400"));
    EXPECT_EQ(sheet.findChild<QLineEdit*>(QStringLiteral("resolutionTextField"))->text(),
              QStringLiteral("300"));
    EXPECT_EQ(controller().collage().width(), 7200);

    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("3000"));
    height->selectAll();
    QTest::keyClicks(height, QStringLiteral("2000"));
    // The name field starts empty here, so no selectAll is needed before typing.
    QTest::keyClicks(name, QStringLiteral("Banner"));
    QTest::mouseClick(sheet.findChild<QPushButton*>(QStringLiteral("setSizeButton")),
                      Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(controller().collage().width(), 3000);
    EXPECT_EQ(controller().collage().height(), 2000);
    // Set Size closes the sheet, resizes the canvas as one named undo step, and adds the new size
    // to the pop-up under its name. A width above the height counts as landscape.
    EXPECT_EQ(sizes->currentText(), QStringLiteral("Banner (3000 X 2000 pixels)"));
    EXPECT_EQ(undoText(), QStringLiteral("&Undo Size Change"));
    EXPECT_TRUE(child<QPushButton>("landscapeButton")->isChecked());

    // Deleting the custom sizes in Preferences drops it from the pop-up at once; the collage
    // keeps its size, which the pop-up still names.
    QSignalSpy deleted(PVPreferencesWindowController::sharedPreferencesWindowController(),
                       &PVPreferencesWindowController::customSizesDeleted);
    PVPreferencesWindowController::sharedPreferencesWindowController()->deleteCustomSizes();
    ASSERT_TRUE(processEventsUntil([&] { return deleted.count() == 1; }, 10000));
    EXPECT_EQ(sizes->findText(QStringLiteral("Banner (3000 X 2000 pixels)")), -1);
    // With its entry gone, the pop-up selects nothing and names the kept size in its placeholder.
    EXPECT_EQ(sizes->currentIndex(), -1);
    EXPECT_EQ(sizes->currentText(), QString());
    EXPECT_EQ(sizes->placeholderText(), QStringLiteral("3000 \u00D7 2000 px"));

    // The orientation control turns the canvas; the Custom... button opens the sheet again,
    // and its cancel changes nothing.
    QApplication::processEvents();
    // Portrait swaps 3000 × 2000 to 2000 × 3000 as its own undo step.
    QTest::mouseClick(child<QPushButton>("portraitButton"), Qt::LeftButton);
    EXPECT_EQ(controller().collage().width(), 2000);
    EXPECT_EQ(undoText(), QStringLiteral("&Undo Orientation Change"));
    QTest::mouseClick(child<QToolButton>("changeCollageSizeButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // Reopened, the sheet shows the current, rotated width, and Escape closes it without resizing.
    EXPECT_EQ(width->text(), QStringLiteral("2000"));
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(controller().collage().width(), 2000);
}

TEST_F(SettingsBoxes, TheBackgroundModeEnablesTheColourWell) {
    auto* mode = child<QComboBox>("backgroundIsPopUpButton");
    auto* well = child<QPushButton>("backgroundColorWell");
    EXPECT_EQ(mode->currentIndex(), 0);
    EXPECT_TRUE(well->isEnabled());
    // Index 2 sets no background, which disables the colour well. This is one step, and undoing it
    // re-enables the well.
    choose(mode, 2);
    EXPECT_EQ(controller().collage().backgroundIs(), Collage::kBackgroundIsNone);
    EXPECT_FALSE(well->isEnabled());
    EXPECT_EQ(undoStack().count(), 1);
    trigger(&window, "undo");
    EXPECT_EQ(mode->currentIndex(), 0);
    EXPECT_TRUE(well->isEnabled());
}

TEST_F(SettingsBoxes, TheWheelScrollsThePanelAndChangesOnlyTheControlWithTheFocus) {
    // A window low enough that the panel scrolls.
    window.resize(1000, 320);
    QApplication::processEvents();
    QScrollBar* panel = child<QScrollArea>("settingsOptionsScrollView")->verticalScrollBar();
    ASSERT_GT(panel->maximum(), 0);
    auto* pattern = child<QComboBox>("collageTypePopUpButton");
    auto* colorization = child<QSlider>("colorizationLevelSlider");
    const JsonObject design = controller().collage().dictionaryRepresentation(false);

    // Over controls without the focus the wheel scrolls the panel and changes nothing.
    for (QWidget* control : std::initializer_list<QWidget*>{pattern, colorization}) {
        // Resetting to the top before each turn makes a rise in the value proof that this turn
        // scrolled. A negative delta scrolls down.
        panel->setValue(0);
        turnWheel(control, -120);
        EXPECT_GT(panel->value(), 0) << control->objectName().toStdString();
    }
    // Neither the pattern pop-up nor the slider took the wheel: the design and the empty stack are
    // unchanged.
    EXPECT_EQ(controller().collage().collageType(), QStringLiteral("grid"));
    EXPECT_EQ(controller().collage().dictionaryRepresentation(false), design);
    EXPECT_EQ(undoStack().count(), 0);

    // With the focus, a turn of several notches is one step named after the control, and so is
    // a run of arrow keys on another.
    giveFocus(colorization);
    // Five notches on the focused slider merge into one step titled after the control.
    for (int notch = 0; notch < 5; ++notch) turnWheel(colorization, 120);
    EXPECT_GT(controller().collage().colorizationLevel(), Collage::kDefaultColorizationLevel);
    EXPECT_EQ(undoStack().count(), 1);
    EXPECT_EQ(undoText(), QStringLiteral("&Undo Colorization"));
    auto* overlay = child<QSlider>("mainImageOverlayLevelSlider");
    giveFocus(overlay);
    // Four right-arrow presses move the overlay from 0 to 4, also as one step.
    for (int key = 0; key < 4; ++key) {
        QTest::keyClick(overlay, Qt::Key_Right);
        QApplication::processEvents();
    }
    EXPECT_EQ(overlay->value(), 4);
    EXPECT_EQ(undoStack().count(), 2);
    EXPECT_EQ(undoText(), QStringLiteral("&Undo Overlay"));
    // Two undos remove both runs and restore the starting design.
    trigger(&window, "undo");
    trigger(&window, "undo");
    EXPECT_EQ(controller().collage().dictionaryRepresentation(false), design);
}

TEST_F(SettingsBoxes, AWheelTurnedUpAndBackLeavesTheStackAndTheEditedMarkAsTheyWere) {
    const JsonObject design = controller().collage().dictionaryRepresentation(false);
    // Sliders and spin boxes alike follow the same rule for a wheel run.
    for (const char* name : {"colorizationLevelSlider", "mainImageOverlayLevelSlider",
                             "cellSpacingSlider", "duplicateSpacingField", "rowCountTextField"}) {
        SCOPED_TRACE(name);
        auto* control = child<QWidget>(name);
        giveFocus(control);
        // One notch up makes a step and marks the window edited. The notch back cancels the run,
        // and the step itself is removed rather than undone: count and index both return to 0, and
        // Undo is disabled.
        turnWheel(control, 120);
        ASSERT_EQ(undoStack().count(), 1);
        EXPECT_TRUE(window.isWindowModified());
        turnWheel(control, -120);
        EXPECT_EQ(undoStack().count(), 0);
        EXPECT_EQ(undoStack().index(), 0);
        EXPECT_FALSE(window.isWindowModified());
        EXPECT_FALSE(MenuBarBuilder::actionNamed(&window, "undo")->isEnabled());
        EXPECT_EQ(controller().collage().dictionaryRepresentation(false), design);
    }
}

TEST_F(SettingsBoxes, AWheelRunEndsWhenTheFocusOrThePointerLeavesTheControl) {
    auto* colorization = child<QSlider>("colorizationLevelSlider");
    auto* overlay = child<QSlider>("mainImageOverlayLevelSlider");
    // values[0] holds the starting value, and each turnUp appends the value after its run.
    std::vector<int> values{colorization->value()};
    const auto turnUp = [&](int notches) {
        for (int notch = 0; notch < notches; ++notch) turnWheel(colorization, 120);
        values.push_back(colorization->value());
    };
    giveFocus(colorization);
    turnUp(2);
    EXPECT_EQ(undoStack().count(), 1);

    // Moving focus away and back ends the first run, so the next notch is a second step.
    giveFocus(overlay);
    giveFocus(colorization);
    turnUp(1);
    EXPECT_EQ(undoStack().count(), 2);

    // The pointer enters the slider and then leaves to the window's corner. Leaving ends the run
    // even with focus kept, so a third step follows.
    QTest::mouseMove(colorization, colorization->rect().center());
    QTest::mouseMove(&window, QPoint(1, 1));
    ASSERT_FALSE(colorization->underMouse());
    turnUp(1);
    EXPECT_EQ(undoStack().count(), 3);
    EXPECT_EQ(undoText(), QStringLiteral("&Undo Colorization"));

    // With four recorded values, the loop goes from step 3 down to 1. Each undo must restore the
    // value from before that run: values[2], then [1], then [0].
    for (std::size_t step = values.size() - 1; step > 0; --step) {
        trigger(&window, "undo");
        EXPECT_EQ(colorization->value(), values[step - 1]);
    }
    // Undoing every step returns the window to unedited.
    EXPECT_FALSE(window.isWindowModified());
}

TEST_F(SettingsBoxes, TheOrientationButtonsAccessibleToggleDoesWhatAClickDoes) {
    const qint64 rows = grid().rowCount();
    const qint64 columns = grid().columnCount();
    // The toggle action must exist on each button and is fired through the accessibility
    // interface, not the mouse.
    const auto toggle = [this](const char* name) {
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(child<QWidget>(name));
        ASSERT_NE(button, nullptr);
        ASSERT_NE(button->actionInterface(), nullptr);
        ASSERT_TRUE(button->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::toggleAction()));
        button->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QApplication::processEvents();
    };
    toggle("portraitButton");
    EXPECT_LT(controller().collage().width(), controller().collage().height());
    EXPECT_TRUE(child<QPushButton>("portraitButton")->isChecked());
    EXPECT_FALSE(child<QPushButton>("landscapeButton")->isChecked());
    EXPECT_EQ(undoText(), QStringLiteral("&Undo Orientation Change"));
    // Going back to landscape restores the original rows and columns. Each orientation change
    // counts as its own step.
    toggle("landscapeButton");
    EXPECT_GT(controller().collage().width(), controller().collage().height());
    EXPECT_EQ(grid().rowCount(), rows);
    EXPECT_EQ(grid().columnCount(), columns);
    EXPECT_EQ(undoStack().count(), 2);

    // The views a screen reader cannot name from a label have names of their own.
    for (const char* name :
         {"zoomSlider", "zoomField", "onScreenDrawingView", "imagesCollectionView"}) {
        EXPECT_FALSE(child<QWidget>(name)->accessibleName().isEmpty()) << name;
    }
}

TEST_F(SettingsBoxes, TheTextPanelShowsOnlyWhileATextItemIsSelected) {
    auto* text = child<QScrollArea>("textOptionsScrollView");
    auto* settings = child<QScrollArea>("settingsOptionsScrollView");
    EXPECT_FALSE(text->isVisible());
    EXPECT_TRUE(settings->isVisible());

    // Nothing in the window makes a text item; the model can.
    controller().collage().addNewText();
    // After a repaint request, the text panel replaces the settings panel.
    controller().setOnscreenDrawingViewNeedsDisplay();
    EXPECT_TRUE(text->isVisible());
    EXPECT_FALSE(settings->isVisible());
    // Centring the selected text is one step, and removing the last text item brings the settings
    // panel back.
    QTest::mouseClick(child<QToolButton>("alignCenterButton"), Qt::LeftButton);
    EXPECT_EQ(controller().collage().selectedTextPositionObject()->alignment(),
              TextPosition::kAlignCenter);
    EXPECT_EQ(undoStack().count(), 1);
    QApplication::processEvents();
    QTest::mouseClick(child<QPushButton>("removeSelectedTextButton"), Qt::LeftButton);
    EXPECT_TRUE(controller().collage().textPositions().empty());
    EXPECT_FALSE(text->isVisible());
    EXPECT_TRUE(settings->isVisible());
}

}  // namespace
}  // namespace quillon
