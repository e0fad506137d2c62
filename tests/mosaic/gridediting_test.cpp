/*
 * Checks editing of a grid collage through its mouse handlers and the arrangement export. Presses
 * should select or deselect tiles, keep the pushed-cursor count balanced and clear handle and text
 * selections. Drops should swap tiles together with their mirror flags and distances, recomputing
 * distances from colour records, or sampling the pictures when tile records are missing. Other
 * tests cover crops of the selected tile and the comma-separated arrangement. GridEditing fills a
 * 2 x 3 grid with pictures A to F and sends every event as on a 60 x 40 canvas, using drawing
 * coordinates whose y rises upward.
 */
#include "model/uniformdistances.h"
#include "mosaic/gridcollage.h"

#include <gtest/gtest.h>

#include <QImage>

#include <tuple>
#include <vector>

namespace quillon {
namespace {

using Grid = GridCollage;

qint64 key(qint64 row, qint64 column) {
    return Grid::getDictPosIndexFromRowCountIndex(row, column);
}

// Drawing coordinates of the centre of cell (row, column) on the 60 x 40 canvas.
QPointF centre(qint64 row, qint64 column) {
    // y counts up from the bottom, so the top row 0 has centre y 30 and row 1 has y 10; for
    // example, centre(1,2) is (50,10).
    return QPointF(double(column) * 20 + 10, double(1 - row) * 20 + 10);
}

// x 70 lies past the 60-wide canvas, so no cell is hit.
const QPointF kOutside(70, 10);

ImageRGBInfo colour(double r, double g, double b) {
    ImageRGBInfo info;
    info.a = 1.0;
    info.r = r;
    info.g = g;
    info.b = b;
    // Only the left-side parts are set, so the mirrored record differs from the original, as the
    // swap test checks.
    info.r0 = info.r2 = info.ra0 = info.ra3 = info.ra6 = r;  // a left-heavy record, so that
    info.g1 = info.g3 = info.ga2 = info.ga5 = info.ga8 = g;  // mirroring changes it
    return info;
}

// The record of a picture of one colour: every part has it.
ImageRGBInfo solidRecord(double r, double g, double b) {
    ImageRGBInfo info;
    info.a = 1.0;
    // Each tuple holds pointers to one part's red, green and blue, so the loop writes the same
    // colour into every part, 14 in all.
    for (auto [pr, pg, pb] : {std::tuple{&info.r, &info.g, &info.b},
                              {&info.r0, &info.g0, &info.b0},
                              {&info.r1, &info.g1, &info.b1},
                              {&info.r2, &info.g2, &info.b2},
                              {&info.r3, &info.g3, &info.b3},
                              {&info.ra0, &info.ga0, &info.ba0},
                              {&info.ra1, &info.ga1, &info.ba1},
                              {&info.ra2, &info.ga2, &info.ba2},
                              {&info.ra3, &info.ga3, &info.ba3},
                              {&info.ra4, &info.ga4, &info.ba4},
                              {&info.ra5, &info.ga5, &info.ba5},
                              {&info.ra6, &info.ga6, &info.ba6},
                              {&info.ra7, &info.ga7, &info.ba7},
                              {&info.ra8, &info.ga8, &info.ba8}}) {
        *pr = r;
        *pg = g;
        *pb = b;
    }
    return info;
}

// Screen pictures of one colour each.
class SolidSource : public CollagePictureSource {
public:
    // Every id other than "A" is blue, and the requested size is ignored; the complete-size image
    // is always null.
    QImage getDrawingSizeImage(const QString& id, qint64) override {
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(id == "A" ? Qt::red : Qt::blue);
        return image;
    }
    QImage getCompleteSizeImage(const QString&) override { return {}; }
};

// Computes the expected distances with the cell first and the tile second.
Position::Distances diffOf(const ImageRGBInfo& cell, const ImageRGBInfo& tile) {
    return cell.diffWithRiersmaWhole(tile);
}

// A 600 x 400 collage of 2 rows of 3 cells, filled with pictures A..F row by row, on a 60 x 40
// canvas.
class GridEditing : public ::testing::Test {
protected:
    // 600 x 400 with 2 rows gives 3 columns; picture i goes to row i / 3 and column i % 3 with
    // uniform distances i, so A carries 0 and E carries 4, which lets a swap show that distances
    // travel with their tiles.
    void SetUp() override {
        grid.setWidth(600);
        grid.setHeight(400);
        grid.changeRowCount(2);
        ASSERT_EQ(grid.columnCount(), 3);
        const QStringList ids = {"A", "B", "C", "D", "E", "F"};
        for (qint64 i = 0; i < 6; ++i) {
            Position position(ids[i]);
            position.setImageRiersemmaDiffWithCell(uniformDistances(double(i)));
            grid.picturePositionsDictionary()[key(i / 3, i % 3)] = position;
        }
        grid.setNeedsMosaicReGeneration(false);
    }
    // clickCount 2 stands for the second press of a double click.
    void press(const QPointF& pt, Qt::KeyboardModifiers modifiers = {}, int clickCount = 1) {
        grid.mouseDownAtPictureLayer(pt, 60, 40, modifiers, clickCount);
    }
    void release(const QPointF& pt) { grid.mouseUpAtPictureLayer(pt, 60, 40, {}); }
    // A drag is one press, one move event and one release.
    void drag(const QPointF& from, const QPointF& to) {
        press(from);
        grid.mouseDraggedAtPictureLayer(to, 60, 40, {});
        release(to);
    }
    // at() throws for a missing key rather than inserting an empty position.
    Position& at(qint64 row, qint64 column) {
        return grid.picturePositionsDictionary().at(key(row, column));
    }

