#pragma once

#include "model/collageobserver.h"
#include "model/collagepicturesource.h"
#include "model/imagergbinfo.h"
#include "model/panzoompos.h"
#include "model/position.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <Qt>
#include <QtGlobal>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

class QPainter;

namespace quillon {

class PVUpdateProgress;

// The model of one mosaic design: output size, tile pictures and main picture (all known by
// picture id), matching settings, cells, the colour statistics gathered by generation, and the
// selection and mouse state of the canvas.
//
// Only layout engines are ever created: the lattice operations (hit test, cell records, row
// and column counts, drawing and mouse editing of tiles) are theirs. The collage never holds
// picture files; it asks its CollagePictureSource for images.
//
// Threads: the collage is changed on the GUI thread and read (and filled) by one worker job at
// a time while the window is blocked. The one exception is the screen-image cache, which
// getNsImage fills from any thread: it has its own lock.
class Collage {
public:
    // Background modes (backgroundIs).
    static constexpr qint64 kBackgroundIsColor = 1;
    static constexpr qint64 kBackgroundIsMainImage = 2;
    static constexpr qint64 kBackgroundIsNone = 3;
    // handleBeingHeld when the mouse holds no editing handle.
    static constexpr qint64 kNoHandle = 15;
    // Range of mainImageOverlayLevel.
    static constexpr double kMinMainImageOverlayLevel = 0.0;
    static constexpr double kMaxMainImageOverlayLevel = 0.5;

    virtual ~Collage() = default;
    Collage(const Collage&) = delete;
    Collage& operator=(const Collage&) = delete;

    // ---- Lattice operations, implemented by the engines ------------------------------------

    // Key of the filled cell under pt (collage coordinates for a canvas of width x height),
    // negative when none.
    virtual qint64 ptLiesIn(const QPointF& pt, double width, double height) const = 0;
    // A new empty cell record of the engine's kind.
    virtual Position getBrandNewPosition() const = 0;
    // Sets the lattice counts for the current size: about as many cells as now when
    // keepPreviousNumberOfCells, else the engine's default number. Size and orientation
    // changes call it with true.
    virtual void autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(
        bool keepPreviousNumberOfCells) = 0;
    // Number of cells shown in the window (0 for a collage without a lattice).
    virtual qint64 numberOfCellsForDisplay() const { return 0; }

    // Drawing of the engine: the outlines of every cell, and the tiles meeting the fragment
    // [yFrag, yFrag + heightOfFragment) of a width x height canvas. actual is true for export
    // and print. updater may be null. The base versions draw nothing.
    virtual void drawCellGrid(QPainter& painter, double width, double height, bool actual);
    virtual void drawYourPicturePatternOnCurrentContext(QPainter& painter, double width,
                                                        double height, double yFrag,
                                                        double heightOfFragment, bool actual,
                                                        qint64 initialProgress, qint64 taskProgress,
                                                        PVUpdateProgress* updater);

    // Mouse input on the picture layer (point in collage coordinates). The base versions ignore
    // it; mouseMovedAtPictureLayer is ignored by every engine too.
    virtual void mouseDownAtPictureLayer(const QPointF& pt, double width, double height,
                                         Qt::KeyboardModifiers modifiers);
    virtual void mouseDraggedAtPictureLayer(const QPointF& pt, double width, double height,
                                            Qt::KeyboardModifiers modifiers);
    virtual void mouseUpAtPictureLayer(const QPointF& pt, double width, double height,
                                       Qt::KeyboardModifiers modifiers);
    virtual void mouseMovedAtPictureLayer(const QPointF& pt, double width, double height,
                                          Qt::KeyboardModifiers modifiers);

    // Recomputes a cell's colour distances after its tile changed. The base version does
    // nothing.
    virtual void updateRiersemmsaDiffForCell(qint64 cellKey);

    // ---- Pictures ---------------------------------------------------------------------------

    void setPictureSource(CollagePictureSource* source) { m_pictureSource = source; }
    CollagePictureSource* pictureSource() const { return m_pictureSource; }

    // The tile-picture library in user order; duplicates are allowed.
    const QStringList& images() const { return m_images; }
    QStringList& images() { return m_images; }
    void setImages(const QStringList& images) { m_images = images; }

