#include "model/collagepicturesource.h"
#include "model/collagerenderer.h"
#include "mosaic/hexagoncollage.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <map>

namespace quillon {
namespace {

using Hex = HexagonCollage;

class PictureSource : public CollagePictureSource {
public:
    QImage getDrawingSizeImage(const QString& id, qint64) override { return find(id); }
    QImage getCompleteSizeImage(const QString& id) override { return find(id); }
    QImage find(const QString& id) const {
        const auto it = pictures.find(id);
        return it == pictures.end() ? QImage() : it->second;
    }
    std::map<QString, QImage> pictures;
};

QImage solid(QColor colour, int w = 40, int h = 40) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

bool near(QRgb actual, QColor expected, int tolerance = 2) {
    return std::abs(qRed(actual) - expected.red()) <= tolerance &&
           std::abs(qGreen(actual) - expected.green()) <= tolerance &&
           std::abs(qBlue(actual) - expected.blue()) <= tolerance;
}

// Flat hexagons on a 200 x 160 canvas with a little spacing; pixels of the image are addressed
// through drawing coordinates (y up).
class HexagonDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        hex.setWidth(200);
        hex.setHeight(160);
        hex.setRowCount(4);
        hex.setColumnCount(4);
        hex.setCellSpacing(0.05);
        hex.setPictureSource(&source);
        hex.setNeedsMosaicReGeneration(false);
        lattice = hex.latticeFor(200, 160);
        spacing = hex.getCellSpacingWidthForCollageWidth(200, 160);
    }
    qint64 place(qint64 row, qint64 column, const QString& id, const QImage& picture) {
        source.pictures[id] = picture;
        const qint64 key = Hex::getDictPosIndexFromRowCountIndex(row, column);
        hex.picturePositionsDictionary()[key] = Position(id);
        return key;
    }
    QRectF rectOf(qint64 row, qint64 column) const {
        return HexagonPosition::getPictureContainingRectSpacingWidth(spacing, 0.0, lattice, row,
                                                                     column);
    }
    QRgb at(const QImage& image, QPointF drawing) const {
        return image.pixel(int(drawing.x()), int(160.0 - drawing.y()));
    }
    QImage render(bool actual) { return renderCollage(hex, {200, 160}, actual, 1, 1, nullptr); }

    PictureSource source;
    Hex hex;
    HexagonPosition::Lattice lattice;
    double spacing = 0.0;
};

TEST_F(HexagonDrawing, TilesAreCutToTheirOutlineAndMirrored) {
    // Left half red, right half green.
    QImage halves = solid(Qt::green);
    QPainter(&halves).fillRect(0, 0, 20, 40, Qt::red);
    place(1, 1, "H", halves);
    hex.picturePositionsDictionary()[place(1, 3, "H", halves)].setMirror(true);
    for (const bool actual : {true, false}) {
        const QImage image = render(actual);
        const QRectF plain = rectOf(1, 1);
        const QRectF mirrored = rectOf(1, 3);
        const QPointF left(plain.width() * 0.3, plain.height() * 0.5);
        const QPointF right(plain.width() * 0.7, plain.height() * 0.5);
        EXPECT_TRUE(near(at(image, plain.topLeft() + left), Qt::red)) << actual;
        EXPECT_TRUE(near(at(image, plain.topLeft() + right), Qt::green)) << actual;
        EXPECT_TRUE(near(at(image, mirrored.topLeft() + left), Qt::green)) << actual;
        EXPECT_TRUE(near(at(image, mirrored.topLeft() + right), Qt::red)) << actual;
        // The corners of the box lie outside the hexagon: background.
        const QColor background = hex.backgroundColor();
        EXPECT_TRUE(near(at(image, plain.topLeft() + QPointF(1.0, 1.0)), background)) << actual;
        EXPECT_TRUE(near(at(image, plain.bottomRight() - QPointF(1.5, 1.5)), background)) << actual;
    }
}

TEST_F(HexagonDrawing, TintStaysInsideTheShape) {
    const qint64 key = place(1, 1, "W", solid(Qt::white));
    hex.picturePositionsDictionary()[key].setImageRiersemmaDiffWithCell(
        std::vector<double>(14, 320.0));
    hex.backgroundImageAnalysisDict()[key] = ImageRGBInfo();  // black cell
    hex.setColorizationLevel(0.3);
    const QImage image = render(true);
    const QRectF rect = rectOf(1, 1);
    EXPECT_NEAR(qRed(at(image, rect.center())) / 255.0, 1.0 - 0.5001, 1.5 / 255.0);
    EXPECT_TRUE(near(at(image, rect.topLeft() + QPointF(1.0, 1.0)), hex.backgroundColor()));
}

