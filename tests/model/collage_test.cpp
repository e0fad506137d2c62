/*
 * Tests the shared collage behaviour through TestEngine. It covers the default and derived
 * settings, what requiring regeneration clears, gray-level sorting and bisection, and the cache of
 * screen pictures. It also covers how getNsImage(id, true) chooses a picture for export, and what
 * reaches an undo observer. FakeSource serves solid pictures and counts its requests, so a test
 * can tell a cached answer from a new load. ExportPicture adds picture files on disk, which export
 * reads instead of the store's copy when their shape matches the cached screen copy.
 */
#include "model/collage.h"
#include "model/fixedgridcollage.h"
#include "model/testengine.h"
#include "model/originalpicture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace quillon {
namespace {

// The smallest engine: the base classes are only ever used through one.
using TestCollage = TestEngine;

// A picture store whose pictures are solid squares: the id's first character picks the size.
class FakeSource : public CollagePictureSource {
public:
    QImage getDrawingSizeImage(const QString& id, qint64) override {
        ++drawingRequests;
        // An id starting with "missing" gets a null picture.
        return id.startsWith("missing") ? QImage() : square(id, 10);
    }
    QImage getCompleteSizeImage(const QString& id) override {
        ++completeRequests;
        return id.startsWith("missing") ? QImage() : square(id, 50);
    }
    QImage getOriginalImage(const QString& path,
                            const std::function<QSize(QSize)>& sizeFor) override {
        return testing::readOriginalPicture(path, sizeFor);
    }
    static QImage square(const QString& id, int side) {
        // The width adds the id's first character code modulo 7 to the side. For example, "A" (65)
        // gives 12 by 10 and "P" (80) gives 53 by 50.
        QImage image(side + id.front().unicode() % 7, side, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image;
    }
    // The counters are atomic because the concurrency test calls the source from several threads.
    std::atomic<int> drawingRequests{0};
    std::atomic<int> completeRequests{0};
};

TEST(Collage, NewCollageHasTheDefaultSettings) {
    const TestCollage c;
    EXPECT_EQ(c.width(), 7200);
    EXPECT_EQ(c.height(), 5400);
    EXPECT_EQ(c.resolution(), 300);
    EXPECT_EQ(c.backgroundIs(), 1);
    EXPECT_EQ(c.backgroundColor(), QColor(0, 0, 0, 255));
    EXPECT_EQ(c.mainImageOverlayLevel(), 0.0);
    EXPECT_TRUE(c.allowCellMirroring());
    EXPECT_TRUE(c.doEdgeAnalysis());
    EXPECT_FALSE(c.useAllPictures());
    EXPECT_EQ(c.duplicateSpacing(), 4);
    EXPECT_EQ(c.colorizationLevel(), 0.3);
    EXPECT_TRUE(c.needsMosaicReGeneration());
    EXPECT_EQ(c.selectedImagePosition(), -1);
    EXPECT_EQ(c.selectedTextPosition(), -1);
    EXPECT_EQ(c.handleBeingHeld(), 15);
    EXPECT_FALSE(c.imageAnalysisDict().has_value());
    EXPECT_TRUE(c.mainImagePath().isEmpty());
    EXPECT_TRUE(c.mainImage().isNull());
    EXPECT_FALSE(c.mainImagePanZoom().has_value());
    EXPECT_FALSE(c.beingObserved());
    EXPECT_EQ(c.pictureSource(), nullptr);
    EXPECT_EQ(c.numberOfCellsForDisplay(), 0);
    EXPECT_EQ(c.rowCount(), 0);
    EXPECT_EQ(c.cellSpacing(), 0.0);
    EXPECT_EQ(c.minCellSpacing(), 0.0);
    // Cell spacing ranges from 0 to 0.2, and the observation test relies on that 0.2 ceiling.
    EXPECT_EQ(c.maxCellSpacing(), 0.2);
    EXPECT_EQ(c.minMainImageOverlayLevel(), 0.0);
    EXPECT_EQ(c.maxMainImageOverlayLevel(), 0.5);
    EXPECT_EQ(c.indexOfOrientation(), 0);
    EXPECT_EQ(c.indexOfAlignment(), 0);
}

TEST(Collage, DerivedValuesFollowTheirSettings) {
    TestCollage c;
    // Width 5400 equals the default height, which gives -1. Height 7200 then makes the collage
    // taller than wide, which gives 1, while the default wider shape gives 0.
    c.setWidth(5400);
    EXPECT_EQ(c.indexOfOrientation(), -1);
    c.setHeight(7200);
    EXPECT_EQ(c.indexOfOrientation(), 1);

    // Modes 1, 2 and 3 map to indexes 0, 1 and 2, and only mode 1 enables the colour picker.
    const std::pair<qint64, qint64> modes[] = {{1, 0}, {2, 1}, {3, 2}};
    for (auto [mode, index] : modes) {
        EXPECT_TRUE(c.setBackgroundIs(mode));
        EXPECT_EQ(c.indexOfSelectedBackgroundIs(), index) << mode;
        EXPECT_EQ(c.enableBackgroundColorPicker(), mode == 1) << mode;
    }
    // No other mode is taken: a project could not hold it.
    EXPECT_FALSE(c.setBackgroundIs(0));
    EXPECT_FALSE(c.setBackgroundIs(7));
    // The refused values leave mode 3, the last one accepted, in place, and that mode is
    // kBackgroundIsNone.
    EXPECT_EQ(c.backgroundIs(), Collage::kBackgroundIsNone);

    EXPECT_FALSE(c.pictureOrTextInDrawingViewSelected());
    // The crop button needs both a selected picture and a layout type. It is false with only the
    // selection, true once the type is set, and false again after the selection goes.
    c.setSelectedImagePosition(3000007);
    EXPECT_FALSE(c.enableCropImageButton());  // no layout type yet
    c.setCollageType("hexagon");
    EXPECT_TRUE(c.enableCropImageButton());
    EXPECT_TRUE(c.pictureInDrawingViewSelected());
    EXPECT_TRUE(c.pictureOrTextInDrawingViewSelected());
    EXPECT_FALSE(c.textInDrawingViewSelected());
    c.removeAllPictureSelections();
    EXPECT_FALSE(c.enableCropImageButton());
}

TEST(Collage, RequiringRegenerationDropsCellsStatisticsAndSelection) {
    TestCollage c;
    c.setNeedsMosaicReGeneration(false);
    c.picturePositionsDictionary()[7] = Position("AA");
    c.backgroundImageAnalysisDict()[7] = ImageRGBInfo();
    c.setSelectedImagePosition(7);
    c.setSelectedTextPosition(0);

    c.requireMosaicReGeneration();
    EXPECT_TRUE(c.needsMosaicReGeneration());
    EXPECT_TRUE(c.picturePositionsDictionary().empty());
    EXPECT_TRUE(c.backgroundImageAnalysisDict().empty());
    EXPECT_EQ(c.selectedImagePosition(), -1);
    EXPECT_EQ(c.selectedTextPosition(), -1);
    EXPECT_FALSE(c.imageAnalysisDict().has_value());  // absent stays absent

    // A present picture statistics map is emptied but kept present.
    c.imageAnalysisDict().emplace()["AA"] = ImageRGBInfo();
    c.requireMosaicReGeneration();
    ASSERT_TRUE(c.imageAnalysisDict().has_value());
    EXPECT_TRUE(c.imageAnalysisDict()->empty());
}

TEST(Collage, AllPicturesInUseAddsAMainPictureOnlyWhenThereIsOne) {
    TestCollage c;
    // Duplicates stay in the list, and the main picture is appended only when its path is not
    // empty.
    c.setImages({"A", "B", "A"});
    c.setMainImagePath("");
    EXPECT_EQ(c.allPicturesInUse(), QStringList({"A", "B", "A"}));
    c.setMainImagePath("M");
    EXPECT_EQ(c.allPicturesInUse(), QStringList({"A", "B", "A", "M"}));
}

ImageRGBInfo gray(double level) {
    ImageRGBInfo info;
    info.r = info.g = info.b = level;
    return info;
}

TEST(Collage, SortingByGrayLevelIsStableAndCountsMissingRecordsAsBlack) {
    TestCollage c;
    c.setImages({"light", "none1", "dark", "none2", "mid"});
    // Without any statistics everything is level 0 and keeps its order.
    EXPECT_EQ(c.getSortedImagesFromLowToHighGrayscale(), c.images());
    // Pictures without a record count as level 0, so none1 and none2 come before dark (0.1) in
    // their original order.
    c.imageAnalysisDict().emplace(std::map<QString, ImageRGBInfo>{
        {"light", gray(0.9)}, {"dark", gray(0.1)}, {"mid", gray(0.5)}});
    EXPECT_EQ(c.getSortedImagesFromLowToHighGrayscale(),
              QStringList({"none1", "none2", "dark", "mid", "light"}));

    c.backgroundImageAnalysisDict() = {{5, gray(0.7)}, {6, gray(0.2)}, {8, gray(0.2)}};
    // Cell 9 has no record and comes first. Cells 8 and 6 share 0.2 and keep their input order.
    EXPECT_EQ(c.getSortedCellsFromLowToHighGrayscale({5, 8, 9, 6}),
              (std::vector<qint64>{9, 8, 6, 5}));
}

TEST(Collage, BisectionFindsTheStartOfTheFinalWindow) {
    TestCollage c;
    const QStringList sorted = {"p1", "p2", "p3", "p4"};
    c.imageAnalysisDict().emplace(std::map<QString, ImageRGBInfo>{
        {"p1", gray(0.1)}, {"p2", gray(0.2)}, {"p3", gray(0.3)}, {"p4", gray(0.4)}});
    // The answer is the first index of the last two-element window. 0.25 lies between p2 and p3,
    // giving 1, and 0.0 below p1 gives 0. 0.9 above p4 gives 2, the start of p3 and p4, and the
    // one-element range 3..4 gives 3.
    EXPECT_EQ(c.findIndexWithClosestToGrayScale(0.25, sorted, 0, 4), 1);
    EXPECT_EQ(c.findIndexWithClosestToGrayScale(0.0, sorted, 0, 4), 0);
    EXPECT_EQ(c.findIndexWithClosestToGrayScale(0.9, sorted, 0, 4), 2);
    EXPECT_EQ(c.findIndexWithClosestToGrayScale(0.9, sorted, 3, 4), 3);

    c.backgroundImageAnalysisDict() = {
        {10, gray(0.1)}, {11, gray(0.2)}, {12, gray(0.3)}, {13, gray(0.4)}};
    // Cells are bisected the same way, over the per-cell statistics.
    EXPECT_EQ(c.findCellIndexWithClosestToGrayScale(0.25, {10, 11, 12, 13}, 0, 4), 1);
}

TEST(Collage, BisectionOverNothingAnswersNone) {
    TestCollage c;
    const QStringList sorted = {"p1", "p2", "p3", "p4"};
    // Empty, zero-length, inverted and out-of-list ranges all give -1.
    EXPECT_EQ(c.findIndexWithClosestToGrayScale(0.5, {}, 0, 0), -1);
    EXPECT_EQ(c.findIndexWithClosestToGrayScale(0.5, sorted, 2, 2), -1);
    EXPECT_EQ(c.findIndexWithClosestToGrayScale(0.5, sorted, 3, 1), -1);
    EXPECT_EQ(c.findIndexWithClosestToGrayScale(0.5, sorted, 6, 9), -1);
    EXPECT_EQ(c.findCellIndexWithClosestToGrayScale(0.5, {}, 0, 1), -1);
    // A range reaching past the list is cut to it rather than read beyond it.
    EXPECT_EQ(c.findIndexWithClosestToGrayScale(0.5, sorted, -3, 100),
              c.findIndexWithClosestToGrayScale(0.5, sorted, 0, 4));
}

TEST(Collage, ScreenPicturesAreCachedAndAskedOnce) {
    TestCollage c;
    // Without a picture source, nothing can be loaded.
    EXPECT_TRUE(c.getNsImage("A", false).isNull());  // no source: no picture
    FakeSource source;
    c.setPictureSource(&source);
    EXPECT_TRUE(c.getNsImage("", false).isNull());
    const QImage first = c.getNsImage("A", false);
    ASSERT_FALSE(first.isNull());
    // The same cacheKey shows that the cached QImage came back, with the source asked only once.
    EXPECT_EQ(c.getNsImage("A", false).cacheKey(), first.cacheKey());
    EXPECT_EQ(source.drawingRequests, 1);
    EXPECT_TRUE(c.getNsImage("missing", false).isNull());
    // A null answer is not cached.
    EXPECT_EQ(c.nsImages().count("missing"), 0u);

    c.removeNsImage("A");
    c.getNsImage("A", false);
    // That makes three requests: one for A, one for missing, and one for A after its removal.
    EXPECT_EQ(source.drawingRequests, 3);
}

// Export reads the picture file when its shape matches the cached screen copy.
class ExportPicture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        c.setPictureSource(&source);
    }
    // A failed write fails the test with the writer's error text.
    QString writeFile(const QString& name, const QImage& image, const char* format = "png") {
        const QString path = dir.filePath(name);
        QImageWriter writer(path, format);
        EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
        return path;
    }
    static QImage sized(int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    }

