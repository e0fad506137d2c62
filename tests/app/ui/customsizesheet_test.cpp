/*
 * Tests the custom size sheet through its named child widgets over a shown window. Each test
 * starts with isolated settings and no stored custom sizes, and records the size the sheet accepts
 * and how often it is cancelled. Helpers retype fields through key events so the sheet validates
 * as a user types, read the message label and its colour, and choose a unit by emitting activated.
 * Tests cover the prefilled fields, messages that refuse confirmation, unit conversion, storing a
 * trimmed and shortened name, the cancel paths, and the help link with its failure alert.
 */
#include "app/ui/customsizesheet.h"

#include "core/fakewindowservices.h"
#include "core/isolatedsettings.h"

#include "app/core/urlopener.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quillon {
namespace {

using testing::RecordingUrlOpener;

// A project window with the sheet on it, and what the sheet answered.
class CustomSizeSheetTest : public ::testing::Test {
protected:
    // Clearing the stored sizes makes every userDefinedSizes() check start from empty, and
    // TearDown clears them again so no test sees another's size.
    void SetUp() override {
        isolateSettings();
        QSettings().remove(PVCollageSize::customSizesKey());
        window.resize(800, 600);
        window.show();
        QObject::connect(&sheet, &CustomSizeSheet::customSizeAccepted,
                         [this](const PVCollageSize& size) { accepted = size; });
        QObject::connect(&sheet, &CustomSizeSheet::customSizeCancelled, [this] { ++cancelled; });
    }
    void TearDown() override { QSettings().remove(PVCollageSize::customSizesKey()); }

