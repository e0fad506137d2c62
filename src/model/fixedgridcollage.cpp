#include "model/fixedgridcollage.h"

#include "model/valuecodecs.h"

#include <algorithm>
#include <cmath>

namespace quillon {

void FixedGridCollage::setCellSpacing(double spacing) {
    const double bounded = std::isnan(spacing)
                               ? kMinCellSpacing
                               : std::clamp(spacing, kMinCellSpacing, kMaxCellSpacing);
    setObserved(m_cellSpacing, bounded, "cellSpacing");
}

QStringList FixedGridCollage::keysForValuesToObserveForUndo() const {
    QStringList keys = Collage::keysForValuesToObserveForUndo();
    keys.append(QStringLiteral("cellSpacing"));
    return keys;
}

void FixedGridCollage::addMyPropertiesTo(JsonObject& dictionary, bool actual) const {
    Collage::addMyPropertiesTo(dictionary, actual);
    dictionary.insert_or_assign(QStringLiteral("grc"), m_rowCount);
    dictionary.insert_or_assign(QStringLiteral("gcc"), m_columnCount);
    dictionary.insert_or_assign(QStringLiteral("cllspa"), m_cellSpacing);
}

bool FixedGridCollage::isReadableLatticeSize(qint64 rows, qint64 columns) const {
    return rows >= 1 && columns >= 1 && rows <= kMaxReadableCellCount &&
           columns <= kMaxReadableCellCount / rows;
}

bool FixedGridCollage::isValidCellKeyForLattice(qint64 key, qint64 rows, qint64 columns) const {
    return key >= 0 && key < rows * columns;
}

std::optional<std::pair<qint64, qint64>> FixedGridCollage::latticeCountsIn(
    const JsonObject& dictionary) const {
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
    if (present && !isReadableLatticeSize(counts[0], counts[1])) return std::nullopt;
    return std::pair{counts[0], counts[1]};
}

bool FixedGridCollage::canReadMyPropertiesFrom(const JsonObject& dictionary) const {
    if (!Collage::canReadMyPropertiesFrom(dictionary)) return false;
    if (!latticeCountsIn(dictionary)) return false;
    const auto spacing = dictionary.find(QStringLiteral("cllspa"));
    return spacing == dictionary.end() || finiteDoubleFromJson(spacing->second).has_value();
}

bool FixedGridCollage::isReadableCellKey(qint64 key, const JsonObject& dictionary) const {
    if (!Collage::isReadableCellKey(key, dictionary)) return false;
    const auto counts = latticeCountsIn(dictionary);
    return counts && isValidCellKeyForLattice(key, counts->first, counts->second);
}

Status FixedGridCollage::setMyPropertiesFrom(const JsonObject& dictionary) {
    if (Status read = Collage::setMyPropertiesFrom(dictionary); !read) return read;
    // Checked by canReadMyPropertiesFrom before anything changed.
    if (const auto rows = dictionary.find(QStringLiteral("grc")); rows != dictionary.end()) {
        setRowCount(rows->second.toInteger());
    }
    if (const auto columns = dictionary.find(QStringLiteral("gcc")); columns != dictionary.end()) {
        setColumnCount(columns->second.toInteger());
    }
    const auto spacing = dictionary.find(QStringLiteral("cllspa"));
    if (spacing != dictionary.end()) {
        m_cellSpacing = std::clamp(spacing->second.toDouble(), kMinCellSpacing, kMaxCellSpacing);
    }
    return {};
}

void FixedGridCollage::setOrientation(qint64 orientation) {
    removeAllSelections();
    if ((orientation == 1 && height() < width()) || (orientation == 0 && height() > width())) {
        const qint64 oldWidth = width();
        setWidth(height());
        setHeight(oldWidth);
        autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(true);
        requireMosaicReGeneration();
    }
}

bool FixedGridCollage::setCollageSizeTo(const PVCollageSize& size) {
    if (!Collage::setCollageSizeTo(size)) return false;
    requireMosaicReGeneration();
    autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(true);
    return true;
}

void FixedGridCollage::copyCommonSettings(const Collage& other) {
    Collage::copyCommonSettings(other);
    if (const auto* grid = dynamic_cast<const FixedGridCollage*>(&other)) {
        setCellSpacing(grid->m_cellSpacing);
    }
}

void FixedGridCollage::mouseDownAtPictureLayer(const QPointF& pt, double width, double height,
                                               Qt::KeyboardModifiers modifiers, int clickCount) {
    setHandleBeingHeld(kNoHandle);
    const qint64 key = ptLiesIn(pt, width, height);
    if (key < 0) {
        removeAllPictureSelections();
        return;
    }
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
    setDragging(true);
}

void FixedGridCollage::mouseUpAtPictureLayer(const QPointF& pt, double width, double height,
                                             Qt::KeyboardModifiers) {
    setDragging(false);
    const qint64 selected = selectedImagePosition();
    if (selected >= 0) {
        popCursor();
        const qint64 drop = ptLiesIn(pt, width, height);
        auto& positions = picturePositionsDictionary();
        const auto from = positions.find(selected);
        const auto to = drop >= 0 ? positions.find(drop) : positions.end();
        if (drop != selected && from != positions.end() && !from->second.isEmpty() &&
            to != positions.end()) {
            std::swap(from->second, to->second);
            updateRiersemmsaDiffForCell(selected);
            updateRiersemmsaDiffForCell(drop);
            setSelectedImagePosition(drop);
        }
    }
    setHandleBeingHeld(kNoHandle);
}

void FixedGridCollage::updateRiersemmsaDiffForCell(qint64 cellKey) {
    auto& positions = picturePositionsDictionary();
    const auto& cellInfos = backgroundImageAnalysisDict();
    if (positions.empty() || cellInfos.empty()) return;
    const auto position = positions.find(cellKey);
    if (position == positions.end() || position->second.isEmpty()) return;
    const auto cellInfo = cellInfos.find(cellKey);
    if (cellInfo == cellInfos.end()) return;
    std::optional<ImageRGBInfo> tileInfo = tileRecordFor(position->second.picture());
    if (!tileInfo) return;
    if (position->second.mirror()) tileInfo = tileInfo->getMirrorImageRGBInfo();
    const std::array<double, 14> diff = cellInfo->second.diffWithRiersmaWhole(*tileInfo);
    position->second.setImageRiersemmaDiffWithCell(std::vector<double>(diff.begin(), diff.end()));
}

std::optional<ImageRGBInfo> FixedGridCollage::tileRecordFor(const QString& id) {
    auto& analysis = imageAnalysisDict();
    if (analysis) {
        const auto known = analysis->find(id);
        if (known != analysis->end()) return known->second;
    }
    const QImage picture = getNsImage(id, false);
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

}  // namespace quillon
