/*
 * Reads a PDF as Latin-1 text and finds each page object's MediaBox with a regular expression.
 * Width is x2 - x1 and height is y2 - y1, so [0 0 612 792] gives 612 × 792. A file that cannot be
 * opened gives an empty list.
 */
#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>

#include <vector>

namespace quillon::testing {

// The page sizes of a PDF file, in points, as its page objects give them.
inline std::vector<QSizeF> pdfPageSizes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString pdf = QString::fromLatin1(file.readAll());
    std::vector<QSizeF> pages;
    // \b keeps /Pages from matching. [^>]*? keeps the MediaBox inside the same dictionary and
    // after /Type, so boxes written before /Type, inherited from a parent, or inside compressed
    // streams are not found.
    static const QRegularExpression page(
        QStringLiteral("/Type\\s*/Page\\b[^>]*?/MediaBox\\s*\\[\\s*([-\\d.]+)\\s+([-\\d.]+)\\s+"
                       "([-\\d.]+)\\s+([-\\d.]+)\\s*\\]"));
    for (auto match = page.globalMatch(pdf); match.hasNext();) {
        const auto m = match.next();
        pages.emplace_back(m.captured(3).toDouble() - m.captured(1).toDouble(),
                           m.captured(4).toDouble() - m.captured(2).toDouble());
    }
    return pages;
}

}  // namespace quillon::testing
