#pragma once

#include "app/core/canvasframecache.h"
#include "app/core/canvastransform.h"
#include "app/core/cropimagecontrollerdelegate.h"
#include "app/core/librarydropdelegate.h"
#include "app/core/onsreendrawingviewdelegate.h"
#include "app/core/pimagecollectionviewdelegate.h"
#include "app/core/printdrawingviewdelegate.h"
#include "app/core/pvmainimageholderviewdelegate.h"
#include "app/core/pvzoomviewdelegate.h"
#include "app/core/settingsbox.h"
#include "base/jsonvalue.h"
#include "base/result.h"
#include "document/collageexporter.h"
#include "document/designloader.h"
#include "model/collage.h"
#include "model/collageobserver.h"
#include "model/pvcollagesize.h"

#include <QByteArray>
#include <QFont>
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
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QItemSelectionModel;
class QPagedPaintDevice;
class QTimer;

namespace quillon {

struct AddPicturesResult;
class CropImageController;
class GenerationTask;
class PackageSave;
class JobRunner;
class PictureLibraryModel;
class ProjectDocument;
class TemporaryFolders;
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
                                 public CropImageControllerDelegate,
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

    // A save is about to read the collage: a tile held on the canvas goes back to its cell and
    // the undo step under way (a slider still held) closes, so that a change after this point
    // takes a step of its own and the project shows as edited again.
    void closeUndoStepForSaving();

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
    // The wheel or a key is about to act on the control named: a step that its action takes
    // before the next turn of the event loop merges into the step before it when that came from
    // the same control's run and nothing came between them (no other step, undo, redo, save or
    // gesture). So the notches of a wheel, a run of arrow keys or the digits typed into a field
    // make one step. The run ends with endUndoRun, with input on another control, or after
    // kUndoRunQuietMs without input or change on it. A run that brings the collage back to the
    // state before it leaves no step: the stack and the edited mark are as they were before it.
    void continueUndoRun(const QString& control);
    // The control named lost the focus or the pointer left it: its run ends, so that its next
    // input takes a step of its own. Nothing when the run under way is another control's.
    void endUndoRun(const QString& control);
    static constexpr int kUndoRunQuietMs = 1000;
    // For a change that may not happen (a job that can be refused or find nothing to do): the
    // snapshot the step would hold, taken now, or none when a step is held already (the change
    // then belongs to it). registerDeferredUndoStep files it once the change is certain, right
    // before the change.
    std::unique_ptr<Collage> takeDeferredUndoSnapshot() const;
    void registerDeferredUndoStep(std::unique_ptr<Collage> snapshot, const QString& actionName);
    // The undo name of an observed setting: its control's label.
    static QString undoNameOfSetting(const QString& key);
    void observeUndoManagerCheckpoint();
    bool holdsUndoSnapshot() const { return m_snapshotHeld; }
    // Installs a snapshot (undoSnapshotOf) as the window's collage and answers the snapshot of
    // the one it replaced; the pictures' screen copies and the main picture carry over, so
    // nothing is read again from the store.
    std::unique_ptr<Collage> setupWithSnapshot(std::unique_ptr<Collage> snapshot);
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
    // A save of the collage as it is now, as the window's job: prepare takes down the package
    // save of a snapshot of the collage (undoSnapshotOf, made in milliseconds) on the GUI thread,
    // and the save writes on a worker, its design included. When that takes longer than
    // kSavingSheetDelayMs, the sheet "Saving..." covers the window until it ends. written hears,
    // on the GUI thread, the save back (to be finished), or why there is none (at once when
    // prepare refuses). False, doing nothing, while a job runs.
    using SavePreparation = std::function<Result<std::unique_ptr<PackageSave>>(
        std::unique_ptr<const Collage> snapshot)>;
    using SaveWritten =
        std::function<void(std::unique_ptr<PackageSave> save, std::optional<Error> failure)>;
    bool saveInBackground(const SavePreparation& prepare, SaveWritten written);
    static constexpr int kSavingSheetDelayMs = 500;

