/*
 * Gives a mosaic laid out as a lattice of rows and columns of cells, each cell key being a place
 * in the picture positions dictionary. The row and column counts are kept within their bounds and
 * within a cap on the total cell count, both when set and when read from a dictionary, where
 * canReadMyPropertiesFrom checks everything before setMyPropertiesFrom changes anything. Mouse
 * handling selects a cell and, on release over another cell, swaps the two tiles and updates their
 * colour match. drawTiles draws one band at a time from a TileGeometry, grouping cells by picture
 * so each picture is fetched once per group, and recordExportStages tells the picture cache the
 * last export stage in which each picture is needed.
 */
#include "model/fixedgridcollage.h"

#include "base/parallelfor.h"
#include "model/cellcoverage.h"
#include "model/maskedtilecanvas.h"
#include "model/pictureplacement.h"
#include "model/pvupdateprogress.h"
#include "model/renderpicturecache.h"
#include "model/valuecodecs.h"

#include <QColor>
#include <QHash>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <numeric>
#include <unordered_map>
#include <vector>

namespace quillon {

namespace {

// count kept within least..most and low enough that count x other stays within the cell cap.
qint64 boundedCount(qint64 count, qint64 least, qint64 most, qint64 other) {
    // The division bounds count x other by the cap; other below 1 counts as 1, and where the cap
    // falls below least, least still wins.
    const qint64 capped =
        std::min(most, FixedGridCollage::kMaxReadableCellCount / std::max<qint64>(other, 1));
    return std::clamp(count, least, std::max(capped, least));
}

}  // namespace

void FixedGridCollage::setRowCount(qint64 rows) {
    // A change drops the remembered orientation change, whose counts no longer hold, and asks for
    // the mosaic to be generated again; an unchanged bounded value does neither.
    const qint64 bounded = boundedCount(rows, kMinRowCount, maxRowCount(), m_columnCount);
    if (bounded == m_rowCount) return;
    m_rowCount = bounded;
    m_lastOrientationChange.reset();
    requireMosaicReGeneration();
}

void FixedGridCollage::setColumnCount(qint64 columns) {
    const qint64 bounded = boundedCount(columns, kMinColumnCount, maxColumnCount(), m_rowCount);
    if (bounded == m_columnCount) return;
    m_columnCount = bounded;
    m_lastOrientationChange.reset();
    requireMosaicReGeneration();
}

void FixedGridCollage::setLatticeCounts(qint64 rows, qint64 columns) {
    // Rows are only clamped, then columns are bounded by the new rows so the product stays within
    // the cap; unlike the single setters this neither compares with the old counts nor asks for
    // regeneration.
    m_rowCount = std::clamp(rows, kMinRowCount, maxRowCount());
    m_columnCount = boundedCount(columns, kMinColumnCount, maxColumnCount(), m_rowCount);
    m_lastOrientationChange.reset();
}

void FixedGridCollage::setCellSpacing(double spacing) {
    // std::clamp would hand NaN back unchanged, so NaN is mapped to the minimum first.
    const double bounded = std::isnan(spacing)
                               ? kMinCellSpacing
                               : std::clamp(spacing, kMinCellSpacing, kMaxCellSpacing);
    // Goes through setObserved under the key cellSpacing, the key keysForValuesToObserveForUndo
    // adds.
    setObserved(m_cellSpacing, bounded, "cellSpacing");
}

QStringList FixedGridCollage::keysForValuesToObserveForUndo() const {
    QStringList keys = Collage::keysForValuesToObserveForUndo();
    keys.append(QStringLiteral("cellSpacing"));
    return keys;
}

void FixedGridCollage::addMyPropertiesTo(JsonObject& dictionary, bool actual,
                                         CellMaps cellMaps) const {
    Collage::addMyPropertiesTo(dictionary, actual, cellMaps);
    // grc holds the rows, gcc the columns and cllspa the spacing; latticeCountsIn and
    // setMyPropertiesFrom read the same keys back.
    dictionary.insert_or_assign(QStringLiteral("grc"), m_rowCount);
    dictionary.insert_or_assign(QStringLiteral("gcc"), m_columnCount);
    dictionary.insert_or_assign(QStringLiteral("cllspa"), m_cellSpacing);
}

bool FixedGridCollage::isReadableLatticeSize(qint64 rows, qint64 columns) const {
    // rows is checked against the cap before the division, and columns <= cap / rows holds exactly
    // when rows x columns <= cap, without forming a product that could overflow.
    return rows >= kMinRowCount && columns >= kMinColumnCount && rows <= maxRowCount() &&
           columns <= maxColumnCount() && rows <= kMaxReadableCellCount &&
           columns <= kMaxReadableCellCount / rows;
}

bool FixedGridCollage::isValidCellKeyForLattice(qint64 key, qint64 rows, qint64 columns) const {
    // Keys number the cells 0 to rows x columns - 1.
    return key >= 0 && key < rows * columns;
}

std::optional<std::pair<qint64, qint64>> FixedGridCollage::latticeCountsIn(
    const JsonObject& dictionary) const {
    // An absent key keeps the current count; a present one that is not an integer fails the whole
    // read. Example: only gcc = 8 gives (current rows, 8), which must then be readable.
    qint64 counts[2] = {m_rowCount, m_columnCount};
    const char* const keys[2] = {"grc", "gcc"};
    bool present = false;
    for (int i = 0; i < 2; ++i) {
        const auto it = dictionary.find(QString::fromLatin1(keys[i]));
        if (it == dictionary.end()) continue;
        const std::optional<qint64> count = integerFromJson(it->second);
        if (!count) return std::nullopt;
        counts[i] = *count;
        present = true;
    }
    // With neither key present the current counts come back without the readability check.
    if (present && !isReadableLatticeSize(counts[0], counts[1])) return std::nullopt;
    return std::pair{counts[0], counts[1]};
}

bool FixedGridCollage::canReadMyPropertiesFrom(const JsonObject& dictionary) const {
    if (!Collage::canReadMyPropertiesFrom(dictionary)) return false;
    if (!latticeCountsIn(dictionary)) return false;
    const auto spacing = dictionary.find(QStringLiteral("cllspa"));
    // Spacing must be a finite number when present; its range is left to setMyPropertiesFrom,
    // which clamps it.
    return spacing == dictionary.end() || finiteDoubleFromJson(spacing->second).has_value();
}

bool FixedGridCollage::isReadableCellKey(qint64 key, const JsonObject& dictionary) const {
    if (!Collage::isReadableCellKey(key, dictionary)) return false;
    const auto counts = latticeCountsIn(dictionary);
    // A key is checked against the counts the dictionary itself gives, so it fits the lattice
    // being read rather than the current one.
    return counts && isValidCellKeyForLattice(key, counts->first, counts->second);
}

Status FixedGridCollage::setMyPropertiesFrom(const JsonObject& dictionary) {
    if (Status read = Collage::setMyPropertiesFrom(dictionary); !read) return read;
    // Checked by canReadMyPropertiesFrom before anything changed.
    if (dictionary.count(QStringLiteral("grc")) || dictionary.count(QStringLiteral("gcc"))) {
        const std::optional<std::pair<qint64, qint64>> counts = latticeCountsIn(dictionary);
        // setLatticeCounts bounds the read counts again and does not ask for regeneration.
        setLatticeCounts(counts->first, counts->second);
    }
    const auto spacing = dictionary.find(QStringLiteral("cllspa"));
    if (spacing != dictionary.end()) {
        // Clamped and stored directly, not through setObserved.
        m_cellSpacing = std::clamp(spacing->second.toDouble(), kMinCellSpacing, kMaxCellSpacing);
    }
    return {};
}

void FixedGridCollage::setMyPropertiesFromCollage(const Collage& other) {
    Collage::setMyPropertiesFromCollage(other);
    // Of this class: the base checked that both are of one class.
    const auto& grid = static_cast<const FixedGridCollage&>(other);
    setLatticeCounts(grid.m_rowCount, grid.m_columnCount);
    m_cellSpacing = std::clamp(grid.m_cellSpacing, kMinCellSpacing, kMaxCellSpacing);
}

void FixedGridCollage::setOrientation(qint64 orientation) {
    removeAllSelections();
    // Orientation 1 wants height at least width and 0 wants width at least height; only a canvas
    // the other way round is swapped, so a square canvas changes nothing but the selection.
    if ((orientation == 1 && height() < width()) || (orientation == 0 && height() > width())) {
        const qint64 oldWidth = width();
        setWidth(height());
        setHeight(oldWidth);
        const qint64 rowsBefore = m_rowCount;
        const qint64 columnsBefore = m_columnCount;
        const std::optional<OrientationChange> last = m_lastOrientationChange;
        // Swapping straight back restores the counts from before: if 4 rows and 6 columns became,
        // say, 6 and 4 and are still 6 and 4, the next swap gives 4 and 6 again instead of a new
        // estimate.
        if (last && last->rowsAfter == m_rowCount && last->columnsAfter == m_columnCount) {
            setLatticeCounts(last->rowsBefore, last->columnsBefore);
        } else {
            autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(true);
        }
        // Stored after the counts are final, since setLatticeCounts above resets it.
        m_lastOrientationChange =
            OrientationChange{rowsBefore, columnsBefore, m_rowCount, m_columnCount};
        requireMosaicReGeneration();
    }
}

bool FixedGridCollage::setCollageSizeTo(const PVCollageSize& size) {
    // A refused size changes nothing; an accepted one asks for regeneration and recomputes the
    // counts for the new shape.
    if (!Collage::setCollageSizeTo(size)) return false;
    requireMosaicReGeneration();
    autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(true);
    return true;
}

void FixedGridCollage::copyCommonSettings(const Collage& other) {
    Collage::copyCommonSettings(other);
    // Spacing is taken only from another fixed grid, through setCellSpacing so it is bounded and
    // observed; other kinds of collage leave this one's spacing.
    if (const auto* grid = dynamic_cast<const FixedGridCollage*>(&other)) {
        setCellSpacing(grid->m_cellSpacing);
    }
}

void FixedGridCollage::mouseDownAtPictureLayer(const QPointF& pt, double width, double height,
                                               Qt::KeyboardModifiers modifiers, int clickCount) {
    setHandleBeingHeld(kNoHandle);
    const qint64 key = ptLiesIn(pt, width, height);
    // A press on no cell clears the picture selection.
    if (key < 0) {
        removeAllPictureSelections();
        return;
    }
    // Only a single click changes the selection.
    if (clickCount != 1) return;
    if (key == selectedImagePosition() && modifiers.testFlag(Qt::ControlModifier)) {
        removeAllPictureSelections();
        return;
    }
    removeAllTextSelections();
    setSelectedImagePosition(key);
    const auto position = picturePositionsDictionary().find(key);
    // One held tile, one cursor: a press whose release was lost does not stack another.
    if (position != picturePositionsDictionary().end() && !position->second.isEmpty() &&
        pushedCursorCount() == 0) {
        pushClosedHandCursor();
    }
}

void FixedGridCollage::mouseDraggedAtPictureLayer(const QPointF&, double, double,
                                                  Qt::KeyboardModifiers) {
    // Only marks the drag: drawTiles draws the held tile at the mouse, and the swap happens on
    // release.
    setDragging(true);
}

void FixedGridCollage::mouseUpAtPictureLayer(const QPointF& pt, double width, double height,
                                             Qt::KeyboardModifiers) {
    setDragging(false);
    const qint64 selected = selectedImagePosition();
    if (selected >= 0) {
        // Pops the closed hand of the press.
        popCursor();
        const qint64 drop = ptLiesIn(pt, width, height);
        auto& positions = picturePositionsDictionary();
        const auto from = positions.find(selected);
        const auto to = drop >= 0 ? positions.find(drop) : positions.end();
        // Needs a dragged cell holding a picture and a drop cell with an entry, which may itself
        // be empty, so a tile can move into an empty cell. Both cells' colour differences are then
        // recomputed and the selection follows the tile.
        if (drop != selected && from != positions.end() && !from->second.isEmpty() &&
            to != positions.end()) {
            Position moved = from->second;
            Position replaced = to->second;
            positions.insert_or_assign(selected, std::move(replaced));
            positions.insert_or_assign(drop, std::move(moved));
            updateRiersemmsaDiffForCell(selected);
            updateRiersemmsaDiffForCell(drop);
            setSelectedImagePosition(drop);
        }
    }
    setHandleBeingHeld(kNoHandle);
}

std::optional<CropSheetRequest> FixedGridCollage::cropSelected() const {
    const auto position = picturePositionsDictionary().find(selectedImagePosition());
    if (selectedImagePosition() < 0 || position == picturePositionsDictionary().end() ||
        position->second.isEmpty()) {
        return std::nullopt;
    }
    const QString& id = position->second.picture();
    CropSheetRequest request;
    request.image = getNsImage(id, true);
    // The crop window takes the tile's width-to-height ratio and locks it.
    request.widthToHeight = tileWidthToHeight();
    const auto crop = imagePanZoomDictionary().find(id);
    if (crop != imagePanZoomDictionary().end()) request.panZoom = crop->second;
    request.constrainWToHRatio = true;
    request.shape = tileOutlineShape();
    return request;
}

bool FixedGridCollage::cropSelectedTo(const PanZoomPos& panZoom) {
    const auto position = picturePositionsDictionary().find(selectedImagePosition());
    if (selectedImagePosition() < 0 || position == picturePositionsDictionary().end() ||
        position->second.isEmpty() || !isReadableCrop(panZoom)) {
        return false;
    }
    // Crops are kept per picture id, so every cell showing this picture takes the new crop; the
    // mosaic is then marked for regeneration.
    imagePanZoomDictionary().insert_or_assign(position->second.picture(), panZoom);
    setHasCroppedImageNeedsMosaicReGeneration(true);
    return true;
}

bool FixedGridCollage::isCellKey(qint64 key) const {
    return isValidCellKeyForLattice(key, m_rowCount, m_columnCount);
}

void FixedGridCollage::updateRiersemmsaDiffForCell(qint64 cellKey) {
    auto& positions = picturePositionsDictionary();
    const auto& cellInfos = backgroundImageAnalysisDict();
    // Without positions or cell analysis there is nothing to compare.
    if (positions.empty() || cellInfos.empty()) return;
    const auto position = positions.find(cellKey);
    if (position == positions.end() || position->second.isEmpty()) return;
    const auto cellInfo = cellInfos.find(cellKey);
    if (cellInfo == cellInfos.end()) return;
    std::optional<ImageRGBInfo> tileInfo = tileRecordFor(position->second.picture());
    if (!tileInfo) return;
    // A mirrored tile is compared through its mirrored colour record, matching what is drawn.
    if (position->second.mirror()) tileInfo = tileInfo->getMirrorImageRGBInfo();
    positions.at(cellKey).setImageRiersemmaDiffWithCell(
        cellInfo->second.diffWithRiersmaWhole(*tileInfo));
}

std::optional<ImageRGBInfo> FixedGridCollage::tileRecordFor(const QString& id) {
    auto& analysis = imageAnalysisDict();
    // Records are reused by id; a missing one is sampled from the picture with its face rectangle
    // and crop, then stored, the table being created first if there is none.
    if (analysis) {
        const auto known = analysis->find(id);
        if (known != analysis->end()) return known->second;
    }
    const QImage picture = getNsImage(id, false);
    // No picture, no record: the caller then leaves the cell's difference as it was.
    if (picture.isNull()) return std::nullopt;
    const auto face = faceRectsDictionary().find(id);
    const auto panZoom = imagePanZoomDictionary().find(id);
    const ImageRGBInfo info = sampleTilePicture(
        picture,
        face != faceRectsDictionary().end() ? std::optional<QRectF>(face->second) : std::nullopt,
        panZoom != imagePanZoomDictionary().end() ? std::optional<PanZoomPos>(panZoom->second)
                                                  : std::nullopt);
    if (!analysis) analysis.emplace();
    analysis->insert_or_assign(id, info);
    return info;
}

double FixedGridCollage::colorizationAlpha(double diff0, double colorizationLevel) {
    // Grows with diff0 relative to kBlackWhiteDistance and with the level, times 4, up to
    // kMaxColorizationAlpha. Example: a quarter of that distance at level 0.5 gives 0.25 x 0.5 x 4
    // = 0.5 before the cap.
    return std::min(kMaxColorizationAlpha, diff0 / kBlackWhiteDistance * colorizationLevel * 4.0);
}

namespace {

// Whether the band [bandBottom, bandTop] (drawing coordinates, its slack included) meets rect,
// the same test for drawing and for the stages of an export.
bool meetsBand(const QRectF& rect, double bandBottom, double bandTop) {
    // The rectangle runs upward from y to y + height; it misses only when it lies wholly below or
    // wholly above the band, and touching counts as meeting.
    return !(rect.y() + rect.height() < bandBottom || rect.y() > bandTop);
}

// The cells grouped by picture id, the groups in id order and each group's cells in the order
// they came: what a stable sort by id gives, but with one id lookup per distinct text in place of
// a string comparison per step of a sort of hundreds of thousands of cells. Equal ids mostly
// share their text, so a cell's id is first looked up by where its text is.
template <class Cell>
void groupByPicture(std::vector<Cell>& cells) {
    struct Text {
        const QChar* data;
        qsizetype size;
        // Texts compare by address and length, so equal ids stored apart are different texts; both
        // still reach one group through groupOfId.
        bool operator==(const Text&) const = default;
    };
    struct TextHash {
        std::size_t operator()(const Text& text) const {
            // The address hash mixed with the length.
            return std::hash<const void*>()(text.data) ^ std::size_t(text.size);
        }
    };
    std::unordered_map<Text, std::size_t, TextHash> groupOfText;
    std::map<QString, std::size_t> groupOfId;
    std::vector<std::size_t> groupOfCell(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const QString& id = cells[i].position->picture();
        const Text text{id.constData(), id.size()};
        auto found = groupOfText.find(text);
        if (found == groupOfText.end()) {
            // An unseen text looks up its id, creating a new group numbered in order of arrival
            // when the id itself is new.
            const std::size_t group = groupOfId.try_emplace(id, groupOfId.size()).first->second;
            found = groupOfText.emplace(text, group).first;
        }
        groupOfCell[i] = found->second;
    }
    // Each group's place in id order, then the cells counted into their groups' places.
    std::vector<std::size_t> rank(groupOfId.size());
    std::size_t next = 0;
    // groupOfId is a std::map, so iterating it visits ids in ascending order; rank turns arrival
    // numbers into that order.
    for (const auto& entry : groupOfId) rank[entry.second] = next++;
    std::vector<std::size_t> start(groupOfId.size() + 1, 0);
    for (const std::size_t group : groupOfCell) ++start[rank[group] + 1];
    // A counting sort: start[r + 1] counts the cells of group rank r, and the prefix sum makes
    // start[r] its first slot. Example: groups of 2, 3 and 1 cells start at 0, 2 and 5, ending at
    // 6.
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<Cell> grouped(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // Cells fill their group's slots in the order they came, which keeps each group in input
        // order.
        grouped[start[rank[groupOfCell[i]]]++] = cells[i];
    }
    cells.swap(grouped);
}

}  // namespace

// Limits the geometry's lookup to the selected cell, or to no cell when nothing is selected,
// whatever rectangle is asked about.
void FixedGridCollage::visitOnlyTheSelectedCell(TileGeometry& geometry) const {
    const qint64 selected = selectedImagePosition();
    geometry.keysMeeting = [selected](const QRectF&) {
        return selected >= 0 ? std::vector<std::pair<qint64, qint64>>{{selected, selected}}
                             : std::vector<std::pair<qint64, qint64>>{};
    };
}

std::optional<FixedGridCollage::TileGeometry> FixedGridCollage::tileGeometry(double, double,
                                                                             bool) const {
    // No geometry here, so recordExportStages defers to Collage.
    return std::nullopt;
}

void FixedGridCollage::recordExportStages(RenderPictureCache& cache, QSize canvas, int stageRows,
                                          int stageCount, int threadCount) const {
    const auto& positions = picturePositionsDictionary();
    const double width = canvas.width();
    const double height = canvas.height();
    const std::optional<TileGeometry> geometry = tileGeometry(width, height, true);
    if (!geometry) {
        Collage::recordExportStages(cache, canvas, stageRows, stageCount, threadCount);
        return;
    }
    // No tiles, a mosaic awaiting regeneration or no stages leaves an empty stage list in the
    // cache.
    if (positions.empty() || needsMosaicReGeneration() || stageRows <= 0 || stageCount <= 0) {
        cache.setLastStages({});
        return;
    }
    // Stage k draws the band from row k x stageRows, as BandedCollageRender draws it.
    const auto meetsStage = [&](const QRectF& rect, int stage) {
        const double top = double(stage) * stageRows;
        const double rows = std::min(double(stageRows), height - top);
        // Stage k covers rows top to top + rows from the top, which in drawing coordinates, y up,
        // is height - top - rows to height - top, widened by the unit of slack drawTiles uses.
        // Example: height 1000 and stageRows 300 give stage 3 only 100 rows, spanning -1 to 101.
        return meetsBand(rect, height - (top + rows) - 1.0, height - top + 1.0);
    };
    // The last stage whose band meets rect, or -1: the stage of the rectangle's lower edge, or
    // its neighbour where the band's slack or rounding decides.
    const auto lastStageOf = [&](const QRectF& rect) {
        // A rectangle's lower edge is its lowest point and so lies in its last stage; fromTop
        // counts that edge from the canvas top.
        const double fromTop = height - rect.y();
        int stage =
            int(std::clamp(std::floor((fromTop + 1.0) / stageRows), 0.0, double(stageCount - 1)));
        while (stage + 1 < stageCount && meetsStage(rect, stage + 1)) ++stage;
        for (int step = 0; step < 3 && stage >= 0; ++step, --stage) {
            if (meetsStage(rect, stage)) return stage;
        }
        // -1 when none of the stages tried meets the rectangle.
        return -1;
    };

    // The cells in parts of about equal key ranges, each part on its own thread with its own
    // table of pictures; the tables merge by the latest stage, whatever the partition.
    const qint64 firstKey = positions.begin()->first;
    const qint64 lastKey = std::prev(positions.end())->first;
    // At most 64 parts, each run as its own task.
    const int parts = std::clamp(threadCount, 1, 64);
    std::vector<QHash<QString, int>> found(static_cast<std::size_t>(parts));
    parallelFor(std::size_t(parts), parts, [&](std::size_t part) {
        const auto boundary = [&](std::size_t i) {
            // The key range, not the cell count, is split evenly, in long double so the product
            // cannot overflow. Example: keys 0 to 99 in 4 parts start at 0, 25, 50 and 75.
            return firstKey + qint64((long double)(lastKey - firstKey + 1) * i / parts);
        };
        const auto from = positions.lower_bound(boundary(part));
        // The last part runs to the end so no key is lost to rounding.
        const auto to = part + 1 == std::size_t(parts) ? positions.end()
                                                       : positions.lower_bound(boundary(part + 1));
        QHash<QString, int>& last = found[part];
        for (auto it = from; it != to; ++it) {
            const auto& [key, position] = *it;
            if (position.isEmpty() || !isCellKey(key)) continue;
            const int stage = lastStageOf(geometry->rectOf(key));
            if (stage < 0) continue;
            const auto known = last.find(position.picture());
            if (known == last.end()) {
                // Each part keeps, per picture, the latest stage of any of its cells.
                last.insert(position.picture(), stage);
            } else {
                *known = std::max(*known, stage);
            }
        }
    });
    // A picture found in several parts is listed once per part, each with that part's latest
    // stage.
    std::vector<std::pair<QString, int>> lastStages;
    for (const QHash<QString, int>& part : found) {
        for (auto it = part.begin(); it != part.end(); ++it) lastStages.emplace_back(it.key(), *it);
    }
    cache.setLastStages(lastStages);
}

void FixedGridCollage::drawTiles(QPainter& painter, double width, double height, double yFrag,
                                 double heightOfFragment, bool actual, qint64 initialProgress,
                                 qint64 taskProgress, PVUpdateProgress* updater,
                                 RenderPictureCache* pictureCache,
                                 const TileGeometry& geometry) const {
    Q_UNUSED(width);
    const auto& positions = picturePositionsDictionary();
    const qint64 selected = selectedImagePosition();
    std::optional<QRectF> selectedRect;
    painter.save();

    // An empty mosaic or one awaiting regeneration draws no tiles and, since selectedRect is found
    // only here, no held tile either.
    if (!positions.empty() && !needsMosaicReGeneration()) {
        // The band in drawing coordinates, with a unit of slack on both sides.
        const double bandBottom = height - (yFrag + heightOfFragment) - 1.0;
        const double bandTop = height - yFrag + 1.0;
        // The held tile follows the mouse into bands its own cell does not reach.
        if (!actual && selected >= 0) {
            const auto held = positions.find(selected);
            if (held != positions.end() && !held->second.isEmpty() && isCellKey(selected)) {
                // Found in every band, whether or not the cell itself meets it.
                selectedRect = geometry.rectOf(selected);
            }
        }

        // The filled cells that meet the band and whatever the painter's clip leaves of it, in
        // key order: a band of a large mosaic visits only its own cells.
        struct Cell {
            qint64 key;
            const Position* position;
        };
        std::vector<Cell> cells;
        const auto consider = [&](qint64 key, const Position& position) {
            if (position.isEmpty() || !isCellKey(key)) return;
            cells.push_back(Cell{key, &position});
        };
        if (geometry.keysMeeting) {
            // The band across any width, narrowed to the clip's horizontal extent plus 2 units;
            // the std::max keeps the right side from falling below the left when the clip lies
            // beyond the area.
            QRectF area(QPointF(-1.0e9, std::min(bandBottom, bandTop)),
                        QPointF(1.0e9, std::max(bandBottom, bandTop)));
            if (painter.hasClipping()) {
                const QRectF clip = painter.clipBoundingRect().adjusted(-2.0, -2.0, 2.0, 2.0);
                area.setLeft(std::max(area.left(), clip.left()));
                area.setRight(std::max(area.left(), std::min(area.right(), clip.right())));
            }
            // keysMeeting gives inclusive key ranges, each walked through the ordered positions
            // map.
            for (const auto& [first, last] : geometry.keysMeeting(area)) {
                for (auto it = positions.lower_bound(first);
                     it != positions.end() && it->first <= last; ++it) {
                    consider(it->first, it->second);
                }
            }
        } else {
            // Without keysMeeting every cell is taken, and the band test below skips those
            // outside.
            for (const auto& [key, position] : positions) consider(key, position);
        }
        // Groups of one picture in picture-id order, each listing its cells in key order (keys
        // of lattice cells sort in lattice order). Equal ids mostly share their text.
        const auto idLess = [](const QString& a, const QString& b) {
            // Ids sharing one text are equal, which spares the string comparison in the common
            // case.
            return a.constData() != b.constData() && a < b;
        };
        groupByPicture(cells);

        // Tiles with an outline are cut out pixel by pixel where the painter allows it.
        std::optional<MaskedTileCanvas> canvas;
        // The canvas is used only for outlined tiles, and only where MaskedTileCanvas can draw on
        // this painter; otherwise each tile is clipped by its path or rectangle.
        if (geometry.maskedOutline != MaskedOutline::None && MaskedTileCanvas::canDrawOn(painter)) {
            canvas.emplace();
        }
        // Whether the tile of neighbour comes later in the drawing than that of key: of the whole
        // mosaic's drawing order, whether or not this band draws it.
        const auto drawnAfter = [&](qint64 neighbour, qint64 key, const QString& id) {
            const auto other = positions.find(neighbour);
            if (other == positions.end() || other->second.isEmpty() || !isCellKey(neighbour)) {
                return false;
            }
            const QString& otherId = other->second.picture();
            if (idLess(id, otherId)) return true;
            // The whole drawing order: ascending id first, then ascending key within one id.
            return !idLess(otherId, id) && neighbour > key;
        };
        std::vector<CellCoverage::Edge> edges;
        const auto coverageOf = [&](qint64 key, const QString& id, const QRectF& rect,
                                    const QTransform& toDevice) {
            if (geometry.maskedOutline == MaskedOutline::Oval) {
                return CellCoverage::ellipse(toDevice.mapRect(rect));
            }
            QList<QPointF> vertices = geometry.verticesOf(key);
            for (QPointF& vertex : vertices) vertex = toDevice.map(vertex);
            // Every edge starts smooth; an edge shared with a tile drawn later is marked Covering.
            edges.assign(std::size_t(vertices.size()), CellCoverage::Edge::Smooth);
            if (geometry.neighbourAcross) {
                for (int edge = 0; edge < int(vertices.size()); ++edge) {
                    const qint64 neighbour = geometry.neighbourAcross(key, edge);
                    if (neighbour >= 0 && drawnAfter(neighbour, key, id)) {
                        edges[std::size_t(edge)] = CellCoverage::Edge::Covering;
                    }
                }
            }
            return CellCoverage::polygon(vertices, edges);
        };

        // Progress only in the actual rendering with an updater, running from initialProgress over
        // taskProgress by cells visited, those the band test skips included.
        const bool reportProgress = actual && updater;
        const double cellCount = double(cells.size());
        qint64 visited = 0;
        qint64 lastReported = -1;

        for (std::size_t group = 0; group < cells.size();) {
            const QString& id = cells[group].position->picture();
            std::size_t groupEnd = group + 1;
            // The cells are grouped by id, so a group runs while the ids are equal.
            while (groupEnd < cells.size() && !idLess(id, cells[groupEnd].position->picture())) {
                ++groupEnd;
            }
            const auto panZoomIt = imagePanZoomDictionary().find(id);
            const std::optional<PanZoomPos> panZoom =
                panZoomIt != imagePanZoomDictionary().end()
                    ? std::optional<PanZoomPos>(panZoomIt->second)
                    : std::nullopt;
            const auto faceIt = faceRectsDictionary().find(id);
            const QRectF faceRect =
                faceIt != faceRectsDictionary().end() ? faceIt->second : QRectF();
            // Fetched at the group's first cell that meets the band and reused for the rest; with
            // retryMissingPicture a null result is fetched again at the next cell and the cell is
            // skipped.
            QImage picture;
            bool fetched = false;

            for (std::size_t index = group; index < groupEnd; ++index) {
                const qint64 key = cells[index].key;
                if (reportProgress) {
                    const qint64 percent =
                        qint64(double(visited) / cellCount * double(taskProgress) +
                               double(initialProgress));
                    // Only news: a band may visit many cells.
                    if (percent != lastReported) updater->updateProgress(percent, false);
                    lastReported = percent;
                    ++visited;
                }
                const QRectF rect = geometry.rectOf(key);
                if (!meetsBand(rect, bandBottom, bandTop)) continue;
                QPainter* tilePainter = nullptr;
                if (canvas) {
                    tilePainter = canvas->begin(painter, rect);
                    // A null painter means the canvas declines this cell, which is skipped.
                    if (!tilePainter) continue;
                }
                if (!fetched || (geometry.retryMissingPicture && picture.isNull())) {
                    // Sized to the rectangle of the cell that fetched it; the group's other cells
                    // reuse it whatever their size.
                    picture = getPictureForDrawing(id, actual, rect.size(), pictureCache);
                    fetched = true;
                }
                if (geometry.retryMissingPicture && picture.isNull()) continue;
                const Position& position = *cells[index].position;
                // Only a clip and the selection's frame need the outline as a path: a tile cut
                // out on the canvas never builds it.
                std::optional<std::optional<QPainterPath>> outlineOnce;
                const auto outline = [&]() -> const std::optional<QPainterPath>& {
                    if (!outlineOnce) outlineOnce = geometry.outlineOf(key);
                    return *outlineOnce;
                };
                const auto clip = [&] {
                    if (outline()) {
                        painter.setClipPath(*outline(), Qt::IntersectClip);
                    } else {
                        painter.setClipRect(rect, Qt::IntersectClip);
                    }
                };
                const auto drawTile = [&](QPainter& on) {
                    // Only the transform changes here, and it alone is put back.
                    const QTransform transform = on.worldTransform();
                    // A mirror flips about the cell's vertical centre line: move to its right
                    // edge, then scale x by -1.
                    on.translate(rect.x(), rect.y());
                    if (position.mirror()) {
                        on.translate(rect.width(), 0.0);
                        on.scale(-1.0, 1.0);
                    }
                    const QRectF local(0.0, 0.0, rect.width(), rect.height());
                    if (!picture.isNull()) {
                        PicturePlacement::drawNSImage1(on, picture, local, panZoom, faceRect, 1.0);
                    }
                    // A tile that matches its cell badly is tinted towards the cell's colour. A
                    // cell without a record has no colour to tint towards.
                    const auto& diff = position.imageRiersemmaDiffWithCell();
                    const auto cellInfo = backgroundImageAnalysisDict().find(key);
                    // Tinted only when the tile has a difference and the cell has a colour record.
                    if (diff && !diff->empty() && cellInfo != backgroundImageAnalysisDict().end()) {
                        const double alpha = colorizationAlpha(diff->front(), colorizationLevel());
                        if (alpha > 0.0) {
                            const auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
                            const ImageRGBInfo& info = cellInfo->second;
                            on.fillRect(local,
                                        QColor::fromRgbF(float(unit(info.r)), float(unit(info.g)),
                                                         float(unit(info.b)), float(alpha)));
                        }
                    }
                    on.setWorldTransform(transform);
                };

                if (tilePainter) {
                    drawTile(*tilePainter);
                    // The coverage, in the canvas's device pixels, tells finish which pixels of
                    // the tile to keep.
                    canvas->finish(painter, coverageOf(key, id, rect, canvas->deviceTransform()));
                } else {
                    // save and restore keep this tile's clip from reaching the next one.
                    painter.save();
                    clip();
                    drawTile(painter);
                    painter.restore();
                }

                if (!actual && key == selected) {
                    // The clip keeps the inner half of each stroke: the white stroke of 6 and
                    // the blue one of 4 leave a frame inside the cell's outline.
                    painter.save();
                    clip();
                    QPainterPath frame;
                    if (outline()) {
                        frame = *outline();
                    } else {
                        frame.addRect(rect);
                    }
                    painter.strokePath(frame, QPen(Qt::white, 6.0));
                    painter.strokePath(frame, QPen(QColor(0, 0, 255), 4.0));
                    painter.restore();
                }
            }
            group = groupEnd;
        }
    }
    painter.restore();

    // The held tile follows the mouse, as a rectangle.
    if (!actual && dragging() && selectedRect) {
        const auto position = positions.find(selected);
        if (position != positions.end() && !position->second.isEmpty()) {
            const QString& id = position->second.picture();
            const QImage picture =
                getPictureForDrawing(id, false, selectedRect->size(), pictureCache);
            const auto panZoomIt = imagePanZoomDictionary().find(id);
            const auto faceIt = faceRectsDictionary().find(id);
            PicturePlacement::drawNSImage1(
                painter, picture, selectedRect->translated(currentLocation() - initialLocation()),
                panZoomIt != imagePanZoomDictionary().end()
                    ? std::optional<PanZoomPos>(panZoomIt->second)
                    : std::nullopt,
                faceIt != faceRectsDictionary().end() ? faceIt->second : QRectF(), 0.7);
        }
    }
}

}  // namespace quillon
