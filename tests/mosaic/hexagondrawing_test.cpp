#include "model/bandedcollagerender.h"
#include "model/collagepainter.h"
#include "model/collagepicturesource.h"
#include "model/collagerenderer.h"
#include "model/renderpicturecache.h"
#include "model/uniformdistances.h"
#include "mosaic/hexagoncollage.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <map>
#include <random>
#include <vector>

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

TEST_F(HexagonDrawing, APainterTurnedAQuarterStillCutsTilesToTheirOutline) {
    // Tiles are cut out on whole device pixels only where the painter scales and moves; any
    // other painter clips them by their outline.
    place(1, 1, "R", solid(Qt::red));
    QImage turned(160, 200, QImage::Format_ARGB32_Premultiplied);
    turned.fill(Qt::transparent);
    const QTransform toDevice =
        QTransform(1.0, 0.0, 0.0, -1.0, 0.0, 160.0) * QTransform(0.0, 1.0, -1.0, 0.0, 160.0, 0.0);
    {
        QPainter painter(&turned);
        painter.setTransform(toDevice);
        hex.drawYourselfOnCurrentContext(painter, 200, 160, 0, 160, true, 0, 100, nullptr);
    }
    const QRectF rect = rectOf(1, 1);
    const auto pixelAt = [&](QPointF drawing) {
        const QPointF device = toDevice.map(drawing);
        return turned.pixel(int(device.x()), int(device.y()));
    };
    EXPECT_TRUE(near(pixelAt(rect.center()), Qt::red));
    EXPECT_TRUE(near(pixelAt(rect.topLeft() + QPointF(1.0, 1.0)), hex.backgroundColor()));
}

TEST_F(HexagonDrawing, TintStaysInsideTheShape) {
    const qint64 key = place(1, 1, "W", solid(Qt::white));
    hex.picturePositionsDictionary()[key].setImageRiersemmaDiffWithCell(uniformDistances(320.0));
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

// A lattice of shape with every cell filled from a few noisy pictures, some mirrored, some
// tinted, so that neighbours come in every drawing order.
class SeamlessLattice : public ::testing::TestWithParam<qint64> {
protected:
    void fill(qint64 shape, qint64 rows, qint64 columns, int width, int height) {
        hex.setWidth(width);
        hex.setHeight(height);
        hex.setShape(shape);
        hex.setRowCount(rows);
        hex.setColumnCount(columns);
        // Counts that fill the canvas, for about as many cells.
        hex.autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(true);
        hex.setPictureSource(&source);
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> byte(0, 255);
        for (int p = 0; p < 7; ++p) {
            QImage picture(23 + 5 * p, 31 - 2 * p, QImage::Format_RGB32);
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    picture.setPixel(x, y, qRgb(byte(rng), byte(rng), byte(rng)));
                }
            }
            source.pictures[QString::number(p)] = picture;
        }
        for (const qint64 key : hex.cellKeysInLatticeOrder()) {
            Position position(QString::number(std::uniform_int_distribution<int>(0, 6)(rng)));
            position.setMirror(byte(rng) < 64);
            if (byte(rng) < 64) {
                position.setImageRiersemmaDiffWithCell(uniformDistances(300.0));
                ImageRGBInfo cell;
                cell.r = 0.9;
                hex.backgroundImageAnalysisDict()[key] = cell;
            }
            hex.picturePositionsDictionary()[key] = position;
        }
        hex.setNeedsMosaicReGeneration(false);
    }
    QImage exported(QColor background) {
        hex.setBackgroundColor(background);
        return renderCollage(hex, {int(hex.width()), int(hex.height())}, true, 5, 2, nullptr);
    }
    // On screen: zoomed by a fraction, moved by fractions of a pixel, clipped to the canvas as
    // the view clips it, no anti-aliasing asked.
    QImage onScreen(QColor background, QSize size, double scale) {
        hex.setBackgroundColor(background);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setTransform(QTransform(scale, 0.0, 0.0, -scale, 0.3, size.height() - 0.6));
        painter.setClipRect(QRectF(0.0, 0.0, double(hex.width()), double(hex.height())));
        hex.drawYourselfOnCurrentContext(painter, double(hex.width()), double(hex.height()), 0.0,
                                         double(hex.height()), false, 0, 100, nullptr);
        return image;
    }

    PictureSource source;
    Hex hex;
};

// Pixels that differ between two pictures, as (x, y).
std::vector<QPoint> differences(const QImage& a, const QImage& b) {
    std::vector<QPoint> points;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) points.emplace_back(x, y);
        }
    }
    return points;
}