    // ==== Export (collagecreatorexport.cpp) =====================================================
    // File > Export (no type) and Export as JPEG, PNG, TIFF: while the mosaic needs generating,
    // the generate-first alert; otherwise the export panel, proposing the command's type, or PNG
    // for a transparent background and JPEG otherwise, with the project's JPEG quality and TIFF
    // compression; then the export of the whole collage to the file named. PNG and TIFF larger
    // than kMaximumPngTiffSide on a side are refused with an alert. Nothing while a job runs.
    void saveDocumentTo(std::optional<ExportType> type = std::nullopt);
    void exportAsJpeg() { saveDocumentTo(ExportType::Jpeg); }
    void exportAsPng() { saveDocumentTo(ExportType::Png); }
    void exportAsTiff() { saveDocumentTo(ExportType::Tiff); }
    // "Generate Mosaic" / "Please Generate Mosaic before Export.", for every road out of the
    // window (export, share, print).
    void showAlertToGenerateMosaicBeforeExporting();

    // What the caller of an export hears once its job has ended: nothing on success, else the
    // error that the user should see: the size refusal as its message, or a file that could not
    // be written with "An error occured while saving to ..." as its title and the system's
    // reason as its message.
    using ExportCompletion = std::function<void(const std::optional<Error>& error)>;
    // Exports the collage drawn at width x height pixels to the file at path, on a worker behind
    // the progress sheet "Exporting Mosaic...", from a copy of the collage taken now: type, JPEG
    // quality 0..1, TIFF compression code (tiffCompressionCode). The file appears whole or not at
    // all, and a file already there is replaced only by a complete one; closing the window
    // meanwhile ends the job and leaves nothing. When the job ends: the sheet goes, completion
    // (when given) hears the outcome, and on success, with openForPrint the file opens in the
    // desktop's picture viewer, else with a sharing service named (shareOn) exportReadyToShare
    // is sent. The caller shows errors: this shows none. False, doing nothing, while a job runs.
    bool exportToFileForFileType(ExportType type, double jpegCompression,
                                 unsigned tiffCompressionCode, qint64 width, qint64 height,
                                 const QString& path, bool openForPrint, const QString& shareOn,
                                 ExportCompletion completion);
    // The export counter: a successful export of a picture adds one to the user setting
    // UtilityFunctions::currentVersionImageSaveCountKey(). Saving the project never counts.
    void savedSuccessfullyToFileType(ExportType type);

    // ==== Canvas, overview and main picture (collagecreatorcanvas.cpp) ========================

    // The zooms the controls offer: 1.0 fits the whole collage in the canvas.
    static constexpr double kMinZoom = 1.0;
    static constexpr double kMaxZoom = 8.0;

    double zoom() const { return m_zoom; }
    // The centre of the canvas's visible part, in unit coordinates of the zoomed collage
    // (drawing orientation: y grows upwards); (0.5, 0.5) is centred.
    QPointF visibleCenter() const { return m_visibleCenter; }
    // The part of the collage the canvas showed at its last draw, in unit coordinates (drawing
    // orientation).
    QRectF displayZoomPartRect() const { return m_displayZoomPartRect; }
    // Whether the overview (zoomViewContainer) shows: whenever the zoom is not 1.0.
    bool zoomViewContainerShown() const { return m_zoomViewContainerShown; }
    // Where the overview drew the main picture at its last draw, in the overview's coordinates.
    QRectF mainImageDrawRectInZoomView() const { return m_mainImageDrawRectInZoomView; }
    CanvasTransform canvasTransform(QSizeF viewSize) const;
    // The canvas draws from this frame; it is drawn again only when something changed, and
    // after a press, a drag or a swap only where the cells changed.
    const CanvasFrameCache& canvasFrameCache() const { return m_canvasFrame; }

