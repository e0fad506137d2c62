#include "app/ui/quillonapplication.h"
#include "core/isolatedsettings.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // The application's own object, so that the tests meet what users meet.
    quillon::QuillonApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuillonTests"));
    QCoreApplication::setApplicationName(QStringLiteral("quillon-appui-tests"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    // Settings the tests write (custom sizes, recent documents) stay out of the user's own and
    // out of the other test processes' that ctest runs beside this one.
    quillon::isolateSettings();
    quillon::isolateTemporaryFolder();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
