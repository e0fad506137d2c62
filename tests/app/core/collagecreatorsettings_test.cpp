/*
 * Tests the collage creator controller's settings commands against its undo stack, its busy state,
 * its redraw signals and the collage it edits. The CollageCreatorSettings fixture adds helpers on
 * top of ControllerTest that build a generated grid, switch to hexagons or find a size entry. One
 * table of CommandCase rows drives a single parameterised test: each row prepares the window, runs
 * one command and checks one new named undo step, the spinner, the redraw signals, and that undo
 * restores the design snapshot. The other tests cover refused or no-op input, the pattern pop-up,
 * the custom size sheet, refusal while a job runs, the crop sheet and text items. Tests call
 * nextTurn() between commands before they read the undo stack, and the later checks depend on that
 * order.
 */
#include "controllertestsupport.h"

#include "app/core/cropimagecontroller.h"
#include "mosaic/hexagoncollage.h"

#include <QSettings>
#include <QSignalSpy>

#include <cmath>
#include <functional>
#include <ostream>

namespace quillon {
namespace {

using testing::ControllerTest;

// The controller's redraw requests and the spinner while one command runs.
struct Redraws {
    // Each spy only counts signals emitted after it is built, so a Redraws made after preparation
    // sees nothing but the command under test.
    explicit Redraws(CollageCreatorController& c)
        : canvas(&c, &CollageCreatorController::onscreenDrawingViewNeedsDisplay),
          zoom(&c, &CollageCreatorController::zoomViewNeedsDisplay),
          mainPicture(&c, &CollageCreatorController::mainImageHolderViewNeedsDisplay),
          controls(&c, &CollageCreatorController::collageSettingsChanged) {}
    // Tests check the first two spies with at least one signal and the last two as signalled or
    // not.
    QSignalSpy canvas, zoom, mainPicture, controls;
};

class CollageCreatorSettings : public ControllerTest {
public:
    // A generated grid mosaic of 6 rows, its first cell selected.
    void generateAndSelect() {
        // The order matters: generate needs a generatable collage, and selectFirstCell needs the
        // cells that generation fills in.
        prepareGeneratableCollage();
        generate();
        selectFirstCell();
    }

    void selectFirstCell() {
        Collage& collage = controller->collage();
        // A fatal assertion here ends only this helper, but it stops begin() from being
        // dereferenced on an empty dictionary.
        ASSERT_FALSE(collage.picturePositionsDictionary().empty());
        // Selects whichever position the dictionary yields first when iterated.
        collage.setSelectedImagePosition(collage.picturePositionsDictionary().begin()->first);
    }

    // The reference dynamic_cast throws std::bad_cast unless the collage is a HexagonCollage, so
    // callers must run makeHexagons first.
    HexagonCollage& hexagon() { return dynamic_cast<HexagonCollage&>(controller->collage()); }

    // Flat-top hexagons, as the pattern pop-up makes them.
    void makeHexagons() {
        // Entry 2 of the pattern pop-up; the pattern test checks that it yields
        // HexShapeFlatHexagon.
        controller->changeCollageType(2);
        nextTurn();
    }

    // The first entry of the size pop-up the collage does not have.
    int anotherSizeIndex() const {
        const QList<PVCollageSize>& sizes = controller->collageSizesArray();
        for (int i = 0; i < sizes.size(); ++i) {
            // The custom-size command is skipped because it opens the sheet rather than changing
            // the size. The selected entry is skipped so that the call would be a real change.
            if (!sizes[i].customSizeCommand() && i != controller->getSelectedCollageSizeIndex()) {
                return i;
            }
        }
        // -1 means every entry is either the command or the size in force.
        return -1;
    }

