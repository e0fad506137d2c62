/*
 * Tests how the collage window's controller groups edits into undo steps. All changes made within
 * one turn of the event loop form one step, named by the first command. Steps past
 * ProjectDocument::kLevelsOfUndo are dropped, and a run of input on one control makes at most one
 * step. Each test drives the controller of the ControllerTest fixture in a fixed order: make a
 * change, end the turn with nextTurn, then inspect the stack or undo and redo. Other cases cover
 * pattern changes, mouse gestures, large mosaics whose steps share cell storage, and removing
 * pictures.
 */
#include "controllertestsupport.h"

#include "app/core/collagesnapshotcommand.h"
#include "mosaic/collagefactory.h"
#include "mosaic/hexagoncollage.h"

#include <QSignalSpy>
#include <QTimer>

#include <set>

namespace quillon {
namespace {

using testing::ControllerTest;

using CollageCreatorUndo = ControllerTest;

// Two named changes in one turn: the stack shows one step carrying the first name, and undo
// reverts both values together.
TEST_F(CollageCreatorUndo, ChangesBeforeACheckpointAreOneStepNamedByTheFirstCommand) {
    Collage& collage = controller->collage();
    const qint64 spacingBefore = collage.duplicateSpacing();
    const double colorizationBefore = collage.colorizationLevel();
    controller->makeDocumentDirty(QStringLiteral("First"));
    collage.setDuplicateSpacing(spacingBefore + 2);
    controller->makeDocumentDirty(QStringLiteral("Second"));
    collage.setColorizationLevel(0.8);
    // The step is already on the stack while the turn is still open, before nextTurn runs.
    EXPECT_EQ(undoStack().count(), 1);
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("First"));
    EXPECT_TRUE(document->isDocumentEdited());

