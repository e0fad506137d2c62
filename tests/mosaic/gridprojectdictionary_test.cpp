/*
 * Tests how a GridCollage is written to and read from its project dictionary and JSON text. It
 * checks single keys such as "cwbh" and the numeric cell keys in "ppdict", and that save, reopen
 * and save give identical text. collageFromJsonData must pick the engine from "cs" and refuse
 * every other type or broken text with one corrupt-file message. A table of single-field damages
 * must each be refused without changing the collage being read into. A seeded fuzz of the saved
 * text requires every variant to be either refused with that message or read and then saved
 * stably.
 */
#include "base/wtjson.h"
#include "model/uniformdistances.h"
#include "model/valuecodecs.h"
#include "mosaic/collagefactory.h"
#include "mosaic/gridcollage.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <limits>
#include <random>

namespace quillon {
namespace {

// The single message every refusal in these tests must carry.
const QString kCorrupt = "This file is corrupt and can't be opened.";

// A finished 2000 x 1000 design: 10 rows of 20 square cells, a few of them filled.
void fill(GridCollage& grid) {
    // changeRowCount(10) on this 2000 x 1000 canvas gives 20 columns. The last cell, key 9000019,
    // is row 9, column 19.
    grid.setWidth(2000);
    grid.setHeight(1000);
    grid.changeRowCount(10);
    grid.setImages({"a", "b"});
    grid.setMainImagePath("main");
    grid.setMainImagePanZoom(PanZoomPos(0.5, 0.4, 0.9));
    grid.setBackgroundColor(QColor(20, 40, 60));
    grid.setCellSpacing(0.05);
    grid.setCellWByH(1.0);
    Position cell("b");
    cell.setMirror(true);
    cell.setPanZoomValue(PanZoomPos(0.5, 0.5, -1));
    // The cell at row 3, column 4 sets every optional Position field, so a round trip exercises
    // all of them.
    cell.setImageRiersemmaDiffWithCell(uniformDistances(7.5));
    grid.picturePositionsDictionary()[0] = Position("a");
    grid.picturePositionsDictionary()[GridCollage::getDictPosIndexFromRowCountIndex(3, 4)] = cell;
    ImageRGBInfo info;
    info.a = 1.0;
    info.g = 0.5;
    grid.backgroundImageAnalysisDict()[0] = info;
    grid.backgroundImageAnalysisDict()[GridCollage::getDictPosIndexFromRowCountIndex(9, 19)] = info;
    grid.md5ToPathsDictionary()["a"] = "/pictures/a.jpg";
    grid.faceRectsDictionary()["b"] = QRectF(0.2, 0.2, 0.3, 0.3);
    grid.imagePanZoomDictionary()["a"] = PanZoomPos(0.5, 0.5, 1);
    grid.setNeedsMosaicReGeneration(false);
    grid.setSelectedImagePosition(GridCollage::getDictPosIndexFromRowCountIndex(3, 4));
}

QByteArray saved(const Collage& collage) {
    Result<QByteArray> text = collage.jsonStringNSData();
    // A failed save is recorded but returns empty text, so the calling test can still go on
    // comparing.
    EXPECT_TRUE(text);
    return text ? text.value() : QByteArray();
}

TEST(GridProjectDictionary, CellAspectIsWrittenAndKeptWhenAbsent) {
    GridCollage grid;
    grid.setCellWByH(16.0 / 9.0);
    EXPECT_EQ(grid.dictionaryRepresentation(true).at("cwbh"), JsonValue(16.0 / 9.0));
    // An empty dictionary is accepted and leaves the aspect as it was; only a present "cwbh"
    // replaces it.
    ASSERT_TRUE(grid.setMyPropertiesFrom({}));
    EXPECT_EQ(grid.cellWByH(), 16.0 / 9.0);
    ASSERT_TRUE(grid.setMyPropertiesFrom({{"cwbh", 0.5}}));
    EXPECT_EQ(grid.cellWByH(), 0.5);
}

TEST(GridProjectDictionary, CellKeysAreReadAsIntegers) {
    GridCollage grid;
    // The text key "3000004" must become the integer key for row 3, column 4.
    ASSERT_TRUE(grid.setMyPropertiesFrom(
        {{"grc", 10},
         {"gcc", 10},
         {"ppdict", JsonObject{{"3000004", JsonObject{{"pppath", "a"}}}}}}));
    ASSERT_EQ(grid.picturePositionsDictionary().size(), 1u);
    EXPECT_EQ(grid.picturePositionsDictionary().at(3000004), Position("a"));
    EXPECT_EQ(grid.rowCount(), 10);
    EXPECT_EQ(grid.columnCount(), 10);
}

TEST(GridProjectDictionary, SaveReopenSaveGivesTheSameText) {
    GridCollage grid;
    fill(grid);
    const QByteArray first = saved(grid);
    // Reopening goes through the factory, so the type in "cs" must be read back as well.
    Result<std::unique_ptr<Collage>> reopened = collageFromJsonData(first);
    ASSERT_TRUE(reopened) << reopened.error().message.toStdString();
    EXPECT_EQ(saved(*reopened.value()), first);

    // Every written value comes back, in both forms.
    for (const bool actual : {true, false}) {
        GridCollage copy;
        ASSERT_TRUE(copy.setMyPropertiesFrom(grid.dictionaryRepresentation(actual)));
        EXPECT_TRUE(JsonValue(copy.dictionaryRepresentation(actual))
                        .equivalent(grid.dictionaryRepresentation(actual)));
    }
}

TEST(GridProjectDictionary, TheTypeNamedInTheTextPicksTheEngine) {
    GridCollage grid;
    fill(grid);
    JsonObject dictionary = grid.dictionaryRepresentation(true);
    // A null argument removes "cs" entirely; any other value replaces it before the dictionary is
    // written back out as text.
    const auto textWith = [&](JsonValue type) {
        JsonObject changed = dictionary;
        if (type.isNull()) {
            changed.erase("cs");
        } else {
            changed["cs"] = type;
        }
        return WTJSON().stringWithObject(changed).value().toUtf8();
    };
    ASSERT_TRUE(collageFromJsonData(textWith("grid")));
    EXPECT_EQ(collageFromJsonData(textWith("grid")).value()->collageType(), "grid");

    // A grid's cells are no hexagon cells: relabelled, the same design is refused as damaged.
    const std::vector<QByteArray> refused = {
        textWith("hexagon"),
        textWith("Grid"),
        textWith(5),
        textWith(nullptr),
        QByteArray(),
        QByteArray("[1, 2]"),
        QByteArray("{\"cs\": \"grid\""),
        QByteArray("not json at all"),
    };
    for (const QByteArray& text : refused) {
        Result<std::unique_ptr<Collage>> made = collageFromJsonData(text);
        ASSERT_FALSE(made) << text.left(60).toStdString();
        EXPECT_EQ(made.error().message, kCorrupt);
    }
}

// ---- Malformed dictionaries -------------------------------------------------------------------

struct Malformed {
    const char* name;
    std::function<void(JsonObject&)> damage;
};

// Wraps depth + 1 levels of arrays around nothing, to test very deep nesting.
JsonValue nested(int depth) {
    JsonValue value = JsonArray{};
    for (int i = 0; i < depth; ++i) value = JsonArray{std::move(value)};
    return value;
}

// Follows "ppdict" and then the given cell without checks, so it is only used with keys that fill
// writes: "0" and "3000004".
JsonObject& cellEntry(JsonObject& d, const char* key) {
    return *(*d["ppdict"].object())[key].object();
}

// 1e308 lies far beyond any qint64, and kLowest is the most negative qint64.
const JsonValue kHuge = 1e308;
const JsonValue kLowest = std::numeric_limits<qint64>::min();

class MalformedDictionary : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedDictionary, IsRefusedAndTheCollageStaysAsItWas) {
    GridCollage source;
    fill(source);
    JsonObject dictionary = source.dictionaryRepresentation(false);
    GetParam().damage(dictionary);