    // The zoom slider and field: the zoom is kept within kMinZoom..kMaxZoom (a value that is
    // not a number changes nothing); exactly 1.0 is resetZoom, any other zoom shows the
    // overview.
    void zoomView(double value);
    // Fits the whole collage in the canvas again, centred, and hides the overview.
    void resetZoom();
    // The overview's close button.
    void closeZoomView();
    // The centre of the visible part on one axis (unit coordinates, y upwards), kept within
    // 0..1; a value that is not a number changes nothing.
    void moveVisibleCenterX(double x);
    void moveVisibleCenterY(double y);

    // A canvas gesture whose release never came (the canvas lost the focus or went away, an
    // alert came up during the drag): ends it where it began, so that no tile is dropped
    // anywhere, closes its undo step and lets go of its cursor. Nothing without a gesture.
    void cancelCanvasGesture();
    bool canvasGestureInProgress() const { return m_canvasGesture.has_value(); }
    // The same for a drag of the overview's frame.
    void cancelZoomViewDrag();

    void drawOnCurrentContextInBounds(QPainter& painter, const QRectF& bounds) override;
    void mouseDownInBounds(const QRectF& bounds, const ViewMouseEvent& event) override;
    void mouseDraggedInBounds(const QRectF& bounds, const ViewMouseEvent& event) override;
    void mouseUpInBounds(const QRectF& bounds, const ViewMouseEvent& event) override;
    void mouseMovedInBounds(const QRectF& bounds, const ViewMouseEvent& event) override;
    // cancelCanvasGesture.
    void mouseGestureCancelled() override;
    void drawingViewWillStartLiveResize() override;
    void drawingViewDidEndLiveResize() override;
    void addImagesAsAResultOfDraggingIntoDrawingView(const QStringList& paths,
                                                     const QPointF& point) override;
    void imageDraggedFromImagesCollectionViewIndex(qint64 index, const QPointF& point,
                                                   const QRectF& bounds) override;
    void showAddFromPhotosHelp() override;

    void drawZoomViewOnCurrentContextInBounds(QPainter& painter, const QRectF& bounds) override;
    void mouseDownInZoomViewBounds(const QRectF& bounds, const ViewMouseEvent& event) override;
    void mouseDraggedInZoomViewBounds(const QRectF& bounds, const ViewMouseEvent& event) override;
    void mouseUpInZoomViewBounds(const QRectF& bounds, const ViewMouseEvent& event) override;
    void mouseMovedInZoomViewBounds(const QRectF& bounds, const ViewMouseEvent& event) override;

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
    // The crop sheet's controller, owned here; the window shows its sheet. This controller is
    // its delegate: the commands that open it and its answers are in the next section.
    CropImageController& cropImageController() const { return *m_cropImageController; }

    // ==== Settings and selection commands (collagecreatorsettings.cpp) ========================
    // The commands of the settings boxes, the menus and the crop sheet's answers. Each one does
    // nothing while a job runs, checks what the window passes (pop-up indexes, typed values)
    // before the collage sees it, takes its undo snapshot first (one step per command), changes
    // the collage, and tells the views and the controls (collageSettingsChanged). Choosing the
    // value already in force changes nothing and takes no undo step, so that a pop-up chosen
    // again never throws a generated mosaic away.

