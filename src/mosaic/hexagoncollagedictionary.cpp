// The project dictionary entries of HexagonCollage, kept apart from the lattice.

#include "mosaic/hexagoncollage.h"

#include "model/valuecodecs.h"

namespace quillon {

namespace {

// The shape that reading dictionary gives: "hxexsh" when present, else the circle when the
// legacy flag "hexcirc" says so, else the flat hexagon. None when either entry is malformed or
// names a shape the engine cannot hold.
std::optional<qint64> shapeIn(const JsonObject& dictionary) {
    bool legacyCircle = false;
    if (const auto flag = dictionary.find(QStringLiteral("hexcirc")); flag != dictionary.end()) {
        const std::optional<bool> value = boolFromJson(flag->second);
        if (!value) return std::nullopt;
        legacyCircle = *value;
    }
    if (const auto shape = dictionary.find(QStringLiteral("hxexsh")); shape != dictionary.end()) {
        const std::optional<qint64> value = integerFromJson(shape->second);
        if (!value || !HexagonCollage::isSupportedShape(*value)) return std::nullopt;
        return value;
    }
    return legacyCircle ? HexagonPosition::HexShapeCircle : HexagonPosition::HexShapeFlatHexagon;
}

// The integer under key, or fallback when the key is absent; none when it is no number.
std::optional<qint64> integerOr(const JsonObject& dictionary, const QString& key, qint64 fallback) {
    const auto it = dictionary.find(key);
    if (it == dictionary.end()) return fallback;
    return integerFromJson(it->second);
}

}  // namespace

void HexagonCollage::addMyPropertiesTo(JsonObject& dictionary, bool actual,
                                       CellMaps cellMaps) const {
    FixedGridCollage::addMyPropertiesTo(dictionary, actual, cellMaps);
    dictionary.insert_or_assign(QStringLiteral("hxexsh"), m_shape);
}

bool HexagonCollage::isValidCellKeyForLattice(qint64 key, qint64 rows, qint64 columns) const {
    if (key < 0) return false;
    const qint64 row = getRowCountIndexFromDictPosIndex(key);
    const qint64 column = getColCountIndexFromDictPosIndex(key);
    return row <= rows + 1 && column <= columns + 1;
}

bool HexagonCollage::canReadMyPropertiesFrom(const JsonObject& dictionary) const {
    return FixedGridCollage::canReadMyPropertiesFrom(dictionary) && shapeIn(dictionary).has_value();
}

bool HexagonCollage::isReadableCellKey(qint64 key, const JsonObject& dictionary) const {
    if (!FixedGridCollage::isReadableCellKey(key, dictionary)) return false;
    const std::optional<qint64> shape = shapeIn(dictionary);
    const std::optional<qint64> rows = integerOr(dictionary, QStringLiteral("grc"), rowCount());
    const std::optional<qint64> columns =
        integerOr(dictionary, QStringLiteral("gcc"), columnCount());
    const std::optional<qint64> canvasWidth = integerOr(dictionary, QStringLiteral("w"), width());
    const std::optional<qint64> canvasHeight = integerOr(dictionary, QStringLiteral("h"), height());
    if (!shape || !rows || !columns || !canvasWidth || !canvasHeight) return false;
    return isCellOf({*rows, *columns, *shape, *canvasWidth, *canvasHeight},
                    getRowCountIndexFromDictPosIndex(key), getColCountIndexFromDictPosIndex(key));
}

Status HexagonCollage::setMyPropertiesFrom(const JsonObject& dictionary) {
    if (Status read = FixedGridCollage::setMyPropertiesFrom(dictionary); !read) return read;
    // Checked by canReadMyPropertiesFrom before anything changed.
    m_shape = *shapeIn(dictionary);
    return {};
}

void HexagonCollage::setMyPropertiesFromCollage(const Collage& other) {
    FixedGridCollage::setMyPropertiesFromCollage(other);
    m_shape = static_cast<const HexagonCollage&>(other).m_shape;
}

}  // namespace quillon
