/*
 * Reduces a picture as it streams in. blockFor and memoryNeeded size a reducer before it is made.
 * The constructor allocates the result and, unless rows are copied unchanged, four 64-bit sums
 * (red, green, blue, alpha) per reduced pixel: one reduced row of them for top-down rows, the
 * whole reduced picture for any order. Top-down rows are averaged into the result each time a
 * block row completes; pixels in any order are only summed, and take averages them. add and
 * average share that four-sum layout.
 */
#include "document/blockreducer.h"

#include "base/programmererror.h"

#include <algorithm>
#include <cmath>

namespace quillon {

namespace {

// Rounds up: divideUp(10, 4) = 3, so a 10-pixel side in blocks of 4 gives 3 reduced pixels, the
// last covering only 2.
int divideUp(qint64 value, qint64 divisor) { return int((value + divisor - 1) / divisor); }

}  // namespace

int BlockReducer::blockFor(QSize source, QSize target, Order order) {
    int block = 1;
    if (target.width() > 0 && target.height() > 0) {
        // Integer division floors, so neither reduced side falls below the target: source 1000x600
        // with target 300x300 gives min(3, 2) = 2 and a reduced 500x300.
        block = int(std::min(source.width() / target.width(), source.height() / target.height()));
    }
    block = std::clamp(block, 1, maximumBlock);
    if (order == Order::Any) {
        // Each step recomputes the reduced size and stops once four sums per reduced pixel fit the
        // byte limit, or at maximumBlock.
        while (block < maximumBlock && qint64(4) * sizeof(quint64) *
                                               reducedSize(source, block).width() *
                                               reducedSize(source, block).height() >
                                           maximumAnyOrderSums) {
            ++block;
        }
    }
    return block;
}

QSize BlockReducer::reducedSize(QSize source, int block) {
    return QSize(divideUp(source.width(), block), divideUp(source.height(), block));
}

qint64 BlockReducer::memoryNeeded(QSize source, int block, Order order) {
    const QSize reduced = reducedSize(source, block);
    const qint64 pixels = qint64(reduced.width()) * reduced.height();
    // Top-down rows need sums for one reduced row only.
    const qint64 sumPixels = order == Order::Any ? pixels : reduced.width();
    // Four bytes per result pixel plus four quint64 sums per summed pixel.
    return pixels * 4 + sumPixels * 4 * qint64(sizeof(quint64));
}

BlockReducer::BlockReducer(QSize source, int block, Order order, bool hasAlpha)
    : m_source(source),
      m_block(block),
      m_order(order),
      m_hasAlpha(hasAlpha),
      m_reduced(reducedSize(source, block)) {
    if (source.isEmpty() || block < 1 || block > maximumBlock) {
        throw ProgrammerError("a block reducer without pixels or with an impossible block");
    }
    // Rows kept as they are keep their straight alpha, as a whole decode gives them.
    const bool copied = block == 1 && order == Order::TopDown;
    m_result = QImage(m_reduced, !hasAlpha ? QImage::Format_RGB32
                                 : copied  ? QImage::Format_ARGB32
                                           : QImage::Format_ARGB32_Premultiplied);
    // When the image could not be allocated, addRow, addPixels and take still check their
    // arguments but otherwise do nothing.
    if (m_result.isNull()) return;
    // A block of 1 taken top down writes rows straight into the result, so it needs no sums.
    if (block > 1 || order == Order::Any) {
        const qint64 sumPixels = order == Order::Any
                                     ? qint64(m_reduced.width()) * m_reduced.height()
                                     : m_reduced.width();
        m_sums.assign(static_cast<std::size_t>(sumPixels * 4), 0);
    }
    // Pixels a damaged picture never delivers stay black, as a decoder leaves them.
    if (order == Order::Any) m_result.fill(0);
}

void BlockReducer::add(quint64* sums, quint32 pixel) const {
    const quint32 red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
    if (!m_hasAlpha) {
        sums[0] += red;
        sums[1] += green;
        sums[2] += blue;
        return;
    }
    // Each colour is weighted by its alpha; one pixel adds at most 255 x 255, which 64-bit sums
    // hold over many pixels.
    const quint32 alpha = pixel >> 24;
    sums[0] += red * alpha;
    sums[1] += green * alpha;
    sums[2] += blue * alpha;
    sums[3] += alpha;
}

quint32 BlockReducer::average(const quint64* sums, quint64 count) const {
    if (!m_hasAlpha) {
        // Rounds half up: a sum of 5 over 2 pixels gives (5 + 1) / 2 = 3.
        const auto mean = [&](quint64 sum) { return int((sum + count / 2) / count); };
        return qRgb(mean(sums[0]), mean(sums[1]), mean(sums[2]));
    }
    // The colour sums carry colour x alpha per pixel: the premultiplied value is their average
    // divided by 255, rounded.
    const quint64 colourDivisor = count * 255;
    // Example: opaque red (255, alpha 255) and a transparent pixel give colour (65025 + 255) / 510
    // = 128 and alpha (255 + 1) / 2 = 128, which is full red at half opacity.
    const auto colour = [&](quint64 sum) { return int((sum + colourDivisor / 2) / colourDivisor); };
    const auto alpha = int((sums[3] + count / 2) / count);
    return qRgba(colour(sums[0]), colour(sums[1]), colour(sums[2]), alpha);
}

void BlockReducer::addRow(const quint32* pixels) {
    if (m_order != Order::TopDown || m_nextRow >= m_source.height()) {
        throw ProgrammerError("a row the block reducer does not expect");
    }
    if (m_result.isNull()) return;
    const int y = m_nextRow++;
    if (m_block == 1) {
        auto* line = reinterpret_cast<quint32*>(m_result.scanLine(y));
        for (int x = 0; x < m_source.width(); ++x) {
            // An opaque picture gets alpha forced to 0xFF, as Format_RGB32 expects.
            line[x] = m_hasAlpha ? pixels[x] : (pixels[x] | 0xFF000000u);
        }
        return;
    }
    // x runs on across blocks; the inner bound stops at the source width, so the last block may be
    // narrower.
    for (int block = 0, x = 0; block < m_reduced.width(); ++block) {
        quint64* sums = &m_sums[std::size_t(block) * 4];
        for (const int end = std::min(x + m_block, m_source.width()); x < end; ++x) {
            add(sums, pixels[x]);
        }
    }
    const int rowInBlock = y % m_block;
    // The last source row flushes a short bottom block: height 10 in blocks of 4 flushes at row 9
    // with rowInBlock 1, averaging over 2 rows.
    if (rowInBlock == m_block - 1 || y == m_source.height() - 1) {
        flushBlockRow(y / m_block, rowInBlock + 1);
    }
}

void BlockReducer::flushBlockRow(int reducedY, int rowsInBlock) {
    auto* line = reinterpret_cast<quint32*>(m_result.scanLine(reducedY));
    for (int x = 0; x < m_reduced.width(); ++x) {
        // The right-edge block counts only its real columns: width 10, block 4, x = 2 gives 2.
        const int columns = std::min(m_block, m_source.width() - x * m_block);
        quint64* sums = &m_sums[std::size_t(x) * 4];
        line[x] = average(sums, quint64(columns) * quint64(rowsInBlock));
        // Cleared so that the next block row starts from zero.
        std::fill(sums, sums + 4, 0);
    }
}

void BlockReducer::addPixels(int y, const quint32* pixels, int count, int firstX, int stepX) {
    if (m_order != Order::Any || y < 0 || y >= m_source.height() || firstX < 0 || stepX < 1 ||
        (count > 0 && firstX + qint64(count - 1) * stepX >= m_source.width())) {
        throw ProgrammerError("pixels the block reducer does not expect");
    }
    if (m_result.isNull()) return;
    quint64* row = &m_sums[std::size_t(y / m_block) * std::size_t(m_reduced.width()) * 4];
    for (int i = 0; i < count; ++i) {
        add(&row[std::size_t((firstX + i * stepX) / m_block) * 4], pixels[i]);
    }
}

QImage BlockReducer::take() {
    if (m_order == Order::Any && !m_result.isNull()) {
        for (int y = 0; y < m_reduced.height(); ++y) {
            // Rows this block covers; the bottom block may be shorter.
            const int rows = std::min(m_block, m_source.height() - y * m_block);
            auto* line = reinterpret_cast<quint32*>(m_result.scanLine(y));
            const quint64* sums = &m_sums[std::size_t(y) * std::size_t(m_reduced.width()) * 4];
            for (int x = 0; x < m_reduced.width(); ++x) {
                const int columns = std::min(m_block, m_source.width() - x * m_block);
                line[x] = average(&sums[std::size_t(x) * 4], quint64(columns) * quint64(rows));
            }
        }
    }
    // Releases the sums.
    m_sums = {};
    return std::move(m_result);
}

}  // namespace quillon