    // EXPECT rather than ASSERT, since ASSERT cannot return a value. A missing widget is reported
    // by name, and the caller gets null.
    template <class T>
    T* field(const char* name) {
        T* widget = sheet.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Select-all, Backspace and then typed keys go through the edit's own input, so the sheet's
    // change handling runs after each keystroke.
    void retype(const char* name, const QString& text) {
        QLineEdit* edit = field<QLineEdit>(name);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    QString message() { return field<QLabel>("customSizeErrorTextField")->text(); }
    QColor messageColour() {
        return field<QLabel>("customSizeErrorTextField")->palette().color(QPalette::WindowText);
    }
    // setCurrentIndex does not emit activated, which the sheet reacts to as a user's choice, so
    // the signal is emitted explicitly.
    void chooseUnit(int index) {
        QComboBox* popUp = field<QComboBox>("customWidthUnitPopUpButton");
        popUp->setCurrentIndex(index);
        emit popUp->activated(index);
    }

    // The opener and window are declared before the sheet, which is built with both, so they
    // outlive it.
    RecordingUrlOpener opener;
    QWidget window;
    CustomSizeSheet sheet{opener, &window};
    std::optional<PVCollageSize> accepted;
    int cancelled = 0;
};

TEST_F(CustomSizeSheetTest, OpensPrefilledOnTheWindow) {
    sheet.openCustomSizeWindow(7200, 5400, 240);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.objectName(), QStringLiteral("customSizePanel"));
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet.parentWidget(), &window);
    EXPECT_EQ(field<QLineEdit>("customSizeWidthTextField")->text(), QStringLiteral("7200"));
    EXPECT_EQ(field<QLineEdit>("customSizeHeightTextField")->text(), QStringLiteral("5400"));
    EXPECT_EQ(field<QLineEdit>("resolutionTextField")->text(), QStringLiteral("240"));
    EXPECT_EQ(field<QLineEdit>("customSizeNameTextField")->text(), QString());
    // Index 3 is the pixels unit; the sheet always opens in pixels.
    EXPECT_EQ(field<QComboBox>("customWidthUnitPopUpButton")->currentIndex(), 3);
    EXPECT_EQ(message(), QString());
}

TEST_F(CustomSizeSheetTest, InvalidInputKeepsTheSheetOpenAndStoresNothing) {
    sheet.openCustomSizeWindow(7200, 5400, 300);
    // One pixel above the 48000 limit.
    retype("customSizeWidthTextField", QStringLiteral("48001"));
    EXPECT_EQ(message(), QStringLiteral("Width should lie between 64px and 48000px"));
    EXPECT_EQ(messageColour(), QColor(Qt::red));
    QTest::mouseClick(field<QPushButton>("setSizeButton"), Qt::LeftButton);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(PVCollageSize::userDefinedSizes().isEmpty());

    // Return in a field is the confirm button, with the same refusal.
    retype("resolutionTextField", QStringLiteral("12OO"));
    EXPECT_EQ(message(), QStringLiteral("Resolution should lie between 36px/in and 1200px/in"));
    QTest::keyClick(field<QLineEdit>("resolutionTextField"), Qt::Key_Return);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_FALSE(accepted);

    // Without a usable resolution the unit cannot change: the pop-up stays on pixels.
    chooseUnit(0);
    EXPECT_EQ(field<QComboBox>("customWidthUnitPopUpButton")->currentIndex(), 3);
    EXPECT_EQ(field<QLineEdit>("customSizeWidthTextField")->text(), QStringLiteral("48001"));
}

TEST_F(CustomSizeSheetTest, ConfirmAnswersTheStoredSizeAndCloses) {
    sheet.openCustomSizeWindow(7200, 5400, 300);
    retype("customSizeWidthTextField", QStringLiteral("30000"));
    retype("customSizeHeightTextField", QStringLiteral("30000"));
    // A 30000x30000 size is allowed but warns, and the warning is not in red.
    EXPECT_EQ(message(), QStringLiteral("Your final mosaic may take upto 20 minutes to generate"));
    EXPECT_NE(messageColour(), QColor(Qt::red));
    // In inches at 300 px/in, 30000 px shows as 30000 / 300 = 100.
    chooseUnit(0);
    EXPECT_EQ(field<QLineEdit>("customSizeWidthTextField")->text(), QStringLiteral("100"));
    EXPECT_EQ(field<QLineEdit>("customSizeHeightTextField")->text(), QStringLiteral("100"));
    // Surrounding spaces are dropped and the name is shortened. "Hall of the school, west wall"
    // ends as its first 24 characters, "Hall of the school, west".
    retype("customSizeNameTextField", QStringLiteral("   Hall of the school, west wall  "));
    QTest::mouseClick(field<QPushButton>("setSizeButton"), Qt::LeftButton);

    EXPECT_FALSE(sheet.isVisible());
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->unit(), PVCollageSize::UnitInches);
    EXPECT_EQ(accepted->pixelWidth(), 30000);
    EXPECT_TRUE(accepted->orientationMatters());
    EXPECT_EQ(accepted->initialDisplayInfo(), QStringLiteral("Hall of the school, west"));
    EXPECT_EQ(cancelled, 0);
    const QList<PVCollageSize> stored = PVCollageSize::userDefinedSizes();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].displayName(),
              QStringLiteral("Hall of the school, west (100 X 100 inches)"));

    // Opening again starts afresh in pixels.
    sheet.openCustomSizeWindow(1000, 800, 300);
    EXPECT_EQ(field<QComboBox>("customWidthUnitPopUpButton")->currentIndex(), 3);
    EXPECT_EQ(field<QLineEdit>("customSizeNameTextField")->text(), QString());
}

TEST_F(CustomSizeSheetTest, CancelAndEscapeAnswerCancelled) {
    sheet.openCustomSizeWindow(7200, 5400, 300);
    retype("customSizeWidthTextField", QStringLiteral("3000"));
    QTest::mouseClick(field<QPushButton>("cancelButton"), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(cancelled, 1);

    sheet.openCustomSizeWindow(7200, 5400, 300);
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(cancelled, 2);
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(PVCollageSize::userDefinedSizes().isEmpty());
}

// The recording opener answers true at first, so the help URL opens with no alert. Set to false,
// the opener makes the sheet show a "linkFailureAlert" naming the fragment. Closing that alert
// leaves the sheet open.
TEST_F(CustomSizeSheetTest, HelpOpensTheCustomSizeSectionOrSaysItCouldNot) {
    sheet.openCustomSizeWindow(7200, 5400, 300);
    QTest::mouseClick(field<QToolButton>("helpButton"), Qt::LeftButton);
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0].fragment(), QStringLiteral("createcustomsize"));
    EXPECT_EQ(sheet.findChild<QMessageBox*>(QStringLiteral("linkFailureAlert")), nullptr);

    opener.answer = false;
    QTest::mouseClick(field<QToolButton>("helpButton"), Qt::LeftButton);
    QMessageBox* alert = sheet.findChild<QMessageBox*>(QStringLiteral("linkFailureAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->text().contains(QStringLiteral("#createcustomsize")));
    alert->close();
    EXPECT_TRUE(sheet.isVisible());
}

}  // namespace
}  // namespace quillon
