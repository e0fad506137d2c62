#pragma once

#include "base/jsonvalue.h"
#include "base/result.h"
#include "model/cellmap.h"
#include "model/collageobserver.h"
#include "model/collagepicturesource.h"
#include "model/cropsheetrequest.h"
#include "model/generationtask.h"
#include "model/imagergbinfo.h"
#include "model/panzoompos.h"
#include "model/position.h"
#include "model/textposition.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <Qt>
#include <QtGlobal>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

class QPainter;

namespace quillon {

class CollageCellEntries;

// How a design's JSON text is read back, for its writer, which must write nothing its reader
// refuses: the budget of the reader's WTJsonParser (0 for none) and the top-level keys it keeps
// (none: every key). The cell entries and colour statistics go to a CollageCellEntries, as
// collageFromJsonData reads them.
struct DesignReadLimits {
    quint64 parseBudget = 0;
    std::function<bool(const QString&)> keepsTopLevelKey;
};

class PVCollageSize;
class PVUpdateProgress;
class RenderPictureCache;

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

    // The ranges of the settings. The setters keep every value within them and the project
    // reader refuses a value outside them (except the overlay level and the cell spacing, which
    // it clamps), so that every design the program keeps can be saved and opened again.
    //
    // Output size in pixels and resolution in pixels per inch.
    static constexpr qint64 kMinWidth = 64;
    static constexpr qint64 kMaxWidth = 48000;
    static constexpr qint64 kMinHeight = 64;
    static constexpr qint64 kMaxHeight = 48000;
    static constexpr qint64 kMinResolution = 36;
    static constexpr qint64 kMaxResolution = 1200;
    static constexpr qint64 kDefaultWidth = 7200;
    static constexpr qint64 kDefaultHeight = 5400;
    static constexpr qint64 kDefaultResolution = 300;
    // Alpha of the main picture laid over the tiles.
    static constexpr double kMinMainImageOverlayLevel = 0.0;
    static constexpr double kMaxMainImageOverlayLevel = 0.5;
    static constexpr double kDefaultMainImageOverlayLevel = 0.0;
    // Cells between two cells showing the same tile: far beyond any lattice's diameter at the
    // top, while keeping generation's arithmetic small.
    static constexpr qint64 kMinDuplicateSpacing = 0;
    static constexpr qint64 kMaxDuplicateSpacing = 100;
    static constexpr qint64 kDefaultDuplicateSpacing = 4;
    // Strength of the tint towards the cell's colour.
    static constexpr double kMinColorizationLevel = 0.0;
    static constexpr double kMaxColorizationLevel = 1.0;
    static constexpr double kDefaultColorizationLevel = 0.3;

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

    // Drawing of the engine, in drawing coordinates (origin lower left, y upwards; see
    // CollagePainter): the outlines of every cell, and the tiles meeting the horizontal band
    // that starts yFrag below the top of a width x height canvas and is heightOfFragment high.
    // actual is true for export and print. updater and pictureCache may be null; with a cache
    // the tiles come from it instead of getNsImage. Both are const and touch no shared state,
    // so several threads may draw bands of one collage at once. The base versions draw nothing.
    virtual void drawCellGrid(QPainter& painter, double width, double height, bool actual) const;
    virtual void drawYourPicturePatternOnCurrentContext(QPainter& painter, double width,
                                                        double height, double yFrag,
                                                        double heightOfFragment, bool actual,
                                                        qint64 initialProgress, qint64 taskProgress,
                                                        PVUpdateProgress* updater,
                                                        RenderPictureCache* pictureCache) const;
    // Tells cache which tile pictures each stage of an export shows (recordStages or
    // setLastStages): stages of stageRows rows from the top of a canvas of that many pixels,
    // stageCount of them, on up to threadCount threads. The base watches the drawing of every stage
    // on a device of one pixel; an engine that knows where its cells lie visits each cell once
    // instead.
    virtual void recordExportStages(RenderPictureCache& cache, QSize canvas, int stageRows,
                                    int stageCount, int threadCount) const;

