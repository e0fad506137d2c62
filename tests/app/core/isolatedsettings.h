#pragma once

#include <QFile>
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

// Points this process's temporary folder (TMPDIR) at a folder of its own that goes when the
// process ends: the pictures the tests hand to other programs stay a day in the temporary folder,
// as users' do, and would otherwise pile up there run after run. Call before anything is made in
// the temporary folder.
inline void isolateTemporaryFolder() {
    static QTemporaryDir folder;
    static const bool done = [] {
        if (folder.isValid()) qputenv("TMPDIR", QFile::encodeName(folder.path()));
        return true;
    }();
    Q_UNUSED(done);
}

}  // namespace quillon
