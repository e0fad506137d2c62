// A design file may be 512 MB. Whatever it holds, reading it must either give a collage or the
// corrupt-file error without spending more than the parse budget. The hostile designs are made
// here at a scale that keeps the test quick, against a budget scaled down with them.

#include "base/wtjson.h"
#include "model/uniformdistances.h"
#include "model/valuecodecs.h"
#include "mosaic/collagefactory.h"
#include "mosaic/gridcollage.h"
#include "mosaic/hexagoncollage.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <ostream>

namespace quillon {
namespace {

constexpr quint64 kBudget = 4 * 1024 * 1024;

QByteArray repeated(const QByteArray& item, int count) {
    QByteArray list;
    list.reserve(item.size() * count + count);
    for (int i = 0; i < count; ++i) {
        if (i) list += ',';
        list += item;
    }
    return list;
}

QByteArray design(const QByteArray& members) {
    return "{\"cs\":\"grid\",\"w\":4000,\"h\":3000," + members + "}";
}

QByteArray id(int i) { return QByteArray::number(i, 16).rightJustified(32, '0').toUpper(); }

// Cell entries of a rows x columns grid, each with a picture, a crop, its distances and its
// colour statistics, as a generated design writes them.
QByteArray generatedCells(int rows, int columns) {
    QByteArray cells;
    QByteArray statistics;
    const QByteArray info = "{\"a\":1,\"r\":0.25,\"g\":0.5,\"b\":0.75,\"r0\":0.1,\"ra8\":0.2}";
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QByteArray key =
                '"' +
                QByteArray::number(GridCollage::getDictPosIndexFromRowCountIndex(row, column)) +
                '"';
            if (!cells.isEmpty()) {
                cells += ',';
                statistics += ',';
            }
            cells += key + ":{\"pppath\":\"" + id(row * columns + column) +
                     "\",\"panz\":{\"panzcx\":0.5,\"panzcy\":0.5,\"panzl\":1},\"cepmi\":false,"
                     "\"cepoirdwc\":[" +
                     repeated("1.5", 14) + "],\"psipk\":\"psipkv\"}";
            statistics += key + ':' + info;
        }
    }
    return "\"grc\":" + QByteArray::number(rows) + ",\"gcc\":" + QByteArray::number(columns) +
           ",\"ppdict\":{" + cells + "},\"maimgana\":{" + statistics + "}";
}

struct HostileDesign {
    const char* name;
    std::function<QByteArray()> make;
    bool opens;
};

void PrintTo(const HostileDesign& c, std::ostream* os) { *os << c.name; }

class HostileDesigns : public ::testing::TestWithParam<HostileDesign> {};

TEST_P(HostileDesigns, OpenOrAreRefusedWithinTheBudget) {
    const QByteArray text = GetParam().make();
    quint64 charged = 0;
    const Result<std::unique_ptr<Collage>> read = collageFromJsonData(text, kBudget, &charged);
    EXPECT_EQ(bool(read), GetParam().opens);
    if (!read) {
        EXPECT_EQ(read.error().message, corruptProjectFileError().message);
    }
    // A value that would take the charge beyond the budget is refused before it is made.
    EXPECT_LE(charged, kBudget);
}