    // Mouse input on the picture layer (point in collage coordinates). clickCount is 1 for a
    // single press, 2 for the second press of a double click, and so on. The base versions
    // ignore it; mouseMovedAtPictureLayer is ignored by every engine too.
    virtual void mouseDownAtPictureLayer(const QPointF& pt, double width, double height,
                                         Qt::KeyboardModifiers modifiers, int clickCount);
    virtual void mouseDraggedAtPictureLayer(const QPointF& pt, double width, double height,
                                            Qt::KeyboardModifiers modifiers);
    virtual void mouseUpAtPictureLayer(const QPointF& pt, double width, double height,
                                       Qt::KeyboardModifiers modifiers);
    virtual void mouseMovedAtPictureLayer(const QPointF& pt, double width, double height,
                                          Qt::KeyboardModifiers modifiers);

    // Recomputes a cell's colour distances after its tile changed. The base version does
    // nothing.
    virtual void updateRiersemmsaDiffForCell(qint64 cellKey);

    // ---- Generation and the window's lattice commands, the same for every engine -----------

    // A snapshot of the collage for one generation (see GenerationTask), whichever the engine.
    // GUI thread: it loads the screen-size tile pictures through the picture source, filling
    // the screen-image cache.
    [[nodiscard]] virtual std::unique_ptr<GenerationTask> makeGenerationTask() const = 0;
    // What the crop sheet needs to crop the picture of the selected cell: the picture at export
    // quality (getNsImage(id, true): it is read from its file or the store), the engine's cell
    // ratio, the picture's current crop, the ratio locked, and the engine's outline shape code.
    // None without a selected cell showing a tile (the base: always none).
    [[nodiscard]] virtual std::optional<CropSheetRequest> cropSelected() const;
    // The crop sheet's answer: the selected cell's picture gets the crop in every cell that
    // shows it, and hasCroppedImageNeedsMosaicReGeneration is set. False, changing nothing,
    // without a selected cell showing a tile or for a crop window no crop can make.
    virtual bool cropSelectedTo(const PanZoomPos& panZoom);
    // The picture arrangement as comma-separated text, or the one-line explanation why there is
    // none (the hexagon engine always has none).
    [[nodiscard]] virtual QString getCommaSeparatedArrangement() const = 0;
    // The window's row-count field: the lattice's rows and columns where the engine offers the
    // field (the grid), else 0.
    virtual qint64 rowCountBinding() const { return 0; }
    virtual qint64 columnCountBinding() const { return 0; }
    // A row count typed into that field: the lattice is recounted for it and a new generation
    // is required. False, changing nothing, for a count below 1 and where the engine offers no
    // such field.
    virtual bool changeRowCount(qint64 rows);
    // The window's cell-shape pop-up: the index of the engine's cell aspect (the grid), else 0.
    virtual qint64 indexOfSelectedCellSize() const { return 0; }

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
    // in md5ToPathsDictionary, read by the source (getOriginalImage) with its EXIF orientation
    // applied, when it decodes and fileMatchesScreenCopy; otherwise the source's full-size copy.
    // Export images are never cached. A null image means none. Safe to call from any thread.
    QImage getNsImage(const QString& id, bool actual) const;
    // Whether a picture's file of the given upright size may stand in for its screen copy in
    // export: their aspect ratios lie within 3 % of each other.
    [[nodiscard]] static bool fileMatchesScreenCopy(QSize screenCopy, QSize file);
    // The screen-image cache: a copy of it, and single-entry changes. Safe from any thread.
    std::map<QString, QImage> nsImages() const;
    // The cached screen copy of one picture, null when there is none; asks no source.
    QImage cachedNsImage(const QString& id) const;
    void setNsImages(std::map<QString, QImage> images);
    void insertNsImage(const QString& id, const QImage& image);
    void removeNsImage(const QString& id);

    // The library ids, then the main picture's id when there is one: every picture a saved
    // project must store.
    QStringList allPicturesInUse() const;

    // ---- Drawing ------------------------------------------------------------------------------

