/*
 * Bounds what one mouse-gesture step changed on the canvas. The constructor picks the keys to
 * watch, the selected cell and the cell under the point, and snapshots the collage through
 * stateOf. changedRects snapshots again with the same keys and compares the two. It turns changed
 * cells and a moved held tile into rectangles through cellRect, which knows grid and hexagon
 * geometry only. Whatever it cannot bound makes it return none.
 */
#include "app/core/canvaseditdamage.h"

#include "model/collage.h"
#include "mosaic/gridcollage.h"
#include "mosaic/hexagoncollage.h"

#include <algorithm>

namespace quillon {

namespace {

// Beyond a tile's rectangle: a tenth of the tile and two units, which holds the engines' screen
// overlap of neighbours (2.5 %) and the rounding of the frame's pixels.
QRectF withMargin(const QRectF& rect) {
    // Example: a 40×30 tile gets a margin of 2 + 0.1 × 40 = 6 units on each side, growing it to
    // 52×42.
    const double margin = 2.0 + 0.1 * std::max(rect.width(), rect.height());
    return rect.adjusted(-margin, -margin, margin, margin);
}

}  // namespace

CanvasEditDamage::CanvasEditDamage(const Collage& collage, QSizeF zoomedSize, QPointF point)
    : m_zoomedSize(zoomedSize) {
    m_keys.push_back(collage.selectedImagePosition());
    m_keys.push_back(collage.ptLiesIn(point, zoomedSize.width(), zoomedSize.height()));
    // Negative keys mean no cell selected or none under the point and are dropped. A cell both
    // selected and under the point stays twice, which only repeats its rectangle.
    m_keys.erase(std::remove_if(m_keys.begin(), m_keys.end(), [](qint64 key) { return key < 0; }),
                 m_keys.end());
    // This snapshot must be taken before the collage hears the step; changedRects compares against
    // it.
    m_before = stateOf(collage, m_keys);
}

CanvasEditDamage::State CanvasEditDamage::stateOf(const Collage& collage,
                                                  const std::vector<qint64>& keys) {
    State state;
    state.selected = collage.selectedImagePosition();
    state.dragging = collage.dragging();
    // How far the held tile has moved from where it was lifted; changedRects shifts the tile's
    // cell rectangle by it.
    state.offset = collage.currentLocation() - collage.initialLocation();
    state.needsRegeneration = collage.needsMosaicReGeneration();
    state.cellCount = collage.picturePositionsDictionary().size();
    state.textCount = collage.textPositions().size();
    for (const qint64 key : keys) {
        const auto it = collage.picturePositionsDictionary().find(key);
        state.cells.emplace_back(key, it == collage.picturePositionsDictionary().end()
                                          ? std::nullopt
                                          : std::optional<Position>(it->second));
    }
    return state;
}

std::optional<std::vector<QRectF>> CanvasEditDamage::changedRects(const Collage& collage) const {
    const State after = stateOf(collage, m_keys);
    // A change in generation state or cell count, or any text before or after, may touch the whole
    // canvas, so no bound is given.
    if (after.needsRegeneration != m_before.needsRegeneration ||
        after.cellCount != m_before.cellCount || after.textCount != 0 || m_before.textCount != 0) {
        return std::nullopt;
    }
    // Before a generation the canvas shows the main picture and the lattice only.
    if (after.needsRegeneration) return std::vector<QRectF>();

    std::vector<qint64> cells;
    // A selection change redraws both the old and the new cell for the frame. A selection of -1 is
    // skipped by the key < 0 test below.
    if (after.selected != m_before.selected) {
        cells.push_back(m_before.selected);
        cells.push_back(after.selected);
    }
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        // after.cells lines up with m_keys because stateOf walks the same keys in order. A cell
        // whose Position changed, appeared or vanished is redrawn, as in a swap.
        if (after.cells[i].second != m_before.cells[i].second) cells.push_back(m_keys[i]);
    }
    std::vector<QRectF> rects;
    for (const qint64 key : cells) {
        if (key < 0) continue;
        const std::optional<QRectF> rect = cellRect(collage, key, m_zoomedSize);
        // One cell of unknown geometry makes the whole canvas stale.
        if (!rect) return std::nullopt;
        rects.push_back(*rect);
    }
    // The held tile, where it was drawn and where it is drawn now.
    const auto floating = [&](const State& state) { return state.dragging && state.selected >= 0; };
    // Lifting a tile adds only its rectangle after the step, shifted by its offset. Dropping it
    // adds only the one before. Moving it adds both.
    const bool floatingMoved = floating(m_before) != floating(after) ||
                               (floating(after) && (after.selected != m_before.selected ||
                                                    after.offset != m_before.offset));
    if (floatingMoved) {
        for (const State* state : {&m_before, &after}) {
            if (!floating(*state)) continue;
            const std::optional<QRectF> rect = cellRect(collage, state->selected, m_zoomedSize);
            if (!rect) return std::nullopt;
            rects.push_back(rect->translated(state->offset));
        }
    }
    return rects;
}

std::optional<QRectF> CanvasEditDamage::cellRect(const Collage& collage, qint64 key,
                                                 QSizeF zoomedSize) {
    const double width = zoomedSize.width();
    const double height = zoomedSize.height();
    if (const auto* grid = dynamic_cast<const GridCollage*>(&collage)) {
        const double spacing = grid->getCellSpacingWidthForCollageWidth(width, height);
        return withMargin(grid->getDrawRectForRow(
            grid->rowCount() - 1 - GridCollage::getRowCountIndexFromDictPosIndex(key),
            GridCollage::getColCountIndexFromDictPosIndex(key), spacing, width, height, false));
    }
    if (const auto* hexagon = dynamic_cast<const HexagonCollage*>(&collage)) {
        const HexagonPosition::Lattice lattice = hexagon->latticeFor(width, height);
        // The negated test also refuses a NaN side length; without a positive side there is no
        // geometry to bound.
        if (!(lattice.sideLength > 0.0)) return std::nullopt;
        const double spacing = hexagon->getCellSpacingWidthForCollageWidth(width, height);
        return withMargin(HexagonPosition::getPictureContainingRectSpacingWidth(
            spacing, 0.0, lattice, HexagonCollage::getRowCountIndexFromDictPosIndex(key),
            HexagonCollage::getColCountIndexFromDictPosIndex(key)));
    }
    return std::nullopt;
}

}  // namespace quillon