    // The size pop-up's entries are collageSizesArray(): the custom-size entry (the last) asks
    // for the custom-size sheet, any other resizes the collage.
    void changeCollageSize(int popUpIndex);
    // The size's pixels and resolution, keeping the collage's orientation unless the size's own
    // matters, as one undo step "Size Change"; the lattice is recounted for about as many cells
    // and a new generation is required. False, changing nothing, for a size outside the limits
    // (such as the custom-size entry) and for the size the collage has.
    bool changeCollageSizeTo(const PVCollageSize& size);
    // Asks the window for the custom-size sheet, prefilled with the collage's pixel width and
    // height and its resolution (customSizeSheetRequested).
    void openCustomSizeWindow();
    // The custom-size sheet's answers. The confirmed size is already stored among the user's
    // sizes: the list is read again and the collage takes the size. A cancel reads the list
    // again (and the size pop-up shows the collage's size once more).
    void customSizeAccepted(const PVCollageSize& size);
    void customSizeCancelled();
    // The orientation control: 0 landscape, 1 portrait, -1 no segment. An undo step "Orientation
    // Change" even for -1, which changes nothing else; other values are ignored.
    void changeOrientation(int segment);
    // The grid's cell-shape pop-up (GridCollage::kCellSizePresets) and row-count field. A new
    // shape or count recounts the lattice and requires a new generation. Nothing for another
    // engine, an index outside the presets, a count below 1 or the value in force.
    void changeCellSize(int popUpIndex);
    bool changeRowCount(qint64 rows);
    // The background-mode pop-up: 0 colour, 1 main picture, 2 transparent.
    void changeBackgroundIs(int popUpIndex);
    // The hexagon lattice's tile count: one step up or down, or five. A step the engine refuses
    // (fewer than kInitialCount + 1 rows or columns) changes nothing, and when the first step is
    // refused no undo step is taken.
    void increasePositions();
    void fastIncreasePositions();
    void decreasePositions();
    void fastDecreasePositions();
    bool canChangePositions() const;
    bool canDecreasePositions() const;

    // Delete: the selected text item, or the tile of the selected cell (the cell stays, empty).
    void removeSelectedPictureOrText();
    bool canRemoveSelectedPictureOrText() const;
    // The crop sheet on the selected cell's picture, in the cell's shape and ratio. Nothing
    // without a selected cell showing a tile.
    void cropSelected();
    void cropSelectedImage();
    bool canCropSelected() const;
    // The crop sheet on the main picture, its ratio locked to the collage's.
    void cropMainPhoto();
    bool canCropMainPhoto() const;
    // CropImageControllerDelegate. Crop of the main picture (identifying data "main_photo") or
    // of the selected cell's picture, one undo step each; a crop window no crop can make
    // changes nothing.
    void cropSelectedTo(const CropResult& result, const QVariantMap& identifyingData) override;
    // Remove Crop: the sheet offers it only for a free ratio in a plain rectangle, which no
    // caller opens; no collage can drop a tile's crop, so it does nothing.
    void removeCropFromSelected() override;

    // The text panel's commands, each on the selected text item and nothing without one. The
    // panel shows only while a text item is selected.
    void changeTextAlignment(int segment);
    void increaseFontSize();
    void decreaseFontSize();
    void rotateTextClockWise();
    void rotateTextAntiClockWise();
    void rotateTextTo0();
    void sizeToFitSelected();
    void removeSelectedText();
    // The font dialog's choice: family, face and size (undo step "Font Change"), with its
    // underline and strike-out as the item's decorations. A size outside the item's limits
    // changes nothing.
    void changeTextFont(const QFont& chosen);
    // What the font dialog opens with: the item's font with its decorations; none without a
    // selected text item.
    std::optional<QFont> selectedTextFont() const;
    // The text field of the panel.
    QString getCurrentSelectedText() const;
    void setCurrentSelectedText(const QString& text);

    // ==== Share, print, picture arrangement, template information (collagecreatoroutward.cpp) ==
    // Sharing, and printing in the desktop's picture viewer, first export the mosaic as a JPEG
    // into a folder of their own (temporaryFolders) behind the progress sheet. Each refuses
    // with the generate-first alert while the mosaic needs generating, does nothing while a job
    // runs, and says every failure in an alert on the window.

