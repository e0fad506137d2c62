/*
 * Tests CollageDocument as a store of pictures and as a project package, and DesignLoader as the
 * reader that turns design bytes back into a collage. Pictures go into the document by path or as
 * bytes and are looked up by an id, which these tests build as the MD5 hex string of the picture
 * bytes. Saving writes a package folder holding lattix.design and an Images folder.
 * readFromPackage followed by loadDesign rebuilds the collage, which then draws from that
 * document. The fixture's temporary folder holds the source pictures, the packages and an INI
 * settings file, where loading records custom collage sizes.
 */
#include "document/collagedocument.h"

#include "base/md5.h"
#include "document/designloader.h"
#include "document/workwithfileformat.h"
#include "model/pvcollagesize.h"
#include "model/uniformdistances.h"
#include "mosaic/collagefactory.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace quillon {
namespace {

using Container = PVRegularFileWrapperContainer;

// The pixels depend on position and seed, so different seeds give different PNG bytes and
// therefore different ids. qRgb keeps only the low eight bits of each channel, so large values
// wrap: at x = 119 and seed 1 the red value 834 becomes 66.
QImage patterned(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 7 + seed, y * 5, seed * 40));
    }
    return image;
}

// The write result is not checked, so a failed encoding comes back as an empty array.
QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

// Returns an empty array instead of failing when the file cannot be opened.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Wraps raw JSON in the design file format that loadDesign reads; the last case of
// DesignsThatAreNoCollageCannotBeOpened passes bytes without this wrapping.
QByteArray designFor(const QByteArray& json) {
    return WorkWithFileFormat::getFileDataForActualJsonData(json);
}

class DocumentTest : public ::testing::Test {
protected:
    // Writes a 120 x 80 patterned PNG and replaces any earlier file of that name. A failed open is
    // only EXPECTed, so the test carries on.
    QString writePicture(const QString& name, int seed) {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngBytes(patterned(120, 80, seed)));
        return path;
    }

    // Created on first use as an INI file inside the temporary folder, so the custom sizes
    // recorded by one test never reach another test.
    QSettings& settings() {
        if (!m_settings) {
            m_settings = std::make_unique<QSettings>(m_folder.filePath(QStringLiteral("s.ini")),
                                                     QSettings::IniFormat);
        }
        return *m_settings;
    }

    // Declared before m_settings, so the settings object is destroyed first, while the folder it
    // writes into still exists.
    QTemporaryDir m_folder;
    std::unique_ptr<QSettings> m_settings;
};

TEST_F(DocumentTest, StoresPictureFilesItIsGivenAndAnswersThemById) {
    CollageDocument document;
    // The same document, seen through the interface that collages draw their pictures from.
    CollagePictureSource& source = document;
    const QString path = writePicture(QStringLiteral("IMG_7.png"), 1);

    const Result<QString> id = source.addImageFromPath(path, 4000, 3000, 0, false);
    ASSERT_TRUE(id.ok()) << id.error().message.toStdString();
    const Container* stored = document.getFileWrapperContainer(id.value());
    ASSERT_NE(stored, nullptr);
    // The stored name keeps the base name but ends in .jpg, even though the file given is a PNG.
    EXPECT_EQ(stored->regularFileWrapperPrefferedName(), QStringLiteral("IMG_7.jpg"));
    EXPECT_TRUE(stored->tempImageFilePath().startsWith(document.pictureStore().temporaryFolder()));
    EXPECT_EQ(source.getCompleteSizeImage(id.value()).size(), QSize(120, 80));
    // At factor 1 the drawing image is 96 x 64, four fifths of each side of the 120 x 80 original.
    EXPECT_EQ(source.getDrawingSizeImage(id.value(), 1).size(), QSize(96, 64));

    // The same file again is the same picture, stored once.
    EXPECT_EQ(source.addImageFromPath(path, 4000, 3000, 1, false).value(), id.value());
    EXPECT_EQ(document.pictureStore().imageWrapperContainers().size(), 1u);

    const QString notAPicture = m_folder.filePath(QStringLiteral("notes.png"));
    QFile notes(notAPicture);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("just text");
    notes.close();
    // A file with a picture extension but text inside is refused and adds nothing to the store.
    EXPECT_FALSE(source.addImageFromPath(notAPicture, 4000, 3000, 1, false).ok());
    EXPECT_EQ(document.pictureStore().imageWrapperContainers().size(), 1u);
    // Ids are MD5 hex strings of the bytes, so this is the id the text file would have had;
    // nothing is stored under it.
    EXPECT_TRUE(source.getCompleteSizeImage(md5HexString("just text")).isNull());
}

