// A project whose package was damaged in part keeps what is left: pictures that are gone cost
// only the cells that show them, and pictures that are there but cannot be read refuse the
// package, which stays exactly as it was, since opening it without them would lose them at the
// next save.

#include "document/collagedocument.h"

#include "base/md5.h"
#include "document/designloader.h"
#include "model/cellmap.h"
#include "model/generationtask.h"
#include "mosaic/collagefactory.h"

#include "entrystate.h"
#include "packagetoolprocess.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillon {
namespace {

using Container = PVRegularFileWrapperContainer;

QByteArray pngOf(int seed) {
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 37) % 360, 40 + (seed * 29) % 200, 30 + (seed * 53) % 220));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

// A project as the window saves one: kPictures tile pictures and a main picture, a generated
// grid of 30 x 40 cells that shows every picture, and crops on some cells.
class SavedProject : public ::testing::Test {
protected:
    static constexpr int kPictures = 30;

    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_projects = m_folder.filePath(QStringLiteral("projects"));
        ASSERT_TRUE(QDir().mkpath(m_projects));
        m_package = m_projects + QStringLiteral("/P.quillonproj");

        CollageDocument document;
        document.setThreadCount(2);
        std::unique_ptr<Collage> collage = getNewCollageFor(QStringLiteral("grid"));
        collage->setPictureSource(&document);
        for (int i = 0; i < kPictures; ++i) {
            auto container = Container::withBytes(pngOf(i + 1), QStringLiteral("tile.png"));
            m_ids.append(container->md5());
            document.addImage(std::move(container));
        }
        collage->addPictures(m_ids, {}, {}, {});
        QImage main(300, 200, QImage::Format_RGB32);
        main.fill(Qt::darkYellow);
        QByteArray mainPng;
        QBuffer buffer(&mainPng);
        buffer.open(QIODevice::WriteOnly);
        main.save(&buffer, "PNG");
        auto mainContainer = Container::withBytes(mainPng, QStringLiteral("main.png"));
        const QString mainId = mainContainer->md5();
        document.addImage(std::move(mainContainer));
        collage->setBackgroundImageByMd5(mainId);
        ASSERT_TRUE(collage->changeRowCount(30));
        collage->setDuplicateSpacing(1);
        // Every picture shows in some cell.
        collage->setUseAllPictures(true);
        std::unique_ptr<GenerationTask> task = collage->makeGenerationTask();
        ASSERT_TRUE(task->run(nullptr, 2).ok());
        task->install(*collage);
        ASSERT_FALSE(collage->needsMosaicReGeneration());
        // The user's own crops and swaps: what a reset would lose.
        std::vector<qint64> keys;
        for (const auto& [key, cell] : collage->picturePositionsDictionary()) keys.push_back(key);
        for (std::size_t i = 0; i < keys.size(); i += 7) {
            collage->picturePositionsDictionary()[keys[i]].setPanZoomValue(
                PanZoomPos(0.4, 0.6, 0.5));
        }
        ASSERT_TRUE(document.saveCollage(m_package, *collage).ok());
        m_cells = collage->picturePositionsDictionary();
        ASSERT_EQ(m_cells.size(), 1200u);
    }

    // The file of "Images" that holds each picture.
    std::map<QString, QString> filesById() const {
        std::map<QString, QString> files;
        const QDir images(m_package + QStringLiteral("/Images"));
        for (const QString& name : images.entryList(QDir::Files)) {
            files[md5HexString(readAll(images.filePath(name)))] = images.filePath(name);
        }
        return files;
    }

    struct Opened {
        std::unique_ptr<CollageDocument> document;
        DesignLoad load;
    };
    Opened open() {
        Result<std::unique_ptr<CollageDocument>> read = CollageDocument::readFromPackage(m_package);
        EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().message.toStdString());
        if (!read) return {};
        Opened opened{std::move(read).value(), {}};
        QSettings settings(m_folder.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
        opened.load = DesignLoader::loadDesign(opened.document->jsonData().value_or(""),
                                               *opened.document, settings);
        return opened;
    }

    QTemporaryDir m_folder;
    QString m_projects;
    QString m_package;
    QStringList m_ids;
    CellMap<Position> m_cells;
};

class PictureFilesGone : public SavedProject, public ::testing::WithParamInterface<int> {};