    QTemporaryDir dir;
    FakeSource source;
    TestCollage c;
};

TEST_F(ExportPicture, UsesTheFileOnlyWithinThreePerCentOfTheScreenShape) {
    struct Case {
        int cachedWidth;
        bool usesFile;
    };
    // The file is 100 x 100; the ratio is cached aspect / file aspect.
    for (const Case& k : {Case{102, true}, Case{98, true}, Case{103, false}, Case{97, false}}) {
        c.md5ToPathsDictionary()["P"] = writeFile("p.png", sized(100, 100));
        c.insertNsImage("P", sized(k.cachedWidth, 100));
        const QImage image = c.getNsImage("P", true);
        // The store's copy for "P" is 53 by 50.
        EXPECT_EQ(image.size(), k.usesFile ? QSize(100, 100) : FakeSource::square("P", 50).size())
            << k.cachedWidth;
    }
    // The cache still holds the 97-wide copy inserted in the last round.
    EXPECT_EQ(c.nsImages().at("P").width(), 97);  // export never caches
}

TEST_F(ExportPicture, FallsBackToTheStoredCopy) {
    c.md5ToPathsDictionary()["P"] = writeFile("p.png", sized(100, 100));
    const QSize stored = FakeSource::square("P", 50).size();
    EXPECT_EQ(c.getNsImage("P", true).size(), stored);  // no screen copy to compare with

    c.insertNsImage("P", sized(100, 100));
    // A path to a file that does not exist also falls back to the stored copy.
    c.md5ToPathsDictionary()["P"] = dir.filePath("gone.png");
    EXPECT_EQ(c.getNsImage("P", true).size(), stored);

    QFile junk(dir.filePath("junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    // So does a file that cannot be decoded as a picture.
    c.md5ToPathsDictionary()["P"] = junk.fileName();
    EXPECT_EQ(c.getNsImage("P", true).size(), stored);

    // With no source there is no stored copy to fall back to, even though a screen copy is cached.
    c.setPictureSource(nullptr);
    EXPECT_TRUE(c.getNsImage("P", true).isNull());
}

// A JPEG of the given picture whose EXIF block says "rotate 90 degrees clockwise to view".
QByteArray jpegTurnedClockwise(const QImage& image) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "jpeg"));
    static const char tiff[] =
        "MM\0\x2A\0\0\0\x08"                  // big-endian TIFF header, first IFD at 8
        "\0\x01"                              // one entry
        "\x01\x12\0\x03\0\0\0\x01\0\x06\0\0"  // Orientation, SHORT, 1 value: 6
        "\0\0\0\0";                           // no next IFD
    // The EXIF payload starts with "Exif" and two NUL bytes. Taking sizeof minus one drops the
    // literal's closing NUL, which is not part of the TIFF data.
    const QByteArray exif = QByteArray("Exif\0\0", 6) + QByteArray(tiff, sizeof(tiff) - 1);
    QByteArray segment("\xFF\xE1", 2);
    // The segment length counts its own two bytes plus the payload and is written high byte first.
    const int length = int(exif.size()) + 2;
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(exif);
    QByteArray jpeg = buffer.data();
    jpeg.insert(2, segment);  // right after the start-of-image marker
    return jpeg;
}