    // Ends the turn, which closes the step so that undo treats both changes as one.
    nextTurn();
    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(controller->collage().duplicateSpacing(), spacingBefore);
    EXPECT_EQ(controller->collage().colorizationLevel(), colorizationBefore);
    // Undoing back to where the fixture began returns to the clean index, so the edited mark
    // clears.
    EXPECT_FALSE(document->isDocumentEdited());
    ASSERT_TRUE(controller->redo());
    EXPECT_EQ(controller->collage().duplicateSpacing(), spacingBefore + 2);
    EXPECT_EQ(controller->collage().colorizationLevel(), 0.8);
}

// Twenty changes, each closed by its own turn, against a cap of kLevelsOfUndo.
TEST_F(CollageCreatorUndo, EachTurnOfTheEventLoopIsAStepAndAtMostFifteenAreKept) {
    for (int i = 0; i < 20; ++i) {
        // A hue step of 15 gives each turn its own colour: 0, 15, …, 285.
        controller->collage().setBackgroundColor(QColor::fromHsv(i * 15, 200, 200));
        nextTurn();
        EXPECT_LE(undoStack().count(), ProjectDocument::kLevelsOfUndo);
    }
    // With 20 steps made and 15 kept, the 5 oldest are gone.
    EXPECT_EQ(undoStack().count(), ProjectDocument::kLevelsOfUndo);
    int undone = 0;
    while (controller->undo()) ++undone;
    // Undo returns false at the bottom of the stack, so the loop has counted exactly the kept
    // steps.
    EXPECT_EQ(undone, ProjectDocument::kLevelsOfUndo);
    // The oldest steps were dropped: the colour of the fifth change is as far back as it goes.
    EXPECT_EQ(controller->collage().backgroundColor().rgba(),
              QColor::fromHsv(4 * 15, 200, 200).rgba());
    // The clean state fell off the stack, so the document stays edited.
    EXPECT_TRUE(document->isDocumentEdited());
}

// A colour change only redraws the canvas. Settings that decide the tiles mark the mosaic for
// regeneration and empty its placements at once.
TEST_F(CollageCreatorUndo, ObservedSettingsRunTheirPostProcessing) {
    prepareGeneratableCollage();
    controller->generateMosaicLayout();
    waitForJob();
    // The layout must be generated and the job finished, so the regeneration flag starts out
    // false.
    ASSERT_FALSE(controller->collage().needsMosaicReGeneration());

    int canvasRedraws = 0;
    // The lambda counts redraw signals by reference; the counter outlives every emission in this
    // test.
    QObject::connect(controller, &CollageCreatorController::onscreenDrawingViewNeedsDisplay,
                     [&] { ++canvasRedraws; });
    // A colour needs only a redraw.
    controller->collage().setBackgroundColor(Qt::red);
    // The redraw signal fires inside the setter itself, before any turn ends.
    EXPECT_GT(canvasRedraws, 0);
    EXPECT_FALSE(controller->collage().needsMosaicReGeneration());
    // Closes the colour step, so the first undo in the loop below has a step to revert.
    nextTurn();
    // Settings that decide the tiles need a new generation.
    struct Case {
        const char* key;
        std::function<void(Collage&)> change;
    };
    for (const Case& c :
         {Case{"duplicateSpacing", [](Collage& k) { k.setDuplicateSpacing(2); }},
          Case{"allowCellMirroring",
               [](Collage& k) { k.setAllowCellMirroring(!k.allowCellMirroring()); }},
          Case{"useAllPictures", [](Collage& k) { k.setUseAllPictures(!k.useAllPictures()); }}}) {
        // The first pass reverts the colour step; later passes revert the previous case's change,
        // so each case starts from the generated mosaic.
        ASSERT_TRUE(controller->undo());  // back to the generated mosaic
        ASSERT_FALSE(controller->collage().needsMosaicReGeneration()) << c.key;
        nextTurn();
        // The booleans are flipped, so each one differs from its current value; a spacing of 2
        // differs from the 1 set by prepareGeneratableCollage.
        c.change(controller->collage());
        EXPECT_TRUE(controller->collage().needsMosaicReGeneration()) << c.key;
        // The placed tiles are dropped as soon as the setting changes.
        EXPECT_TRUE(controller->collage().picturePositionsDictionary().empty()) << c.key;
        // Closes this case's step, so the next pass can undo it.
        nextTurn();
    }
}

// Switching to pattern index 2 (hexagon) and back with undo restores the grid's design and its
// decoded main picture. Undo and redo ask the store for no images.
TEST_F(CollageCreatorUndo, UndoOfAPatternChangeGivesTheGridBackWithoutReadingTheStore) {
    prepareGeneratableCollage();
    generate();
    // The dictionary without the cells' extra data serves as the design to compare against after
    // undo.
    const JsonObject gridDesign = controller->collage().dictionaryRepresentation(false);
    ASSERT_FALSE(controller->collage().picturePositionsDictionary().empty());
    // A QImage cacheKey identifies its pixel data, so an equal key later means the same image
    // data, not a reload.
    const qint64 mainPictureKey = controller->collage().mainImage().cacheKey();

    // Index 2 selects the hexagon pattern; the settings stack's second entry follows the pattern.
    controller->changeCollageType(2);
    ASSERT_EQ(controller->collage().collageType(), QStringLiteral("hexagon"));
    EXPECT_EQ(controller->selectedCollageTypeIndex(), 2);
    EXPECT_EQ(controller->settingsStack()[1], SettingsBox::HexagonLayoutControls);
    // The 12 pictures added by prepareGeneratableCollage carry over to the new pattern.
    EXPECT_EQ(controller->collage().images().size(), 12);
    EXPECT_TRUE(controller->collage().needsMosaicReGeneration());
    // Choosing the pattern shown already is no step.
    const int steps = undoStack().count();
    // Choosing the current index a second time adds nothing to the stack.
    controller->changeCollageType(2);
    EXPECT_EQ(undoStack().count(), steps);
    nextTurn();

    // CountingCollageDocument counts calls to both image getters; these are the totals before undo
    // and redo.
    const int drawingBefore = store->drawingImageRequests;
    const int completeBefore = store->completeImageRequests;
    ASSERT_TRUE(controller->undo());
    // Undo puts back a GridCollage object, not just grid settings on the hexagon one.
    EXPECT_TRUE(dynamic_cast<GridCollage*>(&controller->collage()));
    EXPECT_EQ(controller->collage().dictionaryRepresentation(false), gridDesign);
    EXPECT_EQ(controller->settingsStack()[1], SettingsBox::GridLayoutControls);
    // The very same pixels: nothing was decoded again.
    EXPECT_EQ(controller->collage().mainImage().cacheKey(), mainPictureKey);
    ASSERT_TRUE(controller->redo());
    EXPECT_TRUE(dynamic_cast<HexagonCollage*>(&controller->collage()));
    // Neither undo nor redo requested any image from the store.
    EXPECT_EQ(store->drawingImageRequests, drawingBefore);
    EXPECT_EQ(store->completeImageRequests, completeBefore);
}

// A press, five drags (each in a turn of its own) and a release add exactly one step.
TEST_F(CollageCreatorUndo, AMouseGestureIsOneStep) {
    prepareGeneratableCollage();
    generate();
    const JsonObject before = controller->collage().dictionaryRepresentation(false);
    const int steps = undoStack().count();
    const QRectF bounds(0, 0, 800, 600);
    const auto at = [](double x, double y) { return ViewMouseEvent{QPointF(x, y), {}, 1}; };
    controller->mouseDownInBounds(bounds, at(100, 100));
    for (int i = 1; i <= 5; ++i) {
        nextTurn();
        // Drags go to (140, 130) through (300, 250). With turns ending between them, each drag
        // would otherwise close a step of its own.
        controller->mouseDraggedInBounds(bounds, at(100 + 40 * i, 100 + 30 * i));
    }
    nextTurn();
    // The release lands where the last drag ended (i = 5 gives 300, 250).
    controller->mouseUpInBounds(bounds, at(300, 250));
    nextTurn();
    // Six turns passed during the gesture, yet the stack grew by one.
    EXPECT_EQ(undoStack().count(), steps + 1);
    EXPECT_NE(controller->collage().dictionaryRepresentation(false), before);
    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(controller->collage().dictionaryRepresentation(false), before);
}

// The row blocks of cells and cell statistics that the window's collage and every undo step
// hold, each counted once however many hold it.
std::set<const void*> cellStorage(const CollageCreatorController& controller,
                                  const QUndoStack& stack) {
    // Raw block addresses go into a set, so a block shared by several collages counts once.
    std::set<const void*> blocks;
    const auto add = [&](const Collage& collage) {
        for (const void* block : collage.picturePositionsDictionary().storageBlocks()) {
            blocks.insert(block);
        }
        for (const void* block : collage.backgroundImageAnalysisDict().storageBlocks()) {
            blocks.insert(block);
        }
    };
    // Counts the live collage's blocks first.
    add(controller.collage());
    for (int i = 0; i < stack.count(); ++i) {
        // Steps that are not snapshot commands, or that hold no snapshot, add nothing.
        const auto* step = dynamic_cast<const CollageSnapshotCommand*>(stack.command(i));
        if (step && step->heldSnapshot()) add(*step->heldSnapshot());
    }
    return blocks;
}

// What the project dictionary of a collage holds, in a form that a mosaic of 213,600 cells
// compares in milliseconds: the dictionary of everything but the cells, and the cells and their
// statistics themselves (from which the dictionary's "ppdict" and "maimgana" are written).
struct DesignState {
    // Keeps the two cell maps directly and reduces everything else to a dictionary, so equality
    // never serialises the cells.
    explicit DesignState(const Collage& collage)
        : cells(collage.picturePositionsDictionary()),
          statistics(collage.backgroundImageAnalysisDict()) {
        // Works on a separate snapshot, so clearing maps here leaves the window's collage as it
        // is.
        std::unique_ptr<Collage> rest = undoSnapshotOf(collage);
        rest->picturePositionsDictionary().clear();
        rest->backgroundImageAnalysisDict().clear();
        // With both maps emptied, this dictionary holds only the design's settings.
        dictionary = rest->dictionaryRepresentation(false);
    }
    // The defaulted equality compares dictionary, cells and statistics member by member.
    bool operator==(const DesignState&) const = default;

