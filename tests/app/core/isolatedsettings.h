#pragma once

#include <QSettings>
#include <QTemporaryDir>

namespace quillon {

// Points this process's settings at a folder of its own, so that test processes running side by
// side never see each other's keys (nor the user's). Call before the first QSettings is made.
inline void isolateSettings() {
    static QTemporaryDir folder;
    static const bool done = [] {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
        return true;
    }();
    Q_UNUSED(done);
}

}  // namespace quillon