    // Where each library picture's file lies on disk.
    const std::map<QString, QString>& md5ToPathsDictionary() const { return m_md5ToPaths; }
    std::map<QString, QString>& md5ToPathsDictionary() { return m_md5ToPaths; }
    // Face rectangle of a library picture, in unit picture coordinates.
    const std::map<QString, QRectF>& faceRectsDictionary() const { return m_faceRects; }
    std::map<QString, QRectF>& faceRectsDictionary() { return m_faceRects; }
    // Crop window chosen for a library picture.
    const std::map<QString, PanZoomPos>& imagePanZoomDictionary() const { return m_imagePanZooms; }
    std::map<QString, PanZoomPos>& imagePanZoomDictionary() { return m_imagePanZooms; }

    // Picture for an id: on screen (actual false) the cached screen-size copy, asking the
    // source and caching its answer on a miss. For export (actual true) the picture file named
    // in md5ToPathsDictionary, read with its EXIF orientation applied, when it decodes and its
    // aspect is within 3 % of the cached screen copy; otherwise the source's full-size copy.
    // Export images are never cached. A null image means none. Safe to call from any thread.
    QImage getNsImage(const QString& id, bool actual) const;
    // The screen-image cache: a copy of it, and single-entry changes. Safe from any thread.
    std::map<QString, QImage> nsImages() const;
    void setNsImages(std::map<QString, QImage> images);
    void insertNsImage(const QString& id, const QImage& image);
    void removeNsImage(const QString& id);

    // The library ids, then the main picture's id when there is one: every picture a saved
    // project must store.
    QStringList allPicturesInUse() const;

    // ---- Output size and main picture -------------------------------------------------------

    // "grid" or "hexagon", set by the engine.
    const QString& collageType() const { return m_collageType; }
    void setCollageType(const QString& type) { m_collageType = type; }

    qint64 width() const { return m_width; }
    void setWidth(qint64 width) { m_width = width; }
    qint64 height() const { return m_height; }
    void setHeight(qint64 height) { m_height = height; }
    // Pixels per inch.
    qint64 resolution() const { return m_resolution; }
    void setResolution(qint64 resolution) { m_resolution = resolution; }

    // The main picture's id (not a path); empty when none.
    const QString& mainImagePath() const { return m_mainImagePath; }
    void setMainImagePath(const QString& id) { m_mainImagePath = id; }
    // The main picture at full size; null when none.
    const QImage& mainImage() const { return m_mainImage; }
    void setMainImage(const QImage& image) { m_mainImage = image; }
    // Crop of the main picture; none means the centred fill.
    const std::optional<PanZoomPos>& mainImagePanZoom() const { return m_mainImagePanZoom; }
    void setMainImagePanZoom(const std::optional<PanZoomPos>& panZoom) {
        m_mainImagePanZoom = panZoom;
    }

    // One of kBackgroundIsColor, kBackgroundIsMainImage, kBackgroundIsNone.
    qint64 backgroundIs() const { return m_backgroundIs; }
    void setBackgroundIs(qint64 mode) { m_backgroundIs = mode; }
    // Observed for undo.
    const QColor& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);

    // ---- Matching settings (all but doEdgeAnalysis observed for undo) ----------------------

    // Alpha of the main picture laid over the tiles; the window keeps it in
    // kMinMainImageOverlayLevel..kMaxMainImageOverlayLevel, the project reader clamps to it.
    double mainImageOverlayLevel() const { return m_mainImageOverlayLevel; }
    void setMainImageOverlayLevel(double level);
    bool allowCellMirroring() const { return m_allowCellMirroring; }
    void setAllowCellMirroring(bool allow);
    // Minimum distance between two cells showing the same tile.
    qint64 duplicateSpacing() const { return m_duplicateSpacing; }
    void setDuplicateSpacing(qint64 spacing);
    double colorizationLevel() const { return m_colorizationLevel; }
    void setColorizationLevel(double level);
    bool useAllPictures() const { return m_useAllPictures; }
    void setUseAllPictures(bool useAll);
    // Ranks cells by edge analysis during generation; neither saved nor copied between layouts.
    bool doEdgeAnalysis() const { return m_doEdgeAnalysis; }
    void setDoEdgeAnalysis(bool doIt) { m_doEdgeAnalysis = doIt; }

    // ---- Cells and generation state ---------------------------------------------------------

    // Cell key (from the engine) -> cell record; the map's order is the key order.
    const std::map<qint64, Position>& picturePositionsDictionary() const { return m_positions; }
    std::map<qint64, Position>& picturePositionsDictionary() { return m_positions; }