INSTANTIATE_TEST_SUITE_P(
    Scaled, HostileDesigns,
    ::testing::Values(
        HostileDesign{"ZerosUnderAnUnknownKey",
                      [] { return design("\"zeros\":[" + repeated("0", 2'000'000) + "]"); }, true},
        HostileDesign{"EmptyObjectsUnderAnUnknownKey",
                      [] { return design("\"objects\":[" + repeated("{}", 1'000'000) + "]"); },
                      true},
        HostileDesign{"NestedObjectsUnderAnUnknownKey",
                      [] {
                          return design("\"x\":" + QByteArray(400, '[') +
                                        repeated("{\"k\":[1,2,{}]}", 100'000) +
                                        QByteArray(400, ']'));
                      },
                      true},
        HostileDesign{"BrokenTextUnderAnUnknownKey",
                      [] { return design("\"x\":[" + repeated("0", 1000) + ",]"); }, false},
        HostileDesign{"EmptyObjectsInThePictureList",
                      [] { return design("\"is\":[" + repeated("{}", 200'000) + "]"); }, false},
        HostileDesign{"ManyMissingPictureIds",
                      [] {
                          QByteArray ids;
                          for (int i = 0; i < 200'000; ++i) ids += (i ? ",\"" : "\"") + id(i) + '"';
                          return design("\"is\":[" + ids + "]");
                      },
                      false},
        HostileDesign{"ManyFaceRectangles",
                      [] {
                          QByteArray faces;
                          for (int i = 0; i < 50'000; ++i) {
                              faces += (i ? ",\"" : "\"") + id(i) +
                                       "\":{\"rox\":0.1,\"roy\":0.1,\"rwi\":0.5,\"rhe\":0.5}";
                          }
                          return design("\"is\":[\"" + id(0) + "\"],\"fcrecdict\":{" + faces + "}");
                      },
                      false},
        HostileDesign{"OneLongText",
                      [] { return design("\"bip\":\"" + QByteArray(3'000'000, 'A') + "\""); },
                      false},
        HostileDesign{"EmptyCellsOfALargeLattice",
                      [] {
                          QByteArray cells;
                          for (int row = 0; row < 300; ++row) {
                              for (int column = 0; column < 300; ++column) {
                                  cells += (cells.isEmpty() ? "\"" : ",\"") +
                                           QByteArray::number(
                                               GridCollage::getDictPosIndexFromRowCountIndex(
                                                   row, column)) +
                                           "\":{}";
                              }
                          }
                          return design("\"grc\":300,\"gcc\":300,\"ppdict\":{" + cells + "}");
                      },
                      false},
        HostileDesign{
            "CellsOutsideTheLattice",
            [] { return design("\"grc\":2,\"gcc\":2,\"ppdict\":{\"0\":{},\"5000000\":{}}"); },
            false},
        HostileDesign{"GeneratedCellsWithinTheBudget",
                      [] { return design(generatedCells(40, 50)); }, true},
        HostileDesign{"GeneratedCellsBeyondTheBudget",
                      [] { return design(generatedCells(100, 150)); }, false}));

// The cell entries and colour statistics go to the collage one entry at a time: a design that
// would take far more as parsed values is charged for what the collage keeps.
TEST(DesignBounds, CellEntriesAreNotHeldAsParsedValues) {
    const QByteArray text = design(generatedCells(40, 50));
    quint64 streamed = 0;
    ASSERT_TRUE(collageFromJsonData(text, kBudget, &streamed));
    WTJsonParser whole;
    ASSERT_TRUE(whole.objectWithString(text));
    EXPECT_LT(streamed * 2, whole.memoryCharged());
}

// Whatever the design this program writes, the bounded reader gives the collage that reading its
// whole parsed dictionary gives.
TEST(DesignBounds, ReadsEveryWrittenDesignAsTheWholeDictionaryDoes) {
    GridCollage grid;
    grid.setWidth(2000);
    grid.setHeight(1000);
    grid.changeRowCount(10);
    grid.setImages({"a", "b"});
    grid.setMainImagePath("main");
    Position cell("b");
    cell.setMirror(true);
    cell.setPanZoomValue(PanZoomPos(0.5, 0.5, -1));
    cell.setImageRiersemmaDiffWithCell(uniformDistances(7.5));
    grid.picturePositionsDictionary()[0] = Position("a");
    grid.picturePositionsDictionary()[GridCollage::getDictPosIndexFromRowCountIndex(3, 4)] = cell;
    ImageRGBInfo info;
    info.a = 1.0;
    info.g = 0.5;
    grid.backgroundImageAnalysisDict()[0] = info;
    grid.backgroundImageAnalysisDict()[GridCollage::getDictPosIndexFromRowCountIndex(9, 19)] = info;
    grid.faceRectsDictionary()["b"] = QRectF(0.2, 0.2, 0.3, 0.3);
    grid.setSelectedImagePosition(GridCollage::getDictPosIndexFromRowCountIndex(3, 4));
    HexagonCollage hexagon;
    hexagon.setWidth(3000);
    hexagon.setHeight(2000);
    hexagon.setImages({"c"});

    for (const Collage* written :
         {static_cast<const Collage*>(&grid), static_cast<const Collage*>(&hexagon)}) {
        const QByteArray text = written->jsonStringNSData().value();
        const Result<std::unique_ptr<Collage>> bounded = collageFromJsonData(text);
        ASSERT_TRUE(bounded);

        WTJSON json;
        const std::optional<JsonValue> parsed = json.objectWithString(text);
        ASSERT_TRUE(parsed);
        std::unique_ptr<Collage> whole = getNewCollageFor(written->collageType());
        ASSERT_TRUE(whole->setMyPropertiesFrom(parsed->toObject()));
        EXPECT_EQ(bounded.value()->dictionaryRepresentation(false),
                  whole->dictionaryRepresentation(false));
        EXPECT_EQ(bounded.value()->jsonStringNSData().value(), text);
    }
}

// Entries that the whole dictionary would refuse are refused when they stream too, and a value
// that is not a dictionary where one is expected stays refused.
TEST(DesignBounds, StreamedEntriesAreCheckedAsTheWholeDictionaryChecksThem) {
    for (const QByteArray& members :
         {QByteArray("\"ppdict\":{\"x\":{}}"), QByteArray("\"ppdict\":{\"0\":5}"),
          QByteArray("\"ppdict\":{\"0\":{\"pppath\":5}}"), QByteArray("\"ppdict\":[]"),
          QByteArray("\"maimgana\":{\"0\":{\"r\":\"red\"}}"), QByteArray("\"maimgana\":7")}) {
        EXPECT_FALSE(collageFromJsonData(design(members))) << members.constData();
    }
    // A later entry of a key replaces an earlier one, and a later "ppdict" the whole earlier one.
    const Result<std::unique_ptr<Collage>> read = collageFromJsonData(
        design("\"ppdict\":{\"0\":{\"pppath\":\"a\"},\"0\":{\"pppath\":\"b\"},\"1\":{}},"
               "\"ppdict\":{\"0\":{\"pppath\":\"c\"}}"));
    ASSERT_TRUE(read);
    ASSERT_EQ(read.value()->picturePositionsDictionary().size(), 1u);
    EXPECT_EQ(read.value()->picturePositionsDictionary().at(0), Position("c"));
}

}  // namespace
}  // namespace quillon