TEST_F(ExportPicture, AppliesTheFilesOrientation) {
    QFile file(dir.filePath("turned.jpg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpegTurnedClockwise(sized(200, 100)));
    file.close();
    c.md5ToPathsDictionary()["P"] = file.fileName();
    c.insertNsImage("P", sized(100, 200));
    // The file is 200 by 100, and only after its orientation turns it to 100 by 200 does it match
    // the cached shape. This size therefore shows that the file was both turned and chosen over
    // the store's 53-by-50 copy.
    EXPECT_EQ(c.getNsImage("P", true).size(), QSize(100, 200));
}

TEST(Collage, ScreenCacheIsSafeUnderConcurrentUse) {
    TestCollage c;
    FakeSource source;
    c.setPictureSource(&source);
    const QStringList ids = {"A", "B", "C", "D", "E", "F", "G", "H"};
    std::atomic<int> wrong{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < 2000; ++i) {
                const QString& id = ids[(i + t) % ids.size()];
                // Every fifth call asks for an export picture, which comes from the store's
                // complete copy because no file paths are set.
                const QImage image = c.getNsImage(id, (i % 5) == 0);
                // Every picture here is 10 or 50 high, so any other height, or a null, counts as
                // wrong.
                if (image.isNull() || image.height() % 10 != 0) ++wrong;
            }
        });
    }
    // Emptying the cache all the time makes the readers load and insert concurrently.
    threads.emplace_back([&] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < 2000; ++i) {
            const QString& id = ids[i % ids.size()];
            c.removeNsImage(id);
            // Every seventh round empties the whole cache and every eleventh puts a copy back, so
            // removals and inserts overlap the readers' loads.
            if (i % 7 == 0) c.setNsImages({});
            if (i % 11 == 0) c.insertNsImage(id, FakeSource::square(id, 10));
            // With eight ids, the cache must never hold more than eight pictures.
            if (c.nsImages().size() > std::size_t(ids.size())) ++wrong;
        }
    });
    go = true;
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

