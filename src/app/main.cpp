#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // A sandboxed copy cannot reach the user's picture folders, so it refuses to start.
    if (std::getenv("APP_SANDBOX_CONTAINER_ID") != nullptr) {
        std::fprintf(stderr, "Should not be running in sandbox\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    QTextStream(stdout) << "Quillon " << QUILLON_VERSION
                        << ": the mosaic core is built; the main window is not there yet.\n";
    return 0;
}
