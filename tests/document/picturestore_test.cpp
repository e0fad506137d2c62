/*
 * Checks the picture store and its file containers through their public calls. Ids are the
 * upper-case MD5 of a container's bytes. A store keeps one answering container per id and drops
 * later duplicates together with their temporary files. Drawing images are sized from the
 * library's picture count and made only once, even under concurrent calls. Ids are hashed lazily,
 * from the smallest files up. The helpers make patterned PNG pictures, write them into a
 * per-fixture folder and import them into the store's temporary folder, so each test runs on real
 * files.
 */
#include "document/picturestore.h"

#include "base/md5.h"
#include "document/pvregularfilewrappercontainer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace quillon {
namespace {

using Container = PVRegularFileWrapperContainer;

// Red rises with x and green with y, so the pixels vary across the picture; the tint XORs into red
// and sets blue. For example, with width 300 and x = 150, red is 150 * 255 / 300 = 127 before the
// tint.
QImage patterned(int width, int height, QRgb tint = qRgb(0, 0, 0)) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y,
                           qRgb((x * 255 / width) ^ qRed(tint), (y * 255 / height), qBlue(tint)));
        }
    }
    return image;
}

// Returns the PNG encoding held in memory; these exact bytes are what the tests hash with
// md5HexString to predict ids.
QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

class PictureStoreTest : public ::testing::Test {
protected:
    // A failed open is recorded as a test failure, but the path is still returned so the test can
    // go on and report more.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Places the container's converted copy in the store's temporary folder, where the later tests
    // look for it. On failure it records the error message and returns null, so callers assert on
    // the pointer before using it.
    std::unique_ptr<Container> import(const QString& path, const PictureStore& store) {
        Result<std::unique_ptr<Container>> made =
            Container::getNewRegularFileWrapperContainerForImage(path, 4000, 3000, 0, false,
                                                                 store.temporaryFolder());
        // The error is read only when creation failed, because a successful Result has no error to
        // read.
        EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().message.toStdString());
        return made.ok() ? std::move(made).value() : nullptr;
    }

    // Made with each fixture and removed with it, so the source files of one test never reach the
    // next.
    QTemporaryDir m_folder;
};

struct BoxCase {
    qint64 width, height;
    bool saveLarge;
    int box;
};

class ImportBoxSize : public ::testing::TestWithParam<BoxCase> {};

// The cases show the rule. The longer side is divided by 20 in whole numbers and multiplied by
// 1.5, then kept between 400 and 1200. For example, 12000 / 20 = 600 and 600 * 1.5 = 900, while
// 4000 gives 300 and rises to 400. Zero and negative sizes also give 400. With saveLarge, both
// cases shown give 2000.
TEST_P(ImportBoxSize, IsOneAndAHalfTwentiethsOfTheLongerSideWithinLimits) {
    const BoxCase c = GetParam();
    EXPECT_EQ(Container::importBoxSize(c.width, c.height, c.saveLarge), c.box);
}

INSTANTIATE_TEST_SUITE_P(
    Mosaics, ImportBoxSize,
    ::testing::Values(BoxCase{12000, 8000, false, 900}, BoxCase{8000, 12000, false, 900},
                      BoxCase{4000, 3000, false, 400}, BoxCase{20000, 10000, false, 1200},
                      // 13359 / 20 is 667 in whole numbers, and 667 x 1.5 is cut to 1000.
                      BoxCase{13359, 100, false, 1000}, BoxCase{0, 0, false, 400},
                      BoxCase{-5, -5, false, 400}, BoxCase{4000, 3000, true, 2000},
                      BoxCase{100000, 100000, true, 2000}));

struct DrawingCase {
    int width, height;
    qint64 count;
    int drawingWidth, drawingHeight;
};

class DrawingImage : public ::testing::TestWithParam<DrawingCase> {};

