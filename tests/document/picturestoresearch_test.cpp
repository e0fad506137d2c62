#include "base/md5.h"
#include "document/picturestore.h"
#include "document/pvregularfilewrappercontainer.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillon {
namespace {

// Looking for an id that no stored picture has reads the small files, where a package's pictures
// are, and stops before files whose bytes would take it past its bound: here sparse files that
// seem to hold gigabytes and hold nothing.
TEST(PictureStoreSearch, AMissingIdDoesNotReadFilesBeyondTheBound) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::darkMagenta);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(picture.save(&buffer, "PNG"));

    PictureStore store;
    const qint64 seeming = PictureStore::kSearchBytes / 2;
    for (int i = 0; i < 3; ++i) {
        const QString path = folder.filePath(QStringLiteral("sparse%1.jpg").arg(i));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(seeming));
        store.appendImageWrapperContainer(
            PVRegularFileWrapperContainer::withRegularFile(path, QFileInfo(path).fileName()));
    }
    const QString path = folder.filePath(QStringLiteral("picture.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png);
    file.close();
    store.appendImageWrapperContainer(
        PVRegularFileWrapperContainer::withRegularFile(path, QStringLiteral("picture.png")));

    const QString missing = md5HexString(QByteArrayLiteral("no such picture"));
    store.resolve({missing, md5HexString(png)}, 4);
    EXPECT_EQ(store.getFileWrapperContainer(missing), nullptr);
    const PVRegularFileWrapperContainer* found = store.getFileWrapperContainer(md5HexString(png));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->regularFileWrapperPrefferedName(), QStringLiteral("picture.png"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(store.imageWrapperContainers()[std::size_t(i)]->md5IsKnown());
    }
}

// The bound never keeps a package's own pictures from being found, however much they hold: past
// the floor the search may still read what the files left really hold on disk, which sparse files
// do not.
TEST(PictureStoreSearch, PicturesBeyondTheFloorAreFoundAndSparseFilesStillLeftUnread) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    PictureStore store;
    store.setSearchFloor(1);
    QStringList ids;
    for (int i = 0; i < 5; ++i) {
        QImage picture(40 + i, 30, QImage::Format_RGB32);
        picture.fill(QColor(40 * i, 200 - 30 * i, 90));
        QByteArray png;
        QBuffer buffer(&png);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(picture.save(&buffer, "PNG"));
        const QString path = folder.filePath(QStringLiteral("picture%1.png").arg(i));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png);
        file.close();
        store.appendImageWrapperContainer(
            PVRegularFileWrapperContainer::withRegularFile(path, QFileInfo(path).fileName()));
        ids.append(md5HexString(png));
    }
    for (int i = 0; i < 2; ++i) {
        const QString path = folder.filePath(QStringLiteral("sparse%1.jpg").arg(i));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(64) * 1024 * 1024));
        store.appendImageWrapperContainer(
            PVRegularFileWrapperContainer::withRegularFile(path, QFileInfo(path).fileName()));
    }

    store.resolve(ids + QStringList{md5HexString(QByteArrayLiteral("no such picture"))}, 2);
    for (const QString& id : ids) EXPECT_NE(store.getFileWrapperContainer(id), nullptr) << id.toStdString();
    const std::size_t count = store.imageWrapperContainers().size();
    EXPECT_FALSE(store.imageWrapperContainers()[count - 1]->md5IsKnown());
    EXPECT_FALSE(store.imageWrapperContainers()[count - 2]->md5IsKnown());
}

}  // namespace
}  // namespace quillon
