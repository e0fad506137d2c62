/*
 * Tests CanvasDrop::performDragOperation against a delegate that records what each drop produced.
 * Local files are added even when library drag data comes with them. Pictures that are not local
 * files show the help and are refused. A library index is placed only when its drag string parses
 * and its origin matches the canvas's own. Each case builds QMimeData, drops it through drop() at
 * (5,5) in a 10 x 10 rect, then checks the recorder. The last test checks that LibraryDrag writes
 * the same string CanvasDrop expects.
 */
#include "app/core/canvasdrop.h"
#include "app/core/librarydrag.h"
#include "app/core/onsreendrawingviewdelegate.h"

#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace quillon {
namespace {

// Drawing and mouse calls do nothing; only the three drop outcomes are kept, in optionals that
// stay empty until called, so a test can tell "never called" from an empty result.
class DropRecorder : public OnSreenDrawingViewDelegate {
public:
    void drawOnCurrentContextInBounds(QPainter&, const QRectF&) override {}
    void mouseDownInBounds(const QRectF&, const ViewMouseEvent&) override {}
    void mouseDraggedInBounds(const QRectF&, const ViewMouseEvent&) override {}
    void mouseUpInBounds(const QRectF&, const ViewMouseEvent&) override {}
    void mouseMovedInBounds(const QRectF&, const ViewMouseEvent&) override {}
    void drawingViewWillStartLiveResize() override {}
    void drawingViewDidEndLiveResize() override {}
    void addImagesAsAResultOfDraggingIntoDrawingView(const QStringList& p,
                                                     const QPointF&) override {
        paths = p;
    }
    void imageDraggedFromImagesCollectionViewIndex(qint64 i, const QPointF&,
                                                   const QRectF&) override {
        index = i;
    }
    void showAddFromPhotosHelp() override { helpShown = true; }

    std::optional<QStringList> paths;
    std::optional<qint64> index;
    bool helpShown = false;
};

// The origin the canvas treats as its own; drags carry theirs under LibraryDrag::kOriginMimeType.
const QByteArray kOwnLibrary = "own-library";

bool drop(const QMimeData& data, DropRecorder& delegate) {
    return CanvasDrop::performDragOperation(data, QPointF(5, 5), QRectF(0, 0, 10, 10), delegate,
                                            kOwnLibrary);
}

TEST(CanvasDrop, FilesAreAddedWhateverElseComesWithThem) {
    std::unique_ptr<QMimeData> data(LibraryDrag::mimeData(3, kOwnLibrary));
    data->setUrls({QUrl::fromLocalFile("/pictures/a.jpg"), QUrl("https://example.com/b.jpg"),
                   QUrl::fromLocalFile("/pictures/c.png")});
    DropRecorder delegate;
    EXPECT_TRUE(drop(*data, delegate));
    ASSERT_TRUE(delegate.paths);
    EXPECT_EQ(*delegate.paths, QStringList({"/pictures/a.jpg", "/pictures/c.png"}));
    EXPECT_FALSE(delegate.index);
}

TEST(CanvasDrop, PicturesThatAreNoFilesShowTheHelpAndAreRefused) {
    QMimeData remote;
    remote.setUrls({QUrl("https://photos.example.com/asset/42")});
    QMimeData pixelsOnly;
    pixelsOnly.setImageData(QImage(4, 4, QImage::Format_RGB32));
    QMimeData promised;
    promised.setData(QStringLiteral("XdndDirectSave0"), "photo.jpg");
    for (const QMimeData* data : {&remote, &pixelsOnly, &promised}) {
        DropRecorder delegate;
        EXPECT_FALSE(drop(*data, delegate));
        EXPECT_TRUE(delegate.helpShown);
        EXPECT_FALSE(delegate.paths);
    }
}

TEST(CanvasDrop, OnlyItsOwnLibrarysPicturesArePlaced) {
    struct Case {
        const char* dragString;
        QByteArray origin;
        std::optional<qint64> index;
    };
    // An index comes only from "GGGGG," followed by a number, with the own origin. For example,
    // "GGGGG,12,extra" gives 12. An empty or non-numeric field, a missing comma or prefix, another
    // origin, or an empty origin gives none, and the drop returns false.
    for (const Case& c : {Case{"GGGGG,7", kOwnLibrary, 7}, Case{"GGGGG,12,extra", kOwnLibrary, 12},
                          Case{"GGGGG,", kOwnLibrary, {}}, Case{"GGGGG,seven", kOwnLibrary, {}},
                          Case{"GGGGG7", kOwnLibrary, {}}, Case{"7", kOwnLibrary, {}},
                          Case{"GGGGG,7", "another-window", {}}, Case{"GGGGG,7", "", {}}}) {
        QMimeData data;
        data.setData(LibraryDrag::kMimeType, c.dragString);
        data.setData(LibraryDrag::kOriginMimeType, c.origin);
        DropRecorder delegate;
        EXPECT_EQ(drop(data, delegate), c.index.has_value()) << c.dragString;
        EXPECT_EQ(delegate.index, c.index) << c.dragString;
    }
    // The drag string as plain text, from any program: not an index.
    QMimeData text;
    text.setText(QStringLiteral("GGGGG,7"));
    DropRecorder delegate;
    EXPECT_FALSE(drop(text, delegate));
    EXPECT_FALSE(delegate.index);
    // Plain text is neither a file nor a picture, so no help shows either.
    EXPECT_FALSE(delegate.helpShown);

    std::unique_ptr<QMimeData> written(LibraryDrag::mimeData(7, kOwnLibrary));
    EXPECT_EQ(written->data(LibraryDrag::kMimeType), QByteArray("GGGGG,7"));
    EXPECT_EQ(CanvasDrop::dragStringForLibraryIndex(7), QStringLiteral("GGGGG,7"));
    // Each call gives a new origin, so no two canvases share one.
    EXPECT_NE(LibraryDrag::newOrigin(), LibraryDrag::newOrigin());
}

}  // namespace
}  // namespace quillon
