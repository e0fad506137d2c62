#include "app/ui/applicationicon.h"

// The icon lives in a static library's resources, which register only when asked to; the macro
// must be called outside any namespace.
static void registerIconResource() { Q_INIT_RESOURCE(desktopicon); }

namespace quillon {

QIcon ApplicationIcon::icon() {
    static const bool registered = (registerIconResource(), true);
    Q_UNUSED(registered);
    return QIcon(QStringLiteral(":/icons/quillon.svg"));
}

}  // namespace quillon
