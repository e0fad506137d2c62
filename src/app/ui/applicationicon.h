#pragma once

#include <QIcon>

namespace quillon {

// The application's icon (the desktop entry's), built into the program.
class ApplicationIcon {
public:
    static QIcon icon();
};

}  // namespace quillon
