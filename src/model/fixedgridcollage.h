#pragma once

#include "model/collage.h"

#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <utility>

namespace quillon {

// A collage whose cells form a lattice of rows and columns with a spacing between the cells;
// the base of both layout engines. The counts must follow the output size: whatever changes
// the size or the orientation calls autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(true)
// afterwards, which discards nothing itself (the caller requires a new generation).
class FixedGridCollage : public Collage {
public:
    static constexpr double kMinCellSpacing = 0.0;
    static constexpr double kMaxCellSpacing = 0.2;
    // The most cells a lattice may have, whether set up by the window or described by a project
    // file. Drawing and generation walk every cell: this keeps a hostile or damaged file from
    // making them run for hours, and keeps every design the program makes readable again.
    static constexpr qint64 kMaxReadableCellCount = 4'000'000;

    // Engines may bound the counts to what their lattice can hold.
    qint64 rowCount() const { return m_rowCount; }
    virtual void setRowCount(qint64 rows) { m_rowCount = rows; }
    qint64 columnCount() const { return m_columnCount; }
    virtual void setColumnCount(qint64 columns) { m_columnCount = columns; }

    // Spacing between neighbouring cells relative to the cell's shorter side, kept in
    // kMinCellSpacing..kMaxCellSpacing (a NaN becomes kMinCellSpacing). Observed for undo.
    double cellSpacing() const { return m_cellSpacing; }
    void setCellSpacing(double spacing);
    double minCellSpacing() const { return kMinCellSpacing; }
    double maxCellSpacing() const { return kMaxCellSpacing; }

    QStringList keysForValuesToObserveForUndo() const override;

    // Adds "grc", "gcc" and "cllspa".
    void addMyPropertiesTo(JsonObject& dictionary, bool actual) const override;
    // Then sets the counts that are present and the spacing, clamped to its range.
    Status setMyPropertiesFrom(const JsonObject& dictionary) override;

    // Swaps width and height only when the collage is the other way round; then the lattice is
    // recounted for about the same number of cells and a new generation is required. Already
    // in that orientation (or square, or another value): only the selections are cleared.
    void setOrientation(qint64 orientation) override;
    // The size change, then a new generation and a recount for about the same number of cells.
    bool setCollageSizeTo(const PVCollageSize& size) override;
    // Also copies the cell spacing of another fixed-grid collage.
    void copyCommonSettings(const Collage& other) override;

protected:
    FixedGridCollage() = default;

    // Counts within 1.. and at most kMaxReadableCellCount cells; engines narrow it to their own
    // bounds.
    virtual bool isReadableLatticeSize(qint64 rows, qint64 columns) const;
    // Whether key names a cell of a lattice of rows x columns. The base takes keys as
    // row-major indexes 0..rows x columns - 1; engines with their own key encoding replace it.
    virtual bool isValidCellKeyForLattice(qint64 key, qint64 rows, qint64 columns) const;

    bool canReadMyPropertiesFrom(const JsonObject& dictionary) const override;
    bool isReadableCellKey(qint64 key, const JsonObject& dictionary) const override;

private:
    // The lattice that reading dictionary would leave: its "grc" and "gcc" where present, the
    // current counts elsewhere. None when a present count is not a number, or when the
    // dictionary gives a count and the resulting lattice is not readable.
    std::optional<std::pair<qint64, qint64>> latticeCountsIn(const JsonObject& dictionary) const;

    qint64 m_rowCount = 0;
    qint64 m_columnCount = 0;
    double m_cellSpacing = 0.0;
};

}  // namespace quillon