    // Draws the collage, or the horizontal band of it that starts yFrag below the canvas top
    // and is heightOfFragment high, on a painter set up by CollagePainter::setUpBand for a
    // width x height canvas: the background, the engine's tiles, the main picture laid over
    // them at mainImageOverlayLevel, then everything cut to the main picture's transparency.
    // On screen (actual false) while a generation is pending, the cell outlines come last.
    // actual (export and print) also turns on smooth picture scaling and antialiasing; on
    // screen the painter's hints are left as the view set them. The engine reports progress
    // from initialProgress over taskProgress to updater (may be null). With pictureCache the
    // pictures come from it (see RenderPictureCache). Const and thread-safe for concurrent
    // readers: bands may be drawn on several threads at once, each with its own painter.
    void drawYourselfOnCurrentContext(QPainter& painter, double width, double height, double yFrag,
                                      double heightOfFragment, bool actual, qint64 initialProgress,
                                      qint64 taskProgress, PVUpdateProgress* updater,
                                      RenderPictureCache* pictureCache = nullptr) const;
    // backgroundIs 1 fills the canvas with backgroundColor (alpha copied, not blended); 2
    // draws the main picture; 3 leaves it transparent. On screen the main picture is drawn
    // as well while a generation is pending, whatever the mode.
    void drawBackgroundOnCurrentContext(QPainter& painter, double width, double height, bool actual,
                                        RenderPictureCache* pictureCache = nullptr) const;
    // The main picture by its crop (or the centred fill) over the whole canvas at alpha.
    void drawBackgroundImage(QPainter& painter, double width, double height, double alpha,
                             bool actual, RenderPictureCache* pictureCache = nullptr) const;
    // Multiplies everything drawn so far by the main picture's alpha (destination-in), so
    // that transparent parts of the main picture stay transparent in the mosaic.
    void drawMainImageForSimilarTransparency(QPainter& painter, double width, double height,
                                             bool actual,
                                             RenderPictureCache* pictureCache = nullptr) const;
    // The main picture as the canvas shows it (crop or centred fill), reduced to 1000 pixels on
    // the canvas's longer side with the canvas's aspect, as premultiplied RGBA
    // (Format_RGBA8888_Premultiplied), transparent where there is no picture. Generation's
    // edge analysis reads it.
    QImage getCroppedMainImage() const;

    // The placement rules of PicturePlacement, under the names the engines use.
    static QRectF getImageInsetRect(const QImage& picture, const QRectF& targetRect,
                                    PanZoomPos* panZoom);
    static QRectF getImageInsetRectWithPanZoomSpecified(const QImage& picture, QSizeF targetSize,
                                                        PanZoomPos* panZoom);
    // May write the crop's l (an unsized window); panZoom must not be null.
    static QRectF getImageInsetRectWithPanZoomSpecifiedImageSize(QSizeF imageSize,
                                                                 QSizeF targetSize,
                                                                 PanZoomPos* panZoom);

    // ---- Output size and main picture -------------------------------------------------------

    // "grid" or "hexagon", set by the engine.
    const QString& collageType() const { return m_collageType; }
    void setCollageType(const QString& type) { m_collageType = type; }

    // Output size, kept in kMinWidth..kMaxWidth and kMinHeight..kMaxHeight. The cells belong
    // to the canvas they were made for: a change requires a new generation. Neither setter
    // recounts a lattice (setCollageSizeTo and setOrientation do).
    qint64 width() const { return m_width; }
    void setWidth(qint64 width);
    qint64 height() const { return m_height; }
    void setHeight(qint64 height);
    // Pixels per inch, kept in kMinResolution..kMaxResolution.
    qint64 resolution() const { return m_resolution; }
    void setResolution(qint64 resolution);

    // The main picture's id (not a path); empty when none.
    const QString& mainImagePath() const { return m_mainImagePath; }
    void setMainImagePath(const QString& id) { m_mainImagePath = id; }
    // The main picture at full size; null when none.
    const QImage& mainImage() const { return m_mainImage; }
    void setMainImage(const QImage& image) { m_mainImage = image; }
    // Crop of the main picture; none means the centred fill. A crop window that no crop can
    // make (see isReadableCrop) is refused: the setter answers false and changes nothing.
    const std::optional<PanZoomPos>& mainImagePanZoom() const { return m_mainImagePanZoom; }
    bool setMainImagePanZoom(const std::optional<PanZoomPos>& panZoom);

