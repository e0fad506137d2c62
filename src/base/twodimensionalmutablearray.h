#pragma once

#include "base/programmererror.h"

#include <QtGlobal>

#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

// A fixed rows x columns grid of numbers in one flat buffer, row index first. Every cell starts
// at zero. An index outside the grid throws ProgrammerError: nothing outside is ever touched.
template <class T>
class TwoDimensionalMutableArray {
public:
    TwoDimensionalMutableArray() = default;
    TwoDimensionalMutableArray(qint64 rows, qint64 columns)
        : m_rowCount(rows), m_columnCount(columns) {
        if (rows > 0 && columns > 0) {
            m_storage.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), T{});
        }
    }

    qint64 rowCount() const { return m_rowCount; }
    qint64 columnCount() const { return m_columnCount; }

    T getValue(qint64 row, qint64 column) const { return m_storage[index(row, column)]; }
    void setValue(T value, qint64 row, qint64 column) { m_storage[index(row, column)] = value; }

    // Unchecked access for loops whose bounds already keep inside the grid.
    T* data() { return m_storage.data(); }
    const T* data() const { return m_storage.data(); }
    T* rowData(qint64 row) { return m_storage.data() + index(row, 0); }
    const T* rowData(qint64 row) const { return m_storage.data() + index(row, 0); }

    bool operator==(const TwoDimensionalMutableArray&) const = default;

private:
    std::size_t index(qint64 row, qint64 column) const {
        if (row < 0 || column < 0 || row >= m_rowCount || column >= m_columnCount ||
            m_storage.empty()) {
            throw ProgrammerError("array index [" + std::to_string(row) + "][" +
                                  std::to_string(column) + "] outside " +
                                  std::to_string(m_rowCount) + " x " +
                                  std::to_string(m_columnCount));
        }
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(m_columnCount) +
               static_cast<std::size_t>(column);
    }

    qint64 m_rowCount = 0;
    qint64 m_columnCount = 0;
    std::vector<T> m_storage;
};

using TwoDimensionalIntegerMutableArray = TwoDimensionalMutableArray<qint64>;
using TwoDimensionalDoubleMutableArray = TwoDimensionalMutableArray<double>;

}  // namespace quillon