    // The collage being read into holds a different design.
    GridCollage grid;
    grid.setImages({"kept"});
    grid.setCellWByH(2.0);
    grid.changeRowCount(12);
    grid.picturePositionsDictionary()[5] = Position("kept");
    grid.setSelectedImagePosition(5);
    grid.setResolution(150);
    const JsonObject before = grid.dictionaryRepresentation(false);

    const Status read = grid.setMyPropertiesFrom(dictionary);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, kCorrupt);
    // The whole dictionary must be unchanged: a refused read applies none of its fields.
    EXPECT_EQ(grid.dictionaryRepresentation(false), before);
}

// Cell keys "10000000" and "20" name row 10 and column 20, each one past the 10 rows and 20
// columns that fill sets. "99999999999999999999" does not fit in 64 bits.
const std::vector<Malformed> kMalformed = {
    {"ImagesNull", [](JsonObject& d) { d["is"] = nullptr; }},
    {"ImagesNotTexts",
     [](JsonObject& d) {
         d["is"] = JsonArray{1, 2};
     }},
    {"ImagesText", [](JsonObject& d) { d["is"] = "a,b"; }},
    {"HeightText", [](JsonObject& d) { d["h"] = "5400"; }},
    {"HeightNull", [](JsonObject& d) { d["h"] = nullptr; }},
    {"HeightTooSmall", [](JsonObject& d) { d["h"] = 63; }},
    {"WidthTooLarge", [](JsonObject& d) { d["w"] = 48001; }},
    {"WidthHuge", [](JsonObject& d) { d["w"] = kHuge; }},
    {"HeightLowest", [](JsonObject& d) { d["h"] = kLowest; }},
    {"ResolutionTooLow", [](JsonObject& d) { d["resk"] = 35; }},
    {"ResolutionTooHigh", [](JsonObject& d) { d["resk"] = 1201; }},
    {"MainCropOutside", [](JsonObject& d) { (*d["mipanz"].object())["panzcx"] = 5; }},
    {"MainCropList", [](JsonObject& d) { d["mipanz"] = JsonArray{}; }},
    {"BackgroundModeZero", [](JsonObject& d) { d["bgis"] = 0; }},
    {"BackgroundModeBoolean", [](JsonObject& d) { d["bgis"] = true; }},
    {"MainPictureNumber", [](JsonObject& d) { d["bip"] = 7; }},
    {"ColourOutOfRange", [](JsonObject& d) { (*d["bc"].object())["r"] = 2; }},
    {"ColourText", [](JsonObject& d) { d["bc"] = "black"; }},
    {"CellsList", [](JsonObject& d) { d["ppdict"] = JsonArray{}; }},
    {"CellKeyNotNumeric", [](JsonObject& d) { (*d["ppdict"].object())["abc"] = JsonObject{}; }},
    {"CellKeyFraction", [](JsonObject& d) { (*d["ppdict"].object())["1.5"] = JsonObject{}; }},
    {"CellKeyPastTheLastRow",
     [](JsonObject& d) { (*d["ppdict"].object())["10000000"] = JsonObject{}; }},
    {"CellKeyPastTheLastColumn",
     [](JsonObject& d) { (*d["ppdict"].object())["20"] = JsonObject{}; }},
    {"CellKeyNegative", [](JsonObject& d) { (*d["ppdict"].object())["-1"] = JsonObject{}; }},
    {"CellKeyBeyond64Bits",
     [](JsonObject& d) { (*d["ppdict"].object())["99999999999999999999"] = JsonObject{}; }},
    {"CellNull", [](JsonObject& d) { (*d["ppdict"].object())["0"] = nullptr; }},
    {"CellWithThreeDistances",
     [](JsonObject& d) {
         // A list of three distances replaces the one written from uniformDistances for that cell.
         cellEntry(d, "3000004")["cepoirdwc"] = (JsonArray{1.0, 2.0, 3.0});
     }},
    {"CellCropCentreOfFive",
     [](JsonObject& d) { (*cellEntry(d, "3000004")["panz"].object())["panzcx"] = 5; }},
    {"CellPictureNumber", [](JsonObject& d) { cellEntry(d, "0")["pppath"] = 12; }},
    {"CellDeepJunk", [](JsonObject& d) { cellEntry(d, "0")["panz"] = nested(500); }},
    {"OverlayText", [](JsonObject& d) { d["miol"] = "x"; }},
    {"MirroringText", [](JsonObject& d) { d["acm"] = "yes"; }},
    {"UseAllList", [](JsonObject& d) { d["uepao"] = JsonArray{}; }},
    {"DuplicateSpacingNegative", [](JsonObject& d) { d["dupsp"] = -1; }},
    {"DuplicateSpacingHuge", [](JsonObject& d) { d["dupsp"] = kHuge; }},
    {"ColorizationAboveOne", [](JsonObject& d) { d["colzl"] = 1.5; }},
    {"ColorizationNull", [](JsonObject& d) { d["colzl"] = nullptr; }},
    {"StatisticsText",
     [](JsonObject& d) { (*(*d["maimgana"].object())["0"].object())["r"] = "red"; }},
    {"StatisticsKeyText", [](JsonObject& d) { (*d["maimgana"].object())["abc"] = JsonObject{}; }},
    {"StatisticsKeyOutside",
     [](JsonObject& d) { (*d["maimgana"].object())["10000000"] = JsonObject{}; }},
    {"StatisticsNumber", [](JsonObject& d) { (*d["maimgana"].object())["0"] = 3; }},
    {"RegenerationNull", [](JsonObject& d) { d["nmreg"] = nullptr; }},
    {"SelectionOutside", [](JsonObject& d) { d["selectedimagepos"] = 99999999; }},
    {"SelectionText", [](JsonObject& d) { d["selectedimagepos"] = "1"; }},
    {"PathNumber", [](JsonObject& d) { (*d["mdpd"].object())["a"] = 5; }},
    {"FaceNegativeWidth",
     [](JsonObject& d) {
         (*d["fcrecdict"].object())["b"] = (JsonObject{{"rwi", -1}, {"rhe", 1}});
     }},
    {"CropZeroWidth",
     [](JsonObject& d) {
         (*d["impanzoodict"].object())["a"] = (JsonObject{{"panzcx", 0.5}, {"panzl", 0}});
     }},
    {"PerPictureMapsDeepJunk", [](JsonObject& d) { d["impanzoodict"] = nested(500); }},
    {"RowsZero", [](JsonObject& d) { d["grc"] = 0; }},
    {"RowsBillion", [](JsonObject& d) { d["grc"] = 1e9; }},
    {"RowsText", [](JsonObject& d) { d["grc"] = "10"; }},
    {"ColumnsTooMany", [](JsonObject& d) { d["gcc"] = 20001; }},
    {"CellsBeyondTheCap",
     [](JsonObject& d) {
         // 20000 columns is one below the refused 20001. With 2000 rows the product is 40,000,000
         // cells.
         d["grc"] = 2000;
         d["gcc"] = 20000;
     }},
    {"SpacingText", [](JsonObject& d) { d["cllspa"] = "wide"; }},
    {"AspectZero", [](JsonObject& d) { d["cwbh"] = 0; }},
    {"AspectNegative", [](JsonObject& d) { d["cwbh"] = -1; }},
    {"AspectHundred", [](JsonObject& d) { d["cwbh"] = 100; }},
    {"AspectText", [](JsonObject& d) { d["cwbh"] = "1"; }},
};

