#pragma once

#include <QSharedData>
#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quillon {

// Records by cell key, in key order, as a std::map holds them, but stored in blocks of one
// lattice row (the keys that share key / kRowStride) that copies share until one of them writes.
// A copy of a whole mosaic's cells (an undo snapshot, the copy an export draws from) thus costs
// one pointer per row, and a change afterwards copies only the rows it touches: a step of undo
// costs what its command changed, not what the mosaic holds. A row keeps its records side by side
// in key order, so that a record costs its key and itself and nothing more: millions of cells
// are held without a tree node and an allocation each.
//
// Reading is std::map's const interface. Writing goes through operator[], at, insert_or_assign,
// emplace, emplace_hint, erase and clear, each of which first gives the row it changes a copy of
// its own when another map shares it; there is no iterator to write through. A reference that
// operator[] or at hands out is to this map's own row, and stays valid until the map is written
// again or copied: write through it before anything else, never after. Records that come in key
// order (emplace_hint at the end, or a std::map's records) fill each row to its exact size.
//
// Threads: as std::map, plus this: copies on different threads may be read and written at the
// same time, since a shared row is never written.
template <class T>
class CellMap {
public:
    using key_type = qint64;
    using mapped_type = T;
    // The key is not const, unlike std::map's: records move within their row as others come
    // and go. Nothing writes through what the map hands out.
    using value_type = std::pair<qint64, T>;

private:
    using Cells = std::vector<value_type>;
    struct Row : QSharedData {
        Cells cells;
    };
    struct RowEntry {
        qint64 row;
        QExplicitlySharedDataPointer<Row> data;
    };
    using Rows = std::vector<RowEntry>;

public:
    // Cell keys are row x kRowStride + column on every lattice.
    static constexpr qint64 kRowStride = 1000000;

    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = const value_type&;
    using const_reference = const value_type&;

    class const_iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = CellMap::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type*;
        using reference = const value_type&;

        const_iterator() = default;

        reference operator*() const { return *m_cell; }
        pointer operator->() const { return &*m_cell; }

        const_iterator& operator++() {
            if (++m_cell == m_row->data->cells.end()) {
                ++m_row;
                m_cell = m_row == m_rowsEnd ? CellIterator() : m_row->data->cells.begin();
            }
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        const_iterator& operator--() {
            if (m_row == m_rowsEnd || m_cell == m_row->data->cells.begin()) {
                --m_row;
                m_cell = std::prev(m_row->data->cells.end());
            } else {
                --m_cell;
            }
            return *this;
        }
        const_iterator operator--(int) {
            const_iterator before = *this;
            --*this;
            return before;
        }

        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.m_row == b.m_row && (a.m_row == a.m_rowsEnd || a.m_cell == b.m_cell);
        }

    private:
        friend class CellMap;
        using RowIterator = typename Rows::const_iterator;
        using CellIterator = typename Cells::const_iterator;

        const_iterator(RowIterator row, RowIterator rowsEnd, CellIterator cell)
            : m_row(row), m_rowsEnd(rowsEnd), m_cell(cell) {}

