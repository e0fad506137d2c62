/*
 * Checks that undoSnapshotOf yields a collage of the same concrete class whose dictionary form and
 * other state match what a dictionaryRepresentation and setMyPropertiesFrom round trip gives, and
 * that taking the snapshot leaves the source unchanged. Each engine case builds a fresh collage.
 * fillLikeAnEditedMosaic loads it with mid-edit state, and expectSameStateOutsideTheDictionary
 * compares the state the dictionary does not carry, field by field. A separate test requires
 * copying properties between different collage classes to throw ProgrammerError.
 */
#include "base/programmererror.h"
#include "model/uniformdistances.h"
#include "mosaic/collagefactory.h"
#include "mosaic/gridcollage.h"
#include "mosaic/hexagoncollage.h"

#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace quillon {
namespace {

// Only alpha, gray and ra4 are set, and ra4 is half the gray level. For example, g = 3/7 gives ra4
// = 3/14.
ImageRGBInfo statistics(double g) {
    ImageRGBInfo info;
    info.a = 1.0;
    info.g = g;
    info.ra4 = g / 2.0;
    return info;
}

// A collage in the middle of editing: generated cells with crops, mirrors and distances, the
// selection held by a press and dragged, a colour set in HSV, pictures known beyond the library,
// text items and tile statistics (neither of which a snapshot keeps).
void fillLikeAnEditedMosaic(FixedGridCollage& collage) {
    collage.setWidth(3000);
    collage.setHeight(2000);
    collage.setRowCount(8);
    collage.setColumnCount(11);
    collage.setImages({"a", "b", "a"});
    collage.setMainImagePath("main");
    collage.setMainImage(QImage(8, 8, QImage::Format_RGB32));
    collage.setMainImagePanZoom(PanZoomPos(0.5, 0.4, 0.9));
    collage.setBackgroundColor(QColor::fromHsvF(0.3f, 0.7f, 0.6f, 0.8f));
    collage.setBackgroundIs(Collage::kBackgroundIsMainImage);
    collage.setCellSpacing(0.07);
    collage.setMainImageOverlayLevel(0.25);
    collage.setDuplicateSpacing(9);
    collage.setColorizationLevel(0.65);
    collage.setAllowCellMirroring(false);
    collage.setUseAllPictures(true);
    collage.setDoEdgeAnalysis(false);

    // Hexagon collages supply their own lattice order. For a grid, keys run row-major through
    // getDictPosIndexFromRowCountIndex, so 8 rows by 11 columns give 88 keys.
    std::vector<qint64> keys;
    if (const auto* hexagon = dynamic_cast<const HexagonCollage*>(&collage)) {
        keys = hexagon->cellKeysInLatticeOrder();
    } else {
        for (qint64 row = 0; row < collage.rowCount(); ++row) {
            for (qint64 column = 0; column < collage.columnCount(); ++column) {
                keys.push_back(GridCollage::getDictPosIndexFromRowCountIndex(row, column));
            }
        }
    }
    // n varies every cell's values. Odd n gets "a" and even n gets "b", every third cell is
    // mirrored, every fifth gets a pan-zoom with zoom -1, distances grow by 0.5 per cell, and gray
    // levels cycle with period 7. For example, n = 6 gives "b", mirrored, no pan-zoom, distances
    // from 3.0 and gray 6/7.
    qint64 n = 0;
    for (const qint64 key : keys) {
        Position cell(n % 2 ? "a" : "b");
        cell.setMirror(n % 3 == 0);
        if (n % 5 == 0) cell.setPanZoomValue(PanZoomPos(0.5, 0.5, -1));
        cell.setImageRiersemmaDiffWithCell(uniformDistances(double(n) * 0.5));
        collage.picturePositionsDictionary()[key] = cell;
        collage.backgroundImageAnalysisDict()[key] = statistics(double(n % 7) / 7.0);
        ++n;
    }
    collage.setNeedsMosaicReGeneration(false);
    // The "gone" entries name a picture outside setImages, so the comparison covers data kept for
    // pictures beyond the library.
    collage.md5ToPathsDictionary() = {{"a", "/pictures/a.jpg"}, {"gone", "/pictures/gone.jpg"}};
    collage.faceRectsDictionary() = {{"b", QRectF(0.2, 0.2, 0.3, 0.3)}, {"gone", QRectF()}};
    collage.imagePanZoomDictionary() = {{"a", PanZoomPos(0.5, 0.5, 1)},
                                        {"gone", PanZoomPos(0.1, 0.1, 0.2)}};
    // emplace makes the optional analysis dictionary present, so the has_value check in the
    // comparison compares a present value.
    collage.imageAnalysisDict().emplace();
    (*collage.imageAnalysisDict())["a"] = statistics(0.3);
    // Both importance structures hold only the first key, marked as placed.
    collage.cellArrayByImportance() = {keys.front()};
    collage.cellsPlacedInImportanceArray() = {{keys.front(), true}};
    collage.setHasCroppedImageNeedsMosaicReGeneration(true);
    collage.insertNsImage("a", QImage(4, 4, QImage::Format_RGB32));
    collage.addNewText();
    collage.addNewText();

    // A press on a filled cell and a drag: the selection, a held cursor and the mouse state.
    collage.setSelectedImagePosition(keys[keys.size() / 2]);
    collage.setDragging(true);
    collage.setInitialLocation(QPointF(10, 20));
    collage.setCurrentLocation(QPointF(30, 40));
    collage.setHandleBeingHeld(3);
    collage.setLockText(true);
    collage.setDrawFast(true);
}

// Everything a collage holds outside its dictionary, as far as the window can tell it apart.
void expectSameStateOutsideTheDictionary(const Collage& actual, const Collage& expected) {
    // Only the presence of the analysis dictionary is compared, not its contents.
    EXPECT_EQ(actual.imageAnalysisDict().has_value(), expected.imageAnalysisDict().has_value());
    EXPECT_EQ(actual.cellArrayByImportance(), expected.cellArrayByImportance());
    EXPECT_EQ(actual.cellsPlacedInImportanceArray(), expected.cellsPlacedInImportanceArray());
    EXPECT_EQ(actual.hasCroppedImageNeedsMosaicReGeneration(),
              expected.hasCroppedImageNeedsMosaicReGeneration());
    EXPECT_EQ(actual.textPositions().size(), expected.textPositions().size());
    EXPECT_EQ(actual.selectedTextPosition(), expected.selectedTextPosition());
    EXPECT_EQ(actual.dragging(), expected.dragging());
    EXPECT_EQ(actual.handleBeingHeld(), expected.handleBeingHeld());
    EXPECT_EQ(actual.lockText(), expected.lockText());
    EXPECT_EQ(actual.lockPictures(), expected.lockPictures());
    EXPECT_EQ(actual.initialLocation(), expected.initialLocation());
    EXPECT_EQ(actual.currentLocation(), expected.currentLocation());
    EXPECT_EQ(actual.pushedCursorCount(), expected.pushedCursorCount());
    EXPECT_EQ(actual.drawFast(), expected.drawFast());
    EXPECT_EQ(actual.doEdgeAnalysis(), expected.doEdgeAnalysis());
    // Images and the main image are compared by count and null-ness only, not by pixels.
    EXPECT_EQ(actual.nsImages().size(), expected.nsImages().size());
    EXPECT_EQ(actual.mainImage().isNull(), expected.mainImage().isNull());
    EXPECT_EQ(actual.pictureSource(), expected.pictureSource());
    EXPECT_EQ(actual.beingObserved(), expected.beingObserved());
    // Values the dictionary form would not tell apart.
    EXPECT_EQ(actual.backgroundColor(), expected.backgroundColor());
    EXPECT_EQ(actual.backgroundColor().spec(), expected.backgroundColor().spec());
    EXPECT_EQ(actual.picturePositionsDictionary(), expected.picturePositionsDictionary());
    EXPECT_EQ(actual.md5ToPathsDictionary(), expected.md5ToPathsDictionary());
    EXPECT_EQ(actual.faceRectsDictionary(), expected.faceRectsDictionary());
    EXPECT_EQ(actual.imagePanZoomDictionary(), expected.imagePanZoomDictionary());
}

// name labels the case in PrintTo and in the generated test name. make builds a fresh collage each
// time the test runs.
struct EngineCase {
    const char* name;
    std::function<std::unique_ptr<FixedGridCollage>()> make;
};

// googletest finds this overload by argument-dependent lookup and prints a parameter as its name
// instead of as raw bytes.
void PrintTo(const EngineCase& engine, std::ostream* out) { *out << engine.name; }

class UndoSnapshot : public ::testing::TestWithParam<EngineCase> {};

TEST_P(UndoSnapshot, HoldsExactlyWhatTheDictionaryRoundTripHolds) {
    std::unique_ptr<FixedGridCollage> collage = GetParam().make();
    fillLikeAnEditedMosaic(*collage);
    // The fill must have produced more than ten cells, or the per-cell patterns with periods 2, 3,
    // 5 and 7 would not all appear.
    ASSERT_GT(collage->picturePositionsDictionary().size(), 10u);
    const JsonObject dictionary = collage->dictionaryRepresentation(false);

    // The expected state is a new collage of the same type, built only from the dictionary.
    std::unique_ptr<Collage> roundTrip = getNewCollageFor(collage->collageType());
    ASSERT_TRUE(roundTrip->setMyPropertiesFrom(dictionary));
    std::unique_ptr<Collage> snapshot = undoSnapshotOf(*collage);
    ASSERT_TRUE(snapshot);
    // typeid on a dereferenced polymorphic object gives its dynamic type, so a snapshot made as a
    // different class fails here.
    EXPECT_EQ(typeid(*snapshot), typeid(*collage));

    EXPECT_EQ(snapshot->dictionaryRepresentation(false),
              roundTrip->dictionaryRepresentation(false));
    // The snapshot must also match the source's own dictionary, not just the round trip, so a
    // lossy round trip cannot hide a gap.
    EXPECT_EQ(snapshot->dictionaryRepresentation(false), dictionary);
    expectSameStateOutsideTheDictionary(*snapshot, *roundTrip);
    // Taking it left the collage as it was.
    EXPECT_EQ(collage->dictionaryRepresentation(false), dictionary);
    // The two texts added by the fill must still be on the source after the snapshot is taken.
    EXPECT_EQ(collage->textPositions().size(), 2u);
}

// The name generator uses each case's name, so results read as grid, circles and pointedHexagons.
INSTANTIATE_TEST_SUITE_P(
    Engines, UndoSnapshot,
    ::testing::Values(EngineCase{"grid",
                                 [] {
                                     auto grid = std::make_unique<GridCollage>();
                                     grid->setCellWByH(0.75);
                                     // The lambda returns the base unique_ptr so that all three
                                     // cases share the std::function's return type.
                                     return std::unique_ptr<FixedGridCollage>(std::move(grid));
                                 }},
                      EngineCase{"circles",
                                 [] {
                                     auto hexagon = std::make_unique<HexagonCollage>();
                                     hexagon->setShape(HexagonPosition::HexShapeCircle);
                                     return std::unique_ptr<FixedGridCollage>(std::move(hexagon));
                                 }},
                      EngineCase{"pointedHexagons",
                                 [] {
                                     auto hexagon = std::make_unique<HexagonCollage>();
                                     hexagon->setShape(HexagonPosition::HexShapePointedHexagon);
                                     return std::unique_ptr<FixedGridCollage>(std::move(hexagon));
                                 }}),
    [](const ::testing::TestParamInfo<EngineCase>& info) { return info.param.name; });

// Copying properties from a HexagonCollage into a GridCollage must throw rather than copy part of
// the state.
TEST(UndoSnapshotAcrossClasses, IsAProgrammerError) {
    GridCollage grid;
    HexagonCollage hexagon;
    EXPECT_THROW(grid.setMyPropertiesFromCollage(hexagon), ProgrammerError);
}

}  // namespace
}  // namespace quillon
