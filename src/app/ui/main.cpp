#include "app/core/singleinstance.h"
#include "app/core/temporaryfolders.h"
#include "app/core/utilityfunctions.h"
#include "app/ui/applicationicon.h"
#include "app/ui/collagecreatorwindow.h"
#include "app/ui/desktopurlopener.h"
#include "app/ui/mydocumentcontroller.h"
#include "app/ui/pvapplicationdelegate.h"
#include "app/ui/quillonapplication.h"
#include "document/packagepath.h"

#include <QDateTime>
#include <QFuture>
#include <QStringList>
#include <QTimer>
#include <QtConcurrent>

#include <cstdio>

int main(int argc, char** argv) {
    // A sandboxed copy cannot reach the user's picture folders, so it refuses to start.
    if (quillon::UtilityFunctions::isRunningInSandbox()) {
        std::fprintf(stderr, "Should not be running in sandbox\n");
        return 1;
    }
    quillon::QuillonApplication application(argc, argv);
    // The desktop matches the windows to the installed entry (its name and icon) by this name.
    QGuiApplication::setDesktopFileName(
        QString::fromLatin1(quillon::UtilityFunctions::kBundleIdentifier));
    QApplication::setWindowIcon(quillon::ApplicationIcon::icon());
    // The application ends when its last window and alert are gone, not before: an alert shown
    // without a window would otherwise end it.
    application.setQuitOnLastWindowClosed(false);

    // The projects named on the command line, as the running Quillon (whose folder may be
    // another) must find them: absolute, and clean as this start's folder resolves them.
    QStringList paths;
    for (const QString& path : application.arguments().mid(1)) {
        paths << quillon::PackagePath::clean(path);
    }
    // A Quillon that runs already opens them (or a new project) in its own windows.
    quillon::SingleInstance instance;
    if (instance.start(paths) == quillon::SingleInstance::Role::HandedOff) return 0;
    if (instance.pathsNotHandedOff().size() < paths.size()) {
        std::fprintf(stderr,
                     "The running Quillon took %lld of the %lld projects; this Quillon opens the "
                     "others\n",
                     static_cast<long long>(paths.size() - instance.pathsNotHandedOff().size()),
                     static_cast<long long>(paths.size()));
        paths = instance.pathsNotHandedOff();
    }

    // What a Quillon that is gone left in the temporary folder goes meanwhile.
    QFuture<int> leftovers =
        QtConcurrent::run(&quillon::TemporaryFolders::removeLeftovers, QDateTime::currentDateTime(),
                          quillon::TemporaryFolders::SweepHook());

    quillon::MyDocumentController documents;
    quillon::PVApplicationDelegate delegate(documents, quillon::DesktopUrlOpener::shared());
    // Unless a later start handed projects over meanwhile: answered, they open.
    QObject::connect(
        &documents, &quillon::MyDocumentController::nothingLeftOpen, &application,
        [&documents, &instance] {
            if (documents.documents().isEmpty() && !documents.pendingAlert() &&
                instance.stopAnswering()) {
                QApplication::quit();
            }
        },
        Qt::QueuedConnection);
    const auto open = [&documents](const QStringList& paths) {
        quillon::CollageCreatorWindow* last = nullptr;
        for (const QString& path : paths) {
            if (auto* window = documents.openDocumentWithContentsOfURL(path)) last = window;
        }
        if (paths.isEmpty()) last = documents.newDocument();
        // The window asked for comes to the front, also in a Quillon that was behind others.
        if (last) {
            last->raise();
            last->activateWindow();
        }
    };
    QObject::connect(&instance, &quillon::SingleInstance::openRequested, &documents, open);

    // The projects named on the command line open as File > Open opens them, or else an empty
    // project.
    open(paths);
    // Projects that a later start handed over while these opened count as open too.
    int status = 1;
    if (!documents.documents().isEmpty() || documents.pendingAlert() || !instance.stopAnswering()) {
        // Once the event loop runs, so that Getting Started shows above the windows just opened.
        QTimer::singleShot(0, &delegate,
                           &quillon::PVApplicationDelegate::applicationDidFinishLaunching);
        status = application.exec();
    }
    leftovers.waitForFinished();
    return status;
}
