/*
 * Exercises the preferences window's deletion of stored custom collage sizes. The deletion runs on
 * the event loop: it shows and fills a progress bar, disables its button, and emits
 * customSizesDeleted when done. It must leave other QSettings keys alone, and it must finish even
 * if the window closes. The shared instance must be a single non-modal window.
 */
#include "app/ui/pvpreferenceswindowcontroller.h"

#include "core/isolatedsettings.h"

#include "model/pvcollagesize.h"

#include <QDialogButtonBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace quillon {
namespace {

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        isolateSettings();
        // Clearing both keys before each test means the size count below starts from exactly the
        // one size added.
        TearDown();
    }
    void TearDown() override {
        QSettings settings;
        settings.remove(PVCollageSize::customSizesKey());
        settings.remove(QStringLiteral("preferencesTestNeighbour"));
    }
};

TEST_F(PreferencesTest, DeletesTheCustomSizesWhileTheWindowStaysResponsive) {
    // ASSERT so a size that was not stored stops the test before the count of 1 is checked.
    ASSERT_TRUE(PVCollageSize::addCustomSize(
        PVCollageSize(1234, 567, PVCollageSize::UnitPixels, 300, true, QStringLiteral("Banner"))));
    QSettings().setValue(QStringLiteral("preferencesTestNeighbour"), 7);

    PVPreferencesWindowController preferences;
    preferences.showWindow();
    bool deleted = false;
    // Connected before the click so the signal cannot fire unobserved; the flag is what qWaitFor
    // polls.
    QObject::connect(&preferences, &PVPreferencesWindowController::customSizesDeleted,
                     [&deleted] { deleted = true; });
    auto* bar = preferences.findChild<QProgressBar*>(QStringLiteral("progressIndicator"));
    auto* button = preferences.findChild<QPushButton*>(QStringLiteral("deleteCustomSizesButton"));
    // Both widgets are dereferenced below, so a missing one must stop the test here.
    ASSERT_TRUE(bar && button);
    EXPECT_FALSE(bar->isVisible());

    QTest::mouseClick(button, Qt::LeftButton);
    // The click returns at once; the bar runs on the event loop and the sizes are still there.
    EXPECT_TRUE(preferences.isDeleting());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(button->isEnabled());
    // The size still being there right after the click shows the deletion did not run inside the
    // click handler.
    EXPECT_EQ(PVCollageSize::userDefinedSizes().size(), 1);
    QTest::mouseClick(button, Qt::LeftButton);  // a second click changes nothing

    // qWaitFor keeps the event loop turning for up to 10 s; ASSERT stops the test instead of
    // checking a half-finished deletion.
    ASSERT_TRUE(QTest::qWaitFor([&deleted] { return deleted; }, 10000));
    EXPECT_EQ(bar->value(), 100);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(QSettings().contains(PVCollageSize::customSizesKey()));
    EXPECT_TRUE(PVCollageSize::userDefinedSizes().isEmpty());
    EXPECT_EQ(QSettings().value(QStringLiteral("preferencesTestNeighbour")).toInt(), 7);
}

TEST_F(PreferencesTest, OneSharedWindow) {
    PVPreferencesWindowController* shared =
        PVPreferencesWindowController::sharedPreferencesWindowController();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(PVPreferencesWindowController::sharedPreferencesWindowController(), shared);
    // NonModal means the preferences window does not block input to other windows.
    EXPECT_EQ(shared->windowModality(), Qt::NonModal);
}

TEST_F(PreferencesTest, ItsCloseButtonClosesItAndADeletionUnderWayStillEnds) {
    PVPreferencesWindowController preferences;
    preferences.showWindow();
    auto* buttons = preferences.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isVisible());

    ASSERT_TRUE(PVCollageSize::addCustomSize(
        PVCollageSize(1234, 567, PVCollageSize::UnitPixels, 300, true, QStringLiteral("Banner"))));
    bool deleted = false;
    QObject::connect(&preferences, &PVPreferencesWindowController::customSizesDeleted,
                     [&deleted] { deleted = true; });
    // Started directly and then closed at once: hiding the window must not stop the deletion, as
    // the wait below shows.
    preferences.deleteCustomSizes();
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(preferences.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&deleted] { return deleted; }, 10000));
    EXPECT_TRUE(PVCollageSize::userDefinedSizes().isEmpty());

    // It opens again as it was left.
    preferences.showWindow();
    EXPECT_TRUE(preferences.isVisible());
}

}  // namespace
}  // namespace quillon
