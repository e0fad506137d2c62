#include "app/core/utilityfunctions.h"
#include "app/ui/applicationicon.h"
#include "app/ui/desktopurlopener.h"
#include "app/ui/mydocumentcontroller.h"
#include "app/ui/pvapplicationdelegate.h"
#include "app/ui/quillonapplication.h"

#include <QStringList>
#include <QTimer>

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

    quillon::MyDocumentController documents;
    quillon::PVApplicationDelegate delegate(documents, quillon::DesktopUrlOpener::shared());
    QObject::connect(&documents, &quillon::MyDocumentController::nothingLeftOpen, &application,
                     &QApplication::quit, Qt::QueuedConnection);

    // Every launch is a process of its own, which may open several project windows: the
    // projects named on the command line as File > Open opens them, or else an empty project.
    const QStringList paths = application.arguments().mid(1);
    for (const QString& path : paths) documents.openDocumentWithContentsOfURL(path);
    if (paths.isEmpty()) documents.newDocument();
    if (documents.documents().isEmpty() && !documents.pendingAlert()) return 1;
    // Once the event loop runs, so that Getting Started shows above the windows just opened.
    QTimer::singleShot(0, &delegate,
                       &quillon::PVApplicationDelegate::applicationDidFinishLaunching);
    return application.exec();
}
