#pragma once

#include <QFont>
#include <QPainterPath>
#include <QSizeF>
#include <QString>
#include <QTextLayout>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace quillon {

// The lines of one text item as the text overlay measures and draws them.
//
// The font's point size counts in layout units: the font is resolved at 72 dots per inch, so a
// point is one unit whatever device draws it, and without hinting, so that measures scale with the
// font size. Lines break at line breaks and, given a wrap width, between words (inside a word that
// is too long for a line). Shaping happens once; layOut may then be called for any number of
// widths, which is what fitting a box to its text needs.
class TextBlockLayout {
public:
    // Widths beyond this many units lay out as unbounded; it keeps them inside the range of the
    // layout engine's fixed-point numbers.
    static constexpr double kMaxWrapWidth = 1.0e6;

    // alignment as TextDrawingAttributes::alignment.
    TextBlockLayout(const QString& content, const QFont& font, qint64 alignment);
    TextBlockLayout(const TextBlockLayout&) = delete;
    TextBlockLayout& operator=(const TextBlockLayout&) = delete;

    // Lays the lines out for a box wrapWidth units wide (negative counts as 0), or unbounded when
    // none. Returns the size the lines take: the widest line's width (the wrap width is the
    // caller's to keep) and the height of all lines, leading included. Empty content takes
    // no room.
    QSizeF layOut(std::optional<double> wrapWidth);
    QSizeF size() const { return m_size; }

    // The glyph outlines of the laid-out lines, origin at the block's top left, y downwards,
    // aligned within the wrap width (unbounded: within the widest line).
    QPainterPath glyphPath() const;

    // Where each laid-out line's glyphs lie, for underline and strikethrough.
    struct LineExtent {
        double left = 0.0;
        double right = 0.0;
        double baseline = 0.0;
    };
    std::vector<LineExtent> lineExtents() const;

    // The font as resolved for layout.
    const QFont& layoutFont() const { return m_font; }

private:
    // Creates the lines for lineWidth with the given wrapping; returns the widest line's width.
    double createLines(double lineWidth, bool wrap);

    QFont m_font;
    QTextLayout m_layout;
    bool m_empty = true;
    QSizeF m_size{0.0, 0.0};
};

}  // namespace quillon