    // Colour statistics of each tile picture; none until a generation made them. Never saved.
    const std::optional<std::map<QString, ImageRGBInfo>>& imageAnalysisDict() const {
        return m_imageAnalysis;
    }
    std::optional<std::map<QString, ImageRGBInfo>>& imageAnalysisDict() { return m_imageAnalysis; }
    // Colour statistics of the main picture under each cell, by cell key.
    const std::map<qint64, ImageRGBInfo>& backgroundImageAnalysisDict() const {
        return m_backgroundImageAnalysis;
    }
    std::map<qint64, ImageRGBInfo>& backgroundImageAnalysisDict() {
        return m_backgroundImageAnalysis;
    }
    // Cell keys in generation order, and the set of keys already in that list.
    const std::vector<qint64>& cellArrayByImportance() const { return m_cellArrayByImportance; }
    std::vector<qint64>& cellArrayByImportance() { return m_cellArrayByImportance; }
    const std::set<qint64>& cellsPlacedInImportanceArray() const { return m_cellsPlaced; }
    std::set<qint64>& cellsPlacedInImportanceArray() { return m_cellsPlaced; }

    // True while the cells are stale or absent: the canvas then shows the main picture and
    // the lattice.
    bool needsMosaicReGeneration() const { return m_needsMosaicReGeneration; }
    void setNeedsMosaicReGeneration(bool needs) { m_needsMosaicReGeneration = needs; }
    bool hasCroppedImageNeedsMosaicReGeneration() const {
        return m_hasCroppedImageNeedsMosaicReGeneration;
    }
    void setHasCroppedImageNeedsMosaicReGeneration(bool needs) {
        m_hasCroppedImageNeedsMosaicReGeneration = needs;
    }

    // Marks the mosaic stale: clears the selections and drops the cells and both analysis maps
    // (the tile map stays present, emptied, when it was present).
    void requireMosaicReGeneration();

    // Index of the sorted entry whose gray level is closest from below, by bisection over
    // sortedImages[startIndex, endIndex) (sorted ascending by the gray level of their records
    // in imageAnalysisDict). The answer is the start of the final window of one or two
    // entries, not necessarily the nearer of the two. An empty range answers -1; a range
    // reaching outside the list is cut to the list first.
    qint64 findIndexWithClosestToGrayScale(double grayScale, const QStringList& sortedImages,
                                           qint64 startIndex, qint64 endIndex) const;
    // The same over cell keys and backgroundImageAnalysisDict.
    qint64 findCellIndexWithClosestToGrayScale(double grayScale,
                                               const std::vector<qint64>& sortedCells,
                                               qint64 startIndex, qint64 endIndex) const;
    // images sorted by the gray level of their records in imageAnalysisDict, ascending; a
    // missing record counts as 0 and equal levels keep their order.
    QStringList getSortedImagesFromLowToHighGrayscale() const;
    // cells sorted by the gray level of their records in backgroundImageAnalysisDict, likewise.
    std::vector<qint64> getSortedCellsFromLowToHighGrayscale(
        const std::vector<qint64>& cells) const;

    // ---- Selection and mouse state -----------------------------------------------------------

    // Key of the selected cell, -1 when none.
    qint64 selectedImagePosition() const { return m_selectedImagePosition; }
    void setSelectedImagePosition(qint64 key) { m_selectedImagePosition = key; }
    // Index of the selected text item, -1 when none.
    qint64 selectedTextPosition() const { return m_selectedTextPosition; }
    void setSelectedTextPosition(qint64 index) { m_selectedTextPosition = index; }
    void removeAllSelections();
    void removeAllPictureSelections() { m_selectedImagePosition = -1; }
    void removeAllTextSelections() { m_selectedTextPosition = -1; }
    void deselectAll() { removeAllSelections(); }

    bool dragging() const { return m_dragging; }
    void setDragging(bool dragging) { m_dragging = dragging; }
    // Which editing handle the mouse holds; kNoHandle when none.
    qint64 handleBeingHeld() const { return m_handleBeingHeld; }
    void setHandleBeingHeld(qint64 handle) { m_handleBeingHeld = handle; }
    bool lockPictures() const { return m_lockPictures; }
    void setLockPictures(bool lock) { m_lockPictures = lock; }
    bool lockText() const { return m_lockText; }
    void setLockText(bool lock) { m_lockText = lock; }
    // Mouse positions of the current gesture, in collage coordinates.
    QPointF initialLocation() const { return m_initialLocation; }
    void setInitialLocation(const QPointF& pt) { m_initialLocation = pt; }
    QPointF currentLocation() const { return m_currentLocation; }
    void setCurrentLocation(const QPointF& pt) { m_currentLocation = pt; }
    QPointF previousLocation() const { return m_previousLocation; }
    void setPreviousLocation(const QPointF& pt) { m_previousLocation = pt; }
    bool drawFast() const { return m_drawFast; }
    void setDrawFast(bool fast) { m_drawFast = fast; }

