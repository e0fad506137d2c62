/*
 * Tests how a collage reacts to edits of its size, orientation, picture library, main picture,
 * selection, mouse events and drops from the library. It uses a fake engine whose cells lie side
 * by side, one unit wide, and which logs what the collage calls on it. Each test builds a fresh
 * FakeEngine, usually fills its five cells with generate(), makes one change and checks what
 * survives: the lattice, the cells, the selection and the flag that asks for a new generation. A
 * Source answers the picture-store calls, handing back one known picture and failing on text
 * files, so main-picture imports can succeed or fail on demand.
 */
#include "model/fixedgridcollage.h"
#include "model/gridposition.h"
#include "model/pvcollagesize.h"
#include "model/testengine.h"
#include "model/uniformdistances.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QStringList>

#include <vector>

namespace quillon {
namespace {

// An engine whose cell k lies at x in [k, k + 1), y in [0, 1); it records what the collage
// sends it.
class FakeEngine : public TestEngine {
public:
    // Starts with a 2 × 5 lattice, so a test that later sees one row knows the recount ran.
    FakeEngine() {
        setRowCount(2);
        setColumnCount(5);
    }
    qint64 ptLiesIn(const QPointF& pt, double, double) const override {
        // Truncating x picks the cell: x = 1.5 gives key 1. The x < 0 check below matters because
        // truncation also maps x in (-1, 0) to key 0.
        const qint64 key = qint64(pt.x());
        const auto cell = picturePositionsDictionary().find(key);
        // Reports no cell (-1) while a generation is pending, off the unit-high strip, at a key
        // with no entry, or on an empty cell.
        if (needsMosaicReGeneration() || pt.x() < 0 || pt.y() < 0 || pt.y() >= 1 ||
            cell == picturePositionsDictionary().end() || cell->second.isEmpty()) {
            return -1;
        }
        return key;
    }
    Position getBrandNewPosition() const override { return GridPosition(); }
    // Keeps the number of cells as a lattice one row high, so a recount is visible.
    void autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(bool keep) override {
        // The flag is logged so tests can check that the collage asked to keep the previous cell
        // count; 2 × 5 becomes 1 × 10.
        recounts.push_back(keep);
        const qint64 cells = rowCount() * columnCount();
        setRowCount(1);
        setColumnCount(cells);
    }
    void mouseDownAtPictureLayer(const QPointF&, double, double, Qt::KeyboardModifiers,
                                 int clickCount) override {
        // Logs the click count, so a double click reads "down2"; selecting selectOnDown mimics the
        // picture layer taking the press.
        calls.append(QString("down%1").arg(clickCount));
        if (selectOnDown >= 0) setSelectedImagePosition(selectOnDown);
    }
    void mouseDraggedAtPictureLayer(const QPointF&, double, double,
                                    Qt::KeyboardModifiers) override {
        calls.append("drag");
    }
    void mouseUpAtPictureLayer(const QPointF&, double, double, Qt::KeyboardModifiers) override {
        calls.append("up");
        // With deselectOnUp the release drops the selection, so the collage hands control to the
        // text layer.
        if (deselectOnUp) setSelectedImagePosition(-1);
    }
    void mouseMovedAtPictureLayer(const QPointF&, double, double, Qt::KeyboardModifiers) override {
        calls.append("move");
    }
    // Logs each cell whose difference the collage asks to recompute.
    void updateRiersemmsaDiffForCell(qint64 key) override { updatedCells.push_back(key); }

    // Fills cells 0..4 with the library's pictures "a".."e" as a finished generation would.
    void generate() {
        setImages({"a", "b", "c", "d", "e"});
        for (qint64 k = 0; k < 5; ++k) picturePositionsDictionary()[k] = Position(images()[k]);
        setNeedsMosaicReGeneration(false);
    }

