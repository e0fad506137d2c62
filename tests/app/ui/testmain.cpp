#include "app/ui/quillonapplication.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // The application's own object, so that the tests meet what users meet.
    quillon::QuillonApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuillonTests"));
    QCoreApplication::setApplicationName(QStringLiteral("quillon-appui-tests"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    // Settings the tests write (custom sizes, recent documents) stay out of the user's own.
    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