    // This snapshot is what each test compares before and after a command, or after an undo.
    JsonObject design() const { return controller->collage().dictionaryRepresentation(false); }
};

// Every command runs the same sequence: one undo step (named where the command names it) taken
// before the change, the spinner where the command takes time, and the views that show what
// changed asked to redraw; undo gives the design back.
struct CommandCase {
    // Used by PrintTo and as the generated test name, so it must be unique and valid as a
    // test-name suffix.
    const char* name;
    // Brings the window to the state the command needs.
    std::function<void(CollageCreatorSettings&)> prepare;
    // Issues exactly the command under test. Any sheet it opens has to be confirmed inside run.
    std::function<void(CollageCreatorController&)> run;
    // Checked on the collage right after run, before the undo.
    std::function<bool(const Collage&)> changed;
    // Expected text of the step on top of the undo stack.
    const char* undoName;
    bool spinner;
    // The canvas and controls redraws are expected for every row, so only these two views vary
    // between rows.
    bool mainPictureView;
    bool zoomView;
};

// gtest finds PrintTo by argument-dependent lookup and prints the case name instead of the
// struct's bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandSequence : public CollageCreatorSettings,
                        public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandSequence, TakesOneStepFirstAndRedrawsWhatChanged) {
    const CommandCase& c = GetParam();
    c.prepare(*this);
    // The turn ends after preparation so that the command's step is counted separately from it.
    nextTurn();
    const JsonObject before = design();
    const int steps = undoStack().count();
    // Cleared so that only a spinner started by the command itself is seen.
    services.spinning = false;
    // Built after preparation and the snapshot, so the preparation's redraws are not counted.
    Redraws redraws(*controller);

    c.run(*controller);
    EXPECT_TRUE(c.changed(controller->collage()));
    EXPECT_EQ(undoStack().count(), steps + 1);
    // This only holds if the command's step is the newest one on the stack.
    EXPECT_EQ(undoStack().undoText(), QString::fromLatin1(c.undoName));
    EXPECT_EQ(services.spinning, c.spinner);
    EXPECT_GE(redraws.canvas.count(), 1);
    EXPECT_GE(redraws.controls.count(), 1);
    // The test checks the presence of the redraw, not the number of signals.
    EXPECT_EQ(redraws.mainPicture.count() > 0, c.mainPictureView);
    EXPECT_EQ(redraws.zoom.count() > 0, c.zoomView);

    nextTurn();
    // One undo must undo the whole command, which shows it took a single step.
    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(design(), before);
}

// Rows using this get a generated grid with six rows and its first cell selected.
const auto generated = [](CollageCreatorSettings& t) { t.generateAndSelect(); };
// Rows using this get a fresh flat-top hexagon collage, which has 5428 full positions.
const auto hexagons = [](CollageCreatorSettings& t) { t.makeHexagons(); };

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandSequence,
    ::testing::Values(
        CommandCase{"SizePopUp", generated,
                    [](CollageCreatorController& c) {
                        const QList<PVCollageSize>& sizes = c.collageSizesArray();
                        for (int i = 0; i < sizes.size(); ++i) {
                            // Looks for the 1200 x 1800 pixel entry. If none exists, no command
                            // runs and the changed check fails.
                            if (sizes[i].pixelWidth() == 1200 && sizes[i].pixelHeight() == 1800) {
                                c.changeCollageSize(i);
                            }
                        }
                    },
                    [](const Collage& k) {
                        // 4 x 6 inches, taken the collage's way round.
                        return k.width() == 1800 && k.height() == 1200 &&
                               k.needsMosaicReGeneration();
                    },
                    "Size Change", true, true, true},
        CommandCase{"Orientation", generated,
                    [](CollageCreatorController& c) { c.changeOrientation(1); },
                    [](const Collage& k) { return k.width() == 5400 && k.height() == 7200; },
                    "Orientation Change", true, true, true},
        CommandCase{"CellSize", generated, [](CollageCreatorController& c) { c.changeCellSize(5); },
                    [](const Collage& k) {
                        // The cast throws std::bad_cast if the collage is not a grid.
                        const auto& grid = dynamic_cast<const GridCollage&>(k);
                        // Cell-size entry 5 gives a 16:9 cell, compared with a tolerance because
                        // it is a double. Re-fitting the cells then gives 90 rows and 68 columns.
                        return std::abs(grid.cellWByH() - 16.0 / 9.0) < 1e-9 &&
                               grid.rowCount() == 90 && grid.columnCount() == 68 &&
                               k.needsMosaicReGeneration();
                    },
                    "Tile Shape", true, false, true},
        CommandCase{"RowCount", generated,
                    [](CollageCreatorController& c) { c.changeRowCount(10); },
                    [](const Collage& k) {
                        // The tiles must be regenerated, but neither the main picture nor the
                        // spinner's absence is affected: this row expects a spinner and no
                        // main-picture redraw.
                        return dynamic_cast<const GridCollage&>(k).rowCount() == 10 &&
                               k.needsMosaicReGeneration();
                    },
                    "Rows", true, false, true},
        CommandCase{"BackgroundMode", generated,
                    [](CollageCreatorController& c) { c.changeBackgroundIs(2); },
                    [](const Collage& k) {
                        // Background entry 2 maps to kBackgroundIsNone. Only the look changes, so
                        // nothing is regenerated, no spinner runs and only the canvas and controls
                        // redraw.
                        return k.backgroundIs() == Collage::kBackgroundIsNone &&
                               !k.needsMosaicReGeneration();
                    },
                    "Background Behind Tiles", false, false, false},
        CommandCase{"RemoveSelectedTile", generated,
                    [](CollageCreatorController& c) { c.removeSelectedPictureOrText(); },
                    [](const Collage& k) {
                        // The cell stays, empty and selected; the library keeps the picture.
                        const auto cell =
                            k.picturePositionsDictionary().find(k.selectedImagePosition());
                        // 12 is the size of the picture library that generateAndSelect builds, the
                        // same count the pattern test checks.
                        return cell != k.picturePositionsDictionary().end() &&
                               cell->second.isEmpty() && k.images().size() == 12;
                    },
                    "Delete", true, false, false},
        CommandCase{"CropSelectedTile", generated,
                    [](CollageCreatorController& c) {
                        // Opens the sheet on the selected tile. crop() then confirms the sheet's
                        // current result, and that confirmation is the command that takes the
                        // step.
                        c.cropSelectedImage();
                        c.cropImageController().crop();
                    },
                    [](const Collage& k) {
                        // at() throws if the selected position has no cell, which would fail the
                        // row.
                        const QString picture =
                            k.picturePositionsDictionary().at(k.selectedImagePosition()).picture();
                        // Crops of tiles are kept per picture path, so exactly one entry must
                        // appear for the cropped tile's picture.
                        return k.imagePanZoomDictionary().count(picture) == 1 &&
                               !k.needsMosaicReGeneration();
                    },
                    "Crop Selected Tile", false, false, false},
        CommandCase{"CropMainPicture", generated,
                    [](CollageCreatorController& c) {
                        c.cropMainPhoto();
                        c.cropImageController().crop();
                    },
                    [](const Collage& k) {
                        // A crop of the main picture changes what the tiles are matched against,
                        // so it needs regeneration and redraws both the main picture and the zoom
                        // view.
                        return k.mainImagePanZoom().has_value() && k.needsMosaicReGeneration();
                    },
                    "Crop Main Picture", false, true, true},
        CommandCase{
            "MoreTiles", hexagons, [](CollageCreatorController& c) { c.increasePositions(); },
            [](const Collage& k) {
                // 5428 is the count asserted for a fresh flat-top hexagon collage in the pattern
                // test.
                return dynamic_cast<const HexagonCollage&>(k).possibleNumberOfFullPos() > 5428;
            },
            "More Tiles", true, false, true},
        CommandCase{
            "FewerTiles", hexagons, [](CollageCreatorController& c) { c.fastDecreasePositions(); },
            [](const Collage& k) {
                return dynamic_cast<const HexagonCollage&>(k).possibleNumberOfFullPos() < 5428;
            },
            "Fewer Tiles", true, false, true}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

// Design settings are made on the grid before the switch to hexagons, so the switch back can show
// which of them survive.
TEST_F(CollageCreatorSettings, ThePatternPopUpCarriesTheDesignButNotTheTiles) {
    prepareGeneratableCollage();
    Collage& grid = controller->collage();
    grid.setColorizationLevel(0.7);
    grid.setBackgroundColor(Qt::darkCyan);
    // The turn ends so that the direct collage edits are not counted with the pattern change.
    nextTurn();
    const qint64 width = grid.width();
    const QString mainPicture = grid.mainImagePath();
    makeHexagons();
    ASSERT_EQ(hexagon().shape(), HexagonPosition::HexShapeFlatHexagon);
    EXPECT_EQ(hexagon().possibleNumberOfFullPos(), 5428);

    // The pattern in force, and entries the pop-up does not have, change nothing.
    const int steps = undoStack().count();
    // 2 is the pattern already in force. -1 and 5 fall outside the pop-up.
    for (int index : {2, -1, 5}) controller->changeCollageType(index);
    EXPECT_EQ(undoStack().count(), steps);
    EXPECT_EQ(hexagon().shape(), HexagonPosition::HexShapeFlatHexagon);

    // Entry 0 returns to the grid pattern.
    controller->changeCollageType(0);
    const auto& back = dynamic_cast<const GridCollage&>(controller->collage());
    EXPECT_EQ(back.images().size(), 12);
    EXPECT_EQ(back.width(), width);
    EXPECT_EQ(back.mainImagePath(), mainPicture);
    EXPECT_FALSE(back.mainImage().isNull());
    EXPECT_EQ(back.colorizationLevel(), 0.7);
    EXPECT_EQ(back.backgroundColor(), QColor(Qt::darkCyan));
    EXPECT_EQ(back.duplicateSpacing(), 1);
    // The engine's own number of cells, not the 6 rows the grid had before, and no tiles.
    EXPECT_EQ(back.rowCount(), 67);
    EXPECT_TRUE(back.picturePositionsDictionary().empty());
    EXPECT_TRUE(back.needsMosaicReGeneration());
    nextTurn();
    // One undo returns to the hexagons, so switching the pattern is a single step.
    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(hexagon().shape(), HexagonPosition::HexShapeFlatHexagon);
}

TEST_F(CollageCreatorSettings, TheCustomSizeEntryAsksForTheSheetAndChangesNothingUntilConfirmed) {
    // A resolution is set first so that the sheet's third argument can be seen to carry it.
    controller->collage().setResolution(240);
    QSignalSpy requested(controller, &CollageCreatorController::customSizeSheetRequested);
    QSignalSpy listed(controller, &CollageCreatorController::collageSizesChanged);
    const JsonObject before = design();

    // The last size entry is the custom-size command.
    controller->changeCollageSize(int(controller->collageSizesArray().size()) - 1);
    ASSERT_EQ(requested.count(), 1);
    // The sheet receives 7200, 5400 and the resolution 240 set above.
    EXPECT_EQ(requested[0][0].value<qint64>(), 7200);
    EXPECT_EQ(requested[0][1].value<qint64>(), 5400);
    EXPECT_EQ(requested[0][2].value<qint64>(), 240);
    EXPECT_EQ(design(), before);
    // Opening the sheet takes no undo step at all.
    EXPECT_EQ(undoStack().count(), 0);

    // Cancel lists the sizes again and changes nothing.
    controller->customSizeCancelled();
    // Cancelling emits collageSizesChanged exactly once.
    EXPECT_EQ(listed.count(), 1);
    EXPECT_EQ(design(), before);

    // The sheet stored the size; the confirm lists it and applies it exactly as typed.
    const PVCollageSize typed(3000, 2000, PVCollageSize::UnitPixels, 150, true,
                              QStringLiteral("Poster"));
    // The size is stored the way the sheet stores it, and it is removed at the end so that later
    // tests do not list it.
    QSettings settings;
    ASSERT_TRUE(PVCollageSize::addCustomSize(typed, settings));
    controller->customSizeAccepted(typed);
    EXPECT_EQ(controller->collage().width(), 3000);
    EXPECT_EQ(controller->collage().height(), 2000);
    EXPECT_EQ(controller->collage().resolution(), 150);
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("Size Change"));
    // After the confirm, the selected pop-up entry is the stored user-defined size.
    const int index = controller->getSelectedCollageSizeIndex();
    ASSERT_GE(index, 0);
    EXPECT_TRUE(controller->collageSizesArray()[index].userDefined());
    settings.remove(PVCollageSize::customSizesKey());
}

TEST_F(CollageCreatorSettings, ChoosingTheValueInForceOrOneOutOfRangeTakesNoStep) {
    generateAndSelect();
    nextTurn();
    const JsonObject before = design();
    const int steps = undoStack().count();
    // One past the last valid index.
    const int sizes = int(controller->collageSizesArray().size());
    const std::vector<std::function<void()>> commands = {
        [&] { controller->changeCollageSize(controller->getSelectedCollageSizeIndex()); },
        [&] { controller->changeCollageSize(-1); },
        [&] { controller->changeCollageSize(sizes); },
        [&] {
            // A 10 x 10 pixel size is refused, and the call reports that with false.
            EXPECT_FALSE(controller->changeCollageSizeTo(
                PVCollageSize(10, 10, PVCollageSize::UnitPixels, 300, true, QString())));
        },
        [&] { controller->changeCollageSizeTo(PVCollageSize::customSizeCommandEntry()); },
        [&] { controller->changeOrientation(0); },
        [&] { controller->changeOrientation(2); },
        [&] { controller->changeCellSize(0); },
        [&] { controller->changeCellSize(9); },
        [&] { controller->changeCellSize(-1); },
        [&] { EXPECT_FALSE(controller->changeRowCount(6)); },
        [&] { EXPECT_FALSE(controller->changeRowCount(0)); },
        [&] { EXPECT_FALSE(controller->changeRowCount(-4)); },
        [&] { controller->changeBackgroundIs(0); },
        [&] { controller->changeBackgroundIs(3); },
        [&] { controller->changeBackgroundIs(-1); },
        // The hexagon commands on a grid.
        [&] { controller->increasePositions(); },
        [&] { controller->fastDecreasePositions(); },
        // Remove Crop is never offered for a tile: there is no crop to remove.
        [&] { controller->removeCropFromSelected(); },
        // A crop window no crop can make.
        [&] {
            controller->cropSelectedTo(CropResult{1.0, PanZoomPos(NAN, 0.5, 1.0)}, {});
            controller->cropSelectedTo(CropResult{1.0, PanZoomPos(0.5, 0.5, 3.0)},
                                       QVariantMap{{QStringLiteral("main_photo"), true}});
        },
    };
    // Each command runs on the same state, and the index streamed into the message shows which one
    // failed.
    for (std::size_t i = 0; i < commands.size(); ++i) {
        commands[i]();
        EXPECT_EQ(undoStack().count(), steps) << "command " << i;
        EXPECT_EQ(design(), before) << "command " << i;
    }
    // A count beyond what the engine holds becomes the most it holds.
    EXPECT_TRUE(controller->changeRowCount(1'000'000));
    EXPECT_GT(grid().rowCount(), 1000);
    EXPECT_LE(grid().rowCount(), GridCollage::kMaxRowCount);
    EXPECT_LE(grid().rowCount() * grid().columnCount(), FixedGridCollage::kMaxReadableCellCount);
}

TEST_F(CollageCreatorSettings, AnOrientationControlWithoutSegmentIsAStepThatChangesNothing) {
    const JsonObject before = design();
    // Unlike the out-of-range index 2, index -1 still records an Orientation Change step, even
    // though the design stays as it was.
    controller->changeOrientation(-1);
    EXPECT_EQ(undoStack().count(), 1);
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("Orientation Change"));
    EXPECT_EQ(design(), before);
}