TEST_F(DocumentTest, ASavedCollageReopensAndSavesAgainToTheSameBytes) {
    auto document = std::make_unique<CollageDocument>();
    std::unique_ptr<Collage> collage = getNewCollageFor(QStringLiteral("grid"));
    ASSERT_TRUE(collage);
    collage->setPictureSource(document.get());
    QStringList library;
    // Each seed rewrites tile.png with different pixels, so one file name yields three distinct
    // ids.
    for (int seed : {1, 2, 3}) {
        library.append(document
                           ->addImageFromPath(writePicture(QStringLiteral("tile.png"), seed), 7200,
                                              5400, 0, false)
                           .value());
    }
    collage->addPictures(library, {}, {}, {});
    ASSERT_TRUE(
        collage->setBackgroundImageByPath(writePicture(QStringLiteral("main.png"), 9)).ok());
    // A picture the user took out of the library is not saved.
    collage->removePictures({2});
    collage->setWidth(1234);
    collage->setHeight(987);
    const QString package = m_folder.filePath(QStringLiteral("Mosaic.quillonproj"));

    // Writes the package folder, with the design file and the Images folder checked below.
    ASSERT_TRUE(document->saveCollage(package, *collage).ok());
    const QByteArray firstDesign = readAll(package + QStringLiteral("/lattix.design"));
    QStringList names = QDir(package + QStringLiteral("/Images")).entryList(QDir::Files);
    // The second tile under the same original name gets a " 2" suffix, and the removed third tile
    // is not written. QDir sorts by name, and a space sorts before a dot, so "tile 2.jpg" comes
    // before "tile.jpg".
    EXPECT_EQ(names, (QStringList{QStringLiteral("main.png"), QStringLiteral("tile 2.jpg"),
                                  QStringLiteral("tile.jpg")}));

    // The package is opened again once the document that saved it is gone.
    collage.reset();
    document.reset();
    // The new document is built from the package alone, because the saving document has been
    // destroyed.
    Result<std::unique_ptr<CollageDocument>> reopened = CollageDocument::readFromPackage(package);
    ASSERT_TRUE(reopened.ok());
    const DesignLoad load =
        DesignLoader::loadDesign(*reopened.value()->jsonData(), *reopened.value(), settings());
    ASSERT_TRUE(load.collage);
    EXPECT_TRUE(load.alerts().empty());
    // The library comes back as the first two ids, in their original order.
    EXPECT_EQ(load.collage->images(), library.first(2));
    EXPECT_EQ(load.collage->mainImage().size(), QSize(120, 80));
    EXPECT_EQ(load.collage->nsImages().size(), 2u);

    ASSERT_TRUE(reopened.value()->saveCollage(package, *load.collage).ok());
    // Saving the reloaded collage into the same package gives the same design bytes and adds no
    // suffixed copies of images that are already there.
    EXPECT_EQ(readAll(package + QStringLiteral("/lattix.design")), firstDesign);
    EXPECT_EQ(QDir(package + QStringLiteral("/Images")).entryList(QDir::Files), names);
}

TEST_F(DocumentTest, ADesignThatCannotBeWrittenIsNotSaved) {
    CollageDocument document;
    std::unique_ptr<Collage> collage = getNewCollageFor(QStringLiteral("grid"));
    Position cell(QStringLiteral("a"));
    // A NaN distance in cell 0 makes the design impossible to write.
    cell.setImageRiersemmaDiffWithCell(uniformDistances(std::numeric_limits<double>::quiet_NaN()));
    collage->picturePositionsDictionary()[0] = cell;
    const QString package = m_folder.filePath(QStringLiteral("NaN.quillonproj"));

    // Saving must fail with a message and leave no package folder behind.
    const Status saved = document.saveCollage(package, *collage);
    ASSERT_FALSE(saved.ok());
    EXPECT_FALSE(saved.error().message.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(package));
}

