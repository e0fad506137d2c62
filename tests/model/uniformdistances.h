#pragma once

#include "model/position.h"

namespace quillon {

// A distance list whose every entry is value, as fixtures set on their cells.
inline Position::Distances uniformDistances(double value) {
    Position::Distances distances;
    distances.fill(value);
    return distances;
}

}  // namespace quillon