TEST_F(CollageCreatorSettings, FastStepsAreFiveSingleOnesAndARefusedDecreaseIsNoStep) {
    makeHexagons();
    // A standalone collage built the same way as makeHexagons' collage serves as the reference for
    // the controller's steps.
    HexagonCollage twin;
    twin.setShape(HexagonPosition::HexShapeFlatHexagon);
    twin.autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(false);
    for (int i = 0; i < 5; ++i) twin.increasePossiblePosCount();
    // One fast increase must land on the same lattice as the reference's five single increases.
    controller->fastIncreasePositions();
    EXPECT_EQ(hexagon().rowCount(), twin.rowCount());
    EXPECT_EQ(hexagon().columnCount(), twin.columnCount());
    // Five single decreases take the reference back to where the controller should land after one
    // fast decrease.
    for (int i = 0; i < 5; ++i) twin.decreasePosCountIfPossible();
    nextTurn();
    controller->fastDecreasePositions();
    EXPECT_EQ(hexagon().rowCount(), twin.rowCount());
    EXPECT_EQ(hexagon().columnCount(), twin.columnCount());

    // Down to the least lattice, where the engine refuses.
    while (controller->canDecreasePositions()) controller->fastDecreasePositions();
    nextTurn();
    const JsonObject least = design();
    const int steps = undoStack().count();
    // Both the single and the fast decrease are refused at the least lattice, without any step.
    controller->decreasePositions();
    controller->fastDecreasePositions();
    EXPECT_EQ(undoStack().count(), steps);
    EXPECT_EQ(design(), least);
    // At the least lattice, rows or columns have reached kInitialCount.
    EXPECT_TRUE(hexagon().rowCount() <= HexagonCollage::kInitialCount ||
                hexagon().columnCount() <= HexagonCollage::kInitialCount);
}

