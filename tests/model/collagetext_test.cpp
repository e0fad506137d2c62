/*
 * Checks how a collage handles its text items through a test engine: creating, copying, deleting
 * and restyling the selected item, keeping items observed along with the collage, leaving them out
 * of saved dictionaries, and routing presses, handle drags and snapping moves before anything
 * reaches the picture layer. TestCollage records picture-layer calls, so a test can see when a
 * press falls through. Its addItem builds a selected item whose centre and width are fractions of
 * the canvas. Drawing tests render onto a canvas from CollagePainter and read pixels back, so
 * their numbers depend on the test font, the y-up frame and the shadow scale.
 */
#include "model/collagepainter.h"
#include "testengine.h"
#include "texttestsupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace quillon {
namespace {

// Rotations are in radians; the rotate commands are checked against multiples of kPi / 180.
constexpr double kPi = std::numbers::pi;

// An engine without lattice that records what reaches its picture layer.
class TestCollage : public TestEngine {
public:
    // A 1000 x 1000 canvas makes pixels and fractions differ by exactly 1000, which the mouse
    // tests rely on: a press at (400, 300) hits an item centred at (0.4, 0.3).
    TestCollage() {
        setWidth(1000);
        setHeight(1000);
        setRowCount(1);
        setColumnCount(1);
    }
    // Each picture-layer hook only appends a label, so pictureCalls lists, in order, the presses,
    // drags and releases that the text layer let through.
    void mouseDownAtPictureLayer(const QPointF&, double, double, Qt::KeyboardModifiers,
                                 int) override {
        pictureCalls.append("down");
    }
    void mouseDraggedAtPictureLayer(const QPointF&, double, double,
                                    Qt::KeyboardModifiers) override {
        pictureCalls.append("drag");
    }
    void mouseUpAtPictureLayer(const QPointF&, double, double, Qt::KeyboardModifiers) override {
        pictureCalls.append("up");
    }

    // A new item in the test font at (x, y) of the canvas, width w; selected.
    TextPosition& addItem(const QString& content, double x, double y, double w,
                          double size = 30.0) {
        // addNewText appends the item and, unless text is locked, selects it, so the returned item
        // is also the one the selection commands act on.
        addNewText();
        TextPosition& t = textPositions().back();
        t.setContent(content);
        t.setFont(testFont(size));
        t.setCenter(QPointF(x, y));
        t.setTextWidth(w);
        return t;
    }

