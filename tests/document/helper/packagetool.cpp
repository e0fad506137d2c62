// quillon-package-tool: a second process on a project package, for the document tests.
//
//   quillon-package-tool open PATH HOLD_MS
//       opens the package, says "opened", keeps it open HOLD_MS milliseconds, then closes it.
//   quillon-package-tool save PATH STEP_DELAY_MS [KILL_AT_STEP]
//       opens the package, loads its design, changes one setting (the duplicate spacing) and saves
//       it to PATH again, waiting STEP_DELAY_MS after each step of the save; with KILL_AT_STEP
//       (counted from 0) it kills itself there, as a power cut or a crash would stop it.
//   quillon-package-tool save-as PATH STEP_DELAY_MS TARGET
//       the same, saving to the package TARGET instead (Save As).
//
// It prints "opened" once the package is open, then "saved", "refused: MESSAGE" (another process
// has the package) or "failed: MESSAGE", and exits 0, 2 or 1.

#include "document/collagedocument.h"
#include "document/designloader.h"
#include "document/packagepath.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>
#include <csignal>
#include <cstdio>

namespace {

int say(const char* word, const QString& message, int status) {
    std::printf("%s: %s\n", word, qPrintable(message));
    std::fflush(stdout);
    return status;
}

int refusedOrFailed(const quillon::Error& error) {
    const bool elsewhere =
        error.title == quillon::CollageDocument::openElsewhereError(QString()).title;
    return elsewhere ? say("refused", error.message, 2) : say("failed", error.message, 1);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) return say("failed", QStringLiteral("usage"), 1);
    const QString command = args[1];
    const QString path = quillon::PackagePath::clean(args[2]);
    const int milliseconds = args[3].toInt();

    auto read = quillon::CollageDocument::readFromPackage(path);
    if (!read) return refusedOrFailed(read.error());
    std::unique_ptr<quillon::CollageDocument> document = std::move(read).value();
    // One thread: the tool's timing should come from its steps, not from its decoding.
    document->setThreadCount(1);
    std::printf("opened\n");
    std::fflush(stdout);
    if (command == QStringLiteral("open")) {
        QThread::msleep(static_cast<unsigned long>(milliseconds));
        return 0;
    }

    QTemporaryDir settingsFolder;
    QSettings settings(settingsFolder.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    quillon::DesignLoad load = quillon::DesignLoader::loadDesign(
        document->jsonData().value_or(QByteArray()), *document, settings);
    if (!load.collage || !load.alerts().empty()) {
        return say("failed", QStringLiteral("the design did not load whole"), 1);
    }
    load.collage->setDuplicateSpacing(load.collage->duplicateSpacing() + 1);
    const bool saveAs = command == QStringLiteral("save-as");
    if (saveAs && args.size() < 5) return say("failed", QStringLiteral("usage"), 1);
    const QString target = saveAs ? quillon::PackagePath::clean(args[4]) : path;
    const int killAt = !saveAs && args.size() > 4 ? args[4].toInt() : -1;
    int step = 0;
    document->setSaveStepHook([&](quillon::CollageDocument::SaveStep) {
        if (step++ == killAt) ::kill(::getpid(), SIGKILL);
        if (milliseconds > 0) QThread::msleep(static_cast<unsigned long>(milliseconds));
        return quillon::CollageDocument::SaveStepAnswer::GoOn;
    });
    const quillon::Status saved = document->saveCollage(target, *load.collage);
    if (!saved) return refusedOrFailed(saved.error());
    std::printf("saved\n");
    std::fflush(stdout);
    return 0;
}