INSTANTIATE_TEST_SUITE_P(Cases, MalformedDictionary, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Damaged project text ---------------------------------------------------------------------

// Whatever the text, reading answers a collage or the corrupt-file error; a collage that was read
// can be saved, and that text reopens to the same text.
TEST(DamagedProjectText, EveryVariantIsReadOrRefusedCleanly) {
    GridCollage grid;
    fill(grid);
    const QByteArray original = saved(grid);
    // These replacements sit on number and type edges: zero, negative zero, huge values, the
    // largest qint64, values just past the ranges above, and wrong JSON types.
    const std::vector<QByteArray> replacements = {"0",
                                                  "-1",
                                                  "1e9",
                                                  "1e308",
                                                  "-0",
                                                  "0.5",
                                                  "9223372036854775807",
                                                  "99999999999999999999",
                                                  "\"x\"",
                                                  "null",
                                                  "true",
                                                  "[]",
                                                  "{}",
                                                  "[[[[[[[[[[[[]]]]]]]]]]]]",
                                                  "2000",
                                                  "20001",
                                                  "\"\"",
                                                  "1.0000001"};

    // A fixed seed makes the 3000 rounds the same on every run.
    std::mt19937_64 rng(20240611);
    const auto below = [&](qsizetype n) { return qsizetype(rng() % std::uint64_t(n)); };
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray text = original;
        // Each round applies one to three mutations to a fresh copy of the saved text.
        const int steps = 1 + int(below(3));
        for (int s = 0; s < steps; ++s) {
            const qsizetype at = below(text.size());
            switch (below(4)) {
                case 0: {  // a value after some colon becomes another
                    // Replaces everything from the first colon at or after at up to the next ',',
                    // '}' or ']'. For an object value this cuts only up to the first such
                    // character inside it.
                    const qsizetype colon = text.indexOf(':', at);
                    if (colon < 0) break;
                    qsizetype end = colon + 1;
                    while (end < text.size() && !QByteArray(",}]").contains(text[end])) ++end;
                    text.replace(colon + 1, end - colon - 1,
                                 replacements[std::size_t(below(qsizetype(replacements.size())))]);
                    break;
                }
                case 1:
                    // Removes 1 to 8 bytes.
                    text.remove(at, 1 + below(8));
                    break;
                case 2:
                    // Inserts a copy of 1 to 16 bytes taken from elsewhere in the same text.
                    text.insert(at, text.mid(below(text.size()), 1 + below(16)));
                    break;
                default:
                    // Overwrites one byte with any value from 0 to 255.
                    text[at] = char(below(256));
                    break;
            }
        }
        Result<std::unique_ptr<Collage>> read = collageFromJsonData(text);
        if (!read) {
            // A refusal must carry exactly the corrupt-file message, never any other error.
            ASSERT_EQ(read.error().message, kCorrupt);
            continue;
        }
        ++accepted;
        const QByteArray again = saved(*read.value());
        Result<std::unique_ptr<Collage>> reopened = collageFromJsonData(again);
        ASSERT_TRUE(reopened) << again.toStdString();
        // Text saved from an accepted variant must reopen and save to the same bytes.
        ASSERT_EQ(saved(*reopened.value()), again);
    }
    // Both outcomes were exercised.
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, 3000);
}

}  // namespace
}  // namespace quillon
