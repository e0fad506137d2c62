#pragma once

#include <QString>
#include <QVariant>

namespace quillon {

class Collage;
class TextPosition;

// Told about every real change of the settings a collage names in keysForValuesToObserveForUndo:
// first before the change (so an undo snapshot can still see the old state), then after it.
//
// The text items of an observed collage report the same way, through textWillChange and
// textDidChange, for the keys of TextPosition::keysForValuesToObserveForUndo. An observer that
// takes undo snapshots treats both alike; the default versions ignore text items.
class CollageObserver {
public:
    virtual ~CollageObserver() = default;

    virtual void collageWillChange(Collage& collage, const QString& key,
                                   const QVariant& oldValue) = 0;
    virtual void collageDidChange(Collage& collage, const QString& key, const QVariant& oldValue,
                                  const QVariant& newValue) = 0;

    virtual void textWillChange(TextPosition& item, const QString& key, const QVariant& oldValue);
    virtual void textDidChange(TextPosition& item, const QString& key, const QVariant& oldValue,
                               const QVariant& newValue);
};

}  // namespace quillon