    // Keep flags from each recount, in call order.
    std::vector<bool> recounts;
    // Picture-layer events in arrival order.
    QStringList calls;
    std::vector<qint64> updatedCells;
    // Cell the press selects; -1 leaves the selection alone.
    qint64 selectOnDown = -1;
    bool deselectOnUp = false;
};

class Source : public CollagePictureSource {
public:
    QImage getDrawingSizeImage(const QString&, qint64) override { return {}; }
    QImage getCompleteSizeImage(const QString& id) override {
        // Only the id "stored" has a picture, a 4 × 3 green one; any other id yields a null image.
        if (id != "stored") return {};
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::green);
        return image;
    }
    Result<QString> addImageFromPath(const QString& path, qint64 width, qint64 height, qint64 count,
                                     bool saveLarge) override {
        // Records every argument as text so a test can compare the whole call at once.
        asked = {path, QString::number(width), QString::number(height), QString::number(count),
                 saveLarge ? "large" : "small"};
        // A .txt path fails with an error whose message the main-picture test checks; any other
        // path is stored under the id "stored".
        if (path.endsWith(".txt")) return Error{"Not a picture", "The file is no picture."};
        return QString("stored");
    }
    QStringList asked;
};

// ---- Size and orientation -------------------------------------------------------------------

struct OrientationCase {
    // orientation is the requested value; recounted says whether the change should have restarted
    // the mosaic.
    qint64 width, height, orientation, expectWidth, expectHeight;
    bool recounted;
};

class Orientation : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(Orientation, SwapsOnlyWhenTheCollageIsTheOtherWayRound) {
    const OrientationCase c = GetParam();
    FakeEngine collage;
    collage.setWidth(c.width);
    collage.setHeight(c.height);
    collage.generate();
    collage.setSelectedImagePosition(2);

    // Every orientation request clears the selection, even when the dimensions stay.
    collage.setOrientation(c.orientation);
    EXPECT_EQ(collage.width(), c.expectWidth);
    EXPECT_EQ(collage.height(), c.expectHeight);
    EXPECT_EQ(collage.selectedImagePosition(), -1);
    // Only a swap empties the cells, flags a regeneration and asks for one recount that keeps the
    // cell number; the row count of 1 comes from the fake's recount.
    EXPECT_EQ(collage.needsMosaicReGeneration(), c.recounted);
    EXPECT_EQ(collage.picturePositionsDictionary().empty(), c.recounted);
    EXPECT_EQ(collage.recounts, c.recounted ? std::vector<bool>{true} : std::vector<bool>{});
    EXPECT_EQ(collage.rowCount(), c.recounted ? 1 : 2);
}

// Orientation 1 yields the taller shape and 0 the wider one; a square collage, or the value 2,
// keeps its size.
INSTANTIATE_TEST_SUITE_P(Cases, Orientation,
                         ::testing::Values(OrientationCase{7200, 5400, 1, 5400, 7200, true},
                                           OrientationCase{7200, 5400, 0, 7200, 5400, false},
                                           OrientationCase{5400, 7200, 0, 7200, 5400, true},
                                           OrientationCase{5400, 7200, 1, 5400, 7200, false},
                                           OrientationCase{3000, 3000, 1, 3000, 3000, false},
                                           OrientationCase{7200, 5400, 2, 7200, 5400, false}));

struct SizeCase {
    qint64 width, height;
    PVCollageSize size;
    qint64 expectWidth, expectHeight;
};

class CollageSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(CollageSize, KeepsTheOrientationUnlessTheSizeSaysOtherwiseAndAlwaysStartsAfresh) {
    const SizeCase c = GetParam();
    FakeEngine collage;
    collage.setWidth(c.width);
    collage.setHeight(c.height);
    collage.generate();
    collage.setSelectedImagePosition(1);