    JsonObject dictionary;
    CellMap<Position> cells;
    CellMap<ImageRGBInfo> statistics;
};

// At 400 rows, four named steps each give back their exact earlier state, and all steps stay
// within a bounded number of storage blocks.
TEST_F(CollageCreatorUndo, StepsOfALargeMosaicShareItsCellsAndGiveEachStateBackExactly) {
    prepareGeneratableCollage();
    constexpr qint64 kRows = 400;
    // The row count is set through the controller, so it becomes a step before the initial state
    // is recorded.
    ASSERT_TRUE(controller->changeRowCount(kRows));
    nextTurn();
    std::vector<DesignState> states{DesignState(controller->collage())};
    // Applies a change, ends the turn, checks the step's name, then records the state that
    // follows.
    const auto step = [&](const QString& name, const std::function<void()>& change) {
        change();
        nextTurn();
        EXPECT_EQ(undoStack().undoText(), name);
        states.emplace_back(controller->collage());
    };
    step(QStringLiteral("Generate Mosaic"), [&] { generate(); });
    // One placement per cell: rows times columns.
    ASSERT_EQ(qint64(controller->collage().picturePositionsDictionary().size()),
              kRows * grid().columnCount());
    step(QStringLiteral("Colorization"), [&] { controller->collage().setColorizationLevel(0.8); });
    // A tile dragged onto another far away, in another row.
    const QRectF bounds(0, 0, 800, 600);
    const auto at = [](double x, double y) { return ViewMouseEvent{QPointF(x, y), {}, 1}; };
    // Press, drag and release happen in one turn, giving one "Move Tile" step.
    step(QStringLiteral("Move Tile"), [&] {
        controller->mouseDownInBounds(bounds, at(120, 110));
        controller->mouseDraggedInBounds(bounds, at(400, 300));
        controller->mouseUpInBounds(bounds, at(650, 480));
    });
    step(QStringLiteral("Overlay"), [&] { controller->collage().setMainImageOverlayLevel(0.3); });
    // Each step must change the state, or the undo comparisons below could pass without undo doing
    // anything.
    for (std::size_t i = 1; i < states.size(); ++i) ASSERT_FALSE(states[i] == states[i - 1]) << i;

    // Four steps over 2 x 400 rows of blocks: only the two rows of the swap are held twice.
    const std::size_t rowBlocks = 2 * std::size_t(kRows);
    // The live positions map holds one block per row: 400.
    EXPECT_EQ(controller->collage().picturePositionsDictionary().storageBlocks().size(),
              std::size_t(kRows));
    // Positions and statistics for 400 rows make 800 blocks, so the bound is 802.
    EXPECT_LE(cellStorage(*controller, undoStack()).size(), rowBlocks + 2);

    // Walks from states[4] down to states[0], checking each undo against the state before that
    // step.
    for (std::size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(controller->undo());
        EXPECT_TRUE(DesignState(controller->collage()) == states[i - 1]) << i;
    }
    // Redo replays the steps in their original order.
    for (std::size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(controller->redo());
        EXPECT_TRUE(DesignState(controller->collage()) == states[i]) << i;
    }
    // Undoing and redoing keep storage within the same 802-block bound.
    EXPECT_LE(cellStorage(*controller, undoStack()).size(), rowBlocks + 2);
}

// Runs of input on one control, as the settings panel reports them: each notch or key is a turn
// of the event loop that continues the control's run and changes the collage.
class CollageCreatorUndoRun : public ControllerTest {
protected:
    // continueUndoRun comes before the change, so the change joins that control's run; nextTurn
    // then ends the turn.
    void notch(const QString& control, const std::function<void(Collage&)>& change) {
        controller->continueUndoRun(control);
        change(controller->collage());
        nextTurn();
    }

    // The stack's count, index, clean flag and top name, compared together by the defaulted
    // equality.
    struct StackState {
        int count;
        int index;
        bool clean;
        QString undoText;
        bool operator==(const StackState&) const = default;
    };
    StackState stackState() {
        return {undoStack().count(), undoStack().index(), undoStack().isClean(),
                undoStack().undoText()};
    }
};

// Five controls times three starting states: a run that goes there and back must leave the stack
// state and the edited mark as they were.
TEST_F(CollageCreatorUndoRun, ARunBroughtBackToWhereItBeganLeavesTheStackAndTheEditedMarkAlone) {
    struct Case {
        const char* control;
        std::function<void(Collage&)> there;
        std::function<void(Collage&)> back;
    };
    // Read before any case runs, so each "back" restores the fixture's original values.
    const qint64 rows = grid().rowCount();
    const double cellSpacing = grid().cellSpacing();
    const std::vector<Case> cases = {
        {"colorizationLevelSlider", [](Collage& c) { c.setColorizationLevel(0.33); },
         [](Collage& c) { c.setColorizationLevel(Collage::kDefaultColorizationLevel); }},
        {"mainImageOverlayLevelSlider", [](Collage& c) { c.setMainImageOverlayLevel(0.03); },
         [](Collage& c) { c.setMainImageOverlayLevel(Collage::kDefaultMainImageOverlayLevel); }},
        {"cellSpacingSlider", [&](Collage&) { grid().setCellSpacing(cellSpacing + 0.05); },
         [&](Collage&) { grid().setCellSpacing(cellSpacing); }},
        {"duplicateSpacingField", [](Collage& c) { c.setDuplicateSpacing(5); },
         [](Collage& c) { c.setDuplicateSpacing(Collage::kDefaultDuplicateSpacing); }},
        {"rowCountTextField", [&](Collage&) { controller->changeRowCount(rows + 1); },
         [&](Collage&) { controller->changeRowCount(rows); }},
    };
    // Started on a new project (clean at the bottom of the stack), on one saved after a step
    // (clean above it) and on an edited one.
    const QString saved = folder.filePath(QStringLiteral("Runs.quillonproj"));
    // The starts run in sequence on one document. "saved" adds a step and saves, and "edited" then
    // adds a step above the saved index.
    const std::vector<std::pair<const char*, std::function<void()>>> starts = {
        {"new", [] {}},
        {"saved",
         [&] {
             controller->collage().setBackgroundColor(Qt::red);
             nextTurn();
             // Saving marks the current stack index as clean.
             ASSERT_TRUE(document->saveToPackage(saved).ok());
         }},
        {"edited",
         [&] {
             controller->collage().setBackgroundColor(Qt::blue);
             nextTurn();
         }},
    };
    // Each start's cases then run one after another on the same document.
    for (const auto& [start, prepare] : starts) {
        prepare();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(start) + " " + c.control);
            const StackState before = stackState();
            const JsonObject design = controller->collage().dictionaryRepresentation(false);
            const QString control = QString::fromLatin1(c.control);
            // The first notch of a run adds one step.
            notch(control, c.there);
            ASSERT_EQ(undoStack().count(), before.count + 1);
            EXPECT_TRUE(document->isDocumentEdited());
            // The second notch restores the value, and the run's step is removed.
            notch(control, c.back);
            EXPECT_TRUE(stackState() == before);
            // The edited mark follows the clean flag recorded before the run.
            EXPECT_EQ(document->isDocumentEdited(), !before.clean);
            EXPECT_EQ(controller->collage().dictionaryRepresentation(false), design);
            // Ends the run, so the next case's first notch starts a new one.
            controller->endUndoRun(control);
        }
    }
}

TEST_F(CollageCreatorUndoRun, ARunKeepsOneStepWhenItChangedTheCollage) {
    prepareGeneratableCollage();
    generate();
    const JsonObject generated = controller->collage().dictionaryRepresentation(false);
    const int steps = undoStack().count();

    // Five notches up and one down: one step, back to where the run began.
    const QString colorization = QStringLiteral("colorizationLevelSlider");
    // Five notches set 0.31 through 0.35.
    for (int value = 31; value <= 35; ++value) {
        notch(colorization, [value](Collage& c) { c.setColorizationLevel(value / 100.0); });
    }
    // 0.34 differs from the value before the run, so the run keeps its step.
    notch(colorization, [](Collage& c) { c.setColorizationLevel(0.34); });
    EXPECT_EQ(undoStack().count(), steps + 1);
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("Colorization"));
    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(controller->collage().dictionaryRepresentation(false), generated);
    ASSERT_TRUE(controller->redo());
    EXPECT_EQ(controller->collage().colorizationLevel(), 0.34);
    // Undoes back to the generated mosaic and ends the turn, so the next run also starts at the
    // count held in steps.
    ASSERT_TRUE(controller->undo());
    nextTurn();

    // The repeat distance comes back, but the tiles it dropped do not: the step stays and
    // gives them back.
    const QString spacing = QStringLiteral("duplicateSpacingField");
    const qint64 distance = controller->collage().duplicateSpacing();
    // Raising the distance drops the placed tiles.
    notch(spacing, [&](Collage& c) { c.setDuplicateSpacing(distance + 1); });
    // Setting the original distance back does not restore the tiles, so the step remains.
    notch(spacing, [&](Collage& c) { c.setDuplicateSpacing(distance); });
    EXPECT_EQ(undoStack().count(), steps + 1);
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("Repeat Distance"));
    // The placements stay empty after the distance is restored.
    EXPECT_TRUE(controller->collage().picturePositionsDictionary().empty());
    EXPECT_TRUE(document->isDocumentEdited());
    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(controller->collage().dictionaryRepresentation(false), generated);
    // Undo brings back the placements, and with them a mosaic that needs no regeneration.
    EXPECT_FALSE(controller->collage().needsMosaicReGeneration());
}