TEST_P(SeamlessLattice, NoBackgroundShowsBetweenTilesThatShareAnEdge) {
    fill(GetParam(), 9, 11, 203, 157);
    const std::vector<QPoint> exportDifferences =
        differences(exported(Qt::black), exported(Qt::white));
    for (const QPoint& p : exportDifferences) {
        EXPECT_TRUE(p.x() == 0 || p.y() == 0 || p.x() == 202 || p.y() == 156)
            << "background at " << p.x() << ", " << p.y();
    }
    const std::vector<QPoint> screenDifferences =
        differences(onScreen(Qt::black, {300, 240}, 1.37), onScreen(Qt::white, {300, 240}, 1.37));
    for (const QPoint& p : screenDifferences) {
        // The canvas lies from 0.3 to 0.3 + 203 x 1.37 = 278.41 across and from
        // 239.4 - 157 x 1.37 = 24.31 to 239.4 down: only the pixels it covers in part may differ.
        EXPECT_TRUE(p.x() < 1 || p.y() < 25 || p.x() > 277 || p.y() > 238)
            << "background on screen at " << p.x() << ", " << p.y();
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, SeamlessLattice,
                         ::testing::Values(HexagonPosition::HexShapeFlatHexagon,
                                           HexagonPosition::HexShapePointedHexagon,
                                           HexagonPosition::HexShapeDiamond));

class BandedLattice : public SeamlessLattice {};

TEST_P(BandedLattice, ThreadsChangeNothingAndBandsStackToTheSinglePicture) {
    fill(GetParam(), 9, 11, 203, 157);
    const QSize size(203, 157);
    const QImage whole = renderCollage(hex, size, true, 1, 1, nullptr);
    const QImage banded = renderCollage(hex, size, true, 9, 1, nullptr);
    EXPECT_EQ(renderCollage(hex, size, true, 9, 4, nullptr), banded);
    int worst = 0;
    for (int y = 0; y < 157; ++y) {
        for (int x = 0; x < 203; ++x) {
            const QRgb a = whole.pixel(x, y);
            const QRgb b = banded.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
    }
    EXPECT_LE(worst, 1);
}

// Only a part of the canvas drawn, as the canvas draws a damaged rectangle, gives the whole
// picture's pixels there: the cells outside it are not visited, and the edges between the tiles
// inside still follow the whole mosaic's drawing order.
TEST_P(BandedLattice, AnAreaDrawsOnlyItsCellsWithTheWholePicturesPixels) {
    fill(GetParam(), 9, 11, 203, 157);
    const QSize size(203, 157);
    for (const bool actual : {true, false}) {
        const QImage whole = renderCollage(hex, size, actual, 1, 1, nullptr);
        for (const QRect& area : {QRect(61, 40, 47, 51), QRect(0, 0, 9, 7), QRect(190, 80, 13, 77),
                                  QRect(100, 0, 1, 157)}) {
            QImage part = CollagePainter::makeCanvas(size);
            RenderPictureCache pictures(hex);
            QPainter painter(&part);
            painter.setClipRect(area);
            CollagePainter::setUpBand(painter, size.height(), 0.0);
            hex.drawYourselfOnCurrentContext(painter, size.width(), size.height(), area.top(),
                                             area.height(), actual, 0, 100, nullptr, &pictures);
            painter.end();
            int worst = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QRgb a = whole.pixel(x, y);
                    const QRgb b = part.pixel(x, y);
                    worst = std::max(
                        {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                         std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                }
            }
            EXPECT_LE(worst, 1) << actual << " " << area.x() << "," << area.y();
        }
    }
}

// The stages of an export from one visit of each cell name every picture that watching the
// drawing of every stage finds, no earlier, and the export decodes none twice.
TEST_P(BandedLattice, OneVisitOfEachCellFindsEveryStageOfEveryPicture) {
    fill(GetParam(), 9, 11, 203, 157);
    const QSize size(203, 157);
    RenderPictureCache watched(hex);
    hex.Collage::recordExportStages(watched, size, 16, 10, 1);
    RenderPictureCache visited(hex);
    hex.recordExportStages(visited, size, 16, 10, 4);
    const auto found = visited.lastStages();
    for (const auto& [picture, stage] : watched.lastStages()) {
        const auto it = found.find(picture);
        ASSERT_NE(it, found.end()) << picture.first.toStdString();
        EXPECT_GE(it->second, stage) << picture.first.toStdString();
    }
    BandedCollageRender render(hex, size, 3, nullptr, 0, 100, 16);
    for (int stage = 0; stage < render.stageCount(); ++stage) {
        static_cast<void>(render.stage(stage * render.stageRows()));
    }
    EXPECT_EQ(render.figures().redecoded, 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, BandedLattice, ::testing::Values(0, 1, 2, 3));

TEST_F(SeamlessLattice, CirclesShowTheBackgroundOnlyOutsideTheCircles) {
    fill(HexagonPosition::HexShapeCircle, 9, 11, 203, 157);
    const HexagonPosition::Lattice lattice = hex.latticeFor(203, 157);
    std::vector<QRectF> circles;
    for (const qint64 key : hex.cellKeysInLatticeOrder()) {
        circles.push_back(HexagonPosition::getPictureContainingRectSpacingWidth(
            0.0, 0.0, lattice, Hex::getRowCountIndexFromDictPosIndex(key),
            Hex::getColCountIndexFromDictPosIndex(key)));
    }
    const std::vector<QPoint> found = differences(exported(Qt::black), exported(Qt::white));
    EXPECT_FALSE(found.empty());
    for (const QPoint& p : found) {
        // The pixel's centre in drawing coordinates lies no further inside any circle than the
        // half pixel of its anti-aliased edge.
        const QPointF centre(p.x() + 0.5, 157.0 - (p.y() + 0.5));
        for (const QRectF& circle : circles) {
            const double inside =
                circle.width() / 2.0 -
                std::hypot(centre.x() - circle.center().x(), centre.y() - circle.center().y());
            EXPECT_LT(inside, 0.75) << "background inside a circle at " << p.x() << ", " << p.y();
        }
    }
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
