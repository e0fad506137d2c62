#include "model/fixedgridcollage.h"

#include <algorithm>
#include <cmath>

namespace quillon {

void FixedGridCollage::setCellSpacing(double spacing) {
    const double bounded = std::isnan(spacing)
                               ? kMinCellSpacing
                               : std::clamp(spacing, kMinCellSpacing, kMaxCellSpacing);
    setObserved(m_cellSpacing, bounded, "cellSpacing");
}

QStringList FixedGridCollage::keysForValuesToObserveForUndo() const {
    QStringList keys = Collage::keysForValuesToObserveForUndo();
    keys.append(QStringLiteral("cellSpacing"));
    return keys;
}

}  // namespace quillon
