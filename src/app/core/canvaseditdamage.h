#pragma once

#include "model/position.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

namespace quillon {

class Collage;

// Where one step of a mouse gesture changed what the canvas shows of a collage: taken before
// the collage hears the step, asked after it. A step may select or deselect a cell, lift the
// selected tile and move it with the mouse, or swap two tiles; everything else it might change
// (the cells as a whole, the generation state, the text layer) makes the whole canvas stale.
class CanvasEditDamage {
public:
    // Records what the canvas shows of the collage's editing state on a canvas of zoomedSize
    // (drawing coordinates of the zoomed collage), and of the cell under point there.
    CanvasEditDamage(const Collage& collage, QSizeF zoomedSize, QPointF point);

    // The rectangles (drawing coordinates of the zoomed collage) outside which nothing the
    // canvas shows changed since the record; empty when nothing did. None when the change
    // cannot be bounded so, or for an engine whose cell geometry is not known here: then the
    // whole canvas is stale.
    std::optional<std::vector<QRectF>> changedRects(const Collage& collage) const;

    // The rectangle that the tile of cell key covers on a canvas of zoomedSize, with a margin
    // for what the engines draw beyond a cell (the overlap of neighbouring tiles on screen, the
    // selection frame, rounding). None for an engine whose geometry is not known here.
    static std::optional<QRectF> cellRect(const Collage& collage, qint64 key, QSizeF zoomedSize);

private:
    struct State {
        qint64 selected = -1;
        bool dragging = false;
        QPointF offset;
        bool needsRegeneration = true;
        std::size_t cellCount = 0;
        std::size_t textCount = 0;
        std::vector<std::pair<qint64, std::optional<Position>>> cells;
    };
    static State stateOf(const Collage& collage, const std::vector<qint64>& keys);

    QSizeF m_zoomedSize;
    std::vector<qint64> m_keys;
    State m_before;
};

}  // namespace quillon