    Grid grid;
};

// selectedBefore and selectedAfter are image keys, with -1 for none; cursorsPushed is the expected
// pushed-cursor count after the press.
struct PressCase {
    const char* name;
    qint64 selectedBefore;
    QPointF point;
    Qt::KeyboardModifiers modifiers;
    int clickCount;
    qint64 selectedAfter;
    int cursorsPushed;
};

class Press : public GridEditing, public ::testing::WithParamInterface<PressCase> {};

// The text selection and held handle are set first, so the test can check that the press clears
// the handle every time and ends the text selection only when it leaves a cursor pushed.
TEST_P(Press, SelectsAsTheClickSays) {
    const PressCase k = GetParam();
    grid.setSelectedImagePosition(k.selectedBefore);
    grid.setSelectedTextPosition(0);
    grid.setHandleBeingHeld(3);
    press(k.point, k.modifiers, k.clickCount);
    EXPECT_EQ(grid.selectedImagePosition(), k.selectedAfter);
    EXPECT_EQ(grid.pushedCursorCount(), k.cursorsPushed);
    EXPECT_EQ(grid.cursorShape(), k.cursorsPushed ? Qt::ClosedHandCursor : Qt::ArrowCursor);
    EXPECT_EQ(grid.handleBeingHeld(), Collage::kNoHandle);
    // Selecting a tile ends any text selection.
    EXPECT_EQ(grid.selectedTextPosition(), k.cursorsPushed ? -1 : 0);
}

// The second press of a double click keeps the earlier selection even over another tile and pushes
// no cursor, while a second press outside the canvas still deselects.
INSTANTIATE_TEST_SUITE_P(
    Cases, Press,
    ::testing::Values(
        PressCase{"SelectsATile", -1, centre(1, 2), {}, 1, key(1, 2), 1},
        PressCase{"ControlOnTheSelectedDeselects", key(0, 0), centre(0, 0), Qt::ControlModifier, 1,
                  -1, 0},
        PressCase{"ControlOnAnotherSelectsIt", key(0, 0), centre(0, 1), Qt::ControlModifier, 1,
                  key(0, 1), 1},
        PressCase{"OutsideDeselects", key(0, 0), kOutside, {}, 1, -1, 0},
        PressCase{"SecondPressOfADoubleClickKeeps", key(0, 0), centre(0, 1), {}, 2, key(0, 0), 0},
        PressCase{"SecondPressOutsideStillDeselects", key(0, 0), kOutside, {}, 2, -1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A press pushes one cursor and its release pops it; the double-click press pushes nothing, so its
// release must not pop.
TEST_F(GridEditing, DoubleClickKeepsTheCursorStackBalanced) {
    press(centre(0, 0), {}, 1);
    EXPECT_EQ(grid.pushedCursorCount(), 1);
    release(centre(0, 0));
    EXPECT_EQ(grid.pushedCursorCount(), 0);
    press(centre(0, 0), {}, 2);  // pushes nothing...
    release(centre(0, 0));       // ...so there is nothing to pop
    EXPECT_EQ(grid.pushedCursorCount(), 0);
    EXPECT_EQ(grid.cursorShape(), Qt::ArrowCursor);
    EXPECT_EQ(grid.selectedImagePosition(), key(0, 0));

    // A press whose release never came does not stack a second cursor.
    press(centre(0, 1));
    press(centre(0, 2));
    release(centre(0, 2));
    EXPECT_EQ(grid.pushedCursorCount(), 0);
}

// A, mirrored, is dropped on E: A keeps its mirror flag and its distances of 0, E returns
// unmirrored, the selection follows A to (1,1), and the drag ends with the cursor popped.
TEST_F(GridEditing, DroppingOnAnotherTileSwapsThemWithTheirDistances) {
    at(0, 0).setMirror(true);
    drag(centre(0, 0), centre(1, 1));
    EXPECT_EQ(at(1, 1).picture(), "A");
    EXPECT_TRUE(at(1, 1).mirror());
    EXPECT_EQ(at(1, 1).imageRiersemmaDiffWithCell(), uniformDistances(0.0));
    EXPECT_EQ(at(0, 0).picture(), "E");
    EXPECT_FALSE(at(0, 0).mirror());
    EXPECT_EQ(grid.selectedImagePosition(), key(1, 1));
    EXPECT_FALSE(grid.dragging());
    EXPECT_EQ(grid.pushedCursorCount(), 0);
}

// With cell and tile records present, distances are recomputed rather than carried over; A is
// mirrored, so its mirrored record is used at (0,1). emplace creates the tile-record map, which
// starts empty.
TEST_F(GridEditing, SwapRecomputesDistancesFromTheRecords) {
    grid.backgroundImageAnalysisDict()[key(0, 0)] = colour(0.1, 0.2, 0.3);
    grid.backgroundImageAnalysisDict()[key(0, 1)] = colour(0.9, 0.5, 0.1);
    grid.imageAnalysisDict().emplace();
    (*grid.imageAnalysisDict())["A"] = colour(0.8, 0.1, 0.4);
    (*grid.imageAnalysisDict())["B"] = colour(0.2, 0.7, 0.6);
    at(0, 0).setMirror(true);

    drag(centre(0, 0), centre(0, 1));
    const auto& cells = grid.backgroundImageAnalysisDict();
    const auto& tiles = *grid.imageAnalysisDict();
    EXPECT_EQ(at(0, 1).imageRiersemmaDiffWithCell(),
              diffOf(cells.at(key(0, 1)), tiles.at("A").getMirrorImageRGBInfo()));
    EXPECT_EQ(at(0, 0).imageRiersemmaDiffWithCell(), diffOf(cells.at(key(0, 0)), tiles.at("B")));
    // Confirms that the mirrored record differs, so the first expectation tells the mirrored
    // record apart from the plain one.
    EXPECT_NE(tiles.at("A").getMirrorImageRGBInfo(), tiles.at("A"));
}

// The red picture A lands on the red cell and blue B on the blue cell, so all 14 distances become
// 0 and replace the stale 99. Only the two sampled pictures get records.
TEST_F(GridEditing, SwapAfterReopeningSamplesTheMissingTileRecords) {
    // A reopened project: cell records and stale distances, but no tile records.
    SolidSource source;
    grid.setPictureSource(&source);
    grid.backgroundImageAnalysisDict()[key(0, 0)] = solidRecord(0, 0, 1);
    grid.backgroundImageAnalysisDict()[key(0, 1)] = solidRecord(1, 0, 0);
    ASSERT_FALSE(grid.imageAnalysisDict().has_value());
    at(0, 0).setImageRiersemmaDiffWithCell(uniformDistances(99.0));

    drag(centre(0, 0), centre(0, 1));  // the red tile A onto the red cell, blue B back
    ASSERT_EQ(at(0, 1).picture(), "A");
    for (const qint64 cell : {key(0, 0), key(0, 1)}) {
        const auto& diff = grid.picturePositionsDictionary().at(cell).imageRiersemmaDiffWithCell();
        ASSERT_TRUE(diff.has_value());
        ASSERT_EQ(diff->size(), 14u);
        for (const double d : *diff) EXPECT_NEAR(d, 0.0, 1e-9) << cell;
    }
    ASSERT_TRUE(grid.imageAnalysisDict().has_value());
    EXPECT_EQ(grid.imageAnalysisDict()->size(), 2u);
}

// SetUp runs again for each case, so every case starts from the original six tiles.
TEST_F(GridEditing, DropsThatMoveNothing) {
    struct Case {
        const char* name;
        QPointF from, to;
        bool emptySelected;
    };
    for (const Case& k : {Case{"on itself", centre(0, 0), centre(0, 0), false},
                          Case{"outside", centre(0, 0), kOutside, false},
                          Case{"empty selection", centre(0, 0), centre(0, 1), true}}) {
        SetUp();
        const auto before = grid.picturePositionsDictionary();
        press(k.from);
        // Emptying the pressed tile between press and release makes the drop move nothing; the
        // expected dictionary is the snapshot taken after emptying.
        if (k.emptySelected) at(0, 0) = Position();
        const auto emptied = grid.picturePositionsDictionary();
        release(k.to);
        EXPECT_EQ(grid.picturePositionsDictionary(), k.emptySelected ? emptied : before) << k.name;
        EXPECT_EQ(grid.selectedImagePosition(), key(0, 0)) << k.name;
        EXPECT_EQ(grid.pushedCursorCount(), 0) << k.name;
    }
}

TEST_F(GridEditing, CropOfTheSelectedTileChangesItsPictureEverywhere) {
    // With nothing selected, the crop changes nothing and sets no regeneration flag.
    grid.cropSelectedTo(PanZoomPos(0.5, 0.5, 0.4));  // nothing selected
    EXPECT_TRUE(grid.imagePanZoomDictionary().empty());
    EXPECT_FALSE(grid.hasCroppedImageNeedsMosaicReGeneration());

    grid.setSelectedImagePosition(key(1, 0));
    // The crop is stored under the picture id D, not the cell, so every cell showing D takes it,
    // and the mosaic is flagged for regeneration.
    grid.cropSelectedTo(PanZoomPos(0.5, 0.5, 0.4));
    EXPECT_EQ(grid.imagePanZoomDictionary().at("D"), PanZoomPos(0.5, 0.5, 0.4));
    EXPECT_TRUE(grid.hasCroppedImageNeedsMosaicReGeneration());
}

// ---- Arrangement ------------------------------------------------------------------------------

const char kHeader[] =
    "//Comma-separated picture arrangement\n"
    "//Rows are numbered starting from 1, where 1 is the topmost row\n"
    "//Columns are numbered starting from 1, where 1 is the leftmost column\n"
    "//Each row in the arrangement below is of the format - Row/Column,Image Path,Image Name\n";

// Rows and columns count from 1 with R1 at the top; the last field is the file name of the
// recorded path.
TEST_F(GridEditing, ArrangementListsEveryCellRowByRow) {
    for (const QString id : {"A", "B", "C", "D", "E", "F"}) {
        grid.md5ToPathsDictionary()[id] = "/photos/" + id + ".jpg";
    }
    EXPECT_EQ(grid.getCommaSeparatedArrangement(), QString(kHeader) +
                                                       "R1/C1,/photos/A.jpg,A.jpg\n"
                                                       "R1/C2,/photos/B.jpg,B.jpg\n"
                                                       "R1/C3,/photos/C.jpg,C.jpg\n"
                                                       "R2/C1,/photos/D.jpg,D.jpg\n"
                                                       "R2/C2,/photos/E.jpg,E.jpg\n"
                                                       "R2/C3,/photos/F.jpg,F.jpg\n");
}

TEST_F(GridEditing, ArrangementQuotesFieldsThatWouldBreakTheLine) {
    // Erasing (0,1) removes B, leaving five lines. The text after the header is split on R, which
    // none of these paths contain.
    grid.picturePositionsDictionary().erase(key(0, 1));
    grid.md5ToPathsDictionary()["A"] = "/photos/Paris, 2019/a.jpg";
    grid.md5ToPathsDictionary()["C"] = "/photos/the \"best\"/c,1.jpg";
    grid.md5ToPathsDictionary()["D"] = "/photos/two\nlines.jpg";
    const QString text = grid.getCommaSeparatedArrangement();
    const QStringList lines = text.mid(int(qstrlen(kHeader))).split("R", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    // Fields containing a comma, a quote or a newline are wrapped in quotes, with inner quotes
    // doubled; a.jpg has none of these, so it stays bare.
    EXPECT_EQ(lines[0], "1/C1,\"/photos/Paris, 2019/a.jpg\",a.jpg\n");
    EXPECT_EQ(lines[1], "1/C3,\"/photos/the \"\"best\"\"/c,1.jpg\",\"c,1.jpg\"\n");
    EXPECT_EQ(lines[2], "2/C1,\"/photos/two\nlines.jpg\",\"two\nlines.jpg\"\n");
    // A picture without a recorded path lists empty fields.
    EXPECT_EQ(lines[3], "2/C2,,\n");
}

// With no paths recorded, the explanation about older versions is returned. Once a path exists but
// a generation is required, the request to generate first is returned instead.
TEST_F(GridEditing, ArrangementExplainsWhyThereIsNone) {
    EXPECT_EQ(grid.getCommaSeparatedArrangement(),
              "//This mosaic was initially created using an older version of this software. It "
              "isn't possible to export picture arrangements of mosaics that were initially "
              "created using older versions of this software.");
    grid.md5ToPathsDictionary()["A"] = "/a.jpg";
    grid.requireMosaicReGeneration();
    EXPECT_EQ(grid.getCommaSeparatedArrangement(),
              "//Please generate the mosaic before you export the picture arrangement.");
}

}  // namespace
}  // namespace quillon
