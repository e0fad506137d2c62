#include "app/core/canvasdrop.h"
#include "app/core/onsreendrawingviewdelegate.h"

#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

namespace quillon {
namespace {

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

TEST(CanvasDrop, FilesAreAddedWhateverElseComesWithThem) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/pictures/a.jpg"), QUrl("https://example.com/b.jpg"),
                  QUrl::fromLocalFile("/pictures/c.png")});
    data.setText(CanvasDrop::dragStringForLibraryIndex(3));
    DropRecorder delegate;
    EXPECT_TRUE(
        CanvasDrop::performDragOperation(data, QPointF(5, 5), QRectF(0, 0, 10, 10), delegate));
    ASSERT_TRUE(delegate.paths);
    EXPECT_EQ(*delegate.paths, QStringList({"/pictures/a.jpg", "/pictures/c.png"}));
    EXPECT_FALSE(delegate.index);
}

TEST(CanvasDrop, PromisedPicturesShowTheHelpAndAreRefused) {
    QMimeData data;
    data.setUrls({QUrl("https://photos.example.com/asset/42")});
    DropRecorder delegate;
    EXPECT_FALSE(CanvasDrop::performDragOperation(data, QPointF(), QRectF(0, 0, 10, 10), delegate));
    EXPECT_TRUE(delegate.helpShown);
    EXPECT_FALSE(delegate.paths);
}

TEST(CanvasDrop, LibraryStringsPlaceTheirPicture) {
    struct Case {
        const char* text;
        std::optional<qint64> index;
    };
    for (const Case& c :
         {Case{"GGGGG,7", 7}, Case{"GGGGG,12,extra", 12}, Case{"GGGGG,", {}},
          Case{"GGGGG,seven", {}}, Case{"GGGGG7", {}}, Case{"7", {}}, Case{"", {}}}) {
        QMimeData data;
        data.setText(QString::fromLatin1(c.text));
        DropRecorder delegate;
        EXPECT_EQ(CanvasDrop::performDragOperation(data, QPointF(), QRectF(0, 0, 10, 10), delegate),
                  c.index.has_value())
            << c.text;
        EXPECT_EQ(delegate.index, c.index) << c.text;
    }
    EXPECT_EQ(CanvasDrop::dragStringForLibraryIndex(7), QStringLiteral("GGGGG,7"));
}

}  // namespace
}  // namespace quillon
