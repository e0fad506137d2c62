// Every output size the custom-size sheet allows gives a mosaic of the main picture: cells that
// come out narrower or shorter than a pixel of the reduced main picture still measure it, and
// sizes whose cells were a pixel or more keep exactly the mosaic they always had.

#include "model/collagepicturesource.h"
#include "model/collagerenderer.h"
#include "model/generationtask.h"
#include "mosaic/gridcollage.h"
#include "mosaic/hexagoncollage.h"

#include <QColor>
#include <QCryptographicHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace quillon {
namespace {

// Tile pictures made up on request: "t0" .. "t47", from near black to near white through
// colours, each with a lighter square in its upper left so that its parts differ.
class ShadedTiles : public CollagePictureSource {
public:
    static constexpr int kCount = 48;

    static QStringList ids() {
        QStringList list;
        for (int i = 0; i < kCount; ++i) list << QStringLiteral("t%1").arg(i);
        return list;
    }

    QImage getDrawingSizeImage(const QString& id, qint64) override {
        const int i = id.mid(1).toInt();
        const int level = 8 + i * 5;
        const QColor colour = QColor::fromHsv((i * 47) % 360, 60 + (i * 13) % 120, level);
        QImage picture(24, 18, QImage::Format_RGB32);
        picture.fill(colour);
        QPainter(&picture).fillRect(0, 0, 8, 6, colour.lighter(130));
        return picture;
    }
    QImage getCompleteSizeImage(const QString& id) override { return getDrawingSizeImage(id, 0); }
};

// A landscape: a bright sky above, a darker field below, a sun and a dark tree on the left. At
// 1000 x 750 it is the reduced main picture of a 7200 x 5400 mosaic as it stands.
QImage landscape() {
    QImage picture(1000, 750, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, 450);
    sky.setColorAt(0, QColor(120, 170, 235));
    sky.setColorAt(1, QColor(225, 235, 245));
    painter.fillRect(0, 0, 1000, 450, sky);
    QLinearGradient field(0, 450, 1000, 750);
    field.setColorAt(0, QColor(110, 160, 70));
    field.setColorAt(1, QColor(60, 100, 40));
    painter.fillRect(0, 450, 1000, 300, field);
    painter.setBrush(QColor(250, 230, 120));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(750, 140), 80, 80);
    painter.setBrush(QColor(40, 50, 30));
    painter.drawRect(120, 230, 100, 380);
    return picture;
}

// shape -1 is the grid; 0..3 the hexagon lattice's shapes. rows 0 keeps the engine's default
// lattice for the size.
std::unique_ptr<Collage> generated(qint64 shape, qint64 width, qint64 height, qint64 rows,
                                   ShadedTiles& tiles) {
    std::unique_ptr<Collage> collage;
    if (shape < 0) {
        collage = std::make_unique<GridCollage>();
    } else {
        auto hexagon = std::make_unique<HexagonCollage>();
        hexagon->setShape(shape);
        collage = std::move(hexagon);
    }
    collage->setPictureSource(&tiles);
    collage->setWidth(width);
    collage->setHeight(height);
    collage->autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(false);
    if (rows > 0) {
        EXPECT_TRUE(collage->changeRowCount(rows));
    }
    collage->setMainImagePath(QStringLiteral("main"));
    collage->setMainImage(landscape());
    collage->setImages(ShadedTiles::ids());
    collage->setDuplicateSpacing(1);
    std::unique_ptr<GenerationTask> task = collage->makeGenerationTask();
    const Status run = task->run(nullptr, 4);
    EXPECT_TRUE(run.ok()) << (run.ok() ? "" : run.error().message.toStdString());
    if (!run) return nullptr;
    task->install(*collage);
    return collage;
}

// The mean of (r + g + b) / 3 over each of bands vertical bands of the mosaic rendered for
// export, left to right, 0..255.
std::vector<double> bandBrightness(const Collage& collage, int bands) {
    const QImage picture = renderCollage(
        collage, QSize(int(collage.width()), int(collage.height())), true, 4, 4, nullptr);
    std::vector<double> sums(std::size_t(bands), 0.0);
    for (int y = 0; y < picture.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            sums[std::size_t(qint64(x) * bands / picture.width())] +=
                (qRed(row[x]) + qGreen(row[x]) + qBlue(row[x])) / 3.0;
        }
    }
    for (double& sum : sums) sum /= double(picture.width()) / bands * picture.height();
    return sums;
}

double meanOf(const std::vector<double>& bands) {
    double sum = 0.0;
    for (double band : bands) sum += band;
    return sum / double(bands.size());
}

