#include "model/textposition.h"
#include "model/uniformdistances.h"
#include "mosaic/collagefactory.h"
#include "mosaic/gridcollage.h"
#include "mosaic/hexagoncollage.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace quillon {
namespace {

// Every kind of value a cell entry holds, varied from cell to cell: with and without a picture,
// a crop, mirroring and the colour distances.
Position cellFor(qint64 n) {
    Position cell(n % 7 == 0 ? QString() : QStringLiteral("pic%1").arg(n % 5));
    cell.setMirror(n % 2 == 0);
    if (n % 3 == 0) cell.setPanZoomValue(PanZoomPos(0.25 + 0.001 * double(n % 100), 0.5, 0.75));
    if (n % 4 == 1) cell.setImageRiersemmaDiffWithCell(uniformDistances(1.0 / double(n)));
    return cell;
}

ImageRGBInfo statisticsFor(qint64 n) {
    ImageRGBInfo info;
    info.r = double(n % 256) / 255.0;
    info.g = 0.1 * double(n % 10);
    info.b = 1.0 / 3.0;
    info.a = 1.0;
    return info;
}

// Fills every cell of the lattice, and the colour statistics when asked, in the lattice's order,
// so that keys of every length come in an order unlike their text's.
void fillCells(Collage& collage, const std::vector<qint64>& keys, bool statistics) {
    qint64 n = 0;
    for (const qint64 key : keys) {
        collage.picturePositionsDictionary()[key] = cellFor(n);
        if (statistics) collage.backgroundImageAnalysisDict()[key] = statisticsFor(n);
        ++n;
    }
}

// The library and per-picture entries, with names that need escaping or are not ASCII.
void fillLibrary(Collage& collage) {
    collage.setImages({"pic0", "pic1", "pic2", "pic3", "pic4", "quote\"back\\slash\ttab",
                       QString::fromUtf8("\xC3\xA9t\xC3\xA9 \xF0\x9F\x8C\x85")});
    collage.setMainImagePath("main");
    collage.setMainImagePanZoom(PanZoomPos(0.5, 0.4, 0.9));
    collage.setBackgroundColor(QColor(20, 40, 60));
    collage.md5ToPathsDictionary()["pic0"] = "/pictures/a.jpg";
    collage.md5ToPathsDictionary()["quote\"back\\slash\ttab"] = "/pictures/\"odd\".jpg";
    collage.faceRectsDictionary()["pic1"] = QRectF(0.2, 0.2, 0.3, 0.3);
    collage.imagePanZoomDictionary()["pic2"] = PanZoomPos(0.5, 0.5, 1);
    collage.setNeedsMosaicReGeneration(false);
}

std::vector<qint64> gridKeys(const GridCollage& grid) {
    std::vector<qint64> keys;
    for (qint64 row = 0; row < grid.rowCount(); ++row) {
        for (qint64 column = 0; column < grid.columnCount(); ++column) {
            keys.push_back(GridCollage::getDictPosIndexFromRowCountIndex(row, column));
        }
    }
    return keys;
}

// A library of count pictures with paths of about 45 characters, some with faces and crops.
void fillLargeLibrary(Collage& collage, int count) {
    QStringList ids;
    for (int i = 0; i < count; ++i) {
        const QString id = QString::number(i, 16).rightJustified(32, u'0').toUpper();
        ids.append(id);
        collage.md5ToPathsDictionary()[id] =
            QStringLiteral("/home/someone/Pictures/2023/IMG_%1.jpg").arg(i, 8, 10, QChar(u'0'));
        if (i % 3 == 0) collage.faceRectsDictionary()[id] = QRectF(0.1, 0.2, 0.3, 0.4);
        if (i % 5 == 0) collage.imagePanZoomDictionary()[id] = PanZoomPos(0.5, 0.5, 0.75);
    }
    collage.setImages(ids);
}

struct DesignCase {
    const char* name;
    std::function<std::unique_ptr<Collage>()> make;
    // What a design over the parse budget is said to have too much of, where one part is most of
    // it.
    const char* refusal = nullptr;
};

std::vector<DesignCase> designCases() {
    return {
        {"new grid", [] { return std::make_unique<GridCollage>(); }},
        {"grid with cells and statistics",
         [] {
             auto grid = std::make_unique<GridCollage>();
             grid->setWidth(3000);
             grid->setHeight(2000);
             grid->changeRowCount(24);
             grid->setCellSpacing(0.05);
             fillLibrary(*grid);
             fillCells(*grid, gridKeys(*grid), true);
             grid->setSelectedImagePosition(GridCollage::getDictPosIndexFromRowCountIndex(3, 4));
             return grid;
         },
         "too many cells"},
        {"grid with cells, no statistics",
         [] {
             auto grid = std::make_unique<GridCollage>();
             grid->changeRowCount(12);
             fillLibrary(*grid);
             fillCells(*grid, gridKeys(*grid), false);
             return grid;
         }},
        {"grid with text items",
         [] {
             auto grid = std::make_unique<GridCollage>();
             grid->changeRowCount(11);
             fillLibrary(*grid);
             fillCells(*grid, gridKeys(*grid), true);
             grid->textPositions().emplace_back();
             return grid;
         }},
        {"hexagons with cells and statistics",
         [] {
             auto hexagons = std::make_unique<HexagonCollage>();
             fillLibrary(*hexagons);
             fillCells(*hexagons, hexagons->cellKeysInLatticeOrder(), true);
             return hexagons;
         }},
        {"circles with cells, no statistics",
         [] {
             auto circles = std::make_unique<HexagonCollage>();
             circles->setShape(2);
             fillCells(*circles, circles->cellKeysInLatticeOrder(), false);
             return circles;
         }},
        {"grid with a large library",
         [] {
             auto grid = std::make_unique<GridCollage>();
             grid->changeRowCount(10);
             fillLargeLibrary(*grid, 4000);
             fillCells(*grid, gridKeys(*grid), true);
             return grid;
         },
         "picture library is too large"},
    };
}

// The streamed design text is what the dictionary writer makes of the whole dictionary, byte for
// byte, so that files saved before and after read the same.
TEST(DesignText, StreamedTextIsTheDictionaryText) {
    for (const DesignCase& c : designCases()) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Collage> collage = c.make();
        const Result<QString> whole = collage->jsonStringRepresentation();
        const Result<QByteArray> streamed = collage->jsonStringNSData();
        ASSERT_TRUE(whole);
        ASSERT_TRUE(streamed);
        EXPECT_EQ(streamed.value(), whole.value().toUtf8());
    }
}