    // The requested 3000 × 2000 is turned to match the current orientation, so a 5400 × 7200
    // collage becomes 2000 × 3000, while a square one takes the size as given.
    ASSERT_TRUE(collage.setCollageSizeTo(c.size));
    EXPECT_EQ(collage.width(), c.expectWidth);
    EXPECT_EQ(collage.height(), c.expectHeight);
    EXPECT_EQ(collage.resolution(), c.size.resolution());
    EXPECT_EQ(collage.selectedImagePosition(), -1);
    EXPECT_TRUE(collage.needsMosaicReGeneration());
    EXPECT_TRUE(collage.picturePositionsDictionary().empty());
    // Every size change empties the cells and recounts once with the cell number kept.
    EXPECT_EQ(collage.recounts, std::vector<bool>{true});
}

// The two sizes differ only in the fifth argument; the portrait case using kFixed shows that with
// it set the size applies as given.
const PVCollageSize kFree(3000, 2000, PVCollageSize::UnitPixels, 240, false, {});
const PVCollageSize kFixed(3000, 2000, PVCollageSize::UnitPixels, 240, true, {});

INSTANTIATE_TEST_SUITE_P(Cases, CollageSize,
                         ::testing::Values(SizeCase{5400, 7200, kFree, 2000, 3000},
                                           SizeCase{3000, 3000, kFree, 3000, 2000},
                                           SizeCase{7200, 5400, kFree, 3000, 2000},
                                           SizeCase{5400, 7200, kFixed, 3000, 2000},
                                           // The same size again still empties the cells.
                                           SizeCase{3000, 2000, kFree, 3000, 2000}));

TEST(CollageSize, TheCustomSizeCommandEntryChangesNothing) {
    FakeEngine collage;
    collage.generate();
    // The custom-size entry returns false and leaves the 7200-wide default size, the cells and the
    // lattice untouched.
    EXPECT_FALSE(collage.setCollageSizeTo(PVCollageSize::customSizeCommandEntry()));
    EXPECT_EQ(collage.width(), 7200);
    EXPECT_FALSE(collage.needsMosaicReGeneration());
    EXPECT_TRUE(collage.recounts.empty());
}

TEST(CopyCommonSettings, CopiesTheDesignButNotTheLibraryLatticeOrCells) {
    FakeEngine from;
    from.generate();
    from.setBackgroundColor(Qt::blue);
    from.setMainImagePath("main");
    QImage main(2, 2, QImage::Format_RGB32);
    from.setMainImage(main);
    from.setMainImagePanZoom(PanZoomPos(0.5, 0.5, 0.5));
    from.setBackgroundIs(Collage::kBackgroundIsNone);
    from.setWidth(1000);
    from.setHeight(2000);
    from.setResolution(72);
    from.setCellSpacing(0.15);
    from.setMainImageOverlayLevel(0.4);
    from.setAllowCellMirroring(false);
    from.setUseAllPictures(true);
    from.setDuplicateSpacing(7);
    from.setColorizationLevel(0.9);
    from.setDoEdgeAnalysis(false);
    from.setRowCount(9);

    // Every setting made on from, except doEdgeAnalysis, the library, the cells and the row count,
    // is expected on to.
    FakeEngine to;
    to.copyCommonSettings(from);
    EXPECT_EQ(to.backgroundColor(), QColor(Qt::blue));
    EXPECT_EQ(to.mainImagePath(), "main");
    // Equal cache keys mean to holds the same image data as from, not an image drawn anew.
    EXPECT_EQ(to.mainImage().cacheKey(), main.cacheKey());
    EXPECT_EQ(to.mainImagePanZoom(), PanZoomPos(0.5, 0.5, 0.5));
    EXPECT_EQ(to.backgroundIs(), Collage::kBackgroundIsNone);
    EXPECT_EQ(to.width(), 1000);
    EXPECT_EQ(to.height(), 2000);
    EXPECT_EQ(to.resolution(), 72);
    EXPECT_EQ(to.cellSpacing(), 0.15);
    EXPECT_EQ(to.mainImageOverlayLevel(), 0.4);
    EXPECT_FALSE(to.allowCellMirroring());
    EXPECT_TRUE(to.useAllPictures());
    EXPECT_EQ(to.duplicateSpacing(), 7);
    EXPECT_EQ(to.colorizationLevel(), 0.9);

    // doEdgeAnalysis keeps to's default true, and to gets neither the library, the cells nor
    // from's nine rows.
    EXPECT_TRUE(to.doEdgeAnalysis());
    EXPECT_TRUE(to.images().isEmpty());
    EXPECT_TRUE(to.picturePositionsDictionary().empty());
    EXPECT_EQ(to.rowCount(), 2);
    EXPECT_TRUE(to.needsMosaicReGeneration());
}

// ---- The picture library ----------------------------------------------------------------------

TEST(AddPictures, AppendsEveryIdAndMergesTheMaps) {
    FakeEngine collage;
    collage.generate();
    QImage image(3, 3, QImage::Format_RGB32);
    // The ids are appended as given, so "a", already present, and "x" twice all land in the list;
    // the picture map keeps one entry per id.
    collage.addPictures({"a", "x", "x"}, {{"a", image}, {"x", image}}, {{"x", "/x.jpg"}},
                        {{"x", QRectF(0.1, 0.1, 0.2, 0.2)}},
                        std::map<QString, PanZoomPos>{{"x", PanZoomPos(0.5, 0.5, 1)}});
    EXPECT_EQ(collage.images(), QStringList({"a", "b", "c", "d", "e", "a", "x", "x"}));
    EXPECT_EQ(collage.nsImages().count("x"), 1u);
    EXPECT_EQ(collage.md5ToPathsDictionary().at("x"), "/x.jpg");
    EXPECT_EQ(collage.faceRectsDictionary().at("x"), QRectF(0.1, 0.1, 0.2, 0.2));
    EXPECT_EQ(collage.imagePanZoomDictionary().at("x"), PanZoomPos(0.5, 0.5, 1));
    // New ids empty the existing cells and flag a regeneration.
    EXPECT_TRUE(collage.needsMosaicReGeneration());
    EXPECT_TRUE(collage.picturePositionsDictionary().empty());

    // No ids: only the paths merge, the mosaic stays.
    collage.generate();
    // The new path overwrites the one the first call stored for "x".
    collage.addPictures({}, {}, {{"x", "/moved/x.jpg"}}, {});
    EXPECT_EQ(collage.md5ToPathsDictionary().at("x"), "/moved/x.jpg");
    EXPECT_FALSE(collage.needsMosaicReGeneration());
    EXPECT_EQ(collage.images().size(), 5);
}

TEST(RemovePictures, CellsGoOnlyWhenAFilledCellShowsARemovedPicture) {
    FakeEngine collage;
    collage.generate();
    // A sixth picture at index 5 that no cell shows.
    collage.setImages({"a", "b", "c", "d", "e", "spare"});
    collage.insertNsImage("spare", QImage(1, 1, QImage::Format_RGB32));
    collage.md5ToPathsDictionary()["spare"] = "/spare.jpg";
    collage.picturePositionsDictionary()[4] = Position();  // "e" is in no filled cell
    collage.setSelectedImagePosition(1);

    // Indices 5 and 4 remove "spare" and "e"; the repeated 5, the out-of-range 99 and -1 remove
    // nothing more.
    collage.removePictures({5, 4, 5, 99, -1});
    EXPECT_EQ(collage.images(), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(collage.nsImages().count("spare"), 0u);
    // The path record of a removed picture stays while its image is dropped.
    EXPECT_EQ(collage.md5ToPathsDictionary().count("spare"), 1u);
    // Since neither removed picture fills a cell, all five cells stay, yet the selection is still
    // cleared.
    EXPECT_FALSE(collage.needsMosaicReGeneration());
    EXPECT_EQ(collage.picturePositionsDictionary().size(), 5u);
    EXPECT_EQ(collage.selectedImagePosition(), -1);

    collage.removePictures({});
    EXPECT_EQ(collage.images().size(), 4);

    // Index 1 is "b", which cell 1 shows, so the whole mosaic restarts.
    collage.removePictures({1});
    EXPECT_EQ(collage.images(), QStringList({"a", "c", "d"}));
    EXPECT_TRUE(collage.needsMosaicReGeneration());
    EXPECT_TRUE(collage.picturePositionsDictionary().empty());
}

// Pictures a design names that are gone empty only the cells that show them; the rest of the
// mosaic stays as it was, crops included, and needs no new generation.
TEST(RemoveMissingPictures, EmptyOnlyTheCellsThatShowThem) {
    FakeEngine collage;
    collage.generate();
    // A second cell beyond the generated five also shows "b", so more than one cell must be
    // emptied.
    collage.picturePositionsDictionary()[5] = Position("b");
    collage.picturePositionsDictionary()[1].setPanZoomValue(PanZoomPos(0.3, 0.4, 0.5));
    collage.picturePositionsDictionary()[2].setPanZoomValue(PanZoomPos(0.6, 0.4, 0.5));
    collage.picturePositionsDictionary()[2].setMirror(true);
    collage.insertNsImage("b", QImage(1, 1, QImage::Format_RGB32));
    const CellMap<Position> before = collage.picturePositionsDictionary();

    // 99 names no picture and is passed over; only "b" goes.
    collage.removeMissingPictures({1, 99});
    EXPECT_EQ(collage.images(), QStringList({"a", "c", "d", "e"}));
    EXPECT_EQ(collage.nsImages().count("b"), 0u);
    EXPECT_FALSE(collage.needsMosaicReGeneration());
    ASSERT_EQ(collage.picturePositionsDictionary().size(), 6u);
    // Cells 1 and 5, which showed "b", must now be default records, while cell 2 keeps its crop
    // and mirror.
    for (const auto& [key, cell] : before) {
        const Position& now = collage.picturePositionsDictionary().at(key);
        if (cell.picture() == "b") {
            EXPECT_EQ(now, Position()) << key;
        } else {
            EXPECT_EQ(now, cell) << key;
        }
    }
}

// ---- The main picture ------------------------------------------------------------------------

TEST(MainPicture, AFailedImportKeepsTheCurrentMainPicture) {
    FakeEngine collage;
    Source source;
    collage.setPictureSource(&source);
    collage.setImages({"a", "b"});
    // Loading by id takes the 4 × 3 image the source holds for "stored".
    collage.setBackgroundImageByMd5("stored");
    const QImage before = collage.mainImage();
    ASSERT_FALSE(before.isNull());

    // A failed import returns the source's error and leaves path and image as they were; the equal
    // cache key shows the very same image remains.
    const Status failed = collage.setBackgroundImageByPath("/notes.txt");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "The file is no picture.");
    EXPECT_EQ(collage.mainImagePath(), "stored");
    EXPECT_EQ(collage.mainImage().cacheKey(), before.cacheKey());

    collage.setMainImagePath("old");
    // The source gets the collage's 7200 × 5400 default size, a count of 2 and a request for the
    // large copy; the returned id replaces the path "old".
    ASSERT_TRUE(collage.setBackgroundImageByPath("/photo.jpg"));
    EXPECT_EQ(source.asked, QStringList({"/photo.jpg", "7200", "5400", "2", "large"}));
    EXPECT_EQ(collage.mainImagePath(), "stored");
    EXPECT_EQ(collage.mainImage().size(), QSize(4, 3));

    // An id the store lacks leaves no image; without a source nothing can be stored.
    collage.setBackgroundImageByMd5("unknown");
    // The id is kept even though the store has no picture for it.
    EXPECT_EQ(collage.mainImagePath(), "unknown");
    EXPECT_TRUE(collage.mainImage().isNull());
    collage.setPictureSource(nullptr);
    // With no source the import fails and the path stays.
    EXPECT_FALSE(collage.setBackgroundImageByPath("/photo.jpg"));
    EXPECT_EQ(collage.mainImagePath(), "unknown");
}

TEST(MainPicture, CroppingStartsTheMosaicAfresh) {
    FakeEngine collage;
    collage.generate();
    // Setting the crop of the main picture empties every cell.
    collage.cropMainPhotoToPanZoom(PanZoomPos(0.4, 0.5, 0.5));
    EXPECT_EQ(collage.mainImagePanZoom(), PanZoomPos(0.4, 0.5, 0.5));
    EXPECT_TRUE(collage.picturePositionsDictionary().empty());
}

// ---- Deleting, mouse routing and dropping -----------------------------------------------------

TEST(RemoveSelected, DeleteEmptiesTheSelectedCellAndKeepsThePicture) {
    FakeEngine collage;
    collage.generate();
    // Nothing is selected after generate(), so Delete reports false.
    EXPECT_FALSE(collage.removeSelectedTextOrPicture());  // nothing selected

    Position cell("c");
    cell.setMirror(true);
    cell.setImageRiersemmaDiffWithCell(uniformDistances(1.0));
    collage.picturePositionsDictionary()[2] = cell;
    collage.setSelectedImagePosition(2);
    EXPECT_TRUE(collage.removeSelectedTextOrPicture());
    // The cell becomes a default record, losing its mirror flag and difference too; the library
    // and the other cells stay and no regeneration is asked for.
    EXPECT_EQ(collage.picturePositionsDictionary().at(2), Position());
    EXPECT_EQ(collage.images().size(), 5);
    EXPECT_EQ(collage.picturePositionsDictionary().at(3), Position("d"));
    EXPECT_FALSE(collage.needsMosaicReGeneration());

    // The cell is empty now: a second Delete removes nothing.
    EXPECT_FALSE(collage.removeSelectedTextOrPicture());
}

struct LockCase {
    bool lockPictures, lockText;
    QStringList expectedCalls;
};

class MouseRouting : public ::testing::TestWithParam<LockCase> {};

TEST_P(MouseRouting, ThePictureLayerGetsEventsUnlessLocked) {
    FakeEngine collage;
    collage.setLockPictures(GetParam().lockPictures);
    collage.setLockText(GetParam().lockText);
    // A click count of 2 should reach the picture layer as "down2".
    collage.mouseDownAt(QPointF(1, 2), 10, 10, Qt::NoModifier, 2);
    collage.mouseDraggedAt(QPointF(3, 4), 10, 10, Qt::NoModifier);
    collage.mouseUpAt(QPointF(5, 6), 10, 10, Qt::NoModifier);
    // Locking pictures keeps every event from the picture layer; locking text alone changes
    // nothing here.
    EXPECT_EQ(collage.calls, GetParam().expectedCalls);
    // Locations are tracked whatever the locks: after the release the previous point is the drag
    // point and the current one the release point.
    EXPECT_EQ(collage.initialLocation(), QPointF(1, 2));
    EXPECT_EQ(collage.previousLocation(), QPointF(3, 4));
    EXPECT_EQ(collage.currentLocation(), QPointF(5, 6));
}

INSTANTIATE_TEST_SUITE_P(Locks, MouseRouting,
                         ::testing::Values(LockCase{false, false, {"down2", "drag", "up"}},
                                           LockCase{true, false, {}},
                                           LockCase{false, true, {"down2", "drag", "up"}},
                                           LockCase{true, true, {}}));

TEST(MouseRouting, TheTextLayerTakesOnlyWhatThePictureLayerLetGo) {
    FakeEngine collage;
    collage.selectOnDown = 3;
    // The picture layer selects cell 3 on this press, so the text layer must neither select text
    // nor grab a handle.
    collage.mouseDownAt(QPointF(3.5, 0.5), 10, 10, Qt::NoModifier);
    EXPECT_EQ(collage.selectedTextPosition(), -1);
    EXPECT_EQ(collage.handleBeingHeld(), Collage::kNoHandle);

    // A selected picture keeps the drag: the text layer never sees it.
    collage.mouseDraggedAt(QPointF(4, 0.5), 10, 10, Qt::NoModifier);
    EXPECT_FALSE(collage.draggingText());

    // Deselected by the release, the picture layer hands over to the text layer.
    collage.deselectOnUp = true;
    // A handle held at release time must be let go once the up reaches the text layer.
    collage.setHandleBeingHeld(3);
    collage.mouseUpAt(QPointF(4, 0.5), 10, 10, Qt::NoModifier);
    EXPECT_EQ(collage.handleBeingHeld(), Collage::kNoHandle);

    // Without a selection a drag reaches the text layer first, then the pictures.
    collage.calls.clear();
    collage.mouseDraggedAt(QPointF(1, 1), 10, 10, Qt::NoModifier);
    EXPECT_TRUE(collage.draggingText());
    // The picture layer still gets the drag after the text layer took it.
    EXPECT_EQ(collage.calls, QStringList({"drag"}));

    // Moves count inside the canvas only, its edges included.
    collage.calls.clear();
    // Only (0, 0) and (10, 10) lie within the 10 × 10 canvas.
    for (const QPointF& pt : {QPointF(0, 0), QPointF(10, 10), QPointF(-0.1, 5), QPointF(5, 10.1)})
        collage.mouseMovedAt(pt, 10, 10, Qt::NoModifier);
    EXPECT_EQ(collage.calls, QStringList({"move", "move"}));
}

TEST(DropFromLibrary, ReplacesTheCellUnderThePointerWithAFreshRecord) {
    FakeEngine collage;
    collage.generate();
    Position cropped("b");
    cropped.setPanZoomValue(PanZoomPos(0.5, 0.5, 0.5));
    cropped.setMirror(true);
    cropped.setImageRiersemmaDiffWithCell(uniformDistances(2.0));
    collage.picturePositionsDictionary()[1] = cropped;
    collage.setSelectedImagePosition(4);

    // x = 1.5 on a 5 × 1 canvas hits cell 1; library index 3 is "d".
    EXPECT_TRUE(collage.imageDraggedFromImagesCollectionViewAt(QPointF(1.5, 0.5), 5, 1, 3));
    // The dropped picture gets a fresh record, so the old crop, mirror and difference are gone;
    // the cell's difference is recomputed once and the selection moves to it.
    EXPECT_EQ(collage.picturePositionsDictionary().at(1), Position("d"));
    EXPECT_EQ(collage.updatedCells, std::vector<qint64>{1});
    EXPECT_EQ(collage.selectedImagePosition(), 1);
}

TEST(DropFromLibrary, IsIgnoredWhilePendingOutsideTheCellsOrForAStrangeIndex) {
    FakeEngine collage;
    collage.generate();
    collage.setSelectedImagePosition(4);
    const auto cells = collage.picturePositionsDictionary();

    // x = 7.5 lands on key 7, which has no cell.
    EXPECT_FALSE(collage.imageDraggedFromImagesCollectionViewAt(QPointF(7.5, 0.5), 5, 1, 0));
    // Index 5 lies past the five library pictures, and -1 before them.
    EXPECT_FALSE(collage.imageDraggedFromImagesCollectionViewAt(QPointF(1.5, 0.5), 5, 1, 5));
    EXPECT_FALSE(collage.imageDraggedFromImagesCollectionViewAt(QPointF(1.5, 0.5), 5, 1, -1));
    // With a generation pending, the fake's ptLiesIn reports no cell.
    collage.setNeedsMosaicReGeneration(true);
    EXPECT_FALSE(collage.imageDraggedFromImagesCollectionViewAt(QPointF(1.5, 0.5), 5, 1, 0));

    // None of the refused drops may touch the cells, the selection or the difference updates.
    EXPECT_EQ(collage.picturePositionsDictionary(), cells);
    EXPECT_EQ(collage.selectedImagePosition(), 4);
    EXPECT_TRUE(collage.updatedCells.empty());
}

}  // namespace
}  // namespace quillon