    // ---- Derived values for the window -------------------------------------------------------

    double minMainImageOverlayLevel() const { return kMinMainImageOverlayLevel; }
    double maxMainImageOverlayLevel() const { return kMaxMainImageOverlayLevel; }
    // 0 landscape, 1 portrait, -1 square.
    qint64 indexOfOrientation() const;
    bool pictureOrTextInDrawingViewSelected() const {
        return m_selectedImagePosition >= 0 || m_selectedTextPosition >= 0;
    }
    bool pictureInDrawingViewSelected() const { return m_selectedImagePosition >= 0; }
    // Always false: nothing sets it, though the window binds to it.
    bool nonEmptyPictureInDrawingViewSelected() const { return false; }
    bool textInDrawingViewSelected() const { return m_selectedTextPosition >= 0; }
    // The collage never holds a text item, so no alignment is selected and there is nothing
    // to click on.
    qint64 indexOfAlignment() const { return 0; }
    bool showClickOnTextToEditLabel() const { return false; }
    // Popup index of backgroundIs: 1 -> 0, 2 -> 1, 3 -> 2, anything else -> 0.
    qint64 indexOfSelectedBackgroundIs() const;
    bool enableBackgroundColorPicker() const { return m_backgroundIs == kBackgroundIsColor; }
    bool enableCropImageButton() const;

    // ---- Undo observation ----------------------------------------------------------------------

    // The settings whose changes the observer hears about.
    virtual QStringList keysForValuesToObserveForUndo() const;
    // Registers the observer unless it is null or one is already registered.
    void startObservingProperties(CollageObserver* observer);
    // Unregisters the observer when it is the registered one; a call without a registration
    // does nothing. Passing a different observer than the registered one is a programmer error.
    void stopObservingProperties(CollageObserver* observer);
    bool beingObserved() const { return m_observer != nullptr; }

protected:
    Collage();

    // Stores value into member and, when it really changed, tells the observer before and
    // after under key.
    template <class T>
    void setObserved(T& member, const T& value, const char* key) {
        if (member == value) return;
        const QVariant oldValue = QVariant::fromValue(member);
        const QString name = QString::fromLatin1(key);
        if (m_observer) m_observer->collageWillChange(*this, name, oldValue);
        member = value;
        if (m_observer) {
            m_observer->collageDidChange(*this, name, oldValue, QVariant::fromValue(member));
        }
    }

private:
    QString m_collageType;
    QStringList m_images;
    CollagePictureSource* m_pictureSource = nullptr;
    std::map<QString, QString> m_md5ToPaths;
    std::map<QString, QRectF> m_faceRects;
    std::map<QString, PanZoomPos> m_imagePanZooms;

    // Filled from worker threads while the window reads it.
    mutable std::mutex m_nsImagesMutex;
    mutable std::map<QString, QImage> m_nsImages;

    qint64 m_height = 5400;
    qint64 m_width = 7200;
    qint64 m_resolution = 300;
    QString m_mainImagePath;
    QImage m_mainImage;
    QColor m_backgroundColor = QColor(0, 0, 0, 255);
    std::optional<PanZoomPos> m_mainImagePanZoom;
    qint64 m_backgroundIs = kBackgroundIsColor;

    std::map<qint64, Position> m_positions;
    double m_mainImageOverlayLevel = 0.0;
    bool m_allowCellMirroring = true;
    qint64 m_duplicateSpacing = 4;
    double m_colorizationLevel = 0.3;
    bool m_doEdgeAnalysis = true;
    bool m_useAllPictures = false;
    std::optional<std::map<QString, ImageRGBInfo>> m_imageAnalysis;
    std::map<qint64, ImageRGBInfo> m_backgroundImageAnalysis;
    std::vector<qint64> m_cellArrayByImportance;
    std::set<qint64> m_cellsPlaced;
    bool m_needsMosaicReGeneration = true;
    bool m_hasCroppedImageNeedsMosaicReGeneration = false;

    qint64 m_selectedImagePosition = -1;
    qint64 m_selectedTextPosition = -1;
    bool m_dragging = false;
    qint64 m_handleBeingHeld = kNoHandle;
    bool m_lockPictures = false;
    bool m_lockText = false;
    QPointF m_initialLocation;
    QPointF m_currentLocation;
    QPointF m_previousLocation;
    bool m_drawFast = false;

    CollageObserver* m_observer = nullptr;
};

}  // namespace quillon