struct SizeCase {
    qint64 width, height, resolution;
    bool opens;
};

class DesignSize : public DocumentTest, public ::testing::WithParamInterface<SizeCase> {};

// Checks sizeIsValid directly, and checks that loadDesign opens a design of that size exactly when
// sizeIsValid accepts it.
TEST_P(DesignSize, OpensOnlyWithinTheLimits) {
    const SizeCase c = GetParam();
    EXPECT_EQ(DesignLoader::sizeIsValid(c.width, c.height, c.resolution), c.opens);

    CollageDocument document;
    // The keys w, h and resk carry the width, the height and the resolution that the loaded
    // collage is compared with.
    const QByteArray json = "{\"cs\":\"grid\",\"w\":" + QByteArray::number(c.width) +
                            ",\"h\":" + QByteArray::number(c.height) +
                            ",\"resk\":" + QByteArray::number(c.resolution) + "}";
    const DesignLoad load = DesignLoader::loadDesign(designFor(json), document, settings());
    EXPECT_EQ(load.collage != nullptr, c.opens);
    EXPECT_EQ(load.couldNotOpen, !c.opens);
    if (c.opens) {
        EXPECT_EQ(load.collage->width(), c.width);
        EXPECT_EQ(load.collage->height(), c.height);
        EXPECT_EQ(load.collage->resolution(), c.resolution);
    } else {
        ASSERT_EQ(load.alerts().size(), 1u);
        EXPECT_EQ(load.alerts()[0].title, QStringLiteral("File couldn't be opened"));
        EXPECT_EQ(load.alerts()[0].message,
                  QStringLiteral("This file is corrupt and can't be opened."));
        // A refused design must not record its size among the user-defined sizes.
        EXPECT_TRUE(PVCollageSize::userDefinedSizes(settings()).isEmpty());
    }
}

// The first two cases sit at the accepted limits: sides of 64 and 48000 pixels, resolutions of 36
// and 1200. Each later case goes one step past a single limit.
INSTANTIATE_TEST_SUITE_P(
    Bounds, DesignSize,
    ::testing::Values(SizeCase{64, 48000, 36, true}, SizeCase{48000, 64, 1200, true},
                      SizeCase{63, 1000, 300, false}, SizeCase{1000, 63, 300, false},
                      SizeCase{48001, 1000, 300, false}, SizeCase{1000, 48001, 300, false},
                      SizeCase{1000, 1000, 35, false}, SizeCase{1000, 1000, 1201, false}));

TEST_F(DocumentTest, ADesignOfANewSizeAddsItToTheCustomSizesOnce) {
    CollageDocument document;
    const QByteArray custom = designFor("{\"cs\":\"grid\",\"w\":1234,\"h\":987,\"resk\":240}");
    // Loading the same custom design twice must still leave one entry in the custom sizes.
    ASSERT_TRUE(DesignLoader::loadDesign(custom, document, settings()).collage);
    ASSERT_TRUE(DesignLoader::loadDesign(custom, document, settings()).collage);
    // "Instagram" is 3000 x 3000 at 300: a listed size is not added.
    ASSERT_TRUE(DesignLoader::loadDesign(designFor("{\"cs\":\"grid\",\"w\":3000,\"h\":3000}"),
                                         document, settings())
                    .collage);

    const QList<PVCollageSize> sizes = PVCollageSize::userDefinedSizes(settings());
    ASSERT_EQ(sizes.size(), 1);
    EXPECT_EQ(sizes[0].pixelWidth(), 1234);
    EXPECT_EQ(sizes[0].pixelHeight(), 987);
    EXPECT_EQ(sizes[0].resolution(), 240);
    // A size taken from a design is stored in pixels, with its orientation counted.
    EXPECT_EQ(sizes[0].unit(), PVCollageSize::UnitPixels);
    EXPECT_TRUE(sizes[0].orientationMatters());
}

