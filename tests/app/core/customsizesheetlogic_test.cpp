/*
 * Tests the custom-size sheet logic: how it validates typed lengths and resolution, converts
 * lengths between units, trims and cuts names, and stores confirmed sizes in settings. Most cases
 * build a sheet with sheetWith, which sets the resolution first, then the unit, then the typed
 * lengths. The same steps can be run by hand with openCustomSizeWindow and changeWSizeUnit.
 * Validation cases are table-driven through one parameterised test. The other tests each cover one
 * behaviour of the sheet.
 */
#include "app/core/customsizesheetlogic.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace quillon {
namespace {

constexpr qint64 Inches = PVCollageSize::UnitInches;
constexpr qint64 Cm = PVCollageSize::UnitCentimetres;
constexpr qint64 Mm = PVCollageSize::UnitMillimetres;
constexpr qint64 Px = PVCollageSize::UnitPixels;

// The sheet with its lengths typed in the given unit.
CustomSizeSheetLogic sheetWith(qint64 unit, const char* width, const char* height,
                               const char* resolution) {
    // The resolution is set before the unit change because changeWSizeUnit refuses to convert
    // without a usable resolution. The lengths are typed after the change, so they are read in the
    // new unit and are not converted from pixels. The unit change is skipped for Px, so those
    // cases rely on a new sheet starting in pixels. EXPECT_TRUE inside this helper still fails the
    // calling test.
    CustomSizeSheetLogic sheet;
    sheet.setResolutionText(QString::fromUtf8(resolution));
    if (unit != Px) {
        EXPECT_TRUE(sheet.changeWSizeUnit(unit));
    }
    sheet.setWidthText(QString::fromUtf8(width));
    sheet.setHeightText(QString::fromUtf8(height));
    return sheet;
}

// One row of the validation table. An empty text with valid set means no message is expected, only
// the default black colour.
struct ValidationCase {
    qint64 unit;
    const char* width;
    const char* height;
    const char* resolution;
    bool valid;
    const char* text;
};

// googletest calls this to describe a failing row, so the output names the lengths, unit and
// resolution instead of raw bytes.
void PrintTo(const ValidationCase& c, std::ostream* out) {
    *out << c.width << " x " << c.height << " unit " << c.unit << " at " << c.resolution;
}

class Validation : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(Validation, ShowsTheFirstFailureOrTheEstimate) {
    const ValidationCase& c = GetParam();
    const CustomSizeSheetLogic sheet = sheetWith(c.unit, c.width, c.height, c.resolution);
    const CustomSizeSheetLogic::Message message = sheet.validateCustomSize();
    EXPECT_EQ(message.valid, c.valid);
    EXPECT_EQ(message.text.toStdString(), c.text);
    // Only the colour tells a plain estimate apart from an error. Both are text, but errors are
    // red.
    EXPECT_EQ(message.colour, c.valid ? QColor(Qt::black) : QColor(Qt::red));
    // customSize yields a size exactly when validation passes, so the two checks stay in step.
    EXPECT_EQ(sheet.customSize().has_value(), c.valid);
}

constexpr const char* Resolution = "Resolution should lie between 36px/in and 1200px/in";
constexpr const char* WidthPx = "Width should lie between 64px and 48000px";
constexpr const char* HeightPx = "Height should lie between 64px and 48000px";
constexpr const char* WidthIn300 =
    "Width should lie between 0.21inches and 160.00inches at a resolution of 300 pixels/inch";
constexpr const char* Min2 = "Your final mosaic may take upto 2 minutes to generate";
constexpr const char* Min5 = "Your final mosaic may take upto 5 minutes to generate";
constexpr const char* Min10 = "Your final mosaic may take upto 10 minutes to generate";
constexpr const char* Min20 = "Your final mosaic may take upto 20 minutes to generate";

// The resolution is checked before the lengths. In the first row the width "-1" and height "nan"
// are both bad, yet the resolution message wins. The resolution must be a whole number from 36 to
// 1200, so "300.5" and "1e300" are refused.
INSTANTIATE_TEST_SUITE_P(
    Resolution, Validation,
    ::testing::Values(ValidationCase{Px, "-1", "nan", "35", false, Resolution},
                      ValidationCase{Px, "3000", "3000", "1201", false, Resolution},
                      ValidationCase{Px, "3000", "3000", "36", true, ""},
                      ValidationCase{Px, "3000", "3000", "1200", true, ""},
                      ValidationCase{Px, "3000", "3000", "", false, Resolution},
                      ValidationCase{Px, "3000", "3000", "many", false, Resolution},
                      ValidationCase{Px, "3000", "3000", "300.5", false, Resolution},
                      ValidationCase{Px, "3000", "3000", "inf", false, Resolution},
                      ValidationCase{Px, "3000", "3000", "1e300", false, Resolution}));

// The pixel bounds are 64 and 48000 inclusive. In other units they are converted at the
// resolution. For example, 64/300 = 0.2133 gives 0.21 inches and 48000/300 = 160.00 inches. At 72
// px/in, 64/72 gives 0.89 and 48000/72 gives 666.67. In centimetres, 64/300 × 2.54 = 0.54 and 160
// × 2.54 = 406.40. "1e400" overflows to infinity and is refused like "inf".
INSTANTIATE_TEST_SUITE_P(
    Lengths, Validation,
    ::testing::Values(
        ValidationCase{Px, "64", "48000", "300", true, ""},
        ValidationCase{Px, "63", "3000", "300", false, WidthPx},
        ValidationCase{Px, "48001", "3000", "300", false, WidthPx},
        ValidationCase{Px, "3000", "63.9", "300", false, HeightPx},
        ValidationCase{Px, "3000", "48001", "300", false, HeightPx},
        // The width is checked before the height.
        ValidationCase{Px, "1", "1", "300", false, WidthPx},
        // Nothing that is not a finite number reaches a conversion.
        ValidationCase{Px, "", "3000", "300", false, WidthPx},
        ValidationCase{Px, "wide", "3000", "300", false, WidthPx},
        ValidationCase{Px, "inf", "3000", "300", false, WidthPx},
        ValidationCase{Px, "nan", "3000", "300", false, WidthPx},
        ValidationCase{Px, "1e400", "3000", "300", false, WidthPx},
        ValidationCase{Px, "3000", "-inf", "300", false, HeightPx},
        ValidationCase{Px, "3000", "  ", "300", false, HeightPx},
        ValidationCase{Inches, "10", "10", "300", true, ""},
        ValidationCase{Inches, "100", "100", "300", true, Min20},
        ValidationCase{Inches, "0.2", "10", "300", false, WidthIn300},
        ValidationCase{Inches, "1e300", "10", "300", false, WidthIn300},
        ValidationCase{Inches, "10", "667", "72", false,
                       "Height should lie between 0.89inches and 666.67inches at a resolution of "
                       "72 pixels/inch"},
        ValidationCase{Cm, "0.5", "10", "300", false,
                       "Width should lie between 0.54cm and 406.40cm at a resolution of 300 "
                       "pixels/inch"},
        ValidationCase{Mm, "100", "4065", "300", false,
                       "Height should lie between 5.42mm and 4064.00mm at a resolution of 300 "
                       "pixels/inch"}));

// Each estimate starts just above its threshold.
INSTANTIATE_TEST_SUITE_P(Estimates, Validation,
                         ::testing::Values(ValidationCase{Px, "6000", "6000", "300", true, ""},
                                           ValidationCase{Px, "6001", "6000", "300", true, Min2},
                                           ValidationCase{Px, "7000", "7000", "300", true, Min2},
                                           ValidationCase{Px, "7001", "7000", "300", true, Min5},
                                           ValidationCase{Px, "12000", "12000", "300", true, Min5},
                                           ValidationCase{Px, "12001", "12000", "300", true, Min10},
                                           ValidationCase{Px, "15000", "15000", "300", true, Min10},
                                           ValidationCase{Px, "15001", "15000", "300", true, Min20},
                                           ValidationCase{Px, "48000", "48000", "300", true,
                                                          Min20}));

// Opening resets the sheet whatever came before. The lengths and resolution take the collage's
// numbers, the name is cleared and the unit returns to pixels, even after a change to centimetres.
TEST(CustomSizeSheetLogic, OpensInPixelsOnTheCollagesSize) {
    CustomSizeSheetLogic sheet;
    sheet.setNameText(QStringLiteral("left over"));
    ASSERT_TRUE(sheet.changeWSizeUnit(Cm));
    sheet.openCustomSizeWindow(4255, 1575, 240);
    EXPECT_EQ(sheet.widthText(), QStringLiteral("4255"));
    EXPECT_EQ(sheet.heightText(), QStringLiteral("1575"));
    EXPECT_EQ(sheet.resolutionText(), QStringLiteral("240"));
    EXPECT_EQ(sheet.nameText(), QString());
    EXPECT_EQ(sheet.lastSelectedWUnitIndex(), Px);
}

// 3000 px at 300 px/in is 10 inches. 1000 px shows as 3.3333, cut to four decimals, and 10 inches
// is 254 mm. Returning to pixels gives back 3000 and 1000 exactly, not 999.99. A typed 4.5 inches
// becomes 4.5 × 300 = 1350 px.
TEST(CustomSizeSheetLogic, UnitChangeConvertsThroughWholePixels) {
    CustomSizeSheetLogic sheet;
    sheet.openCustomSizeWindow(3000, 1000, 300);
    ASSERT_TRUE(sheet.changeWSizeUnit(Inches));
    EXPECT_EQ(sheet.widthText(), QStringLiteral("10"));
    EXPECT_EQ(sheet.heightText(), QStringLiteral("3.3333"));
    EXPECT_EQ(sheet.lastSelectedWUnitIndex(), Inches);
    ASSERT_TRUE(sheet.changeWSizeUnit(Mm));
    EXPECT_EQ(sheet.widthText(), QStringLiteral("254"));
    ASSERT_TRUE(sheet.changeWSizeUnit(Px));
    EXPECT_EQ(sheet.widthText(), QStringLiteral("3000"));
    EXPECT_EQ(sheet.heightText(), QStringLiteral("1000"));

    // What the user types replaces the converted value.
    ASSERT_TRUE(sheet.changeWSizeUnit(Inches));
    sheet.setHeightText(QStringLiteral("4.5"));
    ASSERT_TRUE(sheet.changeWSizeUnit(Px));
    EXPECT_EQ(sheet.heightText(), QStringLiteral("1350"));
}

TEST(CustomSizeSheetLogic, UnitRoundTripKeepsEveryPixelCount) {
    // Dividing and multiplying back lands a hair below many pixel counts (79 px at 300 px/in
    // came back as 78), and 64 px could turn into a refused 63.
    for (const qint64 resolution : {37, 72, 300}) {
        // This covers 3 resolutions × 3 units × 47937 pixel counts, about 431 thousand sheets,
        // each opened fresh so no earlier conversion leaks in.
        for (const qint64 unit : {Inches, Cm, Mm}) {
            for (qint64 pixels = 64; pixels <= 48000; ++pixels) {
                CustomSizeSheetLogic sheet;
                sheet.openCustomSizeWindow(pixels, 64, resolution);
                ASSERT_TRUE(sheet.changeWSizeUnit(unit));
                const std::optional<PVCollageSize> size = sheet.customSize();
                ASSERT_TRUE(size) << pixels << " px, unit " << unit << " at " << resolution;
                ASSERT_EQ(size->pixelWidth(), pixels) << "unit " << unit << " at " << resolution;
                // Converting back to pixels is checked only on every 997th count, which keeps the
                // run short while still sampling the whole range.
                if (pixels % 997 == 0) {
                    ASSERT_TRUE(sheet.changeWSizeUnit(Px));
                    ASSERT_EQ(sheet.widthText(), QString::number(pixels));
                }
            }
        }
    }
}

TEST(CustomSizeSheetLogic, UnitChangeRefusedWithoutAUsableResolution) {
    // Each of these resolutions leaves the sheet untouched: the width text stays "3000" and the
    // unit stays pixels. "0" and "35" fall below 36, and "72.5" is not whole.
    for (const char* resolution : {"", "0", "35", "nan", "72.5"}) {
        CustomSizeSheetLogic sheet;
        sheet.openCustomSizeWindow(3000, 2000, 300);
        sheet.setResolutionText(QString::fromUtf8(resolution));
        EXPECT_FALSE(sheet.changeWSizeUnit(Inches)) << resolution;
        EXPECT_EQ(sheet.widthText(), QStringLiteral("3000"));
        EXPECT_EQ(sheet.lastSelectedWUnitIndex(), Px);
    }
    CustomSizeSheetLogic sheet;
    // 4 and -1 are refused as unit indexes.
    EXPECT_FALSE(sheet.changeWSizeUnit(4));
    EXPECT_FALSE(sheet.changeWSizeUnit(-1));
    // A length that is not a number stays as typed; the other one converts.
    sheet.openCustomSizeWindow(3000, 600, 300);
    sheet.setWidthText(QStringLiteral("oops"));
    ASSERT_TRUE(sheet.changeWSizeUnit(Inches));
    EXPECT_EQ(sheet.widthText(), QStringLiteral("oops"));
    EXPECT_EQ(sheet.heightText(), QStringLiteral("2"));
}

// Cutting counts characters as the user sees them: e plus a combining accent is one, and a thumb
// with a skin tone is one. So a 25th character is kept whole, never split. The cut happens before
// trimming, so a 25th character that is a space is dropped. Whitespace alone becomes an empty
// name.
TEST(CustomSizeSheetLogic, NameIsTrimmedAndCutToTwentyFiveCharacters) {
    const QString a24(24, QLatin1Char('a'));
    const QString eAcute = QStringLiteral("e\u0301");  // two code points, one character
    const QString thumb = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");  // surrogates
    struct Case {
        QString typed;
        QString stored;
    };
    for (const Case& c : std::vector<Case>{
             {QStringLiteral("  Poster \n"), QStringLiteral("Poster")},
             {QString(30, QLatin1Char('x')), QString(25, QLatin1Char('x'))},
             {QString(25, QLatin1Char('y')), QString(25, QLatin1Char('y'))},
             {QString(26, QLatin1Char('z')), QString(25, QLatin1Char('z'))},
             {a24 + QStringLiteral(" and more"), a24},
             {a24 + eAcute + QStringLiteral("bc"), a24 + eAcute},
             {a24 + thumb + QStringLiteral("bc"), a24 + thumb},
             {QString(25, QChar(0x00E9)) + eAcute, QString(25, QChar(0x00E9))},
             {QStringLiteral(" \t "), QString()},
         }) {
        EXPECT_EQ(CustomSizeSheetLogic::cutName(c.typed), c.stored) << c.typed.toStdString();
    }
}

// The settings file lives in a temporary folder, so each run starts with no stored sizes.
TEST(CustomSizeSheetLogic, ConfirmMakesAndStoresTheSize) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);

    CustomSizeSheetLogic sheet;
    sheet.openCustomSizeWindow(2000, 1000, 300);
    ASSERT_TRUE(sheet.changeWSizeUnit(Cm));
    // Trimmed and cut to 25 characters, this name becomes "A banner for the hall of ". Its
    // trailing space is then dropped. The stored name also shows the size: 2000/300 × 2.54 = 16.93
    // cm by 1000/300 × 2.54 = 8.47 cm.
    sheet.setNameText(QStringLiteral("  A banner for the hall of the school  "));
    const std::optional<PVCollageSize> size = sheet.setCustomSize(settings);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->pixelWidth(), 2000);
    EXPECT_EQ(size->pixelHeight(), 1000);
    EXPECT_EQ(size->unit(), Cm);
    EXPECT_EQ(size->resolution(), 300);
    EXPECT_TRUE(size->orientationMatters());
    EXPECT_EQ(size->initialDisplayInfo(), QStringLiteral("A banner for the hall of"));
    const QList<PVCollageSize> stored = PVCollageSize::userDefinedSizes(settings);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].displayName(),
              QStringLiteral("A banner for the hall of (16.93 X 8.47 cm)"));

    // 1800 x 1200 at 300 is the postcard turned: applied, but not stored a second time.
    sheet.openCustomSizeWindow(1800, 1200, 300);
    // 1800 × 1200 at 300 px/in is 6 × 4 inches. The size is still returned for use, but the stored
    // count stays at one.
    const std::optional<PVCollageSize> postcard = sheet.setCustomSize(settings);
    ASSERT_TRUE(postcard);
    EXPECT_EQ(postcard->pixelWidth(), 1800);
    EXPECT_EQ(PVCollageSize::userDefinedSizes(settings).size(), 1);

    // Invalid input stores nothing.
    sheet.openCustomSizeWindow(48001, 1200, 300);
    // 48001 px is over the width bound, so nothing is returned and nothing is stored.
    EXPECT_FALSE(sheet.setCustomSize(settings));
    EXPECT_EQ(PVCollageSize::userDefinedSizes(settings).size(), 1);
}

TEST(CustomSizeSheetLogic, HelpOpensAtTheCustomSizeSection) {
    // Only the scheme and the section fragment are checked, not the host or path.
    const QUrl url = CustomSizeSheetLogic::sizeHelpUrl();
    EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    EXPECT_EQ(url.fragment(), QStringLiteral("createcustomsize"));
}

}  // namespace
}  // namespace quillon