TEST_F(CollageCreatorSettings, EveryCommandIsRefusedWhileAJobRuns) {
    generateAndSelect();
    // Adds a text item so that the text commands below have a target.
    controller->collage().addNewText();
    nextTurn();
    ASSERT_TRUE(controller->addImagesFromDirectoriesOrFiles(tilePictures(4, 50)));
    // The tile import keeps a job running while every command below is tried.
    ASSERT_TRUE(controller->isBusy());
    const JsonObject before = design();
    const int steps = undoStack().count();
    QSignalSpy requested(controller, &CollageCreatorController::customSizeSheetRequested);
    CollageCreatorController& c = *controller;
    // A size that differs from the current one, so the call would change something if it were
    // accepted.
    c.changeCollageSize(anotherSizeIndex());
    c.changeCollageSize(int(c.collageSizesArray().size()) - 1);
    c.openCustomSizeWindow();
    c.customSizeAccepted(c.collageSizesArray().first());
    c.changeOrientation(1);
    c.changeOrientation(-1);
    c.changeCellSize(3);
    c.changeRowCount(9);
    c.changeBackgroundIs(1);
    c.removeSelectedPictureOrText();
    c.cropSelectedImage();
    c.cropMainPhoto();
    c.cropSelectedTo(CropResult{1.0, PanZoomPos(0.5, 0.5, 0.5)}, {});
    c.changeTextAlignment(2);
    c.increaseFontSize();
    c.rotateTextClockWise();
    c.sizeToFitSelected();
    c.removeSelectedText();
    c.setCurrentSelectedText(QStringLiteral("busy"));
    c.changeTextFont(QFont(QStringLiteral("Sans"), 30));
    EXPECT_EQ(undoStack().count(), steps);
    EXPECT_EQ(design(), before);
    EXPECT_EQ(requested.count(), 0);
    EXPECT_FALSE(c.cropImageController().isSheetOpen());
    // The enabling queries must also report false while the job runs.
    EXPECT_FALSE(c.canCropSelected() || c.canCropMainPhoto() ||
                 c.canRemoveSelectedPictureOrText() || c.canChangePositions());
    // The text item added before the job is still there, so removeSelectedText was refused.
    EXPECT_EQ(c.collage().textPositions().size(), 1u);
    // Waits for the import job before the test ends.
    waitForJob();
}

