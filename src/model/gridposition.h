#pragma once

#include "model/position.h"

namespace quillon {

// The cell record of the rectangular engine. It adds nothing to Position, so cells are stored
// as Position values; the type names what the grid engine creates.
class GridPosition : public Position {
public:
    using Position::Position;
};

}  // namespace quillon