// The longer side is fitted to 96 below a count of 4000 and to 48 from 4000 up, and the other side
// is scaled and rounded. For example, 300 x 200 gives 96 x 64. For 2000 x 3, 3 * 96 / 2000 =
// 0.144, yet the height stays 1.
TEST_P(DrawingImage, FitsTheSideForTheLibrarySizeAndIsCachedOnce) {
    const DrawingCase c = GetParam();
    const std::unique_ptr<Container> container =
        Container::withBytes(pngBytes(patterned(c.width, c.height)), QStringLiteral("a.png"));

    // Only the first call hands back the decoded full image alongside the drawing image.
    const PictureDrawingImages first = container->drawingImageForExistingPicturesCount(c.count);
    EXPECT_EQ(first.drawingImage.size(), QSize(c.drawingWidth, c.drawingHeight));
    EXPECT_EQ(first.fullImage.size(), QSize(c.width, c.height));

    // Another library size later changes nothing: the first drawing image stays.
    const PictureDrawingImages later =
        container->drawingImageForExistingPicturesCount(c.count >= 4000 ? 0 : 5000);
    EXPECT_EQ(later.drawingImage.cacheKey(), first.drawingImage.cacheKey());
    EXPECT_TRUE(later.fullImage.isNull());
    EXPECT_EQ(container->dwgImage().cacheKey(), first.drawingImage.cacheKey());
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, DrawingImage,
    ::testing::Values(DrawingCase{300, 200, 0, 96, 64}, DrawingCase{300, 200, 3999, 96, 64},
                      DrawingCase{300, 200, 4000, 48, 32}, DrawingCase{200, 300, 0, 64, 96},
                      DrawingCase{250, 250, 0, 96, 96}, DrawingCase{250, 250, 4000, 48, 48},
                      // Small pictures are enlarged; 40 x 96 / 50 = 76.8 rounds to 77.
                      DrawingCase{50, 40, 0, 96, 77}, DrawingCase{2000, 3, 0, 96, 1}));

