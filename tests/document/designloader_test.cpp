#include "document/designloader.h"

#include "base/md5.h"
#include "document/collagedocument.h"
#include "document/pvregularfilewrappercontainer.h"
#include "document/workwithfileformat.h"

#include <QBuffer>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillon {
namespace {

QByteArray id(int i) { return QByteArray::number(i, 16).rightJustified(32, '0').toUpper(); }

class DesignLoaderTest : public ::testing::Test {
protected:
    QTemporaryDir m_folder;
    QSettings m_settings{m_folder.filePath(QStringLiteral("s.ini")), QSettings::IniFormat};
};

// Many ids the package lacks ahead of many that it holds: the lost ones go in one pass over the
// library, whatever their number (one at a time, each shifted the rest of the list).
TEST_F(DesignLoaderTest, LeavesOutManyMissingPicturesAndKeepsTheRestInOrder) {
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    CollageDocument document;
    document.setThreadCount(2);
    ASSERT_TRUE(document.addImage(PVRegularFileWrapperContainer::withBytes(png, "a.png")));
    const QByteArray held = md5HexString(png).toLatin1();

    constexpr int count = 50'000;
    QByteArray ids;
    for (int i = 0; i < count; ++i) ids += '"' + id(i) + "\",";
    for (int i = 0; i < count; ++i) ids += '"' + held + (i + 1 < count ? "\"," : "\"");
    const QByteArray json = "{\"cs\":\"grid\",\"w\":4000,\"h\":3000,\"is\":[" + ids + "]}";

    const DesignLoad load = DesignLoader::loadDesign(
        WorkWithFileFormat::getFileDataForActualJsonData(json), document, m_settings);
    ASSERT_TRUE(load.collage);
    EXPECT_TRUE(load.lostPictures);
    EXPECT_EQ(load.collage->images(), QStringList(count, QString::fromLatin1(held)));
}

// A payload that does not run to the end of the file is cut out; one that does is read in place.
TEST_F(DesignLoaderTest, ReadsThePayloadWhereverTheEnvelopePutsIt) {
    CollageDocument document;
    const QByteArray file =
        WorkWithFileFormat::getFileDataForActualJsonData("{\"cs\":\"grid\",\"w\":1000,\"h\":800}");
    ASSERT_TRUE(DesignLoader::loadDesign(file, document, m_settings).collage);
    // Trailing bytes after the payload are not part of it.
    EXPECT_TRUE(DesignLoader::loadDesign(file + "garbage", document, m_settings).collage);
    // A payload cut short at the end of the file is no JSON.
    EXPECT_TRUE(DesignLoader::loadDesign(file.chopped(1), document, m_settings).couldNotOpen);
}

}  // namespace
}  // namespace quillon