    // One of kBackgroundIsColor, kBackgroundIsMainImage, kBackgroundIsNone; any other value is
    // refused (the setter answers false and changes nothing).
    qint64 backgroundIs() const { return m_backgroundIs; }
    bool setBackgroundIs(qint64 mode);
    // Observed for undo.
    const QColor& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);

    // ---- Matching settings (all but doEdgeAnalysis observed for undo) ----------------------

    // The ranged settings below are clamped into their ranges (kMin... to kMax...); a value
    // that is not a number sets the default (kDefault...).
    //
    // Alpha of the main picture laid over the tiles.
    double mainImageOverlayLevel() const { return m_mainImageOverlayLevel; }
    void setMainImageOverlayLevel(double level);
    bool allowCellMirroring() const { return m_allowCellMirroring; }
    void setAllowCellMirroring(bool allow);
    // Minimum distance between two cells showing the same tile.
    qint64 duplicateSpacing() const { return m_duplicateSpacing; }
    void setDuplicateSpacing(qint64 spacing);
    // Strength of the tint towards the cell's colour.
    double colorizationLevel() const { return m_colorizationLevel; }
    void setColorizationLevel(double level);
    bool useAllPictures() const { return m_useAllPictures; }
    void setUseAllPictures(bool useAll);
    // Ranks cells by edge analysis during generation; neither saved nor copied between layouts.
    bool doEdgeAnalysis() const { return m_doEdgeAnalysis; }
    void setDoEdgeAnalysis(bool doIt) { m_doEdgeAnalysis = doIt; }

    // ---- Cells and generation state ---------------------------------------------------------

    // Cell key (from the engine) -> cell record; the map's order is the key order. Copies of a
    // collage share the rows of cells that neither changed (CellMap).
    const CellMap<Position>& picturePositionsDictionary() const { return m_positions; }
    CellMap<Position>& picturePositionsDictionary() { return m_positions; }

    // Colour statistics of each tile picture; none until a generation made them. Never saved.
    const std::optional<std::map<QString, ImageRGBInfo>>& imageAnalysisDict() const {
        return m_imageAnalysis;
    }
    std::optional<std::map<QString, ImageRGBInfo>>& imageAnalysisDict() { return m_imageAnalysis; }
    // Colour statistics of the main picture under each cell, by cell key.
    const CellMap<ImageRGBInfo>& backgroundImageAnalysisDict() const {
        return m_backgroundImageAnalysis;
    }
    CellMap<ImageRGBInfo>& backgroundImageAnalysisDict() { return m_backgroundImageAnalysis; }
    // Cell keys in generation order, and the keys already in that list (each marked true), held
    // in row blocks as the cells are: a generation of millions of cells marks every one.
    const std::vector<qint64>& cellArrayByImportance() const { return m_cellArrayByImportance; }
    std::vector<qint64>& cellArrayByImportance() { return m_cellArrayByImportance; }
    const CellMap<bool>& cellsPlacedInImportanceArray() const { return m_cellsPlaced; }
    CellMap<bool>& cellsPlacedInImportanceArray() { return m_cellsPlaced; }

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
    // The cursors that presses push until their release (a closed hand on a tile or text item,
    // a resize cursor on a width handle): how many are pushed (0 or 1 in a well-formed gesture)
    // and the shape the view should show. A release pops only what a press pushed, so a double
    // click leaves the count balanced.
    int pushedCursorCount() const { return int(m_cursorStack.size()); }
    Qt::CursorShape cursorShape() const {
        return m_cursorStack.empty() ? Qt::ArrowCursor : m_cursorStack.back();
    }
    bool drawFast() const { return m_drawFast; }
    void setDrawFast(bool fast) { m_drawFast = fast; }

    // ---- Project dictionary ----------------------------------------------------------------

    // The collage as plain values under short keys: the project file's content (actual true) or
    // an undo snapshot (actual false, which adds the selected cell).
    JsonObject dictionaryRepresentation(bool actual) const;
    // What addMyPropertiesTo writes under the keys of the per-cell maps, the cell entries
    // ("ppdict") and the colour statistics ("maimgana"): the maps, or a null in their place for a
    // writer that writes them itself, one entry at a time.
    enum class CellMaps { Written, Placeholders };
    // Writes this class's entries; overrides call the inherited version first.
    virtual void addMyPropertiesTo(JsonObject& dictionary, bool actual, CellMaps cellMaps) const;
    // Sets the collage from a project dictionary made for a collage of this class. Every entry
    // that any class of the chain reads is checked before anything changes: types, ranges,
    // cell keys against the lattice the dictionary describes. When one is wrong the collage
    // stays exactly as it was and the corrupt-file error comes back. Overrides call the
    // inherited version first and read their own (already checked) entries only after it
    // succeeded. The main picture is not loaded: the caller sets it by its id afterwards. The
    // undo observer is not told: reading replaces the design as a whole.
    virtual Status setMyPropertiesFrom(const JsonObject& dictionary);
    // As setMyPropertiesFrom, for a dictionary whose cell entries and colour statistics the
    // parser handed to received instead of keeping them (their entries are taken from it).
    Status setMyPropertiesFromParsed(const JsonObject& dictionary, CollageCellEntries& received);
    // Sets the collage from another of exactly the same class as
    // setMyPropertiesFrom(other.dictionaryRepresentation(false)) would, without writing and
    // reading the dictionary: what the window keeps as an undo snapshot, copied in a few
    // milliseconds where the dictionary takes a tenth of a second for a large mosaic. Entries
    // the dictionary leaves out (text items, tile statistics, the mouse state, the screen
    // images, the picture source, the observer) are treated as the reader treats them. Overrides
    // copy their own entries after the inherited version. Another class is a programmer error.
    virtual void setMyPropertiesFromCollage(const Collage& other);
    // dictionaryRepresentation(true) as compact JSON text, and as its UTF-8 bytes. Fails when a
    // setting holds a number JSON cannot express (NaN or an infinity). The bytes are written
    // without the dictionary's per-cell maps ever being held whole, so that they take about the
    // memory of the text; past maximumBytes the writing stops and fails with a message that the
    // mosaic is too large to be saved.
    Result<QString> jsonStringRepresentation() const;
    Result<QByteArray> jsonStringNSData(
        qint64 maximumBytes = std::numeric_limits<qint64>::max()) const;
    // With reader, the writing also stops and fails, with a message naming the budget, as soon as
    // reading the text back as reader reads it would charge more than its parse budget; the
    // charge is worked out exactly from the values as they are written.
    Result<QByteArray> jsonStringNSData(qint64 maximumBytes, const DesignReadLimits& reader) const;
    // Why a design is not saved: it would take more than maximumBytes, or reading it back more
    // than the parse budget, mostly for its cells or mostly for its picture library.
    static Error designTooLargeError(qint64 maximumBytes);
    static Error libraryTooLargeError(quint64 parseBudget);

    // ---- Editing ---------------------------------------------------------------------------

    // 0 landscape, 1 portrait: swaps width and height when the collage is the other way round.
    // Any other value only clears the selections.
    virtual void setOrientation(qint64 orientation);
    // Takes the size's pixels and resolution; unless its orientation matters, the collage keeps
    // its own orientation (a square one becomes landscape). A size outside the custom-size
    // limits (such as the custom-size command entry) changes nothing and answers false.
    virtual bool setCollageSizeTo(const PVCollageSize& size);
    // Copies the design settings of another collage (used when the layout type changes): colour,
    // main picture and its crop, background mode, size, resolution, text items (observed like
    // this collage) and matching settings. Not the library, lattice, cells, analysis, selection
    // or doEdgeAnalysis.
    virtual void copyCommonSettings(const Collage& other);
    // Appends ids to the library (an id already there is listed again), caching each one's
    // image (a missing or null image is left for getNsImage to load) and face rectangle, and
    // merges the paths and crops. Adding at least one id requires a new generation.
    void addPictures(const QStringList& ids, const std::map<QString, QImage>& images,
                     const std::map<QString, QString>& paths,
                     const std::map<QString, QRectF>& faceRects,
                     const std::optional<std::map<QString, PanZoomPos>>& panZooms = std::nullopt);
    // Removes the library entries at the indexes (those outside the library are ignored) and
    // their cached images; the cells are all dropped only when a filled cell shows one of the
    // removed pictures. Paths, faces and crops stay.
    void removePictures(const std::vector<qint64>& indexes);
    // For a design whose pictures the store no longer holds: removes the library entries at the
    // indexes (those outside the library are ignored) and their cached images, and empties the
    // cells that show one of them (each record becomes an empty one of the engine's kind, drawn
    // as a cell without a picture); every other cell keeps its picture, crop and place, and the
    // mosaic needs no new generation. Paths, faces and crops stay.
    void removeMissingPictures(const std::vector<qint64>& indexes);
    // Stores the picture file through the picture source and makes it the main picture. When
    // it cannot be stored (or there is no source) the current main picture stays and the
    // source's error comes back.
    Status setBackgroundImageByPath(const QString& path);
    // The main picture by its id; the image is null when the store lacks it.
    void setBackgroundImageByMd5(const QString& id);
    // Crops the main picture (none: the centred fill) and requires a new generation. A crop
    // window that no crop can make is refused: false, nothing changed.
    bool cropMainPhotoToPanZoom(const std::optional<PanZoomPos>& crop);
    // Delete on the canvas, for both layers: the selected text item goes (removeSelectedText),
    // and a selected cell showing a tile is emptied (its record becomes an empty one of the
    // engine's kind; the library keeps the picture) and stays selected. Answers whether
    // anything was removed. Undo is the window's snapshot taken before the call.
    bool removeSelectedTextOrPicture();
    bool removeSelectedPicture();
    // Canvas mouse events in collage coordinates for a canvas of width x height, routed to the
    // text layer and the picture layer as the locks and selections say: a press goes to the text
    // layer first and reaches the pictures when no text item took it.
    void mouseDownAt(const QPointF& pt, double width, double height,
                     Qt::KeyboardModifiers modifiers, int clickCount = 1);
    void mouseDraggedAt(const QPointF& pt, double width, double height,
                        Qt::KeyboardModifiers modifiers);
    void mouseUpAt(const QPointF& pt, double width, double height, Qt::KeyboardModifiers modifiers);
    void mouseMovedAt(const QPointF& pt, double width, double height,
                      Qt::KeyboardModifiers modifiers);
    // A library picture dropped on the canvas: the filled cell under pt gets images()[index] as
    // a fresh record and is selected. Ignored (answering false) while a generation is pending,
    // outside every filled cell, and for an index outside the library. That the drag comes
    // from this window's own library is the window's check.
    bool imageDraggedFromImagesCollectionViewAt(const QPointF& pt, double width, double height,
                                                qint64 index);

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
    // The alignment control's segment for the selected text item (0 left, 1 centre, 2 right,
    // 3 justified); 0 when no item is selected.
    qint64 indexOfAlignment() const;
    // Whether to invite a click on a text item: there are items, none is selected and text is
    // not locked.
    bool showClickOnTextToEditLabel() const;
    // Popup index of backgroundIs: 1 -> 0, 2 -> 1, 3 -> 2, anything else -> 0.
    qint64 indexOfSelectedBackgroundIs() const;
    bool enableBackgroundColorPicker() const { return m_backgroundIs == kBackgroundIsColor; }
    bool enableCropImageButton() const;

    // ---- Undo observation ----------------------------------------------------------------------

    // The settings whose changes the observer hears about.
    virtual QStringList keysForValuesToObserveForUndo() const;
    // Registers the observer unless it is null or one is already registered; either way every
    // text item is then told to start (TextPosition::startObservingProperties).
    void startObservingProperties(CollageObserver* observer);
    // Unregisters the observer when it is the registered one; a call without a registration
    // does nothing. Passing a different observer than the registered one is a programmer error.
    // Every text item is then told to stop.
    void stopObservingProperties(CollageObserver* observer);
    bool beingObserved() const { return m_observer != nullptr; }

    // ---- Text overlay --------------------------------------------------------------------------
    // Text items drawn over the mosaic, later ones on top. The layer is complete but nothing in
    // the application creates an item yet: the project file carries none (the writer leaves them
    // out, the reader empties the list, and so do undo snapshots), and the render entry draws
    // none. Canvas sizes are as for the mouse: W x H canvas units; the collage's width and height
    // are the actual size the items measure their fonts in.

    const std::vector<TextPosition>& textPositions() const { return m_textPositions; }
    std::vector<TextPosition>& textPositions() { return m_textPositions; }
    // The item at selectedTextPosition, null when none (or the index is stale).
    TextPosition* selectedTextPositionObject();
    const TextPosition* selectedTextPositionObject() const;
    // The selected item's text, empty when none is selected; setting changes only a selected
    // item.
    QString currentSelectedText() const;
    void setCurrentSelectedText(const QString& text);

    // A new item, observed like the collage and selected unless lockText; returns its index.
    // The first is in the default style (at 144 points on a collage 4501 pixels wide or more),
    // every later one in the style of the last item in the list. Clears both selections first.
    qint64 addNewText();
    // A copy in the selected item's style with its text followed by " Copy"; -1 when nothing is
    // selected. The selections are kept until the copy is selected.
    qint64 addNewByCopyingSelectedText();
    // Removes the selected item (ending its observation); false when none is selected.
    bool removeSelectedText();

    // The window's text commands; each does nothing without a selected item.
    // segment: 0 left, 1 centre, 2 right, 3 justified (the alignment control's order); other
    // values do nothing.
    void setTextAlignment(qint64 segment);
    // One point up or down below 100 points, above it by a hundredth of the size; never below
    // 1 point or above TextPosition::kMaxFontSize.
    void increaseFontSize();
    void decreaseFontSize();
    // One degree clockwise or anticlockwise; back to no rotation.
    void rotateTextClockWise();
    void rotateTextAntiClockWise();
    void rotateTextTo0();
    // Narrows the selected item's box to its text (TextPosition::sizeToFit).
    void sizeToFitSelected();

    // Index of the topmost item whose selection frame holds pt, -1 when none.
    qint64 ptLiesInTextBoundary(const QPointF& pt, double width, double height);

    // The text layer's mouse handlers, called by the routing above. A press on the selected
    // item's width handle holds it; a single press on an item selects it (a Control-press on the
    // selected item deselects it); a press elsewhere deselects. A drag moves the selected item,
    // snapping its centre to the canvas middle and to the other items (constrainTextForNewCenter),
    // or widens and narrows it by the handle held. A release lets go.
    void mouseDownAtTextLayer(const QPointF& pt, double width, double height,
                              Qt::KeyboardModifiers modifiers, int clickCount);
    void mouseDraggedAtTextLayer(const QPointF& pt, double width, double height,
                                 Qt::KeyboardModifiers modifiers);
    void mouseUpAtTextLayer(const QPointF& pt, double width, double height,
                            Qt::KeyboardModifiers modifiers);
    // The selected item's proposed centre (canvas fractions) after snapping: within 0.005 of the
    // canvas's middle lines or another item's centre lines, and for unrotated items of their
    // left or right edges (left to left, right to right), it moves onto the line. Records the
    // lines matched for drawing. The proposal unchanged without a selected item.
    QPointF constrainTextForNewCenter(const QPointF& center);
    // A drag is under way on the text layer.
    bool draggingText() const { return m_draggingText; }
    // The last move snapped, and the guide lines it matched (canvas fractions; repeats allowed).
    bool constrainingText() const { return m_constrainingText; }
    const std::vector<double>& constrainingTextXPosArray() const { return m_constrainingTextX; }
    const std::vector<double>& constrainingTextYPosArray() const { return m_constrainingTextY; }

    // Draws every item in drawing coordinates (see CollagePainter) on a width x height canvas:
    // its background box and text with their shadows, and on screen (actual false) the selected
    // item's frame and width handles, the other items' dashed frames during a drag and the
    // guide lines the drag snapped to.
    void drawYourTextOnCurrentContext(QPainter& painter, double width, double height, bool actual);
    // The text layer's share of the editing marks: none.
    void drawTextEditingAdditivesOnCurrentContext(QPainter&, double, double, bool) const {}

