#pragma once

#include <QWidget>

namespace quillon {

// Makes the horizontal line that the settings stack places between its groups.
class PVHorizontalSeparatorViewController {
public:
    PVHorizontalSeparatorViewController() = delete;
    // A new separator from the "PVHorizontalSeparatorViewController" form.
    static QWidget* getNewHorizontalSepartorView(QWidget* parent = nullptr);
};

}  // namespace quillon