    // What the share menu offers. Instagram and WhatsApp have no desktop service: they show the
    // exported picture in the file manager (FileManager), from where it goes to the phone.
    enum class SharingService {
        Facebook,
        Twitter,
        Instagram,
        WhatsApp,
        Email,
        DesktopPicture,
        FileManager,
        Flickr
    };
    struct ShareMenuItem {
        SharingService service;
        QString title;
        // The desktop theme's icon for it.
        QString iconName;
    };
    // The share menu in its order: Facebook, Twitter, Instagram, WhatsApp, e-mail where the
    // desktop offers it, Flickr, and the desktop picture where the desktop offers it.
    QList<ShareMenuItem> shareMenuItems() const;
    // A share menu item chosen.
    void share(SharingService service);
    // Facebook and Twitter open their web share pages with the share text, and Flickr its
    // upload page, and show the exported picture in the file manager for the page to take;
    // e-mail opens a new message with the picture attached; the desktop picture shows the notice
    // "Set as Desktop Picture".
    void fbShare();
    void twShare();
    void flShare();
    void emShare();
    void setDesktopPicture();
    // The two-step alert; its first button exports and shows the picture in the file manager.
    void instagramShare();
    void whatsappShare();
    void shareonInstagramOrWhatsappDidEnd(int button);
    void callExportBeforeShareOn(SharingService service);
    void callShareOnServiceAfterSuccessfulExport(const QString& picture, SharingService service);
    // A shared picture has the collage's proportions, its longer side at most kMaximumShareSide.
    static QSize shareExportSize(qint64 width, qint64 height);
    static constexpr qint64 kMaximumShareSide = 9600;
    static constexpr double kOutwardJpegQuality = 0.96;
    // The texts a share carries.
    static QString twitterShareText();
    static QString emailShareBody();

    // File > Print: with a default picture viewer, the alert that offers the print panel or the
    // viewer; without one, the window's print panel (printPanelRequested) at once. The print
    // orientation is taken from the collage now.
    void printDocument();
    void printUsingPreview(const QString& viewerName);
    // The alert's answer: 0 (Print...) runs the print panel; 1 exports the whole mosaic as
    // "print-me.jpeg" and opens it in the viewer; any other (Cancel) does nothing.
    void printUsingAppsDidEnd(int button, const QString& viewerName);
    // The window's print panel, unless a job runs or the mosaic needs generating.
    void runPrintPanel();
    // The print panel's printing: the collage on one page of the device, fitted, in the
    // device's orientation. Refused while a job runs or the mosaic needs generating.
    Status printMosaic(QPagedPaintDevice& device);
    // A print draws the collage as one picture at the paper's resolution: at most
    // kPrintPixelsPerInch and kMaximumPrintPixels, and never more pixels than the collage has.
    // onDevice is the size the collage takes on a device of dpi dots per inch.
    static QSize printPictureSize(QSizeF collageSize, QSizeF onDevice, double dpi);
    static constexpr double kPrintPixelsPerInch = 300.0;
    static constexpr double kMaximumPrintPixels = 64.0 * 1000.0 * 1000.0;

    // The folders of the pictures handed to other programs; they outlive the window and the
    // application, since those programs may still read them (TemporaryFolders).
    TemporaryFolders& temporaryFolders() const { return *m_temporaryFolders; }

    // File > Export Picture Arrangement: the sheet with the collage's arrangement
    // (pictureArrangementSheetRequested); its Copy button puts it on the clipboard.
    void exportPictureArrangement();
    void copyPictureArrangementToPasteboard();