TEST_F(DocumentTest, PicturesMissingFromTheStoreAreLeftOutAndReported) {
    CollageDocument document;
    // Two different patterned pictures, so the tile and the main picture get distinct ids.
    const QByteArray tile = pngBytes(patterned(60, 40, 4));
    const QByteArray main = pngBytes(patterned(50, 50, 5));
    document.addImage(Container::withBytes(tile, QStringLiteral("tile.png")));
    document.addImage(Container::withBytes(main, QStringLiteral("main.png")));
    // Stored, but its bytes are no picture: as good as missing.
    document.addImage(Container::withBytes("broken", QStringLiteral("broken.jpg")));
    const QByteArray tileId = md5HexString(tile).toUtf8();
    const QByteArray mainId = md5HexString(main).toUtf8();
    const QByteArray brokenId = md5HexString("broken").toUtf8();
    // Shaped like an id, 32 hex digits, but nothing is stored under it.
    const QByteArray gone = "0123456789ABCDEF0123456789ABCDEF";

    // library is the inside of the JSON list of ids and mainPicture is the main picture's id; the
    // other fields are what the loaded collage must show, and lost says whether a loss is
    // reported.
    struct Case {
        const char* name;
        QByteArray library, mainPicture;
        QStringList images;
        QString mainImagePath;
        bool lost;
    };
    const QString tileText = QString::fromUtf8(tileId);
    // "tile gone" shows that a missing id is dropped while repeats of a present id are kept in
    // order. The "main" cases show that a missing or broken main picture leaves an empty path and
    // a null image.
    const Case cases[] = {
        {"all there", '"' + tileId + '"', mainId, {tileText}, QString::fromUtf8(mainId), false},
        {"tile gone",
         '"' + tileId + "\",\"" + gone + "\",\"" + tileId + '"',
         mainId,
         {tileText, tileText},
         QString::fromUtf8(mainId),
         true},
        {"tile broken",
         '"' + brokenId + "\",\"" + tileId + '"',
         mainId,
         {tileText},
         QString::fromUtf8(mainId),
         true},
        {"main gone", '"' + tileId + '"', gone, {tileText}, QString(), true},
        {"main broken", '"' + tileId + '"', brokenId, {tileText}, QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The key is holds the library list and bip holds the main picture's id.
        const QByteArray json =
            "{\"cs\":\"grid\",\"is\":[" + c.library + "],\"bip\":\"" + c.mainPicture + "\"}";
        const DesignLoad load = DesignLoader::loadDesign(designFor(json), document, settings());
        ASSERT_TRUE(load.collage);
        EXPECT_EQ(load.collage->images(), c.images);
        EXPECT_EQ(load.collage->mainImagePath(), c.mainImagePath);
        EXPECT_EQ(load.collage->mainImage().isNull(), c.mainImagePath.isEmpty());
        // In every case the only library picture that resolves is the tile, so there is one entry
        // however often the tile is listed.
        EXPECT_EQ(load.collage->nsImages().size(), 1u);
        EXPECT_EQ(load.lostPictures, c.lost);
        EXPECT_FALSE(load.couldNotOpen);
        // Any loss gives exactly one alert.
        EXPECT_EQ(load.alerts().size(), c.lost ? 1u : 0u);
        if (c.lost) {
            EXPECT_EQ(load.alerts()[0].title,
                      QStringLiteral("Some pictures are no longer available"));
        }
        EXPECT_EQ(load.collage->pictureSource(), &document);
    }
}

TEST_F(DocumentTest, DesignsThatAreNoCollageCannotBeOpened) {
    CollageDocument document;
    // In order: not JSON, a JSON array, an object without cs, a cs naming no known kind, a numeric
    // cs, and bytes not wrapped in the design format.
    const QByteArray designs[] = {
        designFor("not json"),    designFor("[1,2]"),
        designFor("{\"w\":100}"), designFor("{\"cs\":\"spiral\"}"),
        designFor("{\"cs\":3}"),  QByteArray("short"),
    };
    for (const QByteArray& design : designs) {
        SCOPED_TRACE(design.toStdString());
        const DesignLoad load = DesignLoader::loadDesign(design, document, settings());
        EXPECT_FALSE(load.collage);
        EXPECT_TRUE(load.couldNotOpen);
        // A design that cannot be opened is not reported as having lost pictures.
        EXPECT_FALSE(load.lostPictures);
    }
}

}  // namespace
}  // namespace quillon