TEST_F(CollageCreatorUndoRun, ARunEndsWhenItsControlIsLeftOrAnotherTakesInputOrItGoesQuiet) {
    const QString colorization = QStringLiteral("colorizationLevelSlider");
    const QString overlay = QStringLiteral("mainImageOverlayLevelSlider");
    const auto colorize = [](double level) {
        return [level](Collage& c) { c.setColorizationLevel(level); };
    };
    // The fixture starts with an empty stack, so this notch makes step 1.
    notch(colorization, colorize(0.4));
    // Leaving another control ends nothing.
    controller->endUndoRun(overlay);
    // Still in the first run, which now holds 0.4 and 0.5.
    notch(colorization, colorize(0.5));
    EXPECT_EQ(undoStack().count(), 1);
    // The focus or the pointer leaving the control ends its run.
    controller->endUndoRun(colorization);
    // After the run ended, this notch starts step 2.
    notch(colorization, colorize(0.6));
    EXPECT_EQ(undoStack().count(), 2);
    // Input on another control, even one that changes nothing, ends it too.
    controller->continueUndoRun(overlay);
    // The turn ends on the overlay's input alone, which ends the colorization run.
    nextTurn();
    // A new run, step 3.
    notch(colorization, colorize(0.7));
    EXPECT_EQ(undoStack().count(), 3);

    // About a second without input ends it as well.
    auto* quiet = controller->findChild<QTimer*>(QStringLiteral("undoRunTimer"));
    // The quiet timer is found by its object name among the controller's children.
    ASSERT_NE(quiet, nullptr);
    // Still running from the last notch.
    EXPECT_TRUE(quiet->isActive());
    EXPECT_EQ(quiet->interval(), CollageCreatorController::kUndoRunQuietMs);
    // Joins step 3, which now holds 0.7 and 0.8.
    notch(colorization, colorize(0.8));
    EXPECT_EQ(undoStack().count(), 3);
    QSignalSpy ended(quiet, &QTimer::timeout);
    // Waits up to 30 s for the timer to fire after its kUndoRunQuietMs interval.
    ASSERT_TRUE(ended.wait(30000));
    // After the timeout this notch starts step 4.
    notch(colorization, colorize(0.9));
    EXPECT_EQ(undoStack().count(), 4);

    // Each step goes back to the value before its first notch.
    for (const double level : {0.8, 0.6, 0.5, Collage::kDefaultColorizationLevel}) {
        // Undo order: 0.9 goes back to 0.8, the 0.7–0.8 run to 0.6, 0.6 to 0.5, and the 0.4–0.5
        // run to the default.
        ASSERT_TRUE(controller->undo());
        EXPECT_EQ(controller->collage().colorizationLevel(), level);
    }
}

// The remove button with nothing selected adds no step; deleting a selected picture adds one.
TEST_F(CollageCreatorUndo, RemovingNothingIsNoStep) {
    addPictures(tilePictures(3));
    const int steps = undoStack().count();
    controller->removeImageButtonClicked();
    EXPECT_EQ(undoStack().count(), steps);
    // Selects the second of the three pictures.
    controller->librarySelection().select(controller->libraryModel().index(1),
                                          QItemSelectionModel::Select);
    controller->deleteImagesSelectedInCollectionView();
    EXPECT_EQ(undoStack().count(), steps + 1);
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("Remove Pictures"));
    EXPECT_EQ(controller->collage().images().size(), 2);
    // The count text follows the remaining two pictures.
    EXPECT_EQ(controller->imageCountText(), QStringLiteral("2 Tile Pictures"));
}

}  // namespace
}  // namespace quillon
