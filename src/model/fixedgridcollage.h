#pragma once

#include "model/collage.h"

#include <QStringList>
#include <QtGlobal>

namespace quillon {

// A collage whose cells form a lattice of rows and columns with a spacing between the cells;
// the base of both layout engines. The counts must follow the output size: whatever changes
// the size or the orientation calls autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(true)
// afterwards, which discards nothing itself (the caller requires a new generation).
class FixedGridCollage : public Collage {
public:
    static constexpr double kMinCellSpacing = 0.0;
    static constexpr double kMaxCellSpacing = 0.2;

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

protected:
    FixedGridCollage() = default;

private:
    qint64 m_rowCount = 0;
    qint64 m_columnCount = 0;
    double m_cellSpacing = 0.0;
};

}  // namespace quillon
