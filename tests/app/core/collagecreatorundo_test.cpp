#include "controllertestsupport.h"

#include "mosaic/hexagoncollage.h"

namespace quillon {
namespace {

using testing::ControllerTest;

using CollageCreatorUndo = ControllerTest;

TEST_F(CollageCreatorUndo, ChangesBeforeACheckpointAreOneStepNamedByTheFirstCommand) {
    Collage& collage = controller->collage();
    const qint64 spacingBefore = collage.duplicateSpacing();
    const double colorizationBefore = collage.colorizationLevel();
    controller->makeDocumentDirty(QStringLiteral("First"));
    collage.setDuplicateSpacing(spacingBefore + 2);
    controller->makeDocumentDirty(QStringLiteral("Second"));
    collage.setColorizationLevel(0.8);
    EXPECT_EQ(undoStack().count(), 1);
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("First"));
    EXPECT_TRUE(document->isDocumentEdited());

    nextTurn();
    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(controller->collage().duplicateSpacing(), spacingBefore);
    EXPECT_EQ(controller->collage().colorizationLevel(), colorizationBefore);
    EXPECT_FALSE(document->isDocumentEdited());
    ASSERT_TRUE(controller->redo());
    EXPECT_EQ(controller->collage().duplicateSpacing(), spacingBefore + 2);
    EXPECT_EQ(controller->collage().colorizationLevel(), 0.8);
}

TEST_F(CollageCreatorUndo, EachTurnOfTheEventLoopIsAStepAndAtMostFifteenAreKept) {
    for (int i = 0; i < 20; ++i) {
        controller->collage().setBackgroundColor(QColor::fromHsv(i * 15, 200, 200));
        nextTurn();
        EXPECT_LE(undoStack().count(), ProjectDocument::kLevelsOfUndo);
    }
    EXPECT_EQ(undoStack().count(), ProjectDocument::kLevelsOfUndo);
    int undone = 0;
    while (controller->undo()) ++undone;
    EXPECT_EQ(undone, ProjectDocument::kLevelsOfUndo);
    // The oldest steps were dropped: the colour of the fifth change is as far back as it goes.
    EXPECT_EQ(controller->collage().backgroundColor().rgba(),
              QColor::fromHsv(4 * 15, 200, 200).rgba());
    // The clean state fell off the stack, so the document stays edited.
    EXPECT_TRUE(document->isDocumentEdited());
}

TEST_F(CollageCreatorUndo, ObservedSettingsRunTheirPostProcessing) {
    prepareGeneratableCollage();
    controller->generateMosaicLayout();
    waitForJob();
    ASSERT_FALSE(controller->collage().needsMosaicReGeneration());

    int canvasRedraws = 0;
    QObject::connect(controller, &CollageCreatorController::onscreenDrawingViewNeedsDisplay,
                     [&] { ++canvasRedraws; });
    // A colour needs only a redraw.
    controller->collage().setBackgroundColor(Qt::red);
    EXPECT_GT(canvasRedraws, 0);
    EXPECT_FALSE(controller->collage().needsMosaicReGeneration());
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
        ASSERT_TRUE(controller->undo());  // back to the generated mosaic
        ASSERT_FALSE(controller->collage().needsMosaicReGeneration()) << c.key;
        nextTurn();
        c.change(controller->collage());
        EXPECT_TRUE(controller->collage().needsMosaicReGeneration()) << c.key;
        EXPECT_TRUE(controller->collage().picturePositionsDictionary().empty()) << c.key;
        nextTurn();
    }
}

TEST_F(CollageCreatorUndo, UndoOfAPatternChangeGivesTheGridBackWithoutReadingTheStore) {
    prepareGeneratableCollage();
    generate();
    const JsonObject gridDesign = controller->collage().dictionaryRepresentation(false);
    ASSERT_FALSE(controller->collage().picturePositionsDictionary().empty());
    const qint64 mainPictureKey = controller->collage().mainImage().cacheKey();

    controller->changeCollageType(2);
    ASSERT_EQ(controller->collage().collageType(), QStringLiteral("hexagon"));
    EXPECT_EQ(controller->selectedCollageTypeIndex(), 2);
    EXPECT_EQ(controller->settingsStack()[1], SettingsBox::HexagonLayoutControls);
    EXPECT_EQ(controller->collage().images().size(), 12);
    EXPECT_TRUE(controller->collage().needsMosaicReGeneration());
    // Choosing the pattern shown already is no step.
    const int steps = undoStack().count();
    controller->changeCollageType(2);
    EXPECT_EQ(undoStack().count(), steps);
    nextTurn();

    const int drawingBefore = store->drawingImageRequests;
    const int completeBefore = store->completeImageRequests;
    ASSERT_TRUE(controller->undo());
    EXPECT_TRUE(dynamic_cast<GridCollage*>(&controller->collage()));
    EXPECT_EQ(controller->collage().dictionaryRepresentation(false), gridDesign);
    EXPECT_EQ(controller->settingsStack()[1], SettingsBox::GridLayoutControls);
    // The very same pixels: nothing was decoded again.
    EXPECT_EQ(controller->collage().mainImage().cacheKey(), mainPictureKey);
    ASSERT_TRUE(controller->redo());
    EXPECT_TRUE(dynamic_cast<HexagonCollage*>(&controller->collage()));
    EXPECT_EQ(store->drawingImageRequests, drawingBefore);
    EXPECT_EQ(store->completeImageRequests, completeBefore);
}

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
        controller->mouseDraggedInBounds(bounds, at(100 + 40 * i, 100 + 30 * i));
    }
    nextTurn();
    controller->mouseUpInBounds(bounds, at(300, 250));
    nextTurn();
    EXPECT_EQ(undoStack().count(), steps + 1);
    EXPECT_NE(controller->collage().dictionaryRepresentation(false), before);
    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(controller->collage().dictionaryRepresentation(false), before);
}

TEST_F(CollageCreatorUndo, RemovingNothingIsNoStep) {
    addPictures(tilePictures(3));
    const int steps = undoStack().count();
    controller->removeImageButtonClicked();
    EXPECT_EQ(undoStack().count(), steps);
    controller->librarySelection().select(controller->libraryModel().index(1),
                                          QItemSelectionModel::Select);
    controller->deleteImagesSelectedInCollectionView();
    EXPECT_EQ(undoStack().count(), steps + 1);
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("Remove Pictures"));
    EXPECT_EQ(controller->collage().images().size(), 2);
    EXPECT_EQ(controller->imageCountText(), QStringLiteral("2 Tile Pictures"));
}

}  // namespace
}  // namespace quillon
