/*
 * Tests how a collage and its cells are written to and read from JSON dictionaries. The value
 * codecs for colour, point, rectangle and crop window are checked for round trips, for missing
 * keys that read as zero, and for refused types or ranges, and decimal integer text is checked for
 * strict parsing. Cell entries are read all or nothing, with a single corrupt-file message.
 * Collage dictionaries are checked for new-collage defaults, for which keys reset or stay when
 * absent, for clamping after reading, for a full round trip in both modes, and for refusing to
 * produce text when a value is NaN.
 */
#include "model/fixedgridcollage.h"
#include "model/gridposition.h"
#include "model/position.h"
#include "model/testengine.h"
#include "model/uniformdistances.h"
#include "model/valuecodecs.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <optional>

namespace quillon {
namespace {

// A lattice of 3 x 4 cells keyed 0..11: the base classes are only ever used through an engine.
class TestCollage : public TestEngine {
public:
    // Sets the type and a 3 × 4 lattice, giving cells keyed 0 to 11, which the defaults test
    // expects back as grc 3 and gcc 4.
    TestCollage() {
        setCollageType("grid");
        setRowCount(3);
        setColumnCount(4);
    }
    // Each new cell is a GridPosition, with no picture, mirror, crop or distances.
    Position getBrandNewPosition() const override { return GridPosition(); }
};

// The one message that every refused entry below reports, compared exactly.
const QString kCorrupt = "This file is corrupt and can't be opened.";

// ---- Value codecs ---------------------------------------------------------------------------

TEST(ValueCodecs, ValuesSurviveTheirDictionariesAndMissingKeysReadZero) {
    const QColor color = QColor::fromRgb(10, 200, 30, 128);
    const JsonObject colorDictionary = getJsonDictionaryForColor(color);
    EXPECT_EQ(getColorFromJsonDictionary(colorDictionary), color);
    // Read and written again, the numbers do not drift.
    EXPECT_EQ(getJsonDictionaryForColor(*getColorFromJsonDictionary(colorDictionary)),
              colorDictionary);
    // A colour without an RGB form is written as four zeros.
    EXPECT_EQ(getJsonDictionaryForColor(QColor()),
              (JsonObject{{"r", 0.0}, {"g", 0.0}, {"b", 0.0}, {"a", 0.0}}));
    // Missing keys read as 0, alpha included, so a lone r of 1 gives fully transparent red.
    EXPECT_EQ(getColorFromJsonDictionary({{"r", 1.0}}), QColor::fromRgbF(1, 0, 0, 0));

    EXPECT_EQ(getPointFromJsonDictionary(getJsonDictionaryForPoint(QPointF(-3.5, 7))),
              QPointF(-3.5, 7));
    // A lone poy gives x = 0 and y = 2, and an integer is accepted as a coordinate.
    EXPECT_EQ(getPointFromJsonDictionary({{"poy", 2}}), QPointF(0, 2));

    const QRectF face(0.1, 0.2, 0.3, 0.4);
    EXPECT_EQ(getJsonDictionaryForRect(face),
              (JsonObject{{"rox", 0.1}, {"roy", 0.2}, {"rwi", 0.3}, {"rhe", 0.4}}));
    EXPECT_EQ(getRectFromJsonDictionary(getJsonDictionaryForRect(face)), face);
    // An empty dictionary reads as the null rectangle, with all four values 0.
    EXPECT_EQ(getRectFromJsonDictionary({}), QRectF());

    const PanZoomPos crop(0.25, 0.75, 0.5);
    EXPECT_EQ(getJsonDictionaryForPanZoom(crop),
              (JsonObject{{"panzcx", 0.25}, {"panzcy", 0.75}, {"panzl", 0.5}}));
    EXPECT_EQ(getPanZoomFromJsonDictionary(getJsonDictionaryForPanZoom(crop)), crop);
}

struct CodecCase {
    const char* name;
    JsonObject dictionary;
    bool readable;
};

class CropWindowReading : public ::testing::TestWithParam<CodecCase> {};

TEST_P(CropWindowReading, AcceptsOnlyWindowsACropCanMake) {
    // Only acceptance is compared here, through has_value, not the values that are read.
    EXPECT_EQ(getPanZoomFromJsonDictionary(GetParam().dictionary).has_value(), GetParam().readable);
}

// Readable windows have cx and cy in 0..1 and l in (0, 1], or l = -1 when not yet sized, with a
// little rounding slack past 1. A missing panzcy reads 0, an edge value that is accepted, while a
// missing panzl reads 0 and is refused as zero width.
INSTANTIATE_TEST_SUITE_P(
    Windows, CropWindowReading,
    ::testing::Values(
        CodecCase{"WholePicture", {{"panzcx", 0.5}, {"panzcy", 0.5}, {"panzl", 1.0}}, true},
        CodecCase{"AtTheEdges", {{"panzcx", 0}, {"panzcy", 1}, {"panzl", 0.01}}, true},
        CodecCase{"RoundingPastTheEdge", {{"panzcx", 1.0 + 1e-9}, {"panzl", 1.0 + 1e-9}}, true},
        CodecCase{"NotSizedYet", {{"panzcx", 0.5}, {"panzcy", 0.5}, {"panzl", -1}}, true},
        CodecCase{"CentreFarOutside", {{"panzcx", 5}, {"panzcy", 0.5}, {"panzl", 1}}, false},
        CodecCase{"CentreBelowZero", {{"panzcx", 0.5}, {"panzcy", -0.1}, {"panzl", 1}}, false},
        CodecCase{"ZeroWidth", {{"panzcx", 0.5}, {"panzcy", 0.5}}, false},
        CodecCase{"WiderThanThePicture", {{"panzcx", 0.5}, {"panzcy", 0.5}, {"panzl", 1.5}}, false},
        CodecCase{"TextWidth", {{"panzcx", 0.5}, {"panzcy", 0.5}, {"panzl", "1"}}, false},
        CodecCase{"NaNCentre", {{"panzcx", std::nan("")}, {"panzcy", 0.5}, {"panzl", 1}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A colour channel must be a number in 0..1. A negative rectangle width, an infinite origin and an
// array used as a point coordinate are refused too, and each refused read converts to false.
TEST(ValueCodecs, OtherValuesRefuseWrongTypesAndRanges) {
    EXPECT_FALSE(getColorFromJsonDictionary({{"r", 1.5}}));
    EXPECT_FALSE(getColorFromJsonDictionary({{"g", -0.1}}));
    EXPECT_FALSE(getColorFromJsonDictionary({{"b", true}}));
    EXPECT_FALSE(getRectFromJsonDictionary({{"rwi", -1}}));
    EXPECT_FALSE(getRectFromJsonDictionary({{"rox", std::numeric_limits<double>::infinity()}}));
    EXPECT_FALSE(getPointFromJsonDictionary({{"pox", JsonArray{}}}));
}

// Accepted text is an optional minus followed by ASCII digits, with nothing around them, inside
// the qint64 range. One past either end is refused, as are plus signs, spaces, decimals,
// exponents, hex and non-ASCII digits.
TEST(ValueCodecs, CellKeysAreCanonicalDecimalIntegers) {
    const std::vector<std::pair<QString, std::optional<qint64>>> cases = {
        {"3000004", 3000004},
        {"0", 0},
        {"-1", -1},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {QString::fromUtf8("\u0661"), std::nullopt},  // an Arabic-Indic digit one
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(integerFromDecimalText(text), expected) << text.toStdString();
    }
}

// ---- Cell entries ---------------------------------------------------------------------------

TEST(CellEntry, MirrorAloneReadsAsAnEmptyMirroredCell) {
    Position cell("tile");
    cell.setPanZoomValue(PanZoomPos(0.5, 0.5, 1));
    // Reading replaces the whole record rather than merging into it. With no pppath the picture is
    // cleared, and the crop set above is dropped because the entry holds none.
    ASSERT_TRUE(cell.setMyPropertiesFrom({{"cepmi", true}, {"psipk", "psipkv"}}));
    EXPECT_TRUE(cell.isEmpty());
    EXPECT_TRUE(cell.mirror());
    EXPECT_FALSE(cell.panZoomValue());
}

TEST(CellEntry, WritesOnlyWhatTheCellHolds) {
    Position cell(QString(""));
    JsonObject entry{{"panz", getJsonDictionaryForPanZoom(PanZoomPos(0.1, 0.1, 0.1))}};
    // addMyPropertiesTo writes into an existing object, so it must also erase keys the cell does
    // not hold, such as this panz.
    cell.addMyPropertiesTo(entry);
    // No path for an empty picture, and a stale crop is taken out.
    EXPECT_EQ(entry, (JsonObject{{"cepmi", false}, {"psipk", "psipkv"}}));

    Position read;
    ASSERT_TRUE(read.setMyPropertiesFrom(entry));
    // The written entry reads back as a default position.
    EXPECT_EQ(read, Position());

    Position full("tile");
    full.setPanZoomValue(PanZoomPos(0.4, 0.6, -1));
    full.setMirror(true);
    full.setImageRiersemmaDiffWithCell(uniformDistances(12.5));
    Position back;
    ASSERT_TRUE(back.setMyPropertiesFrom(full.getJsonDictionary()));
    EXPECT_EQ(back, full);
}

TEST(CellEntry, AWrongValueLeavesTheRecordAsItWas) {
    Position before("tile");
    before.setMirror(true);
    before.setImageRiersemmaDiffWithCell(uniformDistances(1.0));
    const JsonArray threeDistances{1.0, 2.0, 3.0};
    // Fourteen distances with one of them text. Together with the three-entry list, this shows
    // that both the count and the type of each value are checked.
    JsonArray textDistance(14, JsonValue(1.0));
    textDistance[13] = "far";
    // Each entry carries a bad value: a wrong distance count or type, a non-text path, an
    // out-of-range or non-object crop, a text mirror flag, or null distances.
    const std::vector<JsonObject> bad = {
        {{"pppath", "other"}, {"cepoirdwc", threeDistances}},
        {{"pppath", "other"}, {"cepoirdwc", textDistance}},
        {{"pppath", 5}},
        {{"pppath", "other"}, {"panz", JsonObject{{"panzcx", 5}, {"panzl", 1}}}},
        {{"pppath", "other"}, {"panz", "centre"}},
        {{"pppath", "other"}, {"cepmi", "yes"}},
        {{"cepoirdwc", nullptr}},
    };
    for (const JsonObject& entry : bad) {
        // A fresh copy for each entry, so every case starts from the same record.
        Position cell = before;
        const Status read = cell.setMyPropertiesFrom(entry);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message, kCorrupt);
        // Refusal is all or nothing: a value read before the bad one, such as pppath, is not kept.
        EXPECT_EQ(cell, before);
    }
}

// ---- Collage entries ------------------------------------------------------------------------

TEST(ProjectDictionary, NewCollageEntries) {
    const TestCollage collage;
    const JsonObject saved = collage.dictionaryRepresentation(true);
    // A new collage writes none of these keys in its saved form.
    for (const char* key : {"selectedimagepos", "mipanz", "bip"}) {
        EXPECT_EQ(saved.count(key), 0u) << key;
    }
    EXPECT_EQ(saved.at("bc"), JsonValue(getJsonDictionaryForColor(Qt::black)));
    EXPECT_EQ(saved.at("bc").find("a")->toDouble(), 1.0);
    for (const char* key : {"ppdict", "maimgana", "mdpd", "fcrecdict", "impanzoodict"}) {
        EXPECT_EQ(saved.at(key), JsonValue(JsonObject{})) << key;
    }
    EXPECT_EQ(saved.at("is"), JsonValue(JsonArray{}));
    EXPECT_EQ(saved.at("cs"), JsonValue("grid"));
    // 7200 × 5400 are the same pixel values that PVCollageSize reports as its default size.
    EXPECT_EQ(saved.at("h"), JsonValue(5400));
    EXPECT_EQ(saved.at("w"), JsonValue(7200));
    EXPECT_EQ(saved.at("resk"), JsonValue(300));
    EXPECT_EQ(saved.at("bgis"), JsonValue(1));
    EXPECT_EQ(saved.at("miol"), JsonValue(0.0));
    EXPECT_EQ(saved.at("acm"), JsonValue(true));
    EXPECT_EQ(saved.at("uepao"), JsonValue(false));
    EXPECT_EQ(saved.at("dupsp"), JsonValue(4));
    EXPECT_EQ(saved.at("colzl"), JsonValue(0.3));
    EXPECT_EQ(saved.at("nmreg"), JsonValue(true));
    EXPECT_EQ(saved.at("grc"), JsonValue(3));
    EXPECT_EQ(saved.at("gcc"), JsonValue(4));
    EXPECT_EQ(saved.at("cllspa"), JsonValue(0.0));
    EXPECT_TRUE(saved.at("version").isString());
    EXPECT_TRUE(saved.at("description").toString().contains("Quillon"));
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+$")
                    .match(saved.at("os_version_key").toString())
                    .hasMatch());

    // The false form differs only by selectedimagepos, which is -1 while nothing is selected.
    JsonObject snapshot = collage.dictionaryRepresentation(false);
    EXPECT_EQ(snapshot.at("selectedimagepos"), JsonValue(-1));
    snapshot.erase("selectedimagepos");
    EXPECT_EQ(snapshot, saved);
}

TEST(ProjectDictionary, MissingKeysKeepOrResetAsTheFormatSays) {
    TestCollage collage;
    // Kept when absent (set first: a new size drops the cells).
    collage.setWidth(1000);
    collage.setHeight(800);
    collage.setImages({"a"});
    collage.setResolution(600);
    collage.setUseAllPictures(true);
    collage.setSelectedImagePosition(5);
    collage.setMainImagePanZoom(PanZoomPos(0.5, 0.5, 1));
    collage.picturePositionsDictionary()[5] = Position("a");
    collage.backgroundImageAnalysisDict()[5] = ImageRGBInfo();
    collage.md5ToPathsDictionary()["a"] = "/a.jpg";
    collage.faceRectsDictionary()["a"] = QRectF(0, 0, 1, 1);
    collage.imagePanZoomDictionary()["a"] = PanZoomPos(0.5, 0.5, 1);
    // Kept when absent.
    collage.setBackgroundIs(Collage::kBackgroundIsNone);
    collage.setMainImagePath("main");
    collage.setBackgroundColor(Qt::red);
    collage.setMainImageOverlayLevel(0.25);
    collage.setAllowCellMirroring(false);
    collage.setDuplicateSpacing(9);
    collage.setColorizationLevel(0.7);
    collage.setNeedsMosaicReGeneration(false);
    collage.setCellSpacing(0.1);

    // An empty dictionary is valid. The values checked first go back to their new-collage
    // defaults, while those checked after them keep what was set above.
    ASSERT_TRUE(collage.setMyPropertiesFrom({}));
    EXPECT_EQ(collage.resolution(), 300);
    EXPECT_FALSE(collage.useAllPictures());
    EXPECT_EQ(collage.selectedImagePosition(), -1);
    EXPECT_FALSE(collage.mainImagePanZoom());
    EXPECT_TRUE(collage.images().isEmpty());
    EXPECT_TRUE(collage.picturePositionsDictionary().empty());
    EXPECT_TRUE(collage.backgroundImageAnalysisDict().empty());
    EXPECT_TRUE(collage.md5ToPathsDictionary().empty());
    EXPECT_TRUE(collage.faceRectsDictionary().empty());
    EXPECT_TRUE(collage.imagePanZoomDictionary().empty());

    EXPECT_EQ(collage.width(), 1000);
    EXPECT_EQ(collage.height(), 800);
    EXPECT_EQ(collage.backgroundIs(), Collage::kBackgroundIsNone);
    EXPECT_EQ(collage.mainImagePath(), "main");
    EXPECT_EQ(collage.backgroundColor(), QColor(Qt::red));
    EXPECT_EQ(collage.mainImageOverlayLevel(), 0.25);
    EXPECT_FALSE(collage.allowCellMirroring());
    EXPECT_EQ(collage.duplicateSpacing(), 9);
    EXPECT_EQ(collage.colorizationLevel(), 0.7);
    EXPECT_FALSE(collage.needsMosaicReGeneration());
    EXPECT_EQ(collage.cellSpacing(), 0.1);
    EXPECT_EQ(collage.rowCount(), 3);
    EXPECT_EQ(collage.columnCount(), 4);
}

struct ClampCase {
    const char* key;
    JsonValue stored;
    double expected;
};

TEST(ProjectDictionary, OverlayAndSpacingAreClampedAfterReading) {
    // After reading, miol is clamped to 0..0.5 and cllspa to 0..0.2. The integer 1 is read as a
    // number and clamped just as 0.8 is.
    const std::vector<ClampCase> cases = {
        {"miol", 0.8, 0.5},    {"miol", -0.2, 0.0},   {"miol", 0.3, 0.3},     {"miol", 1, 0.5},
        {"cllspa", 0.35, 0.2}, {"cllspa", -0.1, 0.0}, {"cllspa", 0.15, 0.15},
    };
    for (const ClampCase& c : cases) {
        TestCollage collage;
        ASSERT_TRUE(collage.setMyPropertiesFrom({{c.key, c.stored}})) << c.key;
        const double read =
            QString(c.key) == "miol" ? collage.mainImageOverlayLevel() : collage.cellSpacing();
        EXPECT_EQ(read, c.expected) << c.key << " " << c.stored.toDouble();
    }
}

TEST(ProjectDictionary, WritingThenReadingGivesBackEveryValue) {
    TestCollage source;
    // Duplicate names in the picture list are kept and must survive the round trip.
    source.setImages({"a", "b", "a"});
    source.setWidth(3000);
    source.setHeight(2000);
    source.setResolution(240);
    // The lattice before its cells: a new lattice drops them.
    source.setRowCount(2);
    source.setColumnCount(6);
    source.setMainImagePanZoom(PanZoomPos(0.3, 0.7, 0.5));
    source.setBackgroundIs(Collage::kBackgroundIsMainImage);
    source.setMainImagePath("main");
    source.setBackgroundColor(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.8f));
    Position cell("b");
    cell.setMirror(true);
    cell.setPanZoomValue(PanZoomPos(0.5, 0.5, -1));
    cell.setImageRiersemmaDiffWithCell(uniformDistances(3.25));
    source.picturePositionsDictionary()[0] = Position("a");
    // Cell 11 is the last of the 2 × 6 lattice, so it must be set after the row and column counts.
    source.picturePositionsDictionary()[11] = cell;
    source.setMainImageOverlayLevel(0.125);
    source.setAllowCellMirroring(false);
    source.setUseAllPictures(true);
    source.setDuplicateSpacing(0);
    source.setColorizationLevel(1.0);
    ImageRGBInfo info;
    info.a = 0.5;
    info.r = 0.25;
    info.ba8 = 1.0;
    source.backgroundImageAnalysisDict()[11] = info;
    source.setNeedsMosaicReGeneration(false);
    source.setSelectedImagePosition(11);
    // Neither gone nor main is in the picture list, so their entries in these three maps are
    // dropped on reading.
    source.md5ToPathsDictionary() = {{"a", "/pictures/a.jpg"}, {"gone", "/pictures/gone.jpg"}};
    source.faceRectsDictionary() = {{"b", QRectF(0.1, 0.2, 0.3, 0.4)}, {"gone", QRectF()}};
    source.imagePanZoomDictionary() = {{"a", PanZoomPos(0.5, 0.5, 1)},
                                       {"main", PanZoomPos(0.5, 0.5, 1)}};
    source.setCellSpacing(0.2);

    // Each form must read back into a collage that writes an equivalent dictionary in the same
    // form.
    for (const bool actual : {true, false}) {
        const JsonObject written = source.dictionaryRepresentation(actual);
        TestCollage copy;
        ASSERT_TRUE(copy.setMyPropertiesFrom(written));
        EXPECT_TRUE(JsonValue(copy.dictionaryRepresentation(actual)).equivalent(written));
        EXPECT_EQ(copy.picturePositionsDictionary(), source.picturePositionsDictionary());
        EXPECT_EQ(copy.backgroundImageAnalysisDict(), source.backgroundImageAnalysisDict());
        EXPECT_EQ(copy.backgroundColor(), source.backgroundColor());
        // Only the false form carries the selection, so reading the saved form leaves it at -1.
        EXPECT_EQ(copy.selectedImagePosition(), actual ? -1 : 11);
        // Only the library's pictures keep their paths, faces and crops.
        EXPECT_EQ(copy.md5ToPathsDictionary(),
                  (std::map<QString, QString>{{"a", "/pictures/a.jpg"}}));
        EXPECT_EQ(copy.faceRectsDictionary(),
                  (std::map<QString, QRectF>{{"b", QRectF(0.1, 0.2, 0.3, 0.4)}}));
        EXPECT_EQ(copy.imagePanZoomDictionary(),
                  (std::map<QString, PanZoomPos>{{"a", PanZoomPos(0.5, 0.5, 1)}}));
    }
}

TEST(ProjectDictionary, AValueJsonCannotExpressFailsTheTextInsteadOfWritingIt) {
    TestCollage collage;
    // An empty collage produces text, and the result converts to true.
    ASSERT_TRUE(collage.jsonStringRepresentation());
    Position cell("a");
    // A NaN distance has no JSON number form, so both text forms fail instead of producing text.
    cell.setImageRiersemmaDiffWithCell(uniformDistances(std::nan("")));
    collage.picturePositionsDictionary()[0] = cell;
    EXPECT_FALSE(collage.jsonStringRepresentation());
    EXPECT_FALSE(collage.jsonStringNSData());
}

}  // namespace
}  // namespace quillon
