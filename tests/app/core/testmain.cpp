#include "isolatedsettings.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

// The core draws into images and reads the clipboard, so it needs a GUI application object, but
// never a widget.
int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuillonTests"));
    QCoreApplication::setApplicationName(QStringLiteral("quillon-appcore-tests"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    // Settings the tests write (custom sizes, recent documents) stay out of the user's own and
    // out of the other test processes' that ctest runs beside this one.
    quillon::isolateSettings();
    quillon::isolateTemporaryFolder();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