// The cells of the pictures that are gone are emptied; every other cell keeps its picture, crop
// and mirror, through the open and a save, and the mosaic needs no new generation.
TEST_P(PictureFilesGone, CostOnlyTheirOwnCells) {
    const int goneCount = GetParam();
    const std::map<QString, QString> files = filesById();
    // Pictures that cells show, from the start of the library.
    QSet<QString> shown;
    for (const auto& [key, cell] : m_cells) shown.insert(cell.picture());
    QSet<QString> gone;
    QStringList left;
    for (const QString& id : m_ids) {
        if (gone.size() < goneCount && shown.contains(id)) {
            gone.insert(id);
            ASSERT_TRUE(QFile::remove(files.at(id)));
        } else {
            left.append(id);
        }
    }
    ASSERT_EQ(gone.size(), goneCount);
    std::size_t keptCells = 0;
    for (const auto& [key, cell] : m_cells) keptCells += gone.contains(cell.picture()) ? 0 : 1;
    ASSERT_LT(keptCells, m_cells.size());

    Opened opened = open();
    ASSERT_TRUE(opened.load.collage);
    EXPECT_TRUE(opened.load.lostPictures);
    ASSERT_EQ(opened.load.alerts().size(), 1u);
    EXPECT_EQ(opened.load.alerts()[0].title, DesignLoader::lostPicturesAlert().title);
    EXPECT_EQ(opened.load.alerts()[0].message, DesignLoader::lostPicturesAlert().message);
    Collage& collage = *opened.load.collage;
    EXPECT_EQ(collage.images(), left);
    EXPECT_FALSE(collage.needsMosaicReGeneration());
    const auto expectOtherCellsKept = [&](const Collage& shown) {
        ASSERT_EQ(shown.picturePositionsDictionary().size(), m_cells.size());
        std::size_t placed = 0;
        for (const auto& [key, cell] : m_cells) {
            const Position& now = shown.picturePositionsDictionary().at(key);
            if (gone.contains(cell.picture())) {
                EXPECT_TRUE(now.isEmpty()) << key;
            } else {
                EXPECT_EQ(now, cell) << key;
                ++placed;
            }
        }
        EXPECT_EQ(placed, keptCells);
    };
    expectOtherCellsKept(collage);

    collage.setDuplicateSpacing(2);
    ASSERT_TRUE(opened.document->saveCollage(m_package, collage).ok());
    opened.document.reset();
    Opened again = open();
    ASSERT_TRUE(again.load.collage);
    EXPECT_TRUE(again.load.alerts().empty());
    EXPECT_EQ(again.load.collage->duplicateSpacing(), 2);
    expectOtherCellsKept(*again.load.collage);
}

INSTANTIATE_TEST_SUITE_P(Counts, PictureFilesGone, ::testing::Values(1, 2, 20),
                         [](const auto& info) { return std::to_string(info.param); });

// ---- Pictures that cannot be read --------------------------------------------------------------

struct UnreadableCase {
    const char* name;
    // Damages the package's "Images"; outside is a folder of the test's beside the projects.
    std::function<void(const QString& images, const QString& outside)> damage;
    // Set: listing the folders that match it fails with an I/O error.
    bool failingDisk;
    const char* reason;
};

class UnreadablePictures : public SavedProject,
                           public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadablePictures, RefuseTheOpenWithTheCauseAndLeaveThePackageAsItWas) {
    const UnreadableCase& c = GetParam();
    const QString images = m_package + QStringLiteral("/Images");
    const QString outside = m_folder.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    // Permissions do not bind root: as root the tool runs as nobody, whose the tree then is.
    if (::geteuid() == 0) giveTree(m_folder.path(), nobody().uid, nobody().gid);
    c.damage(images, outside);
    const QStringList packageBefore = treeState(m_package);
    const QStringList besideBefore = treeState(m_projects);

    Tool::Setting setting;
    setting.asNobody = true;
    if (c.failingDisk) {
        setting.shim = Tool::Shim::Nfs;
        setting.environment = {
            QStringLiteral("QUILLON_TEST_FAILING_LISTING=*/P.quillonproj/Images")};
    }
    Tool opener({QStringLiteral("open"), m_package, QStringLiteral("0")}, setting);
    EXPECT_EQ(opener.finish().toStdString(),
              "failed: The pictures of \u201CP.quillonproj\u201D could not be read: " +
                  std::string(c.reason) + ".\n");
    EXPECT_EQ(treeState(m_package).join(u'\n').toStdString(),
              packageBefore.join(u'\n').toStdString());
    EXPECT_EQ(treeState(m_projects).join(u'\n').toStdString(),
              besideBefore.join(u'\n').toStdString());
    // The tree goes back to this user, readable, so that the folder can be removed.
    ::chmod(QFile::encodeName(images).constData(), 0755);
    giveTree(m_folder.path(), ::geteuid(), ::getegid());
}

INSTANTIATE_TEST_SUITE_P(
    Damage, UnreadablePictures,
    ::testing::Values(
        UnreadableCase{"NoPermission",
                       [](const QString& images, const QString&) {
                           ASSERT_EQ(::chmod(QFile::encodeName(images).constData(), 0), 0);
                       },
                       false, "Permission denied"},
        // Its names can be read, but not what they are.
        UnreadableCase{"ListedButNotSearchable",
                       [](const QString& images, const QString&) {
                           ASSERT_EQ(::chmod(QFile::encodeName(images).constData(), 0444), 0);
                       },
                       false, "Permission denied"},
        UnreadableCase{"AFile",
                       [](const QString& images, const QString& outside) {
                           ASSERT_TRUE(QDir().rename(images, outside + QStringLiteral("/Images")));
                           QFile file(images);
                           ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                           file.write("not a folder");
                       },
                       false, "Not a directory"},
        UnreadableCase{"ALinkToAFolder",
                       [](const QString& images, const QString& outside) {
                           const QString moved = outside + QStringLiteral("/Images");
                           ASSERT_TRUE(QDir().rename(images, moved));
                           ASSERT_TRUE(QFile::link(moved, images));
                       },
                       false, "Not a directory"},
        UnreadableCase{"AFailingDisk", [](const QString&, const QString&) {}, true,
                       "Input/output error"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillon
