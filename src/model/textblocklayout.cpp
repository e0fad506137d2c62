/*
 * Lays out a block of plain text with QTextLayout in a font resolved at 72 dots per inch, so that
 * layout units equal points. It then answers the block's size, its glyph outlines as one path, and
 * each line's horizontal extent and baseline. The constructor prepares the text and alignment
 * once; layOut creates the lines that glyphPath and lineExtents later read, so those two reflect
 * the most recent layOut.
 */
#include "model/textblocklayout.h"

#include <QGlyphRun>
#include <QImage>
#include <QRawFont>
#include <QTextOption>

#include <algorithm>

namespace quillon {

namespace {

// The layout engine breaks lines only at the line separator; every kind of line break in the
// content becomes one.
QString withLineSeparators(QString text) {
    // Replacing the two-character pair first turns it into one break rather than two.
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    for (const QChar breakCharacter :
         {QChar(u'\n'), QChar(u'\r'), QChar(QChar::ParagraphSeparator)})
        text.replace(breakCharacter, QChar::LineSeparator);
    return text;
}

// font at 72 dots per inch, so that its point size is its size in layout units, and unhinted.
QFont layoutFontFor(const QFont& font) {
    // The 1 x 1 image only carries the resolution the font is resolved against.
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    // 72 dots per inch expressed in dots per metre, which is what QImage stores.
    const int dotsPerMeter = qRound(72.0 / 0.0254);
    device.setDotsPerMeterX(dotsPerMeter);
    device.setDotsPerMeterY(dotsPerMeter);
    QFont resolved(font, &device);
    resolved.setHintingPreference(QFont::PreferNoHinting);
    return resolved;
}

Qt::Alignment qtAlignment(qint64 alignment) {
    switch (alignment) {
        case 1:
            return Qt::AlignRight;
        case 2:
            return Qt::AlignHCenter;
        case 3:
            return Qt::AlignJustify;
        // Any unknown code falls back to left alignment.
        default:
            return Qt::AlignLeft;
    }
}

}  // namespace

TextBlockLayout::TextBlockLayout(const QString& content, const QFont& font, qint64 alignment)
    : m_font(layoutFontFor(font)),
      m_layout(withLineSeparators(content), m_font),
      m_empty(content.isEmpty()) {
    m_layout.setTextOption(QTextOption(qtAlignment(alignment)));
    m_layout.setCacheEnabled(true);
}

double TextBlockLayout::createLines(double lineWidth, bool wrap) {
    QTextOption option = m_layout.textOption();
    const QTextOption::WrapMode mode =
        wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap;
    // The text option is reset only when the wrap mode actually changes.
    if (option.wrapMode() != mode) {
        option.setWrapMode(mode);
        m_layout.setTextOption(option);
    }
    double y = 0.0;
    double widest = 0.0;
    m_layout.beginLayout();
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        // With the leading included in each line's height, stacking lines at y advances by the
        // leading as well.
        line.setLeadingIncluded(true);
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0.0, y));
        y += line.height();
        // The widest line is measured by its text's own width, not by lineWidth.
        widest = std::max(widest, line.naturalTextWidth());
    }
    m_layout.endLayout();
    // The width reported is that of the widest text, not the line width used for layout.
    m_size = QSizeF(widest, y);
    return widest;
}

QSizeF TextBlockLayout::layOut(std::optional<double> wrapWidth) {
    // Empty content answers a zero size without laying anything out.
    if (m_empty) {
        m_size = QSizeF(0.0, 0.0);
        return m_size;
    }
    // A wrap width at or beyond kMaxWrapWidth counts as no wrapping, and a negative one is clamped
    // to 0.
    if (wrapWidth && *wrapWidth < kMaxWrapWidth) {
        createLines(std::max(0.0, *wrapWidth), true);
        return m_size;
    }
    // The first pass is unwrapped in the widest possible lines, only to measure the widest text.
    const double widest = createLines(kMaxWrapWidth, false);
    // Alignment works within the line width: the lines are set again in the widest one's.
    if (!(m_layout.textOption().alignment() & Qt::AlignLeft)) createLines(widest, false);
    return m_size;
}

QPainterPath TextBlockLayout::glyphPath() const {
    QPainterPath path;
    // WindingFill keeps overlapping glyph contours filled where they overlap.
    path.setFillRule(Qt::WindingFill);
    if (m_empty) return path;
    for (const QGlyphRun& run : m_layout.glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        // Glyphs are paired with positions only as far as both lists reach.
        for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
            path.addPath(font.pathForGlyph(indexes[i]).translated(positions[i]));
        }
    }
    return path;
}

std::vector<TextBlockLayout::LineExtent> TextBlockLayout::lineExtents() const {
    std::vector<LineExtent> extents;
    if (m_empty) return extents;
    for (int i = 0; i < m_layout.lineCount(); ++i) {
        const QTextLine line = m_layout.lineAt(i);
        // The text's own left and right edges, which move with the alignment within the line
        // width.
        const QRectF covered = line.naturalTextRect();
        // With the leading included it lies above the line's glyphs.
        extents.push_back(
            {covered.left(), covered.right(), line.y() + line.height() - line.descent()});
    }
    return extents;
}

}  // namespace quillon