// What a generation leaves in the collage, which the drawing of the mosaic follows: the cells
// in importance order, each cell's tile, mirror flag and distances, and the colour statistics
// of every cell and tile, numbers by their bits.
QString generationHash(const Collage& collage) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto add = [&](const auto& value) {
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&value), sizeof value));
    };
    const auto addInfo = [&](const ImageRGBInfo& info) {
        add(info.a);
        for (const auto& part : kImageRGBInfoParts) {
            for (double ImageRGBInfo::*field : part) add(info.*field);
        }
    };
    for (qint64 key : collage.cellArrayByImportance()) add(key);
    for (const auto& [key, position] : collage.picturePositionsDictionary()) {
        add(key);
        hash.addData(position.picture().toUtf8());
        add(position.mirror());
        if (position.imageRiersemmaDiffWithCell()) add(*position.imageRiersemmaDiffWithCell());
    }
    for (const auto& [key, info] : collage.backgroundImageAnalysisDict()) {
        add(key);
        addInfo(info);
    }
    if (collage.imageAnalysisDict()) {
        for (const auto& [id, info] : *collage.imageAnalysisDict()) {
            hash.addData(id.toUtf8());
            addInfo(info);
        }
    }
    return QString::fromLatin1(hash.result().toHex());
}

struct SameMosaicCase {
    const char* name;
    qint64 shape;
    qint64 width, height, rows;
    // Recorded from the generation before cells smaller than a pixel were measured.
    const char* hash;
};

class SizesThatWorked : public ::testing::TestWithParam<SameMosaicCase> {};

TEST_P(SizesThatWorked, GiveTheSameMosaicAsBefore) {
    const SameMosaicCase& c = GetParam();
    ShadedTiles tiles;
    const std::unique_ptr<Collage> collage = generated(c.shape, c.width, c.height, c.rows, tiles);
    ASSERT_TRUE(collage);
    EXPECT_EQ(generationHash(*collage).toStdString(), c.hash);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SizesThatWorked,
    ::testing::Values(
        SameMosaicCase{"Grid7200x5400", -1, 7200, 5400, 0,
                       "b11ea3a31f109e589814fc545176cfd5244070057c8b0ed860aded2bbc95dcd3"},
        SameMosaicCase{"Grid4800x64", -1, 4800, 64, 10,
                       "dad772f9bbdb20a75594aa2544371b45e1d0883a8177ac3415eca66eb4ff1d70"},
        SameMosaicCase{"FlatHexagons7200x5400", 0, 7200, 5400, 0,
                       "5398f231a72f636f6e065f9a9bd067d8995436c3a768459724df76744202de2d"},
        SameMosaicCase{"PointedHexagons7200x5400", 1, 7200, 5400, 0,
                       "03118d4cf40a62778a9433666647bde3f6ce30700f9757d3e081cefa453e70c8"},
        SameMosaicCase{"Circles7200x5400", 2, 7200, 5400, 0,
                       "2d83d3ee1f3f50547393561d661b3d3c939af039dac226156fdc91be9758c366"},
        SameMosaicCase{"Diamonds7200x5400", 3, 7200, 5400, 0,
                       "c9a503c94a9b7fdd0d518dc632b6258bf4b5c0482e3ad7b68a1eebf771d812f8"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NarrowCase {
    const char* name;
    qint64 shape;
    qint64 width, height, rows;
};

class NarrowCells : public ::testing::TestWithParam<NarrowCase> {};

// The same main picture across a strip twice and ten times as long: the tiles follow it as they
// do where the cells are a pixel of the reduced picture, instead of all measuring black, and on
// the grid each fifth of the strip shows its own fifth of the picture.
TEST_P(NarrowCells, FollowTheMainPicture) {
    const NarrowCase& c = GetParam();
    ShadedTiles tiles;
    const std::unique_ptr<Collage> reference = generated(c.shape, 4800, c.height, c.rows, tiles);
    ASSERT_TRUE(reference);
    const std::vector<double> expected = bandBrightness(*reference, 5);
    const std::unique_ptr<Collage> narrow = generated(c.shape, c.width, c.height, c.rows, tiles);
    ASSERT_TRUE(narrow);
    const std::vector<double> bands = bandBrightness(*narrow, 5);
    EXPECT_NEAR(meanOf(bands), meanOf(expected), 0.15 * meanOf(expected));
    // The grid lays its cells out by their aspect: a reduced picture that lost the strip's
    // proportions would show stretched. The lattice lays its cells over the reduced picture.
    if (c.shape < 0) {
        for (std::size_t band = 0; band < bands.size(); ++band) {
            EXPECT_NEAR(bands[band], expected[band], 0.15 * expected[band]) << "fifth " << band;
        }
    }
    std::printf("%s: mean brightness %.1f against %.1f at 4800 x %lld\n", c.name, meanOf(bands),
                meanOf(expected), static_cast<long long>(c.height));
}

INSTANTIATE_TEST_SUITE_P(Strips, NarrowCells,
                         ::testing::Values(NarrowCase{"Grid9600x64", -1, 9600, 64, 10},
                                           NarrowCase{"Grid48000x64", -1, 48000, 64, 10},
                                           NarrowCase{"FlatHexagons9600x64", 0, 9600, 64, 0},
                                           NarrowCase{"PointedHexagons9600x64", 1, 9600, 64, 0},
                                           NarrowCase{"Circles9600x64", 2, 9600, 64, 0},
                                           NarrowCase{"Diamonds48000x64", 3, 48000, 64, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillon
