#pragma once

#include <QString>
#include <QVariant>

namespace quillon {

class Collage;

// Told about every real change of the settings a collage names in keysForValuesToObserveForUndo:
// first before the change (so an undo snapshot can still see the old state), then after it.
class CollageObserver {
public:
    virtual ~CollageObserver() = default;

    virtual void collageWillChange(Collage& collage, const QString& key,
                                   const QVariant& oldValue) = 0;
    virtual void collageDidChange(Collage& collage, const QString& key, const QVariant& oldValue,
                                  const QVariant& newValue) = 0;
};

}  // namespace quillon