// The writer refuses a design exactly when the reader's parse under the same budget refuses it:
// a design that takes the whole budget is written and reads back, one byte less refuses both; the
// parse of the written bytes alone tells the same.
TEST(DesignText, TextPastTheParseBudgetIsRefusedExactlyWhereTheReaderRefusesIt) {
    for (const DesignCase& c : designCases()) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Collage> collage = c.make();
        const QByteArray text = collage->jsonStringNSData().value();
        quint64 budget = 0;
        ASSERT_TRUE(collageFromJsonData(text, 0, &budget));
        const qint64 anySize = std::numeric_limits<qint64>::max();

        const Result<QByteArray> written =
            collage->jsonStringNSData(anySize, designReadLimits(budget));
        ASSERT_TRUE(written) << written.error().message.toStdString();
        EXPECT_EQ(written.value(), text);
        EXPECT_TRUE(collageFromJsonData(text, budget));
        EXPECT_TRUE(designParseCharge(text, budget).withinBudget);

        const Result<QByteArray> refused =
            collage->jsonStringNSData(anySize, designReadLimits(budget - 1));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().title, "The design could not be saved");
        if (c.refusal) {
            EXPECT_TRUE(refused.error().message.contains(QLatin1String(c.refusal)))
                << refused.error().message.toStdString();
        }
        EXPECT_FALSE(collageFromJsonData(text, budget - 1));
        EXPECT_FALSE(designParseCharge(text, budget - 1).withinBudget);
    }
}

TEST(DesignText, TextPastTheMaximumIsRefusedWithAMessage) {
    GridCollage grid;
    grid.changeRowCount(20);
    fillLibrary(grid);
    fillCells(grid, gridKeys(grid), true);
    const QByteArray whole = grid.jsonStringNSData().value();

    EXPECT_EQ(grid.jsonStringNSData(whole.size()).value(), whole);
    const Result<QByteArray> refused = grid.jsonStringNSData(whole.size() - 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().title, "The design could not be saved");
    EXPECT_TRUE(refused.error().message.contains("too many cells"))
        << refused.error().message.toStdString();
}

TEST(DesignText, AValueJsonCannotHoldFailsAsTheDictionaryWriterDoes) {
    GridCollage grid;
    grid.changeRowCount(10);
    fillCells(grid, gridKeys(grid), false);
    Position cell("pic0");
    cell.setImageRiersemmaDiffWithCell(uniformDistances(std::nan("")));
    grid.picturePositionsDictionary()[GridCollage::getDictPosIndexFromRowCountIndex(2, 2)] = cell;
    EXPECT_FALSE(grid.jsonStringRepresentation());
    const Result<QByteArray> refused = grid.jsonStringNSData();
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.contains("cannot be written"))
        << refused.error().message.toStdString();
}

}  // namespace
}  // namespace quillon