// Records what the collage tells its undo observer.
class RecordingObserver : public CollageObserver {
public:
    void collageWillChange(Collage&, const QString& key, const QVariant& oldValue) override {
        events.push_back({"will", key, oldValue, {}});
    }
    void collageDidChange(Collage&, const QString& key, const QVariant& oldValue,
                          const QVariant& newValue) override {
        events.push_back({"did", key, oldValue, newValue});
    }
    struct Event {
        QString kind, key;
        QVariant oldValue, newValue;
    };
    std::vector<Event> events;
};

struct ObservedSetting {
    const char* key;
    std::function<void(TestCollage&)> change;
    QVariant oldValue, newValue;
};

TEST(CollageObservation, EveryUndoKeyReportsBeforeAndAfterARealChange) {
    // Each setting is changed away from its default. cellSpacing asks for 0.35 but reports 0.2,
    // its ceiling, as the new value.
    const std::vector<ObservedSetting> settings = {
        {"backgroundColor", [](TestCollage& c) { c.setBackgroundColor(Qt::white); },
         QVariant::fromValue(QColor(Qt::black)), QVariant::fromValue(QColor(Qt::white))},
        {"mainImageOverlayLevel", [](TestCollage& c) { c.setMainImageOverlayLevel(0.4); }, 0.0,
         0.4},
        {"allowCellMirroring", [](TestCollage& c) { c.setAllowCellMirroring(false); }, true, false},
        {"useAllPictures", [](TestCollage& c) { c.setUseAllPictures(true); }, false, true},
        {"colorizationLevel", [](TestCollage& c) { c.setColorizationLevel(0.6); }, 0.3, 0.6},
        {"duplicateSpacing", [](TestCollage& c) { c.setDuplicateSpacing(9); }, qint64(4),
         qint64(9)},
        {"cellSpacing", [](TestCollage& c) { c.setCellSpacing(0.35); }, 0.0, 0.2},
    };
    QStringList covered;
    for (const auto& s : settings) {
        TestCollage c;
        RecordingObserver observer;
        c.startObservingProperties(&observer);
        s.change(c);
        // The second call leaves the value as it is, for cellSpacing the same 0.2, and must add no
        // events.
        s.change(c);  // the same value again is no change
        ASSERT_EQ(observer.events.size(), 2u) << s.key;
        EXPECT_EQ(observer.events[0].kind, "will");
        EXPECT_EQ(observer.events[1].kind, "did");
        for (const auto& e : observer.events) {
            EXPECT_EQ(e.key, s.key);
            EXPECT_EQ(e.oldValue, s.oldValue) << s.key;
        }
        EXPECT_EQ(observer.events[1].newValue, s.newValue) << s.key;
        covered.append(s.key);
    }
    TestCollage c;
    // The table must name every undo key, in the order keysForValuesToObserveForUndo lists them.
    EXPECT_EQ(c.keysForValuesToObserveForUndo(), covered);
}