        RowIterator m_row{};
        RowIterator m_rowsEnd{};
        CellIterator m_cell{};
    };
    using iterator = const_iterator;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;
    using reverse_iterator = const_reverse_iterator;

    CellMap() = default;
    CellMap(std::initializer_list<value_type> cells) {
        for (const value_type& cell : cells) insert_or_assign(cell.first, cell.second);
    }
    // The records of a std::map, moved into rows.
    CellMap(std::map<qint64, T>&& cells) {  // NOLINT: a std::map stands for its records
        while (!cells.empty()) {
            auto node = cells.extract(cells.begin());
            appendInOrder(node.key(), std::move(node.mapped()));
        }
        trimLastRow();
    }
    CellMap(const std::map<qint64, T>& cells)  // NOLINT: a std::map stands for its records
        : CellMap(std::map<qint64, T>(cells)) {}

    // ---- Reading ---------------------------------------------------------------------------

    const_iterator begin() const {
        return m_rows.empty() ? end()
                              : const_iterator(m_rows.begin(), m_rows.end(),
                                               m_rows.front().data->cells.begin());
    }
    const_iterator end() const { return const_iterator(m_rows.end(), m_rows.end(), {}); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    size_type size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    const_iterator find(qint64 key) const {
        const auto row = findRow(rowOf(key));
        if (row == m_rows.end()) return end();
        const Cells& cells = row->data->cells;
        const auto cell = lowerBoundIn(cells, key);
        return cell == cells.end() || cell->first != key ? end()
                                                         : const_iterator(row, m_rows.end(), cell);
    }
    size_type count(qint64 key) const { return find(key) == end() ? 0 : 1; }
    bool contains(qint64 key) const { return find(key) != end(); }
    const T& at(qint64 key) const {
        const auto cell = find(key);
        if (cell == end()) throw std::out_of_range("CellMap::at: no such cell");
        return cell->second;
    }
    // The first record whose key is not below key, or above it.
    const_iterator lower_bound(qint64 key) const {
        return bound(key, [](const Cells& cells, qint64 k) { return lowerBoundIn(cells, k); });
    }
    const_iterator upper_bound(qint64 key) const {
        return bound(key, [](const Cells& cells, qint64 k) {
            return std::upper_bound(
                cells.begin(), cells.end(), k,
                [](qint64 wanted, const value_type& cell) { return wanted < cell.first; });
        });
    }

    // ---- Writing ---------------------------------------------------------------------------

    // The record of key, a default one inserted when there is none.
    T& operator[](qint64 key) {
        Cells& cells = rowForWriting(rowOf(key)).data->cells;
        auto cell = lowerBoundIn(cells, key);
        if (cell == cells.end() || cell->first != key) {
            cell = cells.emplace(cell, key, T());
            ++m_size;
        }
        return cell->second;
    }
    T& at(qint64 key) {
        if (!contains(key)) throw std::out_of_range("CellMap::at: no such cell");
        return (*this)[key];
    }
    // Inserts or replaces the record of key; true when it was inserted.
    bool insert_or_assign(qint64 key, T value) {
        Cells& cells = rowForWriting(rowOf(key)).data->cells;
        const auto cell = lowerBoundIn(cells, key);
        if (cell != cells.end() && cell->first == key) {
            cell->second = std::move(value);
            return false;
        }
        cells.emplace(cell, key, std::move(value));
        ++m_size;
        return true;
    }
    // Inserts the record unless key has one; true when it was inserted.
    bool emplace(qint64 key, T value) {
        if (contains(key)) return false;
        return insert_or_assign(key, std::move(value));
    }
    // emplace, for code written against std::map. Records that come in key order (as a
    // generation writes them) go to the end of the last row without a search, and each row they
    // complete is left at its exact size.
    const_iterator emplace_hint(const_iterator, qint64 key, T value) {
        if (m_rows.empty() || m_rows.back().row < rowOf(key) ||
            (m_rows.back().row == rowOf(key) && m_rows.back().data->cells.back().first < key)) {
            appendInOrder(key, std::move(value));
            const auto row = std::prev(m_rows.cend());
            return const_iterator(row, m_rows.cend(), std::prev(row->data->cells.cend()));
        }
        emplace(key, std::move(value));
        return find(key);
    }
    size_type erase(qint64 key) {
        if (!contains(key)) return 0;
        const auto row = findRow(rowOf(key));
        const auto index = std::size_t(row - m_rows.cbegin());
        Cells& cells = detached(m_rows[index]).data->cells;
        cells.erase(lowerBoundIn(cells, key));
        --m_size;
        if (cells.empty()) m_rows.erase(m_rows.begin() + difference_type(index));
        return 1;
    }
    void clear() {
        m_rows.clear();
        m_size = 0;
    }
    void swap(CellMap& other) noexcept {
        m_rows.swap(other.m_rows);
        std::swap(m_size, other.m_size);
    }

    // ---- Storage -----------------------------------------------------------------------------

    // The rows' storage, one identity per row block in key order: maps that hold the same
    // identity share that block.
    std::vector<const void*> storageBlocks() const {
        std::vector<const void*> blocks;
        blocks.reserve(m_rows.size());
        for (const RowEntry& entry : m_rows) blocks.push_back(entry.data.data());
        return blocks;
    }

    friend bool operator==(const CellMap& a, const CellMap& b) {
        if (a.m_size != b.m_size || a.m_rows.size() != b.m_rows.size()) return false;
        for (std::size_t i = 0; i < a.m_rows.size(); ++i) {
            const RowEntry& x = a.m_rows[i];
            const RowEntry& y = b.m_rows[i];
            if (x.row != y.row) return false;
            if (x.data != y.data && x.data->cells != y.data->cells) return false;
        }
        return true;
    }

private:
    static qint64 rowOf(qint64 key) {
        return key >= 0 ? key / kRowStride : -((-(key + 1)) / kRowStride) - 1;
    }

    // A lattice row holds its columns one after another, mostly without a gap: the record of
    // key is first looked for where a gapless row would keep it.
    template <class Cells_>
    static auto lowerBoundIn(Cells_& cells, qint64 key) {
        if (!cells.empty()) {
            const qint64 guess = key - cells.front().first;
            if (guess >= 0 && guess < qint64(cells.size()) &&
                cells[std::size_t(guess)].first == key) {
                return cells.begin() + difference_type(guess);
            }
        }
        return std::lower_bound(
            cells.begin(), cells.end(), key,
            [](const value_type& cell, qint64 wanted) { return cell.first < wanted; });
    }

    // Rows, too, mostly follow one another without a gap.
    typename Rows::const_iterator findRow(qint64 row) const {
        if (!m_rows.empty()) {
            const qint64 guess = row - m_rows.front().row;
            if (guess >= 0 && guess < qint64(m_rows.size()) &&
                m_rows[std::size_t(guess)].row == row) {
                return m_rows.begin() + difference_type(guess);
            }
        }
        const auto it = std::lower_bound(
            m_rows.begin(), m_rows.end(), row,
            [](const RowEntry& entry, qint64 wanted) { return entry.row < wanted; });
        return it != m_rows.end() && it->row == row ? it : m_rows.end();
    }

    template <class Bound>
    const_iterator bound(qint64 key, Bound cellBound) const {
        const qint64 wanted = rowOf(key);
        auto row = std::lower_bound(m_rows.begin(), m_rows.end(), wanted,
                                    [](const RowEntry& entry, qint64 r) { return entry.row < r; });
        if (row == m_rows.end()) return end();
        if (row->row == wanted) {
            const auto cell = cellBound(row->data->cells, key);
            if (cell != row->data->cells.end()) return const_iterator(row, m_rows.end(), cell);
            if (++row == m_rows.end()) return end();
        }
        return const_iterator(row, m_rows.end(), row->data->cells.begin());
    }

    // A record whose key is above every other: at the end of the last row, or of a new row
    // after it, which completes the last row and leaves it at its exact size.
    void appendInOrder(qint64 key, T&& value) {
        const qint64 row = rowOf(key);
        if (m_rows.empty() || m_rows.back().row != row) {
            trimLastRow();
            m_rows.push_back(RowEntry{row, QExplicitlySharedDataPointer<Row>(new Row)});
        }
        detached(m_rows.back()).data->cells.emplace_back(key, std::move(value));
        ++m_size;
    }

    // A row that grew by doubling gives back what it did not fill. A shared row was copied at
    // its exact size already.
    void trimLastRow() {
        if (m_rows.empty() || m_rows.back().data->ref.loadAcquire() != 1) return;
        Cells& cells = m_rows.back().data->cells;
        if (cells.capacity() > cells.size()) cells.shrink_to_fit();
    }

    // The row's entry, with a block this map alone holds; a new empty row when there is none.
    RowEntry& rowForWriting(qint64 row) {
        if (!m_rows.empty() && m_rows.back().row == row) return detached(m_rows.back());
        if (const auto found = findRow(row); found != m_rows.cend()) {
            return detached(m_rows[std::size_t(found - m_rows.cbegin())]);
        }
        const auto at = std::lower_bound(
            m_rows.begin(), m_rows.end(), row,
            [](const RowEntry& entry, qint64 wanted) { return entry.row < wanted; });
        if (at == m_rows.end()) trimLastRow();
        return *m_rows.insert(at, RowEntry{row, QExplicitlySharedDataPointer<Row>(new Row)});
    }

    // The acquiring load pairs with the release of the last other holder, which may have read
    // the block on another thread.
    static RowEntry& detached(RowEntry& entry) {
        if (entry.data->ref.loadAcquire() != 1) {
            entry.data = QExplicitlySharedDataPointer<Row>(new Row(*entry.data));
        }
        return entry;
    }

    Rows m_rows;
    size_type m_size = 0;
};

}  // namespace quillon
