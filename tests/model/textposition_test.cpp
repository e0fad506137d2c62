/*
 * Exercises TextPosition, a text item whose centre and box width are fractions of the canvas and
 * whose drawn sizes scale with the canvas width passed in. Items come from item(), which injects a
 * random source from sequence() so the starting centre is fixed, and use the test font so widths,
 * line heights and font choices repeat. The groups cover defaults and copies, setter validation,
 * values for the text panel, writing and reading the project dictionary, measuring the boundary
 * rect, drawing attributes, hit testing of frame and handles, fit to text and the undo
 * notifications a RecordingObserver collects.
 */
#include "model/textposition.h"
#include "model/valuecodecs.h"
#include "texttestsupport.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

namespace quillon {
namespace {

// Rotations in these tests are in radians.
constexpr double kPi = std::numbers::pi;
// NaN and the infinities check which setters and dictionary entries refuse numbers that are not
// finite.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Hands out the given numbers in turn.
TextPosition::RandomNumber sequence(std::vector<quint32> numbers) {
    // The lambda's call operator is const, so the position lives behind a shared pointer; copies
    // of the returned function share it. The index wraps, so sequence({0}) answers 0 forever.
    auto next = std::make_shared<std::size_t>(0);
    return [numbers, next] { return numbers[(*next)++ % numbers.size()]; };
}

// An item in the test font, centred, with the given text and width.
TextPosition item(const QString& content, double size = 100.0) {
    // With every random number 0 the centre is exactly (0.5, 0.5), which the copy test relies on.
    TextPosition t(sequence({0}));
    t.setContent(content);
    t.setFont(testFont(size));
    return t;
}

// The height of one line of the test font at 100 points, as the layout sets lines.
double lineHeight100() {
    // Canvas width 1000 against a canvas 1000 wide means no scaling; only the height of the one
    // line is used.
    TextPosition one = item("M");
    one.setHasTextWidth(false);
    return one.getBoundaryRect(1000.0, 1000, 1000, false).height();
}

// ---- Defaults and copies -----------------------------------------------------------------------

TEST(TextPosition, NewItemHasTheDefaultsAndARandomCentreNearTheMiddle) {
    // r1 = 5/64 with sign +, r2 = (70 & 63)/64 = 6/64 with sign - (7 % 10 >= 5).
    const TextPosition t(sequence({5, 3, 70, 7}));
    // Offsets are sixty-fourths scaled by a tenth, so the largest, 63/640 ≈ 0.098, stays within
    // the 0.1 checked below.
    EXPECT_DOUBLE_EQ(t.center().x(), 0.5 + 5.0 / 640.0);
    EXPECT_DOUBLE_EQ(t.center().y(), 0.5 - 6.0 / 640.0);
    EXPECT_EQ(t.content(), "<=Type your text in the box on the left");
    EXPECT_EQ(t.textWidth(), 0.5);
    EXPECT_TRUE(t.hasTextWidth());
    EXPECT_EQ(t.rotation(), 0.0);
    EXPECT_EQ(t.fontSize(), 64.0);
    EXPECT_EQ(t.opacity(), 1.0);
    EXPECT_EQ(t.color(), QColor(Qt::black));
    EXPECT_EQ(t.alignment(), TextPosition::kAlignLeft);
    EXPECT_TRUE(t.drawShadows());
    EXPECT_EQ(t.xShadowOffsetScale(), 0.5);
    EXPECT_EQ(t.yShadowOffsetScale(), -0.5);
    EXPECT_EQ(t.shadowRadiusBlurScale(), 0.5);
    EXPECT_EQ(t.textBackgroundColor(), QColor(Qt::white));
    EXPECT_EQ(t.textBackgroundOpacity(), 0.0);
    // Only red is checked, within 1e-4, since 2/3 is not stored exactly in the colour.
    EXPECT_NEAR(t.strokeColor().redF(), 2.0 / 3.0, 1e-4);
    EXPECT_EQ(t.strokeFill(), TextPosition::kFillOnly);
    EXPECT_EQ(t.strokeWidth(), 5.0);
    EXPECT_FALSE(t.beingObserved());

    // Any random numbers keep the centre within a tenth of the middle.
    for (int i = 0; i < 50; ++i) {
        // A default item draws from its own random source, so only the bounds can be checked.
        const TextPosition random;
        EXPECT_LE(std::fabs(random.center().x() - 0.5), 0.1);
        EXPECT_LE(std::fabs(random.center().y() - 0.5), 0.1);
    }
}

// The copy takes the style (font, opacity, colours, shadows, stroke, alignment) but starts with
// default content, centre, width and rotation, no decorations and no observer.
TEST(TextPosition, ACopyInTheSameStyleStartsWithItsOwnTextAndPlace) {
    TextPosition styled = item("Styled", 40);
    styled.setCenter(QPointF(0.1, 0.2));
    styled.setTextWidth(0.3);
    styled.setRotation(1.0);
    styled.setOpacity(0.6);
    styled.setColor(Qt::red);
    styled.setAlignment(TextPosition::kAlignJustified);
    styled.setDrawShadows(false);
    styled.setXShadowOffsetScale(2.0);
    styled.setYShadowOffsetScale(3.0);
    styled.setShadowRadiusBlurScale(4.0);
    styled.setTextBackgroundColor(Qt::blue);
    styled.setTextBackgroundOpacity(0.7);
    styled.setStrokeColor(Qt::green);
    styled.setStrokeFill(TextPosition::kFillAndStroke);
    styled.setStrokeWidth(9.0);
    TextDrawingAttributes underlined;
    underlined.underlineStyle = 1;
    styled.setAttributes(underlined);
    RecordingObserver observer;
    styled.startObservingProperties(&observer);

    const TextPosition copy = styled.createNewTextPositionByCopyingMyProperties(sequence({0}));
    EXPECT_EQ(copy.content(), "<=Type your text in the box on the left");
    EXPECT_EQ(copy.center(), QPointF(0.5, 0.5));
    EXPECT_EQ(copy.textWidth(), 0.5);
    EXPECT_EQ(copy.rotation(), 0.0);
    EXPECT_FALSE(copy.attributes().underlineStyle.has_value());
    EXPECT_FALSE(copy.beingObserved());
    EXPECT_EQ(copy.font(), styled.font());
    EXPECT_EQ(copy.opacity(), 0.6);
    EXPECT_EQ(copy.color(), QColor(Qt::red));
    EXPECT_EQ(copy.alignment(), TextPosition::kAlignJustified);
    EXPECT_FALSE(copy.drawShadows());
    EXPECT_EQ(copy.xShadowOffsetScale(), 2.0);
    EXPECT_EQ(copy.yShadowOffsetScale(), 3.0);
    EXPECT_EQ(copy.shadowRadiusBlurScale(), 4.0);
    EXPECT_EQ(copy.textBackgroundColor(), QColor(Qt::blue));
    EXPECT_EQ(copy.textBackgroundOpacity(), 0.7);
    EXPECT_EQ(copy.strokeColor(), QColor(Qt::green));
    EXPECT_EQ(copy.strokeFill(), TextPosition::kFillAndStroke);
    EXPECT_EQ(copy.strokeWidth(), 9.0);

    // A plain copy is a separate, unobserved item too.
    TextPosition plain = styled;
    // Copying does not carry the observer over, so plain's change reaches nobody.
    EXPECT_FALSE(plain.beingObserved());
    plain.setOpacity(0.3);
    EXPECT_TRUE(observer.events.empty());
}

// ---- Values from fields and derived values
// -------------------------------------------------------

TEST(TextPosition, SettersRefuseNumbersThatAreNotFinite) {
    // Each setter returns false for NaN and both infinities.
    TextPosition t = item("Text");
    const std::vector<std::function<bool(TextPosition&, double)>> setters = {
        [](TextPosition& p, double v) { return p.setCenter(QPointF(v, 0.5)); },
        [](TextPosition& p, double v) { return p.setCenter(QPointF(0.5, v)); },
        [](TextPosition& p, double v) { return p.setTextWidth(v); },
        [](TextPosition& p, double v) { return p.setRotation(v); },
        [](TextPosition& p, double v) { return p.setOpacity(v); },
        [](TextPosition& p, double v) { return p.setXShadowOffsetScale(v); },
        [](TextPosition& p, double v) { return p.setYShadowOffsetScale(v); },
        [](TextPosition& p, double v) { return p.setShadowRadiusBlurScale(v); },
        [](TextPosition& p, double v) { return p.setTextBackgroundOpacity(v); },
        [](TextPosition& p, double v) { return p.setStrokeWidth(v); },
        [](TextPosition& p, double v) { return p.setFontSize(v); },
    };
    // Snapshot taken before the refused calls; equality afterwards shows none of them wrote
    // anything.
    const JsonObject before = t.getJsonDictionary();
    for (std::size_t i = 0; i < setters.size(); ++i) {
        for (double bad : {kNaN, kInfinity, -kInfinity}) {
            EXPECT_FALSE(setters[i](t, bad)) << "setter " << i << " took " << bad;
        }
    }
    EXPECT_EQ(t.getJsonDictionary(), before);

    // Sizes and widths have bounds of their own.
    EXPECT_FALSE(t.setFontSize(0.5));
    // Font size has bounds on both sides and width may not be negative; an accepted size lands in
    // the font's point size.
    EXPECT_FALSE(t.setFontSize(TextPosition::kMaxFontSize * 2));
    EXPECT_FALSE(t.setTextWidth(-0.1));
    EXPECT_TRUE(t.setFontSize(12.5));
    EXPECT_EQ(t.font().pointSizeF(), 12.5);
}

TEST(TextPosition, DerivedValuesForTheTextPanel) {
    struct StrokeCase {
        qint64 strokeFill;
        bool fill, stroke;
    };
    // strokeFill 0 enables only the fill colour, 1 only stroke colour and width, 2 both, and an
    // unknown code such as 7 neither.
    for (const StrokeCase c : {StrokeCase{0, true, false}, StrokeCase{1, false, true},
                               StrokeCase{2, true, true}, StrokeCase{7, false, false}}) {
        TextPosition t = item("x");
        t.setStrokeFill(c.strokeFill);
        EXPECT_EQ(t.enableFillColor(), c.fill) << c.strokeFill;
        EXPECT_EQ(t.enableStrokeColor(), c.stroke) << c.strokeFill;
        EXPECT_EQ(t.enableStrokeWidth(), c.stroke) << c.strokeFill;
    }

    struct DegreeCase {
        double rotation;
        const char* text;
    };
    // Radians become whole degrees from 0 to 359 plus a degree sign: -π/2 gives 270, -2π - 1°
    // gives 359 and 2π gives 0. 1e300 has no expected text; it only has to come back in range.
    for (const DegreeCase c :
         {DegreeCase{0.0, "0°"}, DegreeCase{-kPi / 2, "270°"}, DegreeCase{kPi / 4, "45°"},
          DegreeCase{2 * kPi, "0°"}, DegreeCase{-2 * kPi - kPi / 180, "359°"},
          DegreeCase{0.5 * kPi / 180, "1°"}, DegreeCase{1e300, nullptr}}) {
        TextPosition t = item("x");
        t.setRotation(c.rotation);
        const QString text = t.rotationInDegree();  // must come back for any finite angle
        if (c.text) {
            EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.rotation;
        }
        // chopped(1) drops the degree sign before the number is read.
        const int degrees = text.chopped(1).toInt();
        EXPECT_TRUE(degrees >= 0 && degrees <= 360) << c.rotation;
    }

    // Styles and families of the installed fonts; indexes outside the lists change nothing.
    TextPosition t = item("x", 30);
    // The test font is DejaVu Sans in its Book style; the family index counts into
    // QFontDatabase::families().
    const QStringList faces = t.availableFontTypefaces();
    ASSERT_TRUE(faces.contains("Book")) << faces.join(",").toStdString();
    EXPECT_EQ(t.selectedFontTypefaceIndex(), faces.indexOf("Book"));
    EXPECT_EQ(QFontDatabase::families().value(int(t.selectedFontFamilyIndex())), "DejaVu Sans");
    const QFont before = t.font();
    // Indexes one past the end, or -1, are ignored and leave the font as it was.
    t.setSelectedFontTypefaceIndex(faces.size());
    t.setSelectedFontTypefaceIndex(-1);
    t.setSelectedFontFamilyIndex(QFontDatabase::families().size());
    EXPECT_EQ(t.font(), before);
    // Selecting the family already in use keeps the point size of 30.
    t.setSelectedFontFamilyIndex(t.selectedFontFamilyIndex());
    EXPECT_EQ(t.fontSize(), 30.0);
}

// ---- Project dictionary ------------------------------------------------------------------------

TEST(TextPositionDictionary, WritingThenReadingGivesBackTheItem) {
    // Every field is moved off its default so the round trip shows each one written and read.
    TextPosition t = item("Two\nlines", 48);
    t.setCenter(QPointF(0.25, 0.75));
    t.setTextWidth(0.4);
    t.setRotation(-0.5);
    t.setOpacity(0.5);
    t.setColor(QColor(10, 20, 30));
    t.setAlignment(TextPosition::kAlignRight);
    t.setDrawShadows(false);
    t.setXShadowOffsetScale(1.5);
    t.setYShadowOffsetScale(-2.5);
    t.setShadowRadiusBlurScale(3.0);
    t.setTextBackgroundColor(QColor(40, 50, 60));
    t.setTextBackgroundOpacity(0.8);
    t.setStrokeColor(QColor(70, 80, 90));
    t.setStrokeFill(TextPosition::kStrokeOnly);
    t.setStrokeWidth(7.0);
    TextDrawingAttributes decorations;
    decorations.underlineStyle = 2;
    decorations.underlineColor = QColor(Qt::magenta);
    decorations.strikethroughStyle = 1;
    t.setAttributes(decorations);

    const JsonObject written = t.getJsonDictionary();
    // Alignment is written by name under "tal", not as a number.
    EXPECT_EQ(written.at("tal").toString(), "right");
    // No strikethrough colour was set, so "tstrc" is left out and reads back absent.
    EXPECT_EQ(written.count("tstrc"), 0u);
    // The random source has no effect here: the dictionary supplies the centre.
    TextPosition read(sequence({9}));
    // Reading also takes the canvas width and height, here 7200 by 5400.
    ASSERT_TRUE(read.setMyPropertiesFrom(written, 7200, 5400));
    EXPECT_EQ(read.getJsonDictionary(), written);
    EXPECT_EQ(read.font(), t.font());
    EXPECT_EQ(read.content(), "Two\nlines");
    EXPECT_TRUE(read.hasTextWidth());
    EXPECT_EQ(read.attributes().underlineColor, QColor(Qt::magenta));
    EXPECT_FALSE(read.attributes().strikethroughColor.has_value());
}

TEST(TextPositionDictionary, AlignmentNamesBothWays) {
    struct AlignmentCase {
        qint64 alignment;
        const char* name;
    };
    // Codes 0 to 3 map to left, right, center and justified in both directions.
    for (const AlignmentCase c : {AlignmentCase{0, "left"}, AlignmentCase{1, "right"},
                                  AlignmentCase{2, "center"}, AlignmentCase{3, "justified"}}) {
        TextPosition t = item("x");
        t.setAlignment(c.alignment);
        EXPECT_EQ(t.getJsonDictionary().at("tal").toString(), c.name);
        TextPosition read = item("x");
        ASSERT_TRUE(read.setMyPropertiesFrom({{"tal", c.name}}, 100, 100));
        EXPECT_EQ(read.alignment(), c.alignment);
    }
    TextPosition t = item("x");
    // Out-of-range code 4 is written as left.
    t.setAlignment(4);
    EXPECT_EQ(t.getJsonDictionary().at("tal").toString(), "left");
    t.setAlignment(TextPosition::kAlignRight);
    // An unknown name is no error: the read succeeds and the alignment stays right.
    ASSERT_TRUE(t.setMyPropertiesFrom({{"tal", "middle"}}, 100, 100));
    EXPECT_EQ(t.alignment(), TextPosition::kAlignRight);
}

// Reading resets what the dictionary leaves out and clamps what it gives.
TEST(TextPositionDictionary, ReadingClampsAndFillsInWhatIsMissing) {
    TextPosition t = item("Before");
    t.setStrokeWidth(0.1);
    t.setStrokeFill(2);
    t.setTextBackgroundOpacity(0.9);
    t.setOpacity(0.5);
    // Only opacity is given, and 0.1 rises to the floor of 0.25; background opacity and stroke
    // fill go back to 0, content to empty and the text width to unset, while the stroke width
    // comes out at its floor of 0.75.
    ASSERT_TRUE(t.setMyPropertiesFrom({{"to", 0.1}}, 100, 100));
    EXPECT_EQ(t.opacity(), 0.25);
    EXPECT_EQ(t.textBackgroundOpacity(), 0.0);
    EXPECT_EQ(t.strokeWidth(), 0.75);  // clamped even though absent
    EXPECT_EQ(t.strokeFill(), 0);
    EXPECT_EQ(t.content(), "");
    EXPECT_FALSE(t.hasTextWidth());

    // Ceilings: stroke width 20 becomes 15, background opacity 1.5 becomes 1 and width 1e9 becomes
    // kMaxTextWidth; opacity, absent this time, is back to 1.
    ASSERT_TRUE(t.setMyPropertiesFrom(
        {{"tstwid", 20.0}, {"tbaop", 1.5}, {"twidth", 1e9}, {"tstfill", 1}}, 100, 100));
    EXPECT_EQ(t.strokeWidth(), 15.0);
    EXPECT_EQ(t.textBackgroundOpacity(), 1.0);
    EXPECT_EQ(t.opacity(), 1.0);
    EXPECT_EQ(t.textWidth(), TextPosition::kMaxTextWidth);
    EXPECT_TRUE(t.hasTextWidth());
    EXPECT_EQ(t.strokeFill(), 1);
}

TEST(TextPositionDictionary, AnEntryOfTheWrongKindLeavesTheItemAsItWas) {
    // Each dictionary holds one bad entry: a number that is not finite, a value of the wrong JSON
    // type, or a centre or colour object that does not read.
    const std::vector<JsonObject> corrupt = {
        {{"tr", kNaN}},
        {{"twidth", kInfinity}},
        {{"tcen", JsonObject{{"pox", -kInfinity}}}},
        {{"tcen", 0.5}},
        {{"tco", "red"}},
        {{"tco", JsonObject{{"r", 2.0}}}},
        {{"to", "opaque"}},
        {{"tsx", kNaN}},
        {{"tids", "yes"}},
        {{"tcon", 12}},
        {{"tfsa", kInfinity}, {"tfact", "00"}},
        {{"tal", 1}},
        {{"tu", "single"}},
        {{"tstfill", kNaN}},
    };
    for (const JsonObject& dictionary : corrupt) {
        TextPosition t = item("Kept");
        t.setRotation(0.3);
        const JsonObject before = t.getJsonDictionary();
        // A bad entry fails the whole read with the corrupt-file message, and the dictionary
        // written afterwards equals the one from before, so no property changed.
        const Status status = t.setMyPropertiesFrom(dictionary, 7200, 5400);
        // The first key names the failing case in the output.
        ASSERT_FALSE(status) << dictionary.begin()->first.toStdString();
        EXPECT_EQ(status.error().message, "This file is corrupt and can't be opened.");
        EXPECT_EQ(t.getJsonDictionary(), before) << dictionary.begin()->first.toStdString();
    }
}

// The font archive under "tfact" is used only when the family named under "tfn" is installed; the
// size under "tfsa" applies either way.
TEST(TextPositionDictionary, FontsComeFromTheArchiveOnlyWhenTheFamilyIsInstalled) {
    TextPosition source = item("x", 36);
    QFont bold = testFont(36);
    bold.setBold(true);
    source.setFont(bold);
    const JsonObject written = source.getJsonDictionary();
    // Family and point size are written beside the archive.
    EXPECT_EQ(written.at("tfn").toString(), "DejaVu Sans");
    EXPECT_EQ(written.at("tfsa").toDouble(), 36.0);

    TextPosition installed = item("x", 10);
    ASSERT_TRUE(installed.setMyPropertiesFrom(
        {{"tfact", written.at("tfact")}, {"tfn", "DejaVu Sans"}, {"tfsa", 36.0}}, 100, 100));
    EXPECT_TRUE(installed.font().bold());
    EXPECT_EQ(installed.fontSize(), 36.0);

    // A family this machine lacks, or an archive that is no font: the current font at the size.
    for (const JsonObject& d :
         {JsonObject{{"tfact", written.at("tfact")}, {"tfn", "No Such Family 7"}, {"tfsa", 20.0}},
          JsonObject{{"tfact", "ZZ"}, {"tfn", "DejaVu Sans"}, {"tfsa", 20.0}}}) {
        // Both fall back to the item's own non-bold font, at size 20.
        TextPosition missing = item("x", 10);
        ASSERT_TRUE(missing.setMyPropertiesFrom(d, 100, 100));
        EXPECT_FALSE(missing.font().bold());
        EXPECT_EQ(missing.fontSize(), 20.0);
    }

    // Older dictionaries: sizes for a canvas 2400 pixels wide.
    TextPosition older = item("x", 10);
    // Older dictionaries use "tf" and "tfs", the size scaled by canvas width over 2400: 24 × 7200
    // / 2400 = 72.
    ASSERT_TRUE(older.setMyPropertiesFrom(
        {{"tf", written.at("tfact")}, {"tfn", "No Such Family 7"}, {"tfs", 24.0}}, 7200, 5400));
    EXPECT_EQ(older.fontSize(), 72.0);

    // Sizes out of all proportion are brought within the font sizes.
    TextPosition huge = item("x", 10);
    // 1e12 is clamped to kMaxFontSize rather than refused.
    ASSERT_TRUE(huge.setMyPropertiesFrom(
        {{"tfact", written.at("tfact")}, {"tfn", "Nope"}, {"tfsa", 1e12}}, 100, 100));
    EXPECT_EQ(huge.fontSize(), TextPosition::kMaxFontSize);
}

// ---- Measuring
// -------------------------------------------------------------------------------------

TEST(TextPositionMeasuring, AnItemWithoutWidthTakesItsLongestLine) {
    // Height of one line, the unit for counting lines below.
    const double line = lineHeight100();
    EXPECT_GT(line, 100.0);

    TextPosition longest = item("MMMM");
    longest.setHasTextWidth(false);
    // Canvas width 7200 against a canvas 7200 wide, so the rect is at scale 1.
    const QRectF one = longest.getBoundaryRect(7200.0, 7200, 5400, false);

    TextPosition two = item("MM\nMMMM");
    two.setHasTextWidth(false);
    // Width comes from the longer line "MMMM", height from the line count, and the rect is centred
    // on the item's origin.
    const QRectF r = two.getBoundaryRect(7200.0, 7200, 5400, false);
    EXPECT_DOUBLE_EQ(r.width(), one.width());
    EXPECT_DOUBLE_EQ(r.height(), 2 * line);
    EXPECT_EQ(r.center(), QPointF(0, 0));
    // Measuring stores the measured width as a fraction of the canvas, r.width() / 7200.
    EXPECT_TRUE(two.hasTextWidth());
    EXPECT_DOUBLE_EQ(two.textWidth(), r.width() / 7200.0);

    // Once measured the width stays, whatever the canvas; the text scales with the canvas.
    const QRectF small = two.getBoundaryRect(1800.0, 7200, 5400, false);
    // 1800 is a quarter of 7200, so width and height both shrink by four.
    EXPECT_DOUBLE_EQ(small.width(), r.width() / 4);
    EXPECT_DOUBLE_EQ(small.height(), r.height() / 4);
}

TEST(TextPositionMeasuring, TheBoxKeepsItsWidthAndWrapsTheText) {
    const double line = lineHeight100();
    struct WrapCase {
        double textWidth;
        int lines;
    };
    // "aa bb cc dd" at 100 points: a pair is about 125 units wide, two with a space about 280.
    for (const WrapCase c : {WrapCase{0.5, 1}, WrapCase{0.03, 2}, WrapCase{0.02, 4}}) {
        // 0.5 of 10000 is a 5000-wide box, room for all four pairs on one line; 0.03 gives 300,
        // room for two pairs; 0.02 gives 200, one pair per line.
        TextPosition t = item("aa bb cc dd");
        t.setTextWidth(c.textWidth);
        const QRectF r = t.getBoundaryRect(10000.0, 10000, 5000, false);
        // The box width, not the text, sets the rect's width.
        EXPECT_DOUBLE_EQ(r.width(), c.textWidth * 10000.0);
        EXPECT_DOUBLE_EQ(r.height(), c.lines * line) << c.textWidth;
    }

    // Empty text takes no room; a canvas without width measures nothing.
    TextPosition empty = item("");
    // Width 0.5 on a canvas 1000 wide still spans 500, centred on x, with no height.
    EXPECT_EQ(empty.getBoundaryRect(1000.0, 1000, 1000, false), QRectF(-250, 0, 500, 0));
    empty.setHasTextWidth(false);
    // Without a width, empty text measures as a zero rect and stores width 0.
    EXPECT_EQ(empty.getBoundaryRect(1000.0, 1000, 1000, false), QRectF(0, 0, 0, 0));
    EXPECT_EQ(empty.textWidth(), 0.0);
    TextPosition t = item("x");
    t.setHasTextWidth(false);
    // A zero or NaN canvas width gives a null rect and stores no width.
    EXPECT_EQ(t.getBoundaryRect(0.0, 1000, 1000, false), QRectF());
    EXPECT_EQ(t.getBoundaryRect(kNaN, 1000, 1000, false), QRectF());
    EXPECT_FALSE(t.hasTextWidth());
}

TEST(TextPositionMeasuring, DrawingAttributesFollowTheCanvas) {
    // Size 96 drawn at 2400 on a canvas 7200 wide scales by a third, to 32.
    TextPosition t = item("x", 96);
    t.setColor(QColor(255, 0, 0));
    t.setOpacity(0.5);
    t.setStrokeColor(QColor(0, 0, 255));
    t.setStrokeWidth(-4.0);
    t.setXShadowOffsetScale(0.9);
    t.setYShadowOffsetScale(-1.8);
    t.setShadowRadiusBlurScale(2.0);
    TextDrawingAttributes underline;
    underline.underlineStyle = 1;
    t.setAttributes(underline);

    struct StrokeCase {
        qint64 strokeFill;
        double strokeWidth;
    };
    // Drawn stroke width by fill mode: 0 for fill only, 4 for stroke only, -4 for fill and stroke,
    // and 0 for the unknown mode 5.
    for (const StrokeCase c :
         {StrokeCase{0, 0.0}, StrokeCase{1, 4.0}, StrokeCase{2, -4.0}, StrokeCase{5, 0.0}}) {
        t.setStrokeFill(c.strokeFill);
        const TextDrawingAttributes& a = t.getTextDrawingAttributes(2400.0, 7200, 5400, false);
        EXPECT_EQ(a.strokeWidth, c.strokeWidth) << c.strokeFill;
        EXPECT_EQ(a.font.pointSizeF(), 32.0);  // 96 * 2400 / 7200
        EXPECT_EQ(a.foregroundColor.rgb(), QColor(Qt::red).rgb());
        // Opacity becomes the foreground alpha, and the stroke colour takes the same alpha.
        EXPECT_NEAR(a.foregroundColor.alphaF(), 0.5, 1e-4);
        EXPECT_EQ(a.strokeColor.rgb(), QColor(Qt::blue).rgb());
        EXPECT_EQ(a.strokeColor.alphaF(), a.foregroundColor.alphaF());
        ASSERT_TRUE(a.shadow.has_value());
        // Offset is the scale times the drawn size over 9: 0.9 × 32 / 9 = 3.2 and -1.8 × 32 / 9 =
        // -6.4; the blur is the scale times 30, here 60.
        EXPECT_DOUBLE_EQ(a.shadow->offset.x(), 0.9 * 32.0 / 9.0);
        EXPECT_DOUBLE_EQ(a.shadow->offset.y(), -1.8 * 32.0 / 9.0);
        EXPECT_DOUBLE_EQ(a.shadow->blurRadius, 2.0 * 30.0);
        EXPECT_EQ(a.underlineStyle, 1);  // the item's own decoration survives the refill
    }
    // With shadows off the attributes carry no shadow at all.
    t.setDrawShadows(false);
    EXPECT_FALSE(t.getTextDrawingAttributes(2400.0, 7200, 5400, false).shadow.has_value());
}

// ---- Hit geometry ------------------------------------------------------------------------------

TEST(TextPositionGeometry, TheTransformationRotatesAboutTheCentreCounterClockwise) {
    TextPosition t = item("x");
    t.setCenter(QPointF(0.25, 0.5));
    t.setRotation(kPi / 2);
    // Centre (0.25, 0.5) on 800 × 600 is (200, 300); turned by π/2 the item's point (10, 0) lands
    // 10 along y from it, at (200, 310).
    const QPointF p = t.getTransformationMatrix(800.0, 600.0).map(QPointF(10.0, 0.0));
    EXPECT_NEAR(p.x(), 200.0, 1e-9);
    EXPECT_NEAR(p.y(), 310.0, 1e-9);
}

TEST(TextPositionGeometry, FrameAndHandlesAreHitInTheItemsOwnCoordinates) {
    TextPosition t = item("Wide text", 30);  // one line, narrower than the box
    t.setCenter(QPointF(0.5, 0.5));
    t.setTextWidth(0.2);
    const QRectF r = t.getBoundaryRect(1000.0, 1000, 1000, false);
    // The drawn frame is the boundary rect grown by 8 on every side.
    const QRectF frame = TextPosition::getDrawingBoundaryRectFromActualBoundaryRect(r);
    EXPECT_EQ(frame, r.adjusted(-8, -8, 8, 8));
    const QPointF centre(500.0, 500.0);

    // Lower and left edges count, upper and right ones do not.
    EXPECT_TRUE(t.liesInBoundary(centre + frame.topLeft(), 1000, 1000, 1000, 1000));
    EXPECT_FALSE(t.liesInBoundary(centre + QPointF(frame.right(), 0), 1000, 1000, 1000, 1000));
    EXPECT_FALSE(t.liesInBoundary(centre + QPointF(0, frame.bottom()), 1000, 1000, 1000, 1000));

    struct HandleCase {
        QPointF offset;  // from the centre, item coordinates
        qint64 handle;
    };
    // The side handles sit at the frame's vertical centre.
    const double mid = frame.center().y();
    // Handles 5 (right) and 4 (left) are hit within about 4 units: 4.0 beyond the right edge
    // misses, 4.0 beyond the left still hits, and 15 means no handle, as at the centre.
    for (const HandleCase c :
         {HandleCase{QPointF(frame.right(), mid), 5}, HandleCase{QPointF(frame.left(), mid), 4},
          HandleCase{QPointF(frame.right() + 3.9, mid - 4.0), 5},
          HandleCase{QPointF(frame.right() + 4.0, mid), 15},
          HandleCase{QPointF(frame.left() - 4.0, mid + 3.9), 4}, HandleCase{QPointF(0, 0), 15}}) {
        EXPECT_EQ(t.getSelectedHandleByPt(centre + c.offset, 1000, 1000, 1000, 1000), c.handle)
            << c.offset.x() << "," << c.offset.y();
    }

    // Turned a quarter, the box stands upright: a point above the centre is in it, one beside
    // it at the same distance is not.
    t.setRotation(kPi / 2);
    // reach is 2 inside the frame's half-width: within the box along the turned axis, outside it
    // across, where the box is one line tall.
    const double reach = frame.right() - 2;
    EXPECT_TRUE(t.liesInBoundary(centre + QPointF(0, reach), 1000, 1000, 1000, 1000));
    EXPECT_FALSE(t.liesInBoundary(centre + QPointF(reach, 0), 1000, 1000, 1000, 1000));
    // The right-hand handle turns with the box.
    EXPECT_EQ(t.getSelectedHandleByPt(centre + QPointF(0, frame.right()), 1000, 1000, 1000, 1000),
              5);
}

TEST(TextPositionGeometry, HandleDirectionFollowsTheRotation) {
    struct DirectionCase {
        double rotation;
        int code;
    };
    // Codes repeat every π: 1 near level, 3 at π/4 and 5π/4, 2 at π/2 and 3π/2, 4 at 3π/4, 7π/4
    // and -π/4; 100π + π/2 reduces to π/2.
    for (const DirectionCase c :
         {DirectionCase{0.0, 1}, DirectionCase{kPi / 8, 1}, DirectionCase{kPi / 4, 3},
          DirectionCase{kPi / 2, 2}, DirectionCase{3 * kPi / 4, 4}, DirectionCase{kPi, 1},
          DirectionCase{5 * kPi / 4, 3}, DirectionCase{3 * kPi / 2, 2},
          DirectionCase{7 * kPi / 4, 4}, DirectionCase{2 * kPi, 1}, DirectionCase{-kPi / 2, 2},
          DirectionCase{-kPi / 4, 4}, DirectionCase{100 * kPi + kPi / 2, 2}}) {
        TextPosition t = item("x");
        t.setRotation(c.rotation);
        EXPECT_EQ(t.rotatedTowards(), c.code) << c.rotation;
    }
    // Any finite angle comes back at once.
    for (double huge : {1e300, -1e300, 1e18}) {
        TextPosition t = item("x");
        t.setRotation(huge);
        // For huge angles only the range is checked.
        const int code = t.rotatedTowards();
        EXPECT_TRUE(code >= 1 && code <= 4);
    }
}

// ---- Fit to text -------------------------------------------------------------------------------

// The readable version: one step at a time.
double fitStepByStep(TextPosition t, double canvas, qint64 actualWidth) {
    // Takes the item by value, so the caller's item is untouched and sizeToFit can start from the
    // same state; stops at the first call that reports no reduction.
    while (t.reduceTextWidthIfPossible(canvas, actualWidth, 1000)) {
    }
    return t.textWidth();
}

TEST(TextPositionFit, FitsLikeOneStepAtATimeAndKeepsTheLines) {
    struct FitCase {
        const char* content;
        double textWidth;
        qint64 alignment;
    };
    // Cases cover all four alignments, wrapping text, an explicit line break and empty text.
    for (const FitCase c :
         {FitCase{"aa bb cc dd", 0.3, 0}, FitCase{"aa bb cc dd", 0.045, 2},
          FitCase{"One\nlonger line", 0.5, 1}, FitCase{"W", 0.2, 3}, FitCase{"", 0.01, 0}}) {
        TextPosition t = item(c.content);
        t.setAlignment(c.alignment);
        t.setTextWidth(c.textWidth);
        // Height before fitting, to check the fit keeps the line count.
        const double lines = t.getBoundaryRect(3000.0, 3000, 1000, false).height();
        // Computed on a copy, before sizeToFit changes t.
        const double expected = fitStepByStep(t, 3000.0, 3000);
        t.sizeToFit(3000.0, 3000, 1000);
        EXPECT_NEAR(t.textWidth(), expected, 1e-9) << c.content;
        // Strictly narrower in every case, the empty text included.
        EXPECT_LT(t.textWidth(), c.textWidth) << c.content;
        EXPECT_EQ(t.getBoundaryRect(3000.0, 3000, 1000, false).height(), lines) << c.content;
        // After fitting, one more step finds nothing to take.
        EXPECT_FALSE(t.reduceTextWidthIfPossible(3000.0, 3000, 1000)) << c.content;
    }

    // An unmeasured item is measured first; a canvas without width changes nothing.
    TextPosition unmeasured = item("MMM");
    unmeasured.setHasTextWidth(false);
    // A zero canvas width cannot measure, so the item stays without a width; a real width measures
    // and fits it.
    unmeasured.sizeToFit(0.0, 1000, 1000);
    EXPECT_FALSE(unmeasured.hasTextWidth());
    unmeasured.sizeToFit(1000.0, 1000, 1000);
    EXPECT_TRUE(unmeasured.hasTextWidth());
    EXPECT_GT(unmeasured.textWidth(), 0.1);
}

// ---- Undo observation
// ----------------------------------------------------------------------------

TEST(TextPositionObservation, EveryUndoKeyReportsBeforeAndAfterARealChange) {
    struct ObservedCase {
        const char* key;
        std::function<void(TextPosition&)> change;
    };
    const std::vector<ObservedCase> cases = {
        {"font", [](TextPosition& t) { t.setFontSize(20.0); }},
        {"color", [](TextPosition& t) { t.setColor(Qt::red); }},
        {"opacity", [](TextPosition& t) { t.setOpacity(0.5); }},
        {"drawShadows", [](TextPosition& t) { t.setDrawShadows(false); }},
        {"xShadowOffsetScale", [](TextPosition& t) { t.setXShadowOffsetScale(1.0); }},
        {"yShadowOffsetScale", [](TextPosition& t) { t.setYShadowOffsetScale(1.0); }},
        {"shadowRadiusBlurScale", [](TextPosition& t) { t.setShadowRadiusBlurScale(1.0); }},
        {"textBackgroundColor", [](TextPosition& t) { t.setTextBackgroundColor(Qt::red); }},
        {"textBackgroundOpacity", [](TextPosition& t) { t.setTextBackgroundOpacity(0.5); }},
        {"strokeColor", [](TextPosition& t) { t.setStrokeColor(Qt::red); }},
        {"strokeWidth", [](TextPosition& t) { t.setStrokeWidth(2.0); }},
        {"strokeFill", [](TextPosition& t) { t.setStrokeFill(2); }},
    };
    QStringList covered;
    for (const ObservedCase& c : cases) {
        TextPosition t = item("x");
        RecordingObserver observer;
        t.startObservingProperties(&observer);
        c.change(t);
        c.change(t);  // the same value again is no change
        // A real change gives exactly one "textWill" and one "textDid", the first naming the key
        // and the second carrying differing old and new values.
        ASSERT_EQ(observer.events.size(), 2u) << c.key;
        EXPECT_EQ(observer.events[0].kind, "textWill");
        EXPECT_EQ(observer.events[1].kind, "textDid");
        EXPECT_EQ(observer.events[0].key, c.key);
        EXPECT_NE(observer.events[1].oldValue, observer.events[1].newValue) << c.key;
        // Both notifications pass the item itself.
        EXPECT_EQ(observer.items, std::vector<const TextPosition*>(2, &t));
        covered.append(c.key);
    }
    // QStringList equality is ordered, so the cases must list every undo key in the order
    // keysForValuesToObserveForUndo returns them.
    EXPECT_EQ(TextPosition::keysForValuesToObserveForUndo(), covered);

    // Content, place, width, rotation and alignment are not undo keys.
    TextPosition t = item("x");
    // None of the setters below notify the observer.
    RecordingObserver observer;
    t.startObservingProperties(&observer);
    t.setContent("y");
    t.setCenter(QPointF(0.1, 0.1));
    t.setTextWidth(0.2);
    t.setRotation(1.0);
    t.setAlignment(2);
    EXPECT_TRUE(observer.events.empty());
}

TEST(TextPositionObservation, StartsOnceAndStopsOnlyWhenStarted) {
    TextPosition t = item("x");
    RecordingObserver first;
    RecordingObserver second;
    // Stopping before starting, and starting with nullptr, leave the item unobserved.
    t.stopObservingProperties(&first);
    t.startObservingProperties(nullptr);
    EXPECT_FALSE(t.beingObserved());
    t.startObservingProperties(&first);
    // A second start while observed is ignored: the first observer gets both events and the second
    // none.
    t.startObservingProperties(&second);
    t.setOpacity(0.5);
    EXPECT_EQ(first.events.size(), 2u);
    EXPECT_TRUE(second.events.empty());
    // nullptr does not stop the current observer.
    t.stopObservingProperties(nullptr);
    EXPECT_TRUE(t.beingObserved());
    // Stopping with the observer that started ends notifications, so the next change adds no
    // events.
    t.stopObservingProperties(&first);
    t.setOpacity(0.6);
    EXPECT_EQ(first.events.size(), 2u);
}

}  // namespace
}  // namespace quillon
