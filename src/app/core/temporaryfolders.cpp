#include "app/core/temporaryfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QUuid>

#include <utility>

namespace quillon {

TemporaryFolders::TemporaryFolders(QObject* parent) : QObject(parent) {}

TemporaryFolders::~TemporaryFolders() {
    for (const QString& folder : m_folders) QDir(folder).removeRecursively();
}

Result<QString> TemporaryFolders::makeFolder() {
    const QString folder = QDir(QDir::tempPath())
                               .filePath(QStringLiteral("quillon-") +
                                         QUuid::createUuid().toString(QUuid::WithoutBraces));
    // mkdir, not mkpath: a folder that exists already is not ours.
    if (!QDir().mkdir(folder)) {
        return Error{tr("The mosaic could not be prepared"),
                     tr("Quillon could not make a folder in %1 for the picture.")
                         .arg(QDir::toNativeSeparators(QDir::tempPath()))};
    }
    m_folders << folder;
    return folder;
}

void TemporaryFolders::remove(const QString& folder) {
    if (m_folders.removeAll(folder) > 0) QDir(folder).removeRecursively();
}

void TemporaryFolders::keepUntilApplicationEnds() {
    if (m_folders.isEmpty()) return;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        for (const QString& folder : m_folders) QDir(folder).removeRecursively();
        m_folders.clear();
        return;
    }
    auto* kept = new TemporaryFolders(application);
    kept->m_folders = std::exchange(m_folders, {});
}

}  // namespace quillon
