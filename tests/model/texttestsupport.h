#pragma once

#include "model/collageobserver.h"

#include <QFont>
#include <QString>
#include <QVariant>

#include <vector>

namespace quillon {

// The font the text tests measure with: DejaVu Sans from the test data, at size points. A
// program that links this file gets an application object (fonts need one) for all its tests.
QFont testFont(double size);

// Records what items and collages tell their undo observer.
class RecordingObserver : public CollageObserver {
public:
    struct Event {
        QString kind, key;
        QVariant oldValue, newValue;
    };

    void collageWillChange(Collage&, const QString& key, const QVariant& oldValue) override;
    void collageDidChange(Collage&, const QString& key, const QVariant& oldValue,
                          const QVariant& newValue) override;
    void textWillChange(TextPosition& item, const QString& key, const QVariant& oldValue) override;
    void textDidChange(TextPosition& item, const QString& key, const QVariant& oldValue,
                       const QVariant& newValue) override;

    std::vector<Event> events;
    std::vector<const TextPosition*> items;
};

}  // namespace quillon