// 900150983CD24FB0D6963F7D28E17F72 is the MD5 of "abc". Undecodable bytes still get an id, but
// every image they answer is null.
TEST(PVRegularFileWrapperContainer, BytesThatAreNoPictureStillHaveTheirMd5AsId) {
    const std::unique_ptr<Container> inMemory =
        Container::withBytes(QByteArray("abc"), QStringLiteral("a.jpg"));
    EXPECT_EQ(inMemory->md5(), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    EXPECT_TRUE(inMemory->fullSizeImage().isNull());
    const PictureDrawingImages answer = inMemory->drawingImageForExistingPicturesCount(0);
    EXPECT_TRUE(answer.drawingImage.isNull());
    EXPECT_TRUE(answer.fullImage.isNull());
    EXPECT_TRUE(inMemory->dwgImage().isNull());

    // A package entry that has gone holds no bytes at all.
    const std::unique_ptr<Container> gone =
        Container::withRegularFile(QStringLiteral("/nonexistent/b.jpg"), QStringLiteral("b.jpg"));
    // This is the MD5 of empty input: a missing file hashes as no bytes, while storedBytes reports
    // the failure.
    EXPECT_EQ(gone->md5(), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    EXPECT_TRUE(gone->fullSizeImage().isNull());
    EXPECT_FALSE(gone->storedBytes().ok());
}

// Eight threads ask for the id and the drawing image at once. All of them must see the same id and
// the same cached drawing image, and exactly one may receive the full image, which shows the
// picture was decoded once.
TEST_F(PictureStoreTest, ConcurrentRequestsMakeOneDrawingImageAndOneId) {
    const QByteArray bytes = pngBytes(patterned(640, 480));
    const std::unique_ptr<Container> container =
        Container::withRegularFile(write(QStringLiteral("shared.png"), bytes), QString());

    constexpr int threadCount = 8;
    std::vector<PictureDrawingImages> answers(threadCount);
    std::vector<QString> ids(threadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        // The lambda captures by reference, but each thread writes only its own slot i, so the
        // vectors need no lock; all threads are joined before any slot is read.
        threads.emplace_back([&, i] {
            ids[i] = container->md5();
            answers[i] = container->drawingImageForExistingPicturesCount(0);
        });
    }
    for (std::thread& thread : threads) thread.join();

    int fullImages = 0;
    for (int i = 0; i < threadCount; ++i) {
        EXPECT_EQ(ids[i], md5HexString(bytes));
        EXPECT_EQ(answers[i].drawingImage.cacheKey(), answers[0].drawingImage.cacheKey());
        if (!answers[i].fullImage.isNull()) ++fullImages;
    }
    EXPECT_EQ(fullImages, 1);
}

// The same file imported twice, plus a byte-equal copy, give one id. The copy's preferred name
// takes the .jpg suffix. Only the container added first stays, and the temporary files of the
// dropped ones are deleted.
TEST_F(PictureStoreTest, EqualBytesShareAnIdAndTheFirstContainerIsKept) {
    PictureStore store;
    const QByteArray source = pngBytes(patterned(500, 300));
    const QString original = write(QStringLiteral("original.png"), source);
    const QString copy = write(QStringLiteral("copy.png"), source);

    std::unique_ptr<Container> first = import(original, store);
    std::unique_ptr<Container> again = import(original, store);
    std::unique_ptr<Container> fromCopy = import(copy, store);
    ASSERT_TRUE(first && again && fromCopy);
    const QString id = first->md5();
    EXPECT_EQ(again->md5(), id);
    EXPECT_EQ(fromCopy->md5(), id);
    EXPECT_EQ(fromCopy->regularFileWrapperPrefferedName(), QStringLiteral("copy.jpg"));

    const Container* kept = first.get();
    // The path is read before the move, since `again` is handed to `more` and then given up by the
    // store.
    const QString droppedFile = again->tempImageFilePath();
    EXPECT_TRUE(QFile::exists(droppedFile));
    EXPECT_TRUE(store.addImage(std::move(first)));
    PictureStore::Containers more;
    more.push_back(std::move(again));
    more.push_back(std::move(fromCopy));
    store.addImages(std::move(more));

    ASSERT_EQ(store.imageWrapperContainers().size(), 1u);
    EXPECT_EQ(store.imageWrapperContainers()[0].get(), kept);
    EXPECT_EQ(store.getFileWrapperContainer(id), kept);
    EXPECT_FALSE(QFile::exists(droppedFile));
    EXPECT_TRUE(QFile::exists(kept->tempImageFilePath()));
}

// The imported 800 x 400 file answers a 400 x 200 complete image and a 96 x 48 drawing image at
// count 0. Lookups compare ids exactly, so the lower-case form of the id, the empty string and an
// unrelated string all find nothing.
TEST_F(PictureStoreTest, AnswersImagesByExactIdOnly) {
    PictureStore store;
    std::unique_ptr<Container> container =
        import(write(QStringLiteral("wide.png"), pngBytes(patterned(800, 400))), store);
    ASSERT_TRUE(container);
    const QString id = container->md5();
    store.addImage(std::move(container));

    EXPECT_EQ(store.getCompleteSizeImage(id).size(), QSize(400, 200));
    EXPECT_EQ(store.getDrawingSizeImage(id, 0).size(), QSize(96, 48));
    for (const QString& unknown : {id.toLower(), QString(), QStringLiteral("0123")}) {
        EXPECT_EQ(store.getFileWrapperContainer(unknown), nullptr);
        EXPECT_TRUE(store.getCompleteSizeImage(unknown).isNull());
        EXPECT_TRUE(store.getDrawingSizeImage(unknown, 0).isNull());
    }
}

// Unlike addImage, appendImageWrapperContainer keeps byte-equal duplicates. Removing an id takes
// out its answering container, and the next one with equal bytes then answers for it. The unknown
// id inside removeImages is ignored, while idB and the remaining idA entry are removed.
TEST_F(PictureStoreTest, RemovalHandsAnIdToItsNextContainerAndKeepsLookupsRight) {
    PictureStore store;
    const QByteArray a("first bytes"), b("second bytes"), c("third bytes");
    // A package may hold equal bytes twice: both are listed, the first answers.
    store.appendImageWrapperContainer(Container::withBytes(a, QStringLiteral("a1.jpg")));
    store.appendImageWrapperContainer(Container::withBytes(b, QStringLiteral("b.jpg")));
    store.appendImageWrapperContainer(Container::withBytes(a, QStringLiteral("a2.jpg")));
    store.appendImageWrapperContainer(Container::withBytes(c, QStringLiteral("c.jpg")));
    const QString idA = md5HexString(a), idB = md5HexString(b), idC = md5HexString(c);
    // Yields an empty name when no container answers, so a missing id compares equal to QString().
    const auto nameOf = [&](const QString& id) {
        const Container* found = store.getFileWrapperContainer(id);
        return found ? found->regularFileWrapperPrefferedName() : QString();
    };
    EXPECT_EQ(nameOf(idA), QStringLiteral("a1.jpg"));

    store.removeImage(idA);
    EXPECT_EQ(store.imageWrapperContainers().size(), 3u);
    EXPECT_EQ(nameOf(idA), QStringLiteral("a2.jpg"));
    EXPECT_EQ(nameOf(idB), QStringLiteral("b.jpg"));
    EXPECT_EQ(nameOf(idC), QStringLiteral("c.jpg"));

    store.removeImages({idB, QStringLiteral("unknown"), idA});
    ASSERT_EQ(store.imageWrapperContainers().size(), 1u);
    EXPECT_EQ(nameOf(idA), QString());
    EXPECT_EQ(nameOf(idC), QStringLiteral("c.jpg"));
    // With the list emptied, the id may be added again.
    EXPECT_TRUE(store.addImage(Container::withBytes(a, QStringLiteral("a3.jpg"))));
    EXPECT_EQ(nameOf(idA), QStringLiteral("a3.jpg"));
}

// Ids are worked out from the files only as far as a request needs: equal bytes have equal sizes,
// so the files are hashed smallest first, a whole size at a time, and the first container of an
// id answers for it even when a later one of the same size was hashed first.
TEST_F(PictureStoreTest, WorksOutIdsFromTheSmallestFilesOnlyAsFarAsNeeded) {
    // The containers are listed in this order: ten, twenty, thirty, twenty again, other twenty.
    // Their sizes are 10, 20, 30, 20 and 20 bytes.
    const QByteArray ten(10, 'a'), twenty(20, 'b'), otherTwenty(20, 'c'), thirty(30, 'd');
    PictureStore store;
    for (const auto& [name, bytes] :
         {std::pair{"ten", ten}, std::pair{"twenty", twenty}, std::pair{"thirty", thirty},
          std::pair{"twenty again", twenty}, std::pair{"other twenty", otherTwenty}}) {
        store.appendImageWrapperContainer(Container::withRegularFile(
            write(QString::fromLatin1(name), bytes), QString::fromLatin1(name)));
    }
    const auto known = [&] {
        std::vector<bool> flags;
        for (const auto& container : store.imageWrapperContainers()) {
            flags.push_back(container->md5IsKnown());
        }
        return flags;
    };
    EXPECT_EQ(known(), std::vector<bool>(5, false));

    // Finding twenty reads the 10-byte file and all three 20-byte files, but never reaches the
    // 30-byte file at index 2.
    const Container* found = store.getFileWrapperContainer(md5HexString(twenty));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->regularFileWrapperPrefferedName(), QStringLiteral("twenty"));
    EXPECT_EQ(known(), (std::vector<bool>{true, true, false, true, true}));

    // A new picture only needs the files of its own size looked at to know it is new.
    EXPECT_TRUE(store.addImage(Container::withBytes(QByteArray(40, 'e'), QStringLiteral("new"))));
    EXPECT_FALSE(store.imageWrapperContainers()[2]->md5IsKnown());
    // Rejecting a duplicate of thirty needs the 30-byte file hashed, and addImage returns false
    // because the id is already held.
    EXPECT_FALSE(store.addImage(Container::withBytes(thirty, QStringLiteral("again"))));
    EXPECT_TRUE(store.imageWrapperContainers()[2]->md5IsKnown());

    // An id that no file holds has every file read.
    EXPECT_EQ(store.getFileWrapperContainer(QStringLiteral("0123")), nullptr);
    EXPECT_EQ(known(), std::vector<bool>(6, true));
}

// The store holds 200 files whose sizes repeat from 10 to 16 bytes. It resolves every third id,
// plus one that no file has, in a single call. The answers are compared with a second store that
// hashes fresh containers on the same files one lookup at a time.
TEST_F(PictureStoreTest, ResolvingManyIdsOnThreadsAnswersAsSingleLookupsDo) {
    PictureStore store;
    QStringList ids;
    for (int i = 0; i < 200; ++i) {
        // Sizes repeat, and every fifth file repeats the bytes of the one before.
        const QByteArray bytes = QByteArray(10 + i % 7, char('a' + (i - (i % 5 == 4)) % 26)) +
                                 QByteArray::number(i - (i % 5 == 4));
        const QString name = QStringLiteral("p%1").arg(i);
        store.appendImageWrapperContainer(Container::withRegularFile(write(name, bytes), name));
        if (i % 3 == 0) ids.append(md5HexString(bytes));
    }
    ids.append(QStringLiteral("missing"));
    store.resolve(ids, 8);
    // Fresh containers on the same paths start with nothing hashed, so every reference answer
    // comes from a lone lookup.
    PictureStore reference;
    for (const auto& container : store.imageWrapperContainers()) {
        reference.appendImageWrapperContainer(Container::withRegularFile(
            container->regularFilePath(), container->regularFileWrapperPrefferedName()));
    }
    for (const QString& id : ids) {
        const Container* resolved = store.getFileWrapperContainer(id);
        const Container* single = reference.getFileWrapperContainer(id);
        ASSERT_EQ(resolved == nullptr, single == nullptr) << id.toStdString();
        if (resolved) {
            EXPECT_EQ(resolved->regularFileWrapperPrefferedName(),
                      single->regularFileWrapperPrefferedName());
        }
    }
}

// The store's imported copy sits directly in its temporary folder. Moving the store carries the
// folder and the pictures to the new object, and destroying the moved store removes both the file
// and the folder.
TEST_F(PictureStoreTest, TemporaryFilesGoWithTheStore) {
    QString folder;
    QString file;
    {
        PictureStore store;
        folder = store.temporaryFolder();
        ASSERT_FALSE(folder.isEmpty());
        std::unique_ptr<Container> container =
            import(write(QStringLiteral("p.png"), pngBytes(patterned(300, 200))), store);
        ASSERT_TRUE(container);
        file = container->tempImageFilePath();
        EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(folder).absoluteFilePath());
        store.addImage(std::move(container));

        // Moving the store moves its folder and pictures with it.
        PictureStore moved = std::move(store);
        EXPECT_EQ(moved.temporaryFolder(), folder);
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_EQ(moved.imageWrapperContainers().size(), 1u);
    }
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(QDir(folder).exists());
}

}  // namespace
}  // namespace quillon