    // File > Template Information: the sheet (templateInfoSheetRequested) shows and edits the
    // template fields above.
    void templateInfoChange();
    void templateInfoChangeDone(const QString& category1, const QString& category2,
                                const QString& category3, const QString& description);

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
    // The zoom, the visible part or the overview's visibility changed.
    void zoomChanged();
    // The cursor the overview should show (the closed hand while its frame is dragged).
    void zoomViewCursorChanged(Qt::CursorShape shape);
    // The list of sizes (collageSizesArray) was read again.
    void collageSizesChanged();
    // The window should open the custom-size sheet with these values.
    void customSizeSheetRequested(qint64 pixelWidth, qint64 pixelHeight, qint64 resolution);
    // An export for sharing (exportToFileForFileType with shareOn) wrote the file at path: the
    // picture may go to the service now.
    void exportReadyToShare(const QString& path, const QString& service);
    // The window should run its print panel and print through printMosaic.
    void printPanelRequested();
    // The window should show these sheets.
    void pictureArrangementSheetRequested(const QString& arrangement);
    void templateInfoSheetRequested();

private:
    // CollageObserver: the undo snapshot before a change of an observed setting, its
    // post-processing after it.
    void collageWillChange(Collage& collage, const QString& key, const QVariant& oldValue) override;
    void collageDidChange(Collage& collage, const QString& key, const QVariant& oldValue,
                          const QVariant& newValue) override;
    // The same for the style of a text item (collagecreatorsettings.cpp).
    void textWillChange(TextPosition& item, const QString& key, const QVariant& oldValue) override;
    void textDidChange(TextPosition& item, const QString& key, const QVariant& oldValue,
                       const QVariant& newValue) override;

    // The settings commands' common ends: the collage changed, its controls and the named views
    // show it (collagecreatorsettings.cpp).
    void collageChangedRedraw(bool mainImageHolderView, bool zoomView);
    // One step of a text command on the selected item, nothing without one.
    void changeSelectedText(const QString& actionName, const std::function<void(Collage&)>& change);

    void startBusySpinner();
    void showError(const Error& error);
    // Pushes the step holding snapshot (makeDocumentDirty) and closes it at the next
    // checkpoint.
    void pushUndoStep(std::unique_ptr<Collage> snapshot, const QString& actionName,
                      const QString& mergeKey);
    // No step on the stack takes in a later one any more: the run under way ends.
    void closeUndoMerging();
    // After the changes of a turn: the step on top goes when it is the open step of a run and
    // the collage is back at the state it holds.
    void dropUndoRunStepBackAtItsStart();
    void relayJobProgress(const QString& text);
    void installAddedPictures(AddPicturesResult&& added);
    // The end of a background save: the sheet goes.
    void endSaving();
    // The export panel's file, written as type: the size refusal, or the export with the
    // project's options, counted on success (collagecreatorexport.cpp).
    void saveToURL(const QString& path, ExportType type);
    void showExportError(const Error& error);
    // A copy of the collage for a job to draw from, sharing its decoded pictures.
    std::unique_ptr<Collage> collageCopyForExport() const;
    // A generation made ready on its worker, so that installing it costs the GUI thread little:
    // a copy of the collage that takes the new mosaic there, and the canvas frame drawn of it
    // (collagecreatorcanvas.cpp).
    struct GeneratedMosaic {
        std::shared_ptr<Collage> collage;
        std::optional<CanvasTransform> view;
        qreal dpr = 1.0;
        std::unique_ptr<CanvasFrameCache> frame;
    };
    // GUI thread, before the job: the copy, and the view the canvas shows.
    std::shared_ptr<GeneratedMosaic> prepareGeneratedMosaic() const;
    // The job's worker, after the task ran: the task's result goes into the copy, which is
    // drawn for the canvas.
    static void drawGeneratedMosaic(GeneratedMosaic& generated, GenerationTask& task,
                                    int threadCount);
    // GUI thread: the collage takes the new mosaic from the copy (as the task's install would
    // give it) and the canvas its frame. False, changing nothing, when the worker made none.
    bool installGeneratedMosaic(GeneratedMosaic& generated);
    // Exports the collage as a JPEG of size into path behind the progress sheet; done hears how
    // it went (collagecreatoroutward.cpp).
    void exportForSharingOrPrinting(const QString& path, QSize size,
                                    std::function<void(Status)> done);
    // Shows why a share or print failed.
    void showOutwardError(const Error& error);
    // The zoomed collage point under a view point, for a view of viewSize.
    QPointF collagePointFor(const QRectF& bounds, QPointF viewPoint) const;
    void forwardCanvasMouse(const QRectF& bounds, const ViewMouseEvent& event, int phase);
    // The canvas must be drawn again within rects (view coordinates of a view showing view),
    // or whole when rects is none.
    void setCanvasRectsNeedDisplay(const CanvasTransform& view,
                                   const std::optional<std::vector<QRectF>>& rects);
    // Files the canvas gesture's undo step "Move Tile" once its tiles differ from those before
    // its press: the step and the edited mark come with a move, never with a selection alone.
    void fileCanvasGestureStep();
    // Ends a canvas gesture without the collage, which is being replaced.
    void forgetCanvasGesture();
    // A point of the overview's view as the overview's drag uses it: from the lower left corner
    // of the drawn main picture, y upwards.
    QPointF getZoomViewPointFrom(const QRectF& bounds, const ViewMouseEvent& event) const;
    // The main picture as a view of size shows it, drawn once per picture and size.
    QImage mainPictureFrame(QSizeF size, qreal dpr);

