#pragma once

#include "app/core/canvasframecache.h"
#include "app/core/canvastransform.h"
#include "app/core/librarydropdelegate.h"
#include "app/core/onsreendrawingviewdelegate.h"
#include "app/core/pimagecollectionviewdelegate.h"
#include "app/core/printdrawingviewdelegate.h"
#include "app/core/pvmainimageholderviewdelegate.h"
#include "app/core/pvzoomviewdelegate.h"
#include "app/core/settingsbox.h"
#include "base/jsonvalue.h"
#include "base/result.h"
#include "document/designloader.h"
#include "model/collage.h"
#include "model/collageobserver.h"
#include "model/pvcollagesize.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QItemSelectionModel;

namespace quillon {

struct AddPicturesResult;
class CropImageController;
class JobRunner;
class PictureLibraryModel;
class ProjectDocument;
class WindowServices;

// The controller of one project window: it owns the collage the window shows, carries out every
// command of the window, and is the delegate of its drawing views. It holds no widget: the
// window connects its widgets to the controller's commands and signals, and the controller asks
// the window for alerts, panels, the progress sheet and the spinner through WindowServices, so
// that tests drive it without a window.
//
// Every command runs one sequence on the GUI thread: it does nothing while a job runs (isBusy),
// takes the undo snapshot (makeDocumentDirty), changes the collage or starts a job, and tells the
// views to redraw by signals. The collage is replaced whole (setCurrentCollage) and never
// changes type in place; no widget keeps a pointer to it.
//
// The implementation is split by concern, one file per section below.
class CollageCreatorController : public QObject,
                                 public OnSreenDrawingViewDelegate,
                                 public PVZoomViewDelegate,
                                 public PVMainImageHolderViewDelegate,
                                 public PrintDrawingViewDelegate,
                                 public PImageCollectionViewDelegate,
                                 public LibraryDropDelegate,
                                 private CollageObserver {
    Q_OBJECT
public:
    // ==== Life cycle and collage replacement (collagecreatorcontroller.cpp) ===================

    // Starts with an empty grid collage drawing its pictures from the document.
    CollageCreatorController(ProjectDocument& document, WindowServices& services,
                             QObject* parent = nullptr);
    ~CollageCreatorController() override;

    ProjectDocument& document() const { return m_document; }
    WindowServices& services() const { return m_services; }
    Collage& collage() const { return *m_collage; }

    // Installs collage as the one the window shows: the undo observation moves to it, it draws
    // its pictures from the document, the settings stack is rebuilt and every view redraws.
    void setCurrentCollage(std::unique_ptr<Collage> collage);
    // "grid" or "hexagon"; none for another name.
    static std::unique_ptr<Collage> getNewCollageFor(const QString& collageType);
    // The pattern pop-up: 0 grid, 1 circles, 2 flat-top hexagons, 3 pointed-top hexagons,
    // 4 diamonds. A new collage of that pattern takes the pictures and settings of the current
    // one (not its tiles, which need generating) in one undo step; choosing the current pattern
    // or another index does nothing.
    void changeCollageType(int popUpIndex);
    // The pop-up index of the current collage's pattern (-1 for a shape no entry shows).
    int selectedCollageTypeIndex() const;

    // The output sizes the size pop-up offers, and the one the collage has (-1 when none).
    void updateCollageSizes();
    const QList<PVCollageSize>& collageSizesArray() const { return m_collageSizes; }
    int getSelectedCollageSizeIndex() const;

    // The settings boxes for the collage's engine, top to bottom; also sent as
    // settingsStackChanged.
    SettingsStack enableRightControlsAndPositionThem();
    const SettingsStack& settingsStack() const { return m_settingsStack; }

    // What the document saves: the design file (the collage's JSON in its envelope) and the ids
    // of the pictures the package must hold.
    Result<QByteArray> designFileData() const;
    QStringList allPicturesInUse() const;

    // The document's print orientation follows the collage's.
    void setPrintInfoOrientation();

    bool isBusy() const;
    JobRunner& jobRunner() const { return *m_jobRunner; }

    void setOnscreenDrawingViewNeedsDisplay();
    void setZoomViewNeedsDisplay();
    void setMainImageHolderViewNeedsDisplay();

    bool savePreviewImage() const { return m_savePreviewImage; }
    void switchSavePreviewImage() { m_savePreviewImage = !m_savePreviewImage; }

    // The template description of a package that carries one, for the template sheet.
    QString templateCategory1, templateCategory2, templateCategory3, templateDescription;

    // ==== Loading a design (collagecreatorloading.cpp) =========================================

    // Shows the design the document read: its collage, then the alert for pictures that are
    // gone; a design that could not be opened leaves the empty collage and says so.
    void setupInitialCollageWithDesignLoad(DesignLoad load);
    void giveCouldNotBeOpenedError();

    // ==== Undo (collagecreatorundo.cpp) =========================================================

    // Before the first change after each checkpoint: the whole collage as one undo step, named
    // actionName when one is given (which marks the document edited). Later calls before the
    // next checkpoint change nothing, not even the name. The checkpoint comes at the next turn
    // of the event loop, or at the end of an undo gesture.
    void makeDocumentDirty(const QString& actionName = QString());
    void observeUndoManagerCheckpoint();
    bool holdsUndoSnapshot() const { return m_snapshotHeld; }
    // Installs a snapshot as the window's collage and answers the snapshot of the one it
    // replaced; the pictures' screen copies and the main picture carry over, so nothing is read
    // again from the store.
    JsonObject setupWithDictionary(JsonObject snapshot);
    // A mouse gesture or a slider drag: no checkpoint comes between its begin and end, so it is
    // one undo step.
    void beginUndoGesture();
    void endUndoGesture();
    bool undo();
    bool redo();

    // ==== Jobs and progress (collagecreatorjobs.cpp) ===========================================

    // Adds the picture files (folders stand for the files in them) on a worker behind the
    // progress sheet, as one undo step "Add Pictures". False while a job runs.
    bool addImagesFromDirectoriesOrFiles(const QStringList& paths);
    // Removes the library pictures at the indexes as one undo step "Remove Pictures"; nothing for
    // none.
    void removePictures(const std::vector<qint64>& indexes);
    // Generates the mosaic on a worker behind the progress sheet; the engine's refusal is shown
    // as an alert. False while a job runs.
    bool generateMosaicLayout();
    // Files the last add could not take (no picture, unreadable, too large).
    int lastSkippedFileCount() const { return m_lastSkippedFileCount; }

    // ==== Canvas, overview and main picture (collagecreatorcanvas.cpp) ========================

    double zoom() const { return m_zoom; }
    QPointF visibleCenter() const { return m_visibleCenter; }
    // The part of the collage the canvas showed at its last draw, in unit coordinates.
    QRectF displayZoomPartRect() const { return m_displayZoomPartRect; }
    CanvasTransform canvasTransform(QSizeF viewSize) const;
    // The canvas draws from this frame; it is drawn again only when something changed.
    const CanvasFrameCache& canvasFrameCache() const { return m_canvasFrame; }

    void drawOnCurrentContextInBounds(QPainter& painter, const QRectF& bounds) override;
    void mouseDownInBounds(const QRectF& bounds, const ViewMouseEvent& event) override;
    void mouseDraggedInBounds(const QRectF& bounds, const ViewMouseEvent& event) override;
    void mouseUpInBounds(const QRectF& bounds, const ViewMouseEvent& event) override;
    void mouseMovedInBounds(const QRectF& bounds, const ViewMouseEvent& event) override;
    void drawingViewWillStartLiveResize() override;
    void drawingViewDidEndLiveResize() override;
    void addImagesAsAResultOfDraggingIntoDrawingView(const QStringList& paths,
                                                     const QPointF& point) override;
    void imageDraggedFromImagesCollectionViewIndex(qint64 index, const QPointF& point,
                                                   const QRectF& bounds) override;
    void showAddFromPhotosHelp() override;

    void drawZoomViewOnCurrentContextInBounds(QPainter& painter, const QRectF& bounds) override;
    void mouseDownInZoomViewBounds(const QRectF& bounds,
                                   const ViewMouseEvent& event) override;
    void mouseDraggedInZoomViewBounds(const QRectF& bounds,
                                      const ViewMouseEvent& event) override;
    void mouseUpInZoomViewBounds(const QRectF& bounds, const ViewMouseEvent& event) override;
    void mouseMovedInZoomViewBounds(const QRectF& bounds,
                                    const ViewMouseEvent& event) override;

    void drawMainImageHolderViewOnCurrentContextInBounds(QPainter& painter,
                                                         const QRectF& bounds) override;
    void drawOnCurrentContextForPrintingInBounds(QPainter& painter, const QRectF& bounds) override;

    // ==== Picture library (collagecreatorlibrary.cpp) ==========================================

    PictureLibraryModel& libraryModel() const { return *m_libraryModel; }
    QItemSelectionModel& librarySelection() const { return *m_librarySelection; }
    // What the library's drags carry to say that they come from this window (LibraryDrag); the
    // canvas takes library pictures of this origin only.
    QByteArray libraryDragOrigin() const;
    // "<count> Tile Pictures", and after an add that skipped files, how many.
    QString imageCountText() const { return m_imageCountText; }
    void resetImageCountField();
    void deleteImagesSelectedInCollectionView() override;
    void removeImageButtonClicked();
    // The panels that choose tile pictures (files and folders) and the main picture; refused
    // while a job runs.
    void addImageButtonClicked();
    void selectMultiplePictureFiles();
    void selectBackgroundPictureFile();
    // The sample pictures pop-up: entry 1 adds the folder "sample_tile_pictures_400", entry 2
    // "sample_tile_pictures_600", both in the resource folder; other entries do nothing. A
    // missing folder is said in an alert.
    void addSampleTilePicturesButtonClicked(int itemIndex);
    // Where the application's data lies: "data" beside the executable (the build tree), else
    // "../share/quillon" from it (an installed application).
    static QString applicationResourceFolder();
    QString resourceFolder() const { return m_resourceFolder; }
    void setResourceFolder(const QString& folder) { m_resourceFolder = folder; }
    // Drags over the library: its own pictures show the move cursor and are refused on the drop
    // (the library keeps its order); local files and folders are added; pictures that are no
    // files show the help below; anything else is refused.
    Qt::DropAction validateDrop(const QMimeData& data) const override;
    bool acceptDrop(const QMimeData& data) override;
    // How to add pictures that a photo application holds without files: save them into a folder
    // first.
    void showAddingPicturesHelp();
    // The main picture from a file, as one undo step "Set Background Picture"; an unreadable
    // file is said in an alert and changes nothing.
    bool setBackgroundPicture(const QString& path);
    // Picture files the panels offer.
    static QStringList pictureFilePatterns();

    // ==== Crop sheet =========================================================================
    // The crop sheet's controller, owned here; the window shows its sheet. The commands that
    // open it for the selected tile or the main picture, and its answers (this controller as its
    // CropImageControllerDelegate, each answer with its undo snapshot first), join this section.
    CropImageController& cropImageController() const { return *m_cropImageController; }

    // ==== Post-processing of observed settings (collagecreatorundo.cpp) =======================
    // Called by name, "postProcessingCollage" and the setting's key with its first letter upper
    // case, after the setting changed.
    Q_INVOKABLE void postProcessingCollageBackgroundColor();
    Q_INVOKABLE void postProcessingCollageDuplicateSpacing();
    Q_INVOKABLE void postProcessingCollageAllowCellMirroring();
    Q_INVOKABLE void postProcessingCollageUseAllPictures();

signals:
    void onscreenDrawingViewNeedsDisplay();
    void zoomViewNeedsDisplay();
    void mainImageHolderViewNeedsDisplay();
    // The collage was replaced or one of its settings changed: controls show the values again.
    void collageSettingsChanged();
    void settingsStackChanged(const SettingsStack& stack);
    void imageCountTextChanged(const QString& text);
    void busyChanged(bool busy);
    // The cursor the canvas should show (a held tile shows the closed hand).
    void canvasCursorChanged(Qt::CursorShape shape);

private:
    // CollageObserver: the undo snapshot before a change of an observed setting, its
    // post-processing after it.
    void collageWillChange(Collage& collage, const QString& key, const QVariant& oldValue) override;
    void collageDidChange(Collage& collage, const QString& key, const QVariant& oldValue,
                          const QVariant& newValue) override;

    void startBusySpinner();
    void showError(const Error& error);
    void relayJobProgress(const QString& text);
    void installAddedPictures(AddPicturesResult&& added);
    // The zoomed collage point under a view point, for a view of viewSize.
    QPointF collagePointFor(const QRectF& bounds, QPointF viewPoint) const;
    void forwardCanvasMouse(const QRectF& bounds, const ViewMouseEvent& event, int phase);
    // The main picture as a view of size shows it, drawn once per picture and size.
    QImage mainPictureFrame(QSizeF size, qreal dpr);

    ProjectDocument& m_document;
    WindowServices& m_services;
    std::unique_ptr<Collage> m_collage;
    std::unique_ptr<JobRunner> m_jobRunner;
    PictureLibraryModel* m_libraryModel = nullptr;
    QItemSelectionModel* m_librarySelection = nullptr;
    CropImageController* m_cropImageController = nullptr;

    QList<PVCollageSize> m_collageSizes;
    SettingsStack m_settingsStack;
    bool m_savePreviewImage = false;
    QString m_imageCountText;
    QString m_resourceFolder = applicationResourceFolder();
    int m_lastSkippedFileCount = 0;

    bool m_snapshotHeld = false;
    bool m_checkpointPosted = false;
    int m_undoGestureDepth = 0;

    double m_zoom = 1.0;
    QPointF m_visibleCenter = QPointF(0.5, 0.5);
    QRectF m_displayZoomPartRect = QRectF(0.0, 0.0, 1.0, 1.0);
    QRectF m_mainImageDrawRectInZoomView;
    CanvasFrameCache m_canvasFrame;
    quint64 m_canvasVersion = 1;
    bool m_spinnerRunning = false;
    // What the main picture's frame shows: the picture, at a size, through a crop.
    struct MainPictureFrameKey {
        qint64 picture = 0;
        QSize pixels;
        std::optional<std::array<double, 3>> crop;
        bool operator==(const MainPictureFrameKey&) const = default;
    };
    QImage m_mainPictureFrame;
    MainPictureFrameKey m_mainPictureFrameKey;
};

}  // namespace quillon
