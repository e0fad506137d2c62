#include "app/core/utilityfunctions.h"
#include "app/ui/mydocumentcontroller.h"
#include "app/ui/quillonapplication.h"

#include <QStringList>

#include <cstdio>

int main(int argc, char** argv) {
    // A sandboxed copy cannot reach the user's picture folders, so it refuses to start.
    if (quillon::UtilityFunctions::isRunningInSandbox()) {
        std::fprintf(stderr, "Should not be running in sandbox\n");
        return 1;
    }
    quillon::QuillonApplication application(argc, argv);
    // The application ends when its last window and alert are gone, not before: an alert shown
    // without a window would otherwise end it.
    application.setQuitOnLastWindowClosed(false);

    quillon::MyDocumentController documents;
    QObject::connect(&documents, &quillon::MyDocumentController::nothingLeftOpen, &application,
                     &QApplication::quit, Qt::QueuedConnection);

    const QStringList paths = application.arguments().mid(1);
    // Projects named on the command line open as File > Open opens them; with none, an empty
    // project.
    for (const QString& path : paths) documents.openDocumentWithContentsOfURL(path);
    if (paths.isEmpty()) documents.newDocument();
    if (documents.documents().isEmpty() && !documents.pendingAlert()) return 1;
    return application.exec();
}
