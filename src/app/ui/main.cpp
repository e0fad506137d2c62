#include "app/core/utilityfunctions.h"

#include <QApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv) {
    // A sandboxed copy cannot reach the user's picture folders, so it refuses to start.
    if (quillon::UtilityFunctions::isRunningInSandbox()) {
        std::fprintf(stderr, "Should not be running in sandbox\n");
        return 1;
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLON_VERSION));
    QTextStream(stdout) << "Quillon " << QUILLON_VERSION
                        << ": the mosaic core is built; the main window is not there yet.\n";
    return 0;
}
