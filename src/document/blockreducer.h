#pragma once

#include <QImage>
#include <QSize>
#include <QtGlobal>

#include <vector>

namespace quillon {

// Reduces a picture while it is being decoded, without ever holding it whole: each block of
// block x block source pixels becomes the average of its pixels (the blocks along the right and
// bottom edges may be narrower). Rows come either from the top down, as a sequential decoder
// gives them, and then only one row of sums is kept; or in any order, as the passes of an
// interlaced PNG give them, and then a sum is kept for every reduced pixel. Pixels are 32-bit
// 0xAARRGGBB with straight alpha; colours are averaged premultiplied, so that transparent pixels
// lend no colour. The result is Format_RGB32 for an opaque picture, else
// Format_ARGB32_Premultiplied, or Format_ARGB32 when rows come top down and are kept as they are
// (a block of 1). One reducer serves one picture on one thread.
class BlockReducer {
public:
    enum class Order { TopDown, Any };

    // No picture within the decoder's limits needs a larger block.
    static constexpr int maximumBlock = 65535;
    // The sums of a picture whose rows come in any order stay within this many bytes; the
    // blocks grow as needed (the caller then enlarges the result a little).
    static constexpr qint64 maximumAnyOrderSums = qint64(64) * 1024 * 1024;

    // The block that reduces source to no less than target on either side (1 when the source is
    // not larger), grown for Order::Any until its sums fit maximumAnyOrderSums.
    [[nodiscard]] static int blockFor(QSize source, QSize target, Order order);
    // The size a source comes to in blocks of block.
    [[nodiscard]] static QSize reducedSize(QSize source, int block);
    // What a reducer of these dimensions allocates, result included.
    [[nodiscard]] static qint64 memoryNeeded(QSize source, int block, Order order);

    BlockReducer(QSize source, int block, Order order, bool hasAlpha);

    // Order::TopDown: the next row, source.width() pixels.
    void addRow(const quint32* pixels);
    // Order::Any: count pixels of source row y, at columns firstX, firstX + stepX, ...
    void addPixels(int y, const quint32* pixels, int count, int firstX, int stepX);
    // The reduced picture; the reducer is spent.
    [[nodiscard]] QImage take();

private:
    void flushBlockRow(int reducedY, int rowsInBlock);
    void add(quint64* sums, quint32 pixel) const;
    [[nodiscard]] quint32 average(const quint64* sums, quint64 count) const;

    QSize m_source;
    int m_block;
    Order m_order;
    bool m_hasAlpha;
    QSize m_reduced;
    int m_nextRow = 0;
    std::vector<quint64> m_sums;
    QImage m_result;
};

}  // namespace quillon
