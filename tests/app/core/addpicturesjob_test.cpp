#include "app/core/addpicturesjob.h"

#include "model/pvupdateprogress.h"

#include "testpictures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillon {
namespace {

class SilentProgress : public PVUpdateProgress {
public:
    void updateProgressWithString(const QString&) override {}
    void updateProgress(qint64, bool) override {}
};

// A picture's drawing image is made for the library it joins: 96 pixels while fewer than 4000
// pictures come before it, 48 from 4000 on. A library of 3990 pictures takes a batch whose
// eleventh new picture has 4000 before it, with pictures given twice, one the library has and
// files that are no pictures on the way; a large picture first keeps the other threads waiting
// for it.
TEST(AddPicturesJob, DrawingImagesFollowTheLibraryAsItGrowsInInputOrderWhateverTheThreadCount) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto picture = [&](const QString& name, int seed, int width = 12, int height = 9) {
        const QString path = folder.filePath(name);
        EXPECT_TRUE(testing::makeTestPicture(seed, width, height).save(path, "JPG", 95));
        return path;
    };
    const auto file = [&](const QString& name, const QByteArray& bytes) {
        QFile out(folder.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    };

    SilentProgress progress;
    AddPicturesInput input;
    input.mosaicWidth = 7200;
    input.mosaicHeight = 5400;
    input.detectFaces = false;
    input.paths = {picture(QStringLiteral("known.jpg"), 99)};
    const AddPicturesResult known = addPicturesBackgroundOperation(input, progress, 1);
    ASSERT_EQ(known.ids.size(), 1);
    input.existingIds = {known.ids[0], QStringLiteral("0123456789ABCDEF0123456789ABCDEF")};
    input.existingPicturesCount = 3990;

    struct Entry {
        QString path;
        // The pictures before it in the library, or -1 for a file that is not added.
        int before;
    };
    const std::vector<Entry> batch = {
        {picture(QStringLiteral("a00.jpg"), 0, 1600, 1200), 3990},
        {picture(QStringLiteral("a01.jpg"), 1), 3991},
        {picture(QStringLiteral("a02.jpg"), 2), 3992},
        {picture(QStringLiteral("a03.jpg"), 3), 3993},
        {picture(QStringLiteral("a04.jpg"), 4), 3994},
        {picture(QStringLiteral("a05.jpg"), 5), 3995},
        {picture(QStringLiteral("a06.jpg"), 6), 3996},
        {picture(QStringLiteral("a07.jpg"), 7), 3997},
        {picture(QStringLiteral("a08.jpg"), 8, 900, 1200), 3998},
        {picture(QStringLiteral("again.jpg"), 1), -1},
        {file(QStringLiteral("notes.jpg"), "no pixels here"), -1},
        {picture(QStringLiteral("a09.jpg"), 9), 3999},
        {picture(QStringLiteral("known again.jpg"), 99), -1},
        {file(QStringLiteral("empty.jpg"), QByteArray()), -1},
        {picture(QStringLiteral("a10.jpg"), 10), 4000},
        {picture(QStringLiteral("a11.jpg"), 11, 9, 12), 4001},
        {picture(QStringLiteral("again and again.jpg"), 10), -1},
        {picture(QStringLiteral("a12.jpg"), 12), 4002},
    };
    input.paths.clear();
    for (const Entry& entry : batch) input.paths << entry.path;

    std::optional<AddPicturesResult> single;
    for (const int threadCount : {1, 8}) {
        SCOPED_TRACE(threadCount);
        AddPicturesResult result = addPicturesBackgroundOperation(input, progress, threadCount);
        EXPECT_EQ(result.duplicates, 3);
        EXPECT_EQ(result.skippedFiles, 2);
        ASSERT_EQ(result.ids.size(), 13);
        ASSERT_EQ(result.containers.size(), 13U);
        qsizetype next = 0;
        for (const Entry& entry : batch) {
            if (entry.before < 0) continue;
            const QString& id = result.ids[next];
            SCOPED_TRACE(entry.path.toStdString());
            EXPECT_EQ(result.paths.at(id), entry.path);
            const QSize size = result.drawingImages.at(id).size();
            EXPECT_EQ(std::max(size.width(), size.height()), entry.before < 4000 ? 96 : 48);
            EXPECT_EQ(result.containers[size_t(next)]->dwgImage().cacheKey(),
                      result.drawingImages.at(id).cacheKey());
            ++next;
        }
        if (!single) {
            single = std::move(result);
            continue;
        }
        EXPECT_EQ(result.ids, single->ids);
        for (const QString& id : result.ids) {
            EXPECT_EQ(result.drawingImages.at(id), single->drawingImages.at(id));
        }
    }
}

}  // namespace
}  // namespace quillon
