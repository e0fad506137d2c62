#include "model/pvupdateprogress.h"

#include <QCoreApplication>

namespace quillon {

QString PVUpdateProgress::explanationText() {
    return QCoreApplication::translate("PVUpdateProgress", "This will take a few minutes...");
}

QString PVUpdateProgress::progressCountText(qint64 count) {
    // In one pass, so that a translation holding "%2" stays as it is.
    return QStringLiteral("%1 %2").arg(explanationText(), QString::number(count));
}

QString PVUpdateProgress::progressPercentageText(qint64 percentage) {
    return QStringLiteral("%1 %2%").arg(explanationText(), QString::number(percentage));
}

}  // namespace quillon