    // Holds "down", "drag" and "up" in call order; tests compare it with an expected list.
    QStringList pictureCalls;
};

// ---- Items and commands -------------------------------------------------------------------------

TEST(CollageText, NewItemsTakeTheStyleOfTheLastItem) {
    TestCollage c;
    // A 7200-wide canvas gives the first item size 144, while the 4500-wide one below keeps 64;
    // adding text also clears the picture selection.
    c.setWidth(7200);
    c.setSelectedImagePosition(3);
    EXPECT_EQ(c.addNewText(), 0);
    EXPECT_EQ(c.textPositions()[0].fontSize(), 144.0);
    EXPECT_EQ(c.selectedTextPosition(), 0);
    EXPECT_EQ(c.selectedImagePosition(), -1);

    // The next item copies red from item 0 because item 0 is the last item at this point.
    c.textPositions()[0].setColor(Qt::red);
    EXPECT_EQ(c.addNewText(), 1);
    EXPECT_EQ(c.textPositions()[1].color(), QColor(Qt::red));
    EXPECT_EQ(c.textPositions()[1].fontSize(), 144.0);
    c.textPositions()[1].setColor(Qt::blue);

    // The last item sets the style, not the selected one.
    c.setSelectedTextPosition(0);
    c.addNewText();
    EXPECT_EQ(c.textPositions()[2].color(), QColor(Qt::blue));

    // Up to 4500 pixels wide the first item keeps the default size; locked text is not selected.
    TestCollage narrow;
    narrow.setWidth(4500);
    // With text locked the item is still added, but the text selection stays at -1.
    narrow.setLockText(true);
    narrow.addNewText();
    EXPECT_EQ(narrow.textPositions()[0].fontSize(), 64.0);
    EXPECT_EQ(narrow.selectedTextPosition(), -1);
}

TEST(CollageText, CopyingTheSelectedItemKeepsThePictureSelection) {
    TestCollage c;
    // With no item selected nothing is copied: the call returns -1 and the list stays empty.
    EXPECT_EQ(c.addNewByCopyingSelectedText(), -1);
    EXPECT_TRUE(c.textPositions().empty());

    c.addItem("Hello", 0.5, 0.5, 0.2).setColor(Qt::green);
    // Unlike addNewText, copying keeps the picture selection, so image 7 stays selected while the
    // copy at index 1 becomes the text selection and its content gains the suffix " Copy".
    c.setSelectedImagePosition(7);
    EXPECT_EQ(c.addNewByCopyingSelectedText(), 1);
    EXPECT_EQ(c.textPositions()[1].content(), "Hello Copy");
    EXPECT_EQ(c.textPositions()[1].color(), QColor(Qt::green));
    EXPECT_EQ(c.selectedTextPosition(), 1);
    EXPECT_EQ(c.selectedImagePosition(), 7);
    // currentSelectedText reads and writes the selected item's content, here that of the copy.
    EXPECT_EQ(c.currentSelectedText(), "Hello Copy");
    c.setCurrentSelectedText("Changed");
    EXPECT_EQ(c.textPositions()[1].content(), "Changed");
}

TEST(CollageText, DeleteRemovesTheSelectedItemAndTheSelectedTile) {
    TestCollage c;
    EXPECT_FALSE(c.removeSelectedText());
    c.addItem("a", 0.2, 0.2, 0.1);
    c.addItem("b", 0.5, 0.5, 0.1);
    c.addItem("c", 0.8, 0.8, 0.1);
    c.setSelectedTextPosition(1);
    // Tile 4 holds a picture and is selected, so one delete has to act on both the text and the
    // picture selection.
    c.picturePositionsDictionary()[4] = Position("tile");
    c.setSelectedImagePosition(4);

    // Item b goes and the other two keep their order. The text selection resets to -1, and tile 4
    // stays in the dictionary as an empty Position rather than being erased.
    EXPECT_TRUE(c.removeSelectedTextOrPicture());
    ASSERT_EQ(c.textPositions().size(), 2u);
    EXPECT_EQ(c.textPositions()[0].content(), "a");
    EXPECT_EQ(c.textPositions()[1].content(), "c");
    EXPECT_EQ(c.selectedTextPosition(), -1);
    EXPECT_TRUE(c.picturePositionsDictionary().at(4).isEmpty());
    EXPECT_FALSE(c.removeSelectedText());

    // A stale index selects nothing.
    c.setSelectedTextPosition(5);
    EXPECT_EQ(c.selectedTextPositionObject(), nullptr);
    EXPECT_FALSE(c.removeSelectedText());
    EXPECT_EQ(c.textPositions().size(), 2u);
}

TEST(CollageText, FontSizeStepsGrowWithTheSize) {
    struct SizeCase {
        double size, larger, smaller;
    };
    // Each case starts from size, steps up once and, after a reset, down once. The size is cut to
    // a whole number first: 12.5 goes to 13 or 11, and 100.5 to 101 or 99. At 250 the step is 2,
    // size 1 does not drop below 1, and the maximum does not grow.
    for (const SizeCase s : {SizeCase{1, 2, 1}, SizeCase{12.5, 13, 11}, SizeCase{100, 101, 99},
                             SizeCase{100.5, 101, 99}, SizeCase{250, 252, 248},
                             SizeCase{TextPosition::kMaxFontSize, TextPosition::kMaxFontSize,
                                      TextPosition::kMaxFontSize - 163}}) {
        TestCollage c;
        c.addItem("x", 0.5, 0.5, 0.2, s.size);
        c.increaseFontSize();
        EXPECT_EQ(c.selectedTextPositionObject()->fontSize(), s.larger) << s.size;
        // Restoring the start size makes the decrease start from the same value as the increase.
        c.selectedTextPositionObject()->setFontSize(s.size);
        c.decreaseFontSize();
        EXPECT_EQ(c.selectedTextPositionObject()->fontSize(), s.smaller) << s.size;
    }
}

TEST(CollageText, CommandsActOnTheSelectedItemOnly) {
    TestCollage c;
    // Width 0.9 leaves room for sizeToFitSelected to shrink the box later.
    TextPosition& t = c.addItem("Some words to fit", 0.5, 0.5, 0.9);

    struct AlignmentCase {
        qint64 segment, alignment, index;
    };
    // Segments 1 and 2 map to alignments 2 and 1, while 0 and 3 map to themselves;
    // indexOfAlignment gives the segment back.
    for (const AlignmentCase a : {AlignmentCase{0, 0, 0}, AlignmentCase{1, 2, 1},
                                  AlignmentCase{2, 1, 2}, AlignmentCase{3, 3, 3}}) {
        c.setTextAlignment(a.segment);
        EXPECT_EQ(t.alignment(), a.alignment);
        EXPECT_EQ(c.indexOfAlignment(), a.index);
    }
    // Out-of-range segments 4 and -1 are ignored, so alignment 3 from the last case remains.
    c.setTextAlignment(4);
    c.setTextAlignment(-1);
    EXPECT_EQ(t.alignment(), 3);
    // An alignment outside the four known values reports segment 0.
    t.setAlignment(9);
    EXPECT_EQ(c.indexOfAlignment(), 0);

    // Each step is one degree, and anticlockwise is positive: two steps anticlockwise and one
    // clockwise leave kPi / 180.
    c.rotateTextAntiClockWise();
    c.rotateTextAntiClockWise();
    c.rotateTextClockWise();
    EXPECT_DOUBLE_EQ(t.rotation(), kPi / 180);
    c.rotateTextTo0();
    EXPECT_EQ(t.rotation(), 0.0);

    // Fitting shrinks the box from 0.9 to the width the words need.
    c.sizeToFitSelected();
    EXPECT_LT(t.textWidth(), 0.9);

    // Nothing selected: nothing changes.
    c.removeAllSelections();
    // The item's JSON dictionary is compared before and after, so any change the commands below
    // make to a property it records fails the test.
    const JsonObject before = t.getJsonDictionary();
    c.setTextAlignment(1);
    c.increaseFontSize();
    c.decreaseFontSize();
    c.rotateTextClockWise();
    c.sizeToFitSelected();
    c.setCurrentSelectedText("no");
    EXPECT_EQ(t.getJsonDictionary(), before);
    // With nothing selected the alignment index falls back to 0 and the selected text reads as
    // empty.
    EXPECT_EQ(c.indexOfAlignment(), 0);
    EXPECT_EQ(c.currentSelectedText(), "");
}

TEST(CollageText, TheClickToEditHintShowsForUnselectedUnlockedItems) {
    TestCollage c;
    // The hint needs an item that is neither selected nor locked; having no items, a selected item
    // or locked text all hide it.
    EXPECT_FALSE(c.showClickOnTextToEditLabel());
    c.addItem("x", 0.5, 0.5, 0.2);
    EXPECT_FALSE(c.showClickOnTextToEditLabel());
    EXPECT_TRUE(c.textInDrawingViewSelected());
    c.removeAllTextSelections();
    EXPECT_TRUE(c.showClickOnTextToEditLabel());
    c.setLockText(true);
    EXPECT_FALSE(c.showClickOnTextToEditLabel());
}

// ---- Observation, settings copies and the project dictionary -----------------------------------

TEST(CollageText, ItemsAreObservedWithTheCollage) {
    TestCollage c;
    RecordingObserver observer;
    // One item exists before observation starts and one is added after, so both ways into
    // observation are checked.
    c.addItem("before", 0.5, 0.5, 0.2);
    c.startObservingProperties(&observer);
    c.addItem("after", 0.5, 0.5, 0.2);
    EXPECT_TRUE(c.textPositions()[0].beingObserved());
    EXPECT_TRUE(c.textPositions()[1].beingObserved());

    observer.events.clear();
    observer.items.clear();
    // Raising the font of the selected item, the second one, sends two events; the first is a
    // textWill for the font key.
    c.increaseFontSize();
    ASSERT_EQ(observer.events.size(), 2u);
    EXPECT_EQ(observer.events[0].kind, "textWill");
    EXPECT_EQ(observer.events[0].key, "font");
    EXPECT_EQ(observer.items[0], &c.textPositions()[1]);

    // A new layout takes copies of the items, observed as that collage is.
    TestCollage unobserved;
    // The copies follow the observation state of the collage that receives them, not that of the
    // source.
    unobserved.copyCommonSettings(c);
    ASSERT_EQ(unobserved.textPositions().size(), 2u);
    EXPECT_FALSE(unobserved.textPositions()[0].beingObserved());
    RecordingObserver other;
    TestCollage next;
    next.startObservingProperties(&other);
    next.copyCommonSettings(c);
    // A change on a copy reaches only the observer of next; the source observer still holds just
    // its two earlier events.
    next.textPositions()[0].setOpacity(0.5);
    EXPECT_EQ(other.events.size(), 2u);
    EXPECT_EQ(observer.events.size(), 2u);

    // Items that close the gap of a removed one stay observed.
    c.addItem("third", 0.5, 0.5, 0.2);
    // Removing item 0 moves the others down one place, and they must stay observed afterwards.
    c.setSelectedTextPosition(0);
    ASSERT_TRUE(c.removeSelectedText());
    EXPECT_TRUE(c.textPositions()[0].beingObserved());
    EXPECT_TRUE(c.textPositions()[1].beingObserved());

    // Stopping observation on the collage reaches each remaining item.
    c.stopObservingProperties(&observer);
    EXPECT_FALSE(c.textPositions()[0].beingObserved());
    EXPECT_FALSE(c.textPositions()[1].beingObserved());
}

TEST(CollageText, ProjectsAndSnapshotsCarryNoItems) {
    TestCollage plain;
    TestCollage withText;
    withText.addItem("x", 0.5, 0.5, 0.2);
    withText.removeAllSelections();
    // Both kinds of representation, chosen by actual, come out equal with and without an item, so
    // the item adds nothing to either dictionary.
    for (bool actual : {true, false}) {
        JsonObject a = plain.dictionaryRepresentation(actual);
        JsonObject b = withText.dictionaryRepresentation(actual);
        EXPECT_EQ(a, b);
    }

    withText.addItem("y", 0.5, 0.5, 0.2);
    // Loading the dictionary of a collage without items clears the present item and its selection,
    // and still reports success.
    ASSERT_TRUE(withText.setMyPropertiesFrom(plain.dictionaryRepresentation(true)));
    EXPECT_TRUE(withText.textPositions().empty());
    EXPECT_EQ(withText.selectedTextPosition(), -1);
}

// ---- Mouse
// ------------------------------------------------------------------------------------------

TEST(CollageTextMouse, APressSelectsTheTopmostItemAndCoversThePictures) {
    TestCollage c;
    c.addItem("under", 0.5, 0.5, 0.2);
    c.addItem("over", 0.5, 0.5, 0.2);
    // Both items are unselected and tile 2 is selected, so the press itself has to pick the item
    // and drop the picture selection.
    c.removeAllTextSelections();
    c.setSelectedImagePosition(2);

    // Both items cover (500, 500); the later one, index 1, is on top and wins. The press pushes a
    // closed-hand cursor that the release pops again, and the picture layer hears nothing.
    c.mouseDownAt(QPointF(500, 500), 1000, 1000, Qt::NoModifier, 1);
    EXPECT_EQ(c.selectedTextPosition(), 1);
    EXPECT_EQ(c.selectedImagePosition(), -1);
    EXPECT_EQ(c.cursorShape(), Qt::ClosedHandCursor);
    c.mouseUpAt(QPointF(500, 500), 1000, 1000, Qt::NoModifier);
    EXPECT_EQ(c.pushedCursorCount(), 0);
    EXPECT_TRUE(c.pictureCalls.isEmpty());

    // A plain press keeps it selected; a Control-press lets it go and the pictures get the press.
    c.mouseDownAt(QPointF(500, 500), 1000, 1000, Qt::NoModifier, 1);
    c.mouseUpAt(QPointF(500, 500), 1000, 1000, Qt::NoModifier);
    EXPECT_EQ(c.selectedTextPosition(), 1);
    // Control on the selected item deselects it and forwards the press, and no cursor is left
    // pushed.
    c.mouseDownAt(QPointF(500, 500), 1000, 1000, Qt::ControlModifier, 1);
    EXPECT_EQ(c.selectedTextPosition(), -1);
    EXPECT_EQ(c.pushedCursorCount(), 0);
    EXPECT_EQ(c.pictureCalls, QStringList({"down"}));

    // The second press of a double click selects nothing; a press beside the items deselects.
    c.mouseDownAt(QPointF(500, 500), 1000, 1000, Qt::NoModifier, 2);
    EXPECT_EQ(c.selectedTextPosition(), -1);
    c.setSelectedTextPosition(0);
    c.mouseDownAt(QPointF(50, 50), 1000, 1000, Qt::NoModifier, 1);
    EXPECT_EQ(c.selectedTextPosition(), -1);
    // The Control-press, the double click and the miss each forwarded one press; the two plain
    // presses on the items forwarded none.
    EXPECT_EQ(c.pictureCalls, QStringList({"down", "down", "down"}));
}

TEST(CollageTextMouse, AHandleChangesTheWidthAlongTheItemsOwnAxis) {
    // drag is the pointer move in canvas pixels after the press; widthChange is the expected
    // change of textWidth as a fraction of the 1000-pixel canvas.
    struct HandleCase {
        double rotation;
        bool right;
        QPointF drag;
        double widthChange;
    };
    // Traces: a 10-pixel pull outward on either handle adds 0.01, since the width grows by the
    // drag distance while the centre stays put. Pulling the left handle right by 10 takes 0.01
    // away and ignores the vertical 7. At a quarter turn the item's own axis runs along canvas y,
    // so (0, 10) widens it. A 900-pixel push inward stops at width 0.001.
    for (const HandleCase h : {HandleCase{0.0, true, QPointF(10, 0), 0.01},
                               HandleCase{0.0, false, QPointF(-10, 0), 0.01},
                               HandleCase{0.0, false, QPointF(10, 7), -0.01},
                               HandleCase{kPi / 2, true, QPointF(0, 10), 0.01},
                               HandleCase{0.0, true, QPointF(-900, 0), 0.001 - 0.2}}) {
        TestCollage c;
        TextPosition& t = c.addItem("x", 0.5, 0.5, 0.2);
        t.setRotation(h.rotation);
        // The frame edge at y = 0 in the item's own coordinates is where the handle is; the item's
        // transformation maps it to canvas pixels, so the press lands on the handle at any
        // rotation.
        const QRectF frame = TextPosition::getDrawingBoundaryRectFromActualBoundaryRect(
            t.getBoundaryRect(1000, 1000, 1000, false));
        const QPointF handle = t.getTransformationMatrix(1000, 1000)
                                   .map(QPointF(h.right ? frame.right() : frame.left(), 0.0));

        c.mouseDownAt(handle, 1000, 1000, Qt::NoModifier, 1);
        // The right and left handles report 5 and 4; the cursor is horizontal when unrotated and
        // vertical at a quarter turn.
        EXPECT_EQ(c.handleBeingHeld(), h.right ? 5 : 4);
        EXPECT_EQ(c.cursorShape(), h.rotation == 0.0 ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        c.mouseDraggedAt(handle + h.drag, 1000, 1000, Qt::NoModifier);
        EXPECT_NEAR(t.textWidth(), 0.2 + h.widthChange, 1e-9);
        EXPECT_EQ(t.center(), QPointF(0.5, 0.5));
        c.mouseUpAt(handle + h.drag, 1000, 1000, Qt::NoModifier);
        // After the release the held-handle value is 15 again and the cursor stack is empty.
        EXPECT_EQ(c.handleBeingHeld(), 15);
        EXPECT_EQ(c.pushedCursorCount(), 0);
    }
}

TEST(CollageTextMouse, ADragMovesTheItemAndSnapsToTheMiddle) {
    TestCollage c;
    TextPosition& t = c.addItem("x", 0.4, 0.3, 0.2);
    // The press at (400, 300) is the item's centre; the drag moves it by (50, 30) pixels, that is
    // by (0.05, 0.03).
    c.mouseDownAt(QPointF(400, 300), 1000, 1000, Qt::NoModifier, 1);
    c.mouseDraggedAt(QPointF(450, 330), 1000, 1000, Qt::NoModifier);
    EXPECT_NEAR(t.center().x(), 0.45, 1e-12);
    EXPECT_NEAR(t.center().y(), 0.33, 1e-12);
    EXPECT_TRUE(c.draggingText());
    EXPECT_FALSE(c.constrainingText());

    // Within 0.005 of the middle it snaps, and stays while steps are small.
    c.mouseDraggedAt(QPointF(497, 330), 1000, 1000, Qt::NoModifier);
    EXPECT_EQ(t.center().x(), 0.5);
    EXPECT_TRUE(c.constrainingText());
    EXPECT_EQ(c.constrainingTextXPosArray(), std::vector<double>{0.5});
    // Each move adds the pointer's step to the current, snapped centre. 0.5 + 0.004 = 0.504 is
    // still within reach and snaps back, while 0.5 + 0.006 = 0.506 escapes and the guide goes
    // away.
    c.mouseDraggedAt(QPointF(501, 330), 1000, 1000, Qt::NoModifier);
    EXPECT_EQ(t.center().x(), 0.5);
    c.mouseDraggedAt(QPointF(507, 330), 1000, 1000, Qt::NoModifier);
    EXPECT_NEAR(t.center().x(), 0.506, 1e-12);
    EXPECT_FALSE(c.constrainingText());

    // The release ends the drag and clears the guides.
    c.mouseUpAt(QPointF(507, 330), 1000, 1000, Qt::NoModifier);
    EXPECT_FALSE(c.draggingText());
    EXPECT_TRUE(c.constrainingTextXPosArray().empty());
    EXPECT_EQ(c.pushedCursorCount(), 0);

    // A canvas without size moves nothing.
    c.mouseDownAt(QPointF(507, 330), 0, 0, Qt::NoModifier, 1);
    c.mouseDraggedAt(QPointF(600, 330), 0, 0, Qt::NoModifier);
    // With zero width and height the only check is that the centre does not become infinite or
    // NaN.
    EXPECT_TRUE(std::isfinite(t.center().x()));
    c.mouseUpAt(QPointF(600, 330), 0, 0, Qt::NoModifier);
}

// proposed is the centre offered for the selected item and expected the centre given back; xGuides
// and yGuides are the guide lines the collage should record, in canvas fractions.
struct SnapCase {
    const char* name;
    double selectedRotation, otherRotation;
    QPointF proposed, expected;
    std::vector<double> xGuides, yGuides;
};

class Snapping : public ::testing::TestWithParam<SnapCase> {};

TEST_P(Snapping, CentresSnapToCentresAndEdgesToLikeEdges) {
    const SnapCase s = GetParam();
    TestCollage c;
    // The other item sits at (0.3, 0.9) with width 0.2, so its edges are at 0.2 and 0.4; the
    // selected item has width 0.1, so its half-width is 0.05.
    c.addItem("other", 0.3, 0.9, 0.2).setRotation(s.otherRotation);
    c.addItem("selected", 0.7, 0.7, 0.1).setRotation(s.selectedRotation);
    // Only the snap calculation runs here, with no mouse event.
    const QPointF result = c.constrainTextForNewCenter(s.proposed);
    EXPECT_NEAR(result.x(), s.expected.x(), 1e-12);
    EXPECT_NEAR(result.y(), s.expected.y(), 1e-12);
    EXPECT_EQ(c.constrainingText(), !s.xGuides.empty() || !s.yGuides.empty());
    ASSERT_EQ(c.constrainingTextXPosArray().size(), s.xGuides.size());
    for (std::size_t i = 0; i < s.xGuides.size(); ++i) {
        EXPECT_NEAR(c.constrainingTextXPosArray()[i], s.xGuides[i], 1e-12);
    }
    EXPECT_EQ(c.constrainingTextYPosArray(), s.yGuides);
}

// Traces: leftEdges puts the left edge at 0.252 - 0.05 = 0.202, which snaps to 0.2 and moves the
// centre to 0.25. rightEdges puts the right edge at 0.402, which snaps to 0.4, giving centre 0.35.
// leftToRightNever has its left edge at 0.402 beside the other's right edge at 0.4, yet it does
// not move. A rotated selected item snaps only by its centre, here y 0.503 to the middle 0.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, Snapping,
    ::testing::Values(
        SnapCase{"middle", 0, 0, {0.503, 0.7}, {0.5, 0.7}, {0.5}, {}},
        SnapCase{"outOfReach", 0, 0, {0.506, 0.7}, {0.506, 0.7}, {}, {}},
        SnapCase{"otherCentre", 0, 0, {0.297, 0.902}, {0.3, 0.9}, {0.3}, {0.9}},
        SnapCase{"leftEdges", 0, 0, {0.252, 0.7}, {0.25, 0.7}, {0.2}, {}},
        SnapCase{"rightEdges", 0, 0, {0.352, 0.7}, {0.35, 0.7}, {0.4}, {}},
        SnapCase{"leftToRightNever", 0, 0, {0.452, 0.7}, {0.452, 0.7}, {}, {}},
        SnapCase{"rotatedSnapsToCentresOnly", 0.1, 0, {0.252, 0.503}, {0.252, 0.5}, {}, {0.5}},
        SnapCase{"rotatedOtherHasNoEdges", 0, 0.1, {0.252, 0.7}, {0.252, 0.7}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Drawing ------------------------------------------------------------------------------------

QImage render(TestCollage& c, bool actual, int w = 400, int h = 200) {
    // Draws only the text layer onto a fresh w x h canvas. actual asks for the exported look;
    // false gives the on-screen one with selection frame and guides.
    QImage canvas = CollagePainter::makeCanvas(QSize(w, h));
    QPainter painter(&canvas);
    CollagePainter::setUpBand(painter, h, 0.0);
    c.drawYourTextOnCurrentContext(painter, w, h, actual);
    return canvas;
}

// The rows (or columns) of the image that hold dark, opaque ink, and how many dark pixels each
// has.
std::vector<int> inkPerRow(const QImage& image, bool columns) {
    // columns swaps the scan so a turned glyph is read column by column. A pixel counts as ink
    // when nearly opaque (alpha over 200) and dark (HSV value under 60). Lines without ink are
    // dropped, so front() is the first inked line.
    const int lines = columns ? image.width() : image.height();
    const int length = columns ? image.height() : image.width();
    std::vector<int> counts;
    for (int i = 0; i < lines; ++i) {
        int n = 0;
        for (int j = 0; j < length; ++j) {
            const QColor p = image.pixelColor(columns ? i : j, columns ? j : i);
            if (p.alpha() > 200 && p.value() < 60) ++n;
        }
        if (n > 0) counts.push_back(n);
    }
    return counts;
}

TEST(CollageTextDrawing, TextStandsUprightAndTurnsCounterClockwise) {
    // A T: its bar is the widest run of ink, at the top when upright, at the left a quarter turn
    // counter-clockwise.
    for (double rotation : {0.0, kPi / 2}) {
        TestCollage c;
        c.setWidth(400);
        c.setHeight(200);
        TextPosition& t = c.addItem("T", 0.5, 0.5, 0.2, 80);
        t.setDrawShadows(false);
        t.setRotation(rotation);
        const QImage image = render(c, true);
        // Upright, the bar of the T is in the first inked row; after a quarter turn anticlockwise
        // it is in the first inked column. More than 20 inked lines show the glyph was drawn, and
        // the bar must hold over three times the ink of the last line, which belongs to the stem.
        const std::vector<int> ink = inkPerRow(image, rotation != 0.0);
        ASSERT_GT(ink.size(), 20u);
        EXPECT_GT(ink.front(), 3 * ink.back()) << rotation;
    }
}

TEST(CollageTextDrawing, TheBoxCastsItsShadowDownTheCanvasAndExportsShowNoFrame) {
    TestCollage c;
    c.setWidth(400);
    c.setHeight(200);
    TextPosition& t = c.addItem("Mm", 0.5, 0.5, 0.3, 40);
    // A fully opaque box, a shadow offset only in y and no blur make the shadow a sharp band
    // outside one edge.
    t.setTextBackgroundOpacity(1.0);
    t.setYShadowOffsetScale(-0.5);
    t.setXShadowOffsetScale(0.0);
    t.setShadowRadiusBlurScale(0.0);
    // The rect is relative to the item's centre, the middle of the 400 x 200 canvas, so a device
    // column is 200 + x and a device row 100 - y. The margin adds 2.5 % of width plus height.
    const QRectF r = t.getBoundaryRect(400, 400, 200, true);
    const double margin = 0.025 * (r.width() + r.height());
    // Device rows of the box's upper and lower edges (the canvas is drawn y upwards).
    const int top = int(std::floor(100 - r.bottom() - margin));
    const int bottom = int(std::ceil(100 - r.top() + margin));

    const QImage exported = render(c, true);
    // Just inside the upper edge the exported box is white.
    EXPECT_EQ(exported.pixelColor(200, top + 1), QColor(Qt::white));
    // The shadow falls 0.5 * 30 * 400 / 2400 = 2.5 units below, none above.
    EXPECT_GT(exported.pixelColor(200, bottom + 1).alpha(), 40);
    EXPECT_EQ(exported.pixelColor(200, top - 2).alpha(), 0);
    // Nothing beside the box: no frame, no handles.
    EXPECT_EQ(exported.pixelColor(int(200 + r.right() + 8), 100).alpha(), 0);

    // On screen the selection frame shows there.
    const QImage screen = render(c, false);
    // The frame is sought in a five-pixel band around the column 8 units right of the box, on row
    // 90.
    const int frameColumn = int(std::lround(200 + r.right() + 8));
    int framePixels = 0;
    for (int x = frameColumn - 2; x <= frameColumn + 2; ++x) {
        framePixels += screen.pixelColor(x, 100 - 10).alpha() > 0;
    }
    EXPECT_GT(framePixels, 0);

    // With the shadows off nothing falls below the box.
    t.setDrawShadows(false);
    // The same pixel below the box is clear once shadows are off, so the ink seen there earlier
    // was the shadow.
    EXPECT_EQ(render(c, true).pixelColor(200, bottom + 1).alpha(), 0);
}

TEST(CollageTextDrawing, GuidesShowWhileADragSnaps) {
    TestCollage c;
    c.setWidth(400);
    c.setHeight(200);
    // The item's centre (0.4, 0.8) is pixel (160, 160) on the 400 x 200 canvas. Dragging to 199
    // gives x 0.4975, within 0.005 of the middle, so the item snaps and the guide lies at x = 200.
    c.addItem("x", 0.4, 0.8, 0.1).setDrawShadows(false);
    c.mouseDownAt(QPointF(160, 160), 400, 200, Qt::NoModifier, 1);
    c.mouseDraggedAt(QPointF(199, 160), 400, 200, Qt::NoModifier);
    ASSERT_TRUE(c.constrainingText());
    // Looks for the yellow guide near row 5 in both columns, 199 and 200, that the line at x = 200
    // may cover.
    const auto guideAt = [](const QImage& image) {
        return image.pixelColor(199, 5).rgb() == QColor(Qt::yellow).rgb() ||
               image.pixelColor(200, 5).rgb() == QColor(Qt::yellow).rgb();
    };
    EXPECT_TRUE(guideAt(render(c, false)));
    EXPECT_FALSE(guideAt(render(c, true)));
    c.mouseUpAt(QPointF(199, 160), 400, 200, Qt::NoModifier);
    EXPECT_FALSE(guideAt(render(c, false)));
}

TEST(CollageTextDrawing, TheRenderEntryDrawsNoText) {
    TestCollage plain;
    TestCollage withText;
    withText.addItem("Text", 0.5, 0.5, 0.5, 100).setTextBackgroundOpacity(1.0);
    // This entry gives the same image with or without an opaque text item, so it draws no text.
    const auto draw = [](const Collage& c) {
        QImage canvas = CollagePainter::makeCanvas(QSize(100, 100));
        QPainter painter(&canvas);
        CollagePainter::setUpBand(painter, 100, 0.0);
        c.drawYourselfOnCurrentContext(painter, 100, 100, 0, 100, true, 0, 100, nullptr);
        return canvas;
    };
    EXPECT_EQ(draw(withText), draw(plain));
}

}  // namespace
}  // namespace quillon