TEST_F(HexagonDrawing, NothingWithoutCellsOrWhileAGenerationIsPending) {
    const QImage empty = render(false);
    place(1, 1, "A", solid(Qt::red));
    hex.setNeedsMosaicReGeneration(true);
    const QImage pending = render(true);
    EXPECT_FALSE(near(at(pending, rectOf(1, 1).center()), Qt::red));
    EXPECT_FALSE(near(at(empty, rectOf(1, 1).center()), Qt::red));
}

TEST_F(HexagonDrawing, SelectsSwapsAndClearsThroughTheOutline) {
    const qint64 a = place(1, 1, "A", solid(Qt::red));
    const qint64 b = place(2, 2, "B", solid(Qt::blue));
    hex.backgroundImageAnalysisDict()[a] = ImageRGBInfo();
    hex.backgroundImageAnalysisDict()[b] = ImageRGBInfo();
    const QPointF inA = rectOf(1, 1).center();
    const QPointF inB = rectOf(2, 2).center();

    hex.mouseDownAtPictureLayer(inA, 200, 160, {}, 1);
    EXPECT_EQ(hex.selectedImagePosition(), a);
    EXPECT_EQ(hex.pushedCursorCount(), 1);
    hex.mouseDraggedAtPictureLayer(inB, 200, 160, {});
    EXPECT_TRUE(hex.dragging());
    hex.mouseUpAtPictureLayer(inB, 200, 160, {});
    EXPECT_FALSE(hex.dragging());
    EXPECT_EQ(hex.pushedCursorCount(), 0);
    EXPECT_EQ(hex.picturePositionsDictionary().at(a).picture(), "B");
    EXPECT_EQ(hex.picturePositionsDictionary().at(b).picture(), "A");
    EXPECT_EQ(hex.selectedImagePosition(), b);
    // Without tile records the swap sampled them: red against a black cell is far.
    ASSERT_TRUE(hex.imageAnalysisDict());
    EXPECT_EQ(hex.imageAnalysisDict()->count("A"), 1u);
    ASSERT_TRUE(hex.picturePositionsDictionary().at(b).imageRiersemmaDiffWithCell());
    EXPECT_GT(hex.picturePositionsDictionary().at(b).imageRiersemmaDiffWithCell()->front(), 100.0);

    // A drop in the gap between the cells moves nothing and keeps the selection.
    // Neighbours (1, 1) and (2, 2) share an edge halfway between their centres.
    const QPointF gap = (inA + inB) / 2.0;
    EXPECT_LT(hex.ptLiesIn(gap, 200, 160), 0);
    hex.mouseDownAtPictureLayer(inB, 200, 160, {}, 1);
    hex.mouseUpAtPictureLayer(gap, 200, 160, {});
    EXPECT_EQ(hex.picturePositionsDictionary().at(b).picture(), "A");
    EXPECT_EQ(hex.selectedImagePosition(), b);

    // A click in a box corner outside the hexagon selects nothing and clears the selection.
    const QRectF cell = rectOf(2, 2);
    hex.mouseDownAtPictureLayer(cell.bottomLeft() + QPointF(0.5, -0.5), 200, 160, {}, 1);
    EXPECT_EQ(hex.selectedImagePosition(), -1);
}

TEST_F(HexagonDrawing, SelectedCellGetsABorderAlongItsShape) {
    const qint64 key = place(1, 1, "A", solid(Qt::red));
    hex.setSelectedImagePosition(key);
    const QImage image = render(false);
    const QRectF rect = rectOf(1, 1);
    // The flat bottom edge: both strokes are centred on the outline and clipped to it, so the
    // blue one covers the outer 2 units and the white one shows as the unit inside it.
    const double x = rect.center().x();
    EXPECT_TRUE(near(at(image, {x, rect.top() + 1.5}), Qt::blue));
    EXPECT_TRUE(near(at(image, {x, rect.top() + 2.5}), Qt::white));
    EXPECT_TRUE(near(at(image, {x, rect.top() + 8.0}), Qt::red));
    // Export draws no border.
    EXPECT_TRUE(near(at(render(true), {x, rect.top() + 1.5}), Qt::red));
}

TEST(HexagonArrangement, AlwaysRefuses) {
    Hex hex;
    hex.setNeedsMosaicReGeneration(false);
    EXPECT_EQ(hex.getCommaSeparatedArrangement(),
              "//You can export a picture arrangement for mosaics with Rectangular tiles only. You "
              "can't export a picture arrangement for mosaics with Circular, Hexagonal, or Diamond "
              "tiles.");
}

}  // namespace
}  // namespace quillon
