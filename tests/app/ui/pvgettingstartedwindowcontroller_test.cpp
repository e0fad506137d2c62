/*
 * Exercises the getting-started window through a fixture that builds it around a
 * RecordingUrlOpener, so each link click lands in the opener's opened list instead of reaching a
 * browser. The tests cover four things: link buttons map to their URLs, the don't-show box writes
 * QSettings and flips shouldShowAtLaunch, runModal returns on either kind of close, and the shared
 * accessor keeps one instance.
 */
#include "app/ui/pvgettingstartedwindowcontroller.h"

#include "core/fakewindowservices.h"
#include "core/isolatedsettings.h"

#include "app/core/urlopener.h"
#include "app/core/utilityfunctions.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace quillon {
namespace {

using testing::RecordingUrlOpener;

class GettingStartedTest : public ::testing::Test {
protected:
    void SetUp() override {
        isolateSettings();
        // Calling TearDown here also clears the don't-show key before each test, so a value left
        // by an earlier run cannot make shouldShowAtLaunch start out false.
        TearDown();
    }
    void TearDown() override {
        QSettings().remove(QLatin1StringView(PVGettingStartedWindowController::DontShowKey));
    }

    template <class T>
    T* child(const char* name) {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a void function; a missing
        // widget still fails the test and is named in the message.
        T* widget = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    RecordingUrlOpener opener;
    PVGettingStartedWindowController window{opener};
};

TEST_F(GettingStartedTest, LinkButtonsOpenTheirPages) {
    window.show();
    // The clicks follow the same order as the expected vector, so two swapped button connections
    // fail the comparison.
    for (const char* button : {"showQuickStartButton", "showSiblingTutorialVideosButton",
                               "showTwitterPageButton", "showFacebookPageButton"}) {
        QTest::mouseClick(child<QAbstractButton>(button), Qt::LeftButton);
    }
    EXPECT_EQ(opener.opened,
              std::vector<QUrl>(
                  {UtilityFunctions::quickStartUrl(), UtilityFunctions::siblingTutorialVideosUrl(),
                   UtilityFunctions::twitterPageUrl(), UtilityFunctions::facebookPageUrl()}));
}

TEST_F(GettingStartedTest, CheckBoxTurnsTheWindowOffAtLaunch) {
    EXPECT_TRUE(PVGettingStartedWindowController::shouldShowAtLaunch());
    window.show();
    QCheckBox* box = child<QCheckBox>("dontShowGetStartedCheckBox");
    EXPECT_FALSE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton);
    // The literal key pins the name under which the choice is stored, not just the constant.
    EXPECT_TRUE(QSettings().value(QStringLiteral("dontShowGetStarted1")).toBool());
    EXPECT_FALSE(PVGettingStartedWindowController::shouldShowAtLaunch());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(PVGettingStartedWindowController::shouldShowAtLaunch());

    // The box shows what is stored when the window shows again.
    window.hide();
    // Written while the window is hidden, so the box can only be checked on the next show if
    // showing rereads the setting.
    QSettings().setValue(QStringLiteral("dontShowGetStarted1"), true);
    window.show();
    EXPECT_TRUE(box->isChecked());
}

TEST_F(GettingStartedTest, CloseEndsTheModalSession) {
    bool wasShownModal = false;
    // runModal blocks in its own event loop, so a zero timer is what runs this check and the click
    // inside that loop; the window as context drops the timer if the window is gone.
    QTimer::singleShot(0, &window, [this, &wasShownModal] {
        wasShownModal = window.isVisible() && window.isModal() &&
                        window.windowModality() == Qt::ApplicationModal;
        QTest::mouseClick(child<QPushButton>("closeButton"), Qt::LeftButton);
    });
    window.runModal();
    EXPECT_TRUE(wasShownModal);
    EXPECT_FALSE(window.isVisible());

    // The close box ends it too.
    QTimer::singleShot(0, &window, [this] { window.close(); });
    window.runModal();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(GettingStartedTest, ShowsTheApplicationIcon) {
    EXPECT_FALSE(child<QLabel>("iconLabel")->pixmap().isNull());
}

// Plain TEST with no fixture: it only compares the pointers returned by two calls.
TEST(GettingStarted, OneSharedWindow) {
    PVGettingStartedWindowController* shared =
        PVGettingStartedWindowController::sharedGettingStartedWindowController();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(PVGettingStartedWindowController::sharedGettingStartedWindowController(), shared);
}

}  // namespace
}  // namespace quillon
