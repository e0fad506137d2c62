/*
 * Empty default text-item callbacks, so an observer may ignore text changes entirely.
 */
#include "model/collageobserver.h"

namespace quillon {

void CollageObserver::textWillChange(TextPosition&, const QString&, const QVariant&) {}

void CollageObserver::textDidChange(TextPosition&, const QString&, const QVariant&,
                                    const QVariant&) {}

}  // namespace quillon
