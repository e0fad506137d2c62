#pragma once

#include "app/core/collagecreatorcontroller.h"
#include "app/core/jobrunner.h"
#include "app/core/picturelibrarymodel.h"
#include "app/core/projectdocument.h"
#include "document/collagedocument.h"
#include "mosaic/gridcollage.h"

#include "fakewindowservices.h"
#include "testpictures.h"

#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace quillon::testing {

// A document that counts the pictures asked of its store.
class CountingCollageDocument : public CollageDocument {
public:
    QImage getDrawingSizeImage(const QString& id, qint64 count) override {
        ++drawingImageRequests;
        return CollageDocument::getDrawingSizeImage(id, count);
    }
    QImage getCompleteSizeImage(const QString& id) override {
        ++completeImageRequests;
        return CollageDocument::getCompleteSizeImage(id);
    }
    std::atomic<int> drawingImageRequests{0};
    std::atomic<int> completeImageRequests{0};
};

// One project with its window controller driven headless, and a folder of test pictures.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        auto counting = std::make_unique<CountingCollageDocument>();
        store = counting.get();
        document = std::make_unique<ProjectDocument>(std::move(counting), QString(), std::nullopt);
        controller = &document->makeWindowControllers(services);
    }

    void TearDown() override { document.reset(); }

    QUndoStack& undoStack() { return document->undoManager(); }
    GridCollage& grid() { return dynamic_cast<GridCollage&>(controller->collage()); }

    // Ends the current undo step, as the next turn of the event loop does.
    void nextTurn() { QCoreApplication::processEvents(); }

    void waitForJob() {
        ASSERT_TRUE(processEventsUntil([&] { return !controller->isBusy(); }));
        nextTurn();
    }

    QStringList tilePictures(int count, int firstSeed = 0) {
        return writeTestPictures(folder.filePath(QStringLiteral("tiles")), count, firstSeed);
    }

    void addPictures(const QStringList& paths) {
        ASSERT_TRUE(controller->addImagesFromDirectoriesOrFiles(paths));
        waitForJob();
    }

    // A small lattice that a dozen pictures can fill, its pictures and a main picture.
    void prepareGeneratableCollage(int pictureCount = 12) {
        grid().changeRowCount(6);
        controller->collage().setDuplicateSpacing(1);
        nextTurn();
        addPictures(tilePictures(pictureCount));
        ASSERT_TRUE(controller->setBackgroundPicture(
            writeMainPicture(folder.filePath(QStringLiteral("main.png")))));
        nextTurn();
    }

    void generate() {
        ASSERT_TRUE(controller->generateMosaicLayout());
        waitForJob();
    }

    FakeWindowServices services;
    QTemporaryDir folder;
    CountingCollageDocument* store = nullptr;
    std::unique_ptr<ProjectDocument> document;
    CollageCreatorController* controller = nullptr;
};

}  // namespace quillon::testing
