#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QtGlobal>

#include <optional>

namespace quillon {

// The shadow a text item's glyphs cast: offset (canvas units, y upwards, not turned with the item)
// and blur radius (canvas units). Drawn in black at one third opacity.
struct TextShadow {
    QPointF offset;
    double blurRadius = 0.0;

    bool operator==(const TextShadow&) const = default;
};

// How a text item's glyphs look on a canvas of a given width. TextPosition refills everything but
// the decorations each time it measures or draws, for the canvas at hand; underline and
// strikethrough are the item's own choices (the font panel sets them) and stay as they are.
struct TextDrawingAttributes {
    // Paragraph alignment: 0 left, 1 right, 2 centre, 3 justified; anything else draws as left.
    qint64 alignment = 0;
    QColor foregroundColor;
    // Its point size counts in canvas units.
    QFont font;
    // A percentage of the point size: 0 fill only, above 0 outline only, below 0 fill and outline
    // of width |strokeWidth|.
    double strokeWidth = 0.0;
    QColor strokeColor;
    std::optional<TextShadow> shadow;

    // A style other than 0 draws the line; thick styles (bit 1) draw it twice as wide. Without
    // a colour the line takes the foreground colour.
    std::optional<qint64> underlineStyle;
    std::optional<QColor> underlineColor;
    std::optional<qint64> strikethroughStyle;
    std::optional<QColor> strikethroughColor;

    bool operator==(const TextDrawingAttributes&) const = default;
};

}  // namespace quillon
