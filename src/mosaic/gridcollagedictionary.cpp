// The project dictionary entries of GridCollage, kept apart from the lattice and its drawing.

#include "mosaic/gridcollage.h"

#include "model/valuecodecs.h"

namespace quillon {

// Writes the inherited entries first and then the cell aspect under "cwbh"; insert_or_assign
// replaces any "cwbh" entry already in the dictionary.
void GridCollage::addMyPropertiesTo(JsonObject& dictionary, bool actual, CellMaps cellMaps) const {
    FixedGridCollage::addMyPropertiesTo(dictionary, actual, cellMaps);
    dictionary.insert_or_assign(QStringLiteral("cwbh"), m_cellWByH);
}

// A negative key is refused before it is decoded; otherwise the key is split into its row and
// column, and both must lie below the given counts.
bool GridCollage::isValidCellKeyForLattice(qint64 key, qint64 rows, qint64 columns) const {
    if (key < 0) return false;
    const qint64 row = getRowCountIndexFromDictPosIndex(key);
    const qint64 column = getColCountIndexFromDictPosIndex(key);
    return row < rows && column < columns;
}

// A missing "cwbh" entry is accepted, and the collage keeps its current aspect; a present one must
// read as a finite double within kMinCellWByH..kMaxCellWByH.
bool GridCollage::canReadMyPropertiesFrom(const JsonObject& dictionary) const {
    if (!FixedGridCollage::canReadMyPropertiesFrom(dictionary)) return false;
    const auto aspect = dictionary.find(QStringLiteral("cwbh"));
    if (aspect == dictionary.end()) return true;
    const std::optional<double> value = finiteDoubleFromJson(aspect->second);
    return value && *value >= kMinCellWByH && *value <= kMaxCellWByH;
}

Status GridCollage::setMyPropertiesFrom(const JsonObject& dictionary) {
    if (Status read = FixedGridCollage::setMyPropertiesFrom(dictionary); !read) return read;
    const auto aspect = dictionary.find(QStringLiteral("cwbh"));
    if (aspect != dictionary.end()) setCellWByH(aspect->second.toDouble());
    return {};
}

// other must be a GridCollage: the static_cast does not check its type.
void GridCollage::setMyPropertiesFromCollage(const Collage& other) {
    FixedGridCollage::setMyPropertiesFromCollage(other);
    setCellWByH(static_cast<const GridCollage&>(other).m_cellWByH);
}

}  // namespace quillon
