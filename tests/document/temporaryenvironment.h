#pragma once

// The system's temporary folder and the user's cache folder, each a folder of the test's own for
// as long as the object lives, for the tests of where Quillon keeps its temporary folders.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <unistd.h>

namespace quillon {

class TemporaryEnvironment {
public:
    TemporaryEnvironment()
        : m_previousTemporary(qgetenv("TMPDIR")), m_previousCache(qgetenv("XDG_CACHE_HOME")) {
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    }
    ~TemporaryEnvironment() {
        qputenv("TMPDIR", m_previousTemporary);
        qputenv("XDG_CACHE_HOME", m_previousCache);
    }
    TemporaryEnvironment(const TemporaryEnvironment&) = delete;
    TemporaryEnvironment& operator=(const TemporaryEnvironment&) = delete;

    bool isValid() const { return temporary.isValid() && cache.isValid(); }

    // The private folder's name in a temporary folder.
    static QString privateFolderIn(const QString& temporaryFolder) {
        return QDir(temporaryFolder)
            .filePath(QStringLiteral("quillon-") + QString::number(::geteuid()));
    }
    // Where the private folder goes, and where it goes when someone else holds that name.
    QString preferred() const { return privateFolderIn(temporary.path()); }
    QString fallback() const { return cache.filePath(QStringLiteral("quillon/temporary")); }

    const QTemporaryDir temporary;
    const QTemporaryDir cache;

private:
    const QByteArray m_previousTemporary;
    const QByteArray m_previousCache;
};

}  // namespace quillon