TEST_F(CollageCreatorSettings, TheCropSheetOpensOnTheSelectedTileAndOnTheMainPicture) {
    // Nothing to crop yet.
    controller->cropSelectedImage();
    controller->cropMainPhoto();
    EXPECT_FALSE(controller->cropImageController().isSheetOpen());
    EXPECT_FALSE(controller->canCropSelected());
    EXPECT_FALSE(controller->canCropMainPhoto());

    generateAndSelect();
    CropImageController& sheet = controller->cropImageController();
    ASSERT_TRUE(controller->canCropSelected());
    controller->cropSelected();
    ASSERT_TRUE(sheet.isSheetOpen());
    // A tile sheet keeps its ratio fixed, has shape -1, and carries empty identifying data. The
    // main-picture sheet is told apart by its main_photo entry.
    EXPECT_TRUE(sheet.constrainWtoHRatio());
    EXPECT_EQ(sheet.shape(), -1);
    EXPECT_TRUE(sheet.identifyingDataDict().isEmpty());
    // Closes the sheet so that the next open can be observed.
    sheet.cancel();

    // Set directly on the collage, without a step, so that the picture is 5400 wide and 7200 tall.
    controller->collage().setOrientation(1);
    controller->cropMainPhoto();
    ASSERT_TRUE(sheet.isSheetOpen());
    EXPECT_EQ(sheet.image(), controller->collage().mainImage());
    // 5400 / 7200 = 0.75, the ratio the sheet locks the main-picture crop to.
    EXPECT_DOUBLE_EQ(*sheet.wtoh(), 5400.0 / 7200.0);
    EXPECT_TRUE(sheet.constrainWtoHRatio());
    EXPECT_EQ(sheet.shape(), -1);
    EXPECT_FALSE(sheet.removeCropButtonVisible());
    EXPECT_EQ(sheet.identifyingDataDict(), (QVariantMap{{QStringLiteral("main_photo"), true}}));
    // The result is read before crop(), which applies that same pan and zoom to the main picture.
    const PanZoomPos chosen = sheet.cropResult().pz;
    sheet.crop();
    ASSERT_TRUE(controller->collage().mainImagePanZoom());
    EXPECT_EQ(*controller->collage().mainImagePanZoom(), chosen);

    // An answer for a tile with no cell selected any more changes nothing.
    nextTurn();
    const int steps = undoStack().count();
    // The empty map marks this as an answer for a tile, not for the main picture.
    controller->cropSelectedTo(CropResult{1.0, PanZoomPos(0.5, 0.5, 0.5)}, {});
    EXPECT_EQ(undoStack().count(), steps);
}

