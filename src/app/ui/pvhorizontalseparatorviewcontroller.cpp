/*
 * Each call makes a new plain widget, fills it from the generated form, and leaves ownership with
 * the parent or the caller.
 */
#include "app/ui/pvhorizontalseparatorviewcontroller.h"

#include "ui_pvhorizontalseparatorviewcontroller.h"

namespace quillon {

QWidget* PVHorizontalSeparatorViewController::getNewHorizontalSepartorView(QWidget* parent) {
    auto* view = new QWidget(parent);
    Ui::PVHorizontalSeparatorViewController form;
    form.setupUi(view);
    return view;
}

}  // namespace quillon