TEST(CollageObservation, ObserverSeesTheOldStateBeforeTheChange) {
    struct Snapshotting : CollageObserver {
        void collageWillChange(Collage& c, const QString&, const QVariant&) override {
            // This runs before the change, so the collage still reads the old level.
            seen = c.colorizationLevel();
        }
        void collageDidChange(Collage&, const QString&, const QVariant&, const QVariant&) override {
        }
        double seen = -1;
    } observer;
    TestCollage c;
    c.startObservingProperties(&observer);
    c.setColorizationLevel(0.8);
    // 0.3 is the default colorization level.
    EXPECT_EQ(observer.seen, 0.3);
}

TEST(CollageObservation, StartsOnceAndStopsOnlyWhenStarted) {
    TestCollage c;
    RecordingObserver first;
    RecordingObserver second;
    c.stopObservingProperties(&first);  // never started: nothing happens
    // A null observer is not taken.
    c.startObservingProperties(nullptr);
    EXPECT_FALSE(c.beingObserved());

    c.startObservingProperties(&first);
    // A second start while an observer is attached is ignored, so only first hears the changes
    // that follow.
    c.startObservingProperties(&second);
    c.setUseAllPictures(true);
    EXPECT_EQ(first.events.size(), 2u);
    EXPECT_TRUE(second.events.empty());

    c.setWidth(100);  // not an undo key
    EXPECT_EQ(first.events.size(), 2u);

    // Stopping with the attached observer detaches it, and later changes reach no one.
    c.stopObservingProperties(&first);
    EXPECT_FALSE(c.beingObserved());
    c.setUseAllPictures(false);
    EXPECT_EQ(first.events.size(), 2u);
    c.stopObservingProperties(&first);  // a second stop is harmless
}

}  // namespace
}  // namespace quillon
