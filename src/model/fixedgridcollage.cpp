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

}  // namespace quillon