    ProjectDocument& m_document;
    WindowServices& m_services;
    std::unique_ptr<Collage> m_collage;
    std::unique_ptr<JobRunner> m_jobRunner;
    PictureLibraryModel* m_libraryModel = nullptr;
    QItemSelectionModel* m_librarySelection = nullptr;
    CropImageController* m_cropImageController = nullptr;
    std::unique_ptr<TemporaryFolders> m_temporaryFolders;

    QList<PVCollageSize> m_collageSizes;
    SettingsStack m_settingsStack;
    bool m_savePreviewImage = false;
    QString m_imageCountText;
    QString m_resourceFolder = applicationResourceFolder();
    int m_lastSkippedFileCount = 0;

    bool m_snapshotHeld = false;
    bool m_checkpointPosted = false;
    // The control whose wheel or key input is being handled (continueUndoRun), until the next
    // turn of the event loop or the end of its run.
    QString m_undoRunControl;
    // The control whose run may still take in steps, and the timer that ends it when it goes
    // quiet.
    QString m_openUndoRun;
    QTimer* m_undoRunTimer = nullptr;
    int m_undoGestureDepth = 0;

    double m_zoom = 1.0;
    QPointF m_visibleCenter = QPointF(0.5, 0.5);
    QRectF m_displayZoomPartRect = QRectF(0.0, 0.0, 1.0, 1.0);
    QRectF m_mainImageDrawRectInZoomView;
    bool m_zoomViewContainerShown = false;
    // 0 none, 5 dragging the visible part's frame in the overview.
    qint64 m_zoomViewHandle = 0;
    QPointF m_initialZoomViewLocation;
    QPointF m_previousZoomViewLocation;
    QPointF m_currentZoomViewLocation;
    CanvasFrameCache m_canvasFrame;
    quint64 m_canvasVersion = 1;
    // The changes since the frame's version, when every one of them was bounded by rects of a
    // view: the frame is then drawn again only there.
    struct CanvasDamage {
        bool bounded = false;
        quint64 fromVersion = 0;
        quint64 toVersion = 0;
        std::optional<CanvasTransform> view;
        std::vector<QRectF> rects;
    };
    CanvasDamage m_canvasDamage;
    // The canvas gesture under way: the zoomed canvas's size at its press, and the collage as
    // it was before the press until the gesture files it as its undo step (none when a step
    // was held already at the press, or once filed).
    struct CanvasGesture {
        QSizeF zoomedSize;
        std::unique_ptr<Collage> before;
    };
    std::optional<CanvasGesture> m_canvasGesture;
    bool m_spinnerRunning = false;
    QTimer* m_savingSheetTimer = nullptr;
    bool m_savingSheetShown = false;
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