protected:
    Collage();

    // Whether every entry that the classes between Collage and this one read from dictionary is
    // well formed (Collage's reader checks its own entries as it gathers them); overrides call
    // the inherited version first. Changes nothing.
    virtual bool canReadMyPropertiesFrom(const JsonObject& dictionary) const;
    // Whether key names a cell of the lattice that dictionary describes (its own counts where
    // it has them, the collage's current ones elsewhere). The base accepts any key.
    virtual bool isReadableCellKey(qint64 key, const JsonObject& dictionary) const;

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

    void pushClosedHandCursor() { pushCursor(Qt::ClosedHandCursor); }
    void pushCursor(Qt::CursorShape shape) { m_cursorStack.push_back(shape); }
    void popCursor() {
        if (!m_cursorStack.empty()) m_cursorStack.pop_back();
    }

    // The picture of a tile for drawing into cells of cellSize: from pictureCache when given,
    // else getNsImage(id, actual).
    QImage getPictureForDrawing(const QString& id, bool actual, QSizeF cellSize,
                                RenderPictureCache* pictureCache) const;

private:
    // The indexes that lie in the library, in order, each once.
    std::vector<qint64> libraryIndexes(const std::vector<qint64>& indexes) const;
    // The ids at libraryIndexes.
    std::set<QString> libraryIds(const std::vector<qint64>& libraryIndexes) const;
    // Removes the library entries at libraryIndexes and the cached images of their ids, removed
    // (libraryIds of them).
    void removeLibraryEntries(const std::vector<qint64>& libraryIndexes,
                              const std::set<QString>& removed);

    // Set only while setMyPropertiesFromParsed runs.
    CollageCellEntries* m_receivedCellEntries = nullptr;
    QString m_collageType;
    QStringList m_images;
    CollagePictureSource* m_pictureSource = nullptr;
    std::map<QString, QString> m_md5ToPaths;
    std::map<QString, QRectF> m_faceRects;
    std::map<QString, PanZoomPos> m_imagePanZooms;

    // Filled from worker threads while the window reads it.
    mutable std::mutex m_nsImagesMutex;
    mutable std::map<QString, QImage> m_nsImages;

    qint64 m_height = kDefaultHeight;
    qint64 m_width = kDefaultWidth;
    qint64 m_resolution = kDefaultResolution;
    QString m_mainImagePath;
    QImage m_mainImage;
    QColor m_backgroundColor = QColor(0, 0, 0, 255);
    std::optional<PanZoomPos> m_mainImagePanZoom;
    qint64 m_backgroundIs = kBackgroundIsColor;
    std::vector<TextPosition> m_textPositions;

    CellMap<Position> m_positions;
    double m_mainImageOverlayLevel = kDefaultMainImageOverlayLevel;
    bool m_allowCellMirroring = true;
    qint64 m_duplicateSpacing = kDefaultDuplicateSpacing;
    double m_colorizationLevel = kDefaultColorizationLevel;
    bool m_doEdgeAnalysis = true;
    bool m_useAllPictures = false;
    std::optional<std::map<QString, ImageRGBInfo>> m_imageAnalysis;
    CellMap<ImageRGBInfo> m_backgroundImageAnalysis;
    std::vector<qint64> m_cellArrayByImportance;
    CellMap<bool> m_cellsPlaced;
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
    std::vector<Qt::CursorShape> m_cursorStack;

    bool m_draggingText = false;
    bool m_constrainingText = false;
    std::vector<double> m_constrainingTextX;
    std::vector<double> m_constrainingTextY;

    CollageObserver* m_observer = nullptr;
};

}  // namespace quillon