TEST_F(CollageCreatorSettings, TextCommandsActOnTheSelectedItemAndAreSafeWithoutOne) {
    Collage& collage = controller->collage();
    const std::vector<std::function<void()>> commands = {
        [&] { controller->changeTextAlignment(1); },
        [&] { controller->increaseFontSize(); },
        [&] { controller->decreaseFontSize(); },
        [&] { controller->rotateTextClockWise(); },
        [&] { controller->rotateTextAntiClockWise(); },
        [&] { controller->rotateTextTo0(); },
        [&] { controller->sizeToFitSelected(); },
        [&] { controller->setCurrentSelectedText(QStringLiteral("Hello")); },
        [&] { controller->changeTextFont(QFont(QStringLiteral("Sans"), 40)); },
        [&] { controller->removeSelectedText(); },
    };
    // No text item, as in every window: nothing happens, not even an undo step.
    for (const auto& command : commands) command();
    EXPECT_EQ(undoStack().count(), 0);
    EXPECT_TRUE(controller->getCurrentSelectedText().isEmpty());
    // With no item selected, no font is offered to the font dialog.
    EXPECT_FALSE(controller->selectedTextFont());

    // The new item is selected and starts with a font size of 144.
    collage.addNewText();
    nextTurn();
    const TextPosition* item = collage.selectedTextPositionObject();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->fontSize(), 144.0);
    // Skips the last command, the removal, so that the item stays for the checks below; the
    // removal runs at the end of the test.
    for (std::size_t i = 0; i + 1 < commands.size(); ++i) {
        const int steps = undoStack().count();
        commands[i]();
        // Every text command is one step.
        EXPECT_EQ(undoStack().count(), steps + 1) << "command " << i;
        nextTurn();
    }
    item = collage.selectedTextPositionObject();
    // Alignment 1 is kAlignCenter. Clockwise, anticlockwise and then to 0 leave no rotation. The
    // font change came last, so its name and its 40-point size win.
    EXPECT_EQ(item->alignment(), TextPosition::kAlignCenter);
    EXPECT_EQ(item->rotation(), 0.0);
    EXPECT_EQ(controller->getCurrentSelectedText(), QStringLiteral("Hello"));
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("Font Change"));
    EXPECT_EQ(item->fontSize(), 40.0);

    // Underline and strike-out are the item's decorations, and the dialog opens with them.
    QFont decorated(QStringLiteral("Sans"), 50);
    // The underline requested in the font is moved off the font and onto the item's attributes as
    // underlineStyle 1.
    decorated.setUnderline(true);
    controller->changeTextFont(decorated);
    EXPECT_FALSE(item->font().underline());
    EXPECT_EQ(item->attributes().underlineStyle, std::optional<qint64>(1));
    ASSERT_TRUE(controller->selectedTextFont());
    // selectedTextFont rebuilds the underline from the attributes, so the dialog shows it again.
    EXPECT_TRUE(controller->selectedTextFont()->underline());
    EXPECT_FALSE(controller->selectedTextFont()->strikeOut());
    // A size the item cannot take changes nothing.
    nextTurn();
    const int steps = undoStack().count();
    // A 20000-point font is refused, and the item keeps the 50 points set just above.
    controller->changeTextFont(QFont(QStringLiteral("Sans"), 20000));
    EXPECT_EQ(undoStack().count(), steps);
    EXPECT_EQ(item->fontSize(), 50.0);

    // A style set on the item itself is a step too, and is drawn.
    QSignalSpy canvas(controller, &CollageCreatorController::onscreenDrawingViewNeedsDisplay);
    // A colour set directly on the item records one step and emits exactly one canvas redraw.
    collage.selectedTextPositionObject()->setColor(Qt::red);
    EXPECT_EQ(undoStack().count(), steps + 1);
    EXPECT_EQ(canvas.count(), 1);

    nextTurn();
    // The removal, skipped earlier, deletes the only item and leaves no text selected, which shows
    // as -1.
    commands.back()();
    EXPECT_TRUE(collage.textPositions().empty());
    EXPECT_EQ(collage.selectedTextPosition(), -1);
}

}  // namespace
}  // namespace quillon
