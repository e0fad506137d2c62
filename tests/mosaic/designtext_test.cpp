#include "model/textposition.h"
#include "model/uniformdistances.h"
#include "mosaic/gridcollage.h"
#include "mosaic/hexagoncollage.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace quillon {
namespace {

// Every kind of value a cell entry holds, varied from cell to cell: with and without a picture,
// a crop, mirroring and the colour distances.
Position cellFor(qint64 n) {
    Position cell(n % 7 == 0 ? QString() : QStringLiteral("pic%1").arg(n % 5));
    cell.setMirror(n % 2 == 0);
    if (n % 3 == 0) cell.setPanZoomValue(PanZoomPos(0.25 + 0.001 * double(n % 100), 0.5, 1.5));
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

struct DesignCase {
    const char* name;
    std::function<std::unique_ptr<Collage>()> make;
};

// The streamed design text is what the dictionary writer makes of the whole dictionary, byte for
// byte, so that files saved before and after read the same.
TEST(DesignText, StreamedTextIsTheDictionaryText) {
    const std::vector<DesignCase> cases = {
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
         }},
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
    };
    for (const DesignCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Collage> collage = c.make();
        const Result<QString> whole = collage->jsonStringRepresentation();
        const Result<QByteArray> streamed = collage->jsonStringNSData();
        ASSERT_TRUE(whole);
        ASSERT_TRUE(streamed);
        EXPECT_EQ(streamed.value(), whole.value().toUtf8());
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
