/*
 * Tests PVCollageSize, a print size given as width, height, unit and resolution. The static
 * helpers convert values to pixels and back, name units and format numbers for the user's locale,
 * and two sizes count as duplicates by resolution and pixel pair. The fixture tests store custom
 * sizes in a temporary INI file through QSettings. They check the custom limits, which stored
 * entries are skipped, how corrupt files are handled, and the order of the full size list. The
 * last test covers the entry sized to the screen.
 */
#include "model/pvcollagesize.h"

#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace quillon {
namespace {

constexpr qint64 In = PVCollageSize::UnitInches;
constexpr qint64 Cm = PVCollageSize::UnitCentimetres;
constexpr qint64 Mm = PVCollageSize::UnitMillimetres;
constexpr qint64 Px = PVCollageSize::UnitPixels;

// Inf and NaN stand for unreadable numbers that a settings file could hold.
const double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

struct ToPixelsCase {
    double value;
    qint64 unit, resolution, pixels;
};

class ValueToPixels : public ::testing::TestWithParam<ToPixelsCase> {};

// Pixels are the value times the resolution per inch, cut toward zero. For example, 20 cm at 300
// is 20 × 0.393700787 × 300 ≈ 2362.2, so 2362, and -2.5 in at 1 gives -2, not -3. Pixel values
// ignore the resolution, and an unknown unit gives -1.
TEST_P(ValueToPixels, TruncatesTowardZero) {
    const ToPixelsCase& c = GetParam();
    EXPECT_EQ(PVCollageSize::valueToPixels(c.value, c.unit, c.resolution), c.pixels);
}

// 105 mm at 300 is 105 × 0.0393700787 × 300 ≈ 1240.16, which truncates to 1240.
INSTANTIATE_TEST_SUITE_P(
    Units, ValueToPixels,
    ::testing::Values(ToPixelsCase{4, In, 300, 1200}, ToPixelsCase{6, In, 300, 1800},
                      ToPixelsCase{8.5, In, 300, 2550}, ToPixelsCase{4.999, In, 1, 4},
                      ToPixelsCase{105, Mm, 300, 1240}, ToPixelsCase{148, Mm, 300, 1748},
                      ToPixelsCase{20, Cm, 300, 2362}, ToPixelsCase{1200.9, Px, 72, 1200},
                      ToPixelsCase{-2.5, In, 1, -2}, ToPixelsCase{4, 4, 300, -1},
                      ToPixelsCase{4, -1, 300, -1},
                      // Nonsense from a settings file saturates instead of overflowing.
                      ToPixelsCase{NaN, Px, 300, 0},
                      ToPixelsCase{Inf, In, 300, std::numeric_limits<qint64>::max()},
                      ToPixelsCase{-1e300, Cm, 300, std::numeric_limits<qint64>::min()}));

TEST(PixelsToValue, InvertsEachUnitAndFlagsUnknownOnes) {
    // Divides by the same per-inch factor: 1200 px at 300 is 4 in. Pixels come back unchanged, an
    // unknown unit gives -1, and a resolution of 0 gives infinity for inches.
    EXPECT_DOUBLE_EQ(PVCollageSize::pixelsToValue(1200, In, 300), 4.0);
    EXPECT_DOUBLE_EQ(PVCollageSize::pixelsToValue(2362, Cm, 300), 2362 / (300 * 0.393700787));
    EXPECT_DOUBLE_EQ(PVCollageSize::pixelsToValue(1240, Mm, 300), 1240 / (300 * 0.0393700787));
    EXPECT_DOUBLE_EQ(PVCollageSize::pixelsToValue(777, Px, 300), 777.0);
    EXPECT_DOUBLE_EQ(PVCollageSize::pixelsToValue(777, 4, 300), -1.0);
    EXPECT_EQ(PVCollageSize::pixelsToValue(64, In, 0), Inf);
}

TEST(UnitName, NamesTheFourUnitsOnly) {
    EXPECT_EQ(PVCollageSize::unitName(In), "inches");
    EXPECT_EQ(PVCollageSize::unitName(Cm), "cm");
    EXPECT_EQ(PVCollageSize::unitName(Mm), "mm");
    EXPECT_EQ(PVCollageSize::unitName(Px), "pixels");
    // Any value other than the four units names nothing.
    EXPECT_EQ(PVCollageSize::unitName(4), "");
    EXPECT_EQ(PVCollageSize::unitName(-1), "");
}

class WithLocale : public ::testing::Test {
protected:
    // m_saved is built before any call to use, so it holds the locale in force when the test
    // starts, and the destructor restores it for later tests.
    ~WithLocale() override { QLocale::setDefault(m_saved); }
    void use(QLocale::Language language, QLocale::Territory territory) {
        QLocale::setDefault(QLocale(language, territory));
    }

private:
    QLocale m_saved;
};

TEST_F(WithLocale, TwoDecimalPlacesWithoutTrailingZerosInTheUsersSeparators) {
    use(QLocale::English, QLocale::UnitedStates);
    // At most two decimals, rounded, with trailing zeros and a bare separator dropped: 2.999
    // rounds to 3.00 and shows as 3.
    EXPECT_EQ(PVCollageSize::formatToTwoDecimalPlaces(8.5), "8.5");
    EXPECT_EQ(PVCollageSize::formatToTwoDecimalPlaces(4.0), "4");
    EXPECT_EQ(PVCollageSize::formatToTwoDecimalPlaces(104.98666), "104.99");
    EXPECT_EQ(PVCollageSize::formatToTwoDecimalPlaces(2.999), "3");
    EXPECT_EQ(PVCollageSize::formatToTwoDecimalPlaces(100), "100");
    // Thousands grouping follows the locale as well, as the German cases show.
    EXPECT_EQ(PVCollageSize::formatToTwoDecimalPlaces(1234.5), "1,234.5");
    use(QLocale::German, QLocale::Germany);
    EXPECT_EQ(PVCollageSize::formatToTwoDecimalPlaces(8.5), "8,5");
    EXPECT_EQ(PVCollageSize::formatToTwoDecimalPlaces(1234.5), "1.234,5");
    EXPECT_EQ(PVCollageSize::formatToTwoDecimalPlaces(20), "20");
}

TEST_F(WithLocale, DisplayNamesOfUnnamedAndStandardSizes) {
    use(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(PVCollageSize(20, 20, Cm, 300, true, QString()).displayName(), "20 X 20 cm");
    EXPECT_EQ(PVCollageSize(8.5, 11, In, 300, true, "").displayName(), "8.5 X 11 inches");
    // Pixel dimensions show as whole pixels, so 1200.7 shows as 1200.
    EXPECT_EQ(PVCollageSize(1200.7, 900, Px, 300, true, "").displayName(), "1200 X 900 pixels");
    // A name that was not defined by the user replaces the dimensions.
    EXPECT_EQ(PVCollageSize(20, 20, Cm, 300, true, "Poster").displayName(), "Poster");
    EXPECT_EQ(PVCollageSize::customSizeCommandEntry().displayName(), "Set Custom Size");
}

struct StandardCase {
    int index;
    const char* name;
    qint64 pixelWidth, pixelHeight;
    bool orientationMatters;
};

TEST(StandardSizes, TwentyNineInOrderAtThreeHundredShownByName) {
    const QList<PVCollageSize> sizes = PVCollageSize::standardSizes();
    ASSERT_EQ(sizes.size(), 29);
    for (const PVCollageSize& size : sizes) {
        EXPECT_EQ(size.resolution(), 300);
        EXPECT_FALSE(size.userDefined());
        EXPECT_FALSE(size.customSizeCommand());
        // A standard size shows only its built-in name, with no dimensions added.
        EXPECT_EQ(size.displayName(), size.initialDisplayInfo());
    }
    // Pixels are width and height at 300 per inch, so 8.5 × 11 in gives 2550 × 3300. Among these
    // cases only the two banner sizes are marked orientation-sensitive.
    const StandardCase cases[] = {
        {0, "4 X 6 Postcard", 1200, 1800, false},
        {7, "8.5 X 11 (US Letter)", 2550, 3300, false},
        {13, "12 X 18 (Tabloid Oversize)", 3600, 5400, false},
        {18, "20 X 30", 6000, 9000, false},
        {19, "Facebook Cover Photo", 4255, 1575, true},
        {20, "Twitter Header Photo", 4500, 1500, true},
        {21, "Instagram", 3000, 3000, false},
        {22, "A6", 1240, 1748, false},
        {23, "A5", 1748, 2480, false},
        {24, "A4", 3508, 2480, false},
        {25, "A3", 3507, 4960, false},
        {28, "6 X 24 (Panorama 4:1)", 1800, 7200, false},
    };
    for (const StandardCase& c : cases) {
        const PVCollageSize& size = sizes[c.index];
        EXPECT_EQ(size.initialDisplayInfo(), c.name) << c.index;
        EXPECT_EQ(size.pixelWidth(), c.pixelWidth) << c.name;
        EXPECT_EQ(size.pixelHeight(), c.pixelHeight) << c.name;
        EXPECT_EQ(size.orientationMatters(), c.orientationMatters) << c.name;
    }
    // These are the w and h that a new collage writes.
    EXPECT_EQ(PVCollageSize::defaultSizeWidth(), 7200);
    EXPECT_EQ(PVCollageSize::defaultSizeHeight(), 5400);
}

TEST(Duplicate, SameResolutionAndPixelsInEitherOrientation) {
    const PVCollageSize postcard(4, 6, In, 300, false, "");
    // Unit, name, user flag and orientation do not matter: 6 × 4 in at 300 is 1800 × 1200, the
    // postcard's pixels swapped.
    EXPECT_TRUE(PVCollageSize(6, 4, In, 300, true, "x").isDuplicateOf(postcard));
    EXPECT_TRUE(PVCollageSize(1800, 1200, Px, 300, true, "").isDuplicateOf(postcard));
    // The same inches at 240 give other pixels, so this is not a duplicate.
    EXPECT_FALSE(PVCollageSize(6, 4, In, 240, true, "").isDuplicateOf(postcard));
    EXPECT_FALSE(PVCollageSize(1800, 1201, Px, 300, true, "").isDuplicateOf(postcard));
    // The command entry, with its -1 pixels, is not a duplicate of the postcard.
    EXPECT_FALSE(PVCollageSize::customSizeCommandEntry().isDuplicateOf(postcard));
}

// Every settings test works on its own INI file, never on the user's settings.
class CustomSizes : public ::testing::Test {
protected:
    // m_dir is declared before m_path, so the temporary directory exists when its file path is
    // taken. m_savedLocale is built before the body sets US English, on which the display names
    // below depend.
    CustomSizes() : m_path(m_dir.filePath("sizes.ini")) {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        reopen();
    }
    ~CustomSizes() override { QLocale::setDefault(m_savedLocale); }

    // A fresh object on the same file, so that what is read went through the file.
    QSettings& reopen() {
        // The old QSettings is destroyed first, which writes out its pending changes, so the new
        // object reads the file as it stands.
        m_settings.reset();
        m_settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
        return *m_settings;
    }
    void store(const QVariant& value) {
        m_settings->setValue(PVCollageSize::customSizesKey(), value);
        // sync writes the value now, and reopening makes the next read come from the file.
        m_settings->sync();
        reopen();
    }
    QList<PVCollageSize> read() { return PVCollageSize::userDefinedSizes(reopen()); }
    // The stored list as written, without the parsing that userDefinedSizes applies.
    QVariantList raw() { return reopen().value(PVCollageSize::customSizesKey()).toList(); }

    QLocale m_savedLocale;
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<QSettings> m_settings;
};

TEST_F(CustomSizes, KeyNameIsFixed) {
    // The corrupt INI bodies further down are written under this same key.
    EXPECT_EQ(PVCollageSize::customSizesKey(), "quillon_corvane_custom_sizes");
}

TEST_F(CustomSizes, StoresANewSizeAndReadsItBackAsUserDefined) {
    EXPECT_TRUE(read().isEmpty());
    // addCustomSize returns true when it stores the size, and sizes keep the order in which they
    // were added.
    ASSERT_TRUE(
        PVCollageSize::addCustomSize(PVCollageSize(20, 20, Cm, 300, true, "Poster"), reopen()));
    ASSERT_TRUE(PVCollageSize::addCustomSize(PVCollageSize(20, 20, Cm, 150, false, ""), reopen()));

    const QList<PVCollageSize> sizes = read();
    ASSERT_EQ(sizes.size(), 2);
    const PVCollageSize& poster = sizes[0];
    EXPECT_TRUE(poster.userDefined());
    EXPECT_EQ(poster.width(), 20.0);
    EXPECT_EQ(poster.height(), 20.0);
    EXPECT_EQ(poster.unit(), Cm);
    EXPECT_EQ(poster.resolution(), 300);
    EXPECT_TRUE(poster.orientationMatters());
    // A named user size shows its name followed by the dimensions in brackets, and an unnamed one
    // shows just the dimensions.
    EXPECT_EQ(poster.displayName(), "Poster (20 X 20 cm)");
    EXPECT_EQ(sizes[1].displayName(), "20 X 20 cm");
    EXPECT_FALSE(sizes[1].orientationMatters());
    // The name is written only when there is one.
    EXPECT_TRUE(raw()[0].toMap().contains("name"));
    EXPECT_FALSE(raw()[1].toMap().contains("name"));
}

TEST_F(CustomSizes, RefusesDuplicatesOfAnyListedSize) {
    // 6 x 4 inches at 300 is the standard postcard turned; at 240 it is new.
    EXPECT_FALSE(
        PVCollageSize::addCustomSize(PVCollageSize(6, 4, In, 300, true, "Turned"), reopen()));
    // A refused size writes nothing to the file.
    EXPECT_TRUE(raw().isEmpty());
    EXPECT_TRUE(PVCollageSize::addCustomSize(PVCollageSize(6, 4, In, 240, true, ""), reopen()));
    // The same pixels again, given in another unit and orientation.
    EXPECT_FALSE(
        PVCollageSize::addCustomSize(PVCollageSize(960, 1440, Px, 240, false, "Again"), reopen()));
    EXPECT_EQ(read().size(), 1);
}

TEST_F(CustomSizes, RefusesSizesOutsideTheCustomLimits) {
    // These probe the limits: each side must be 64 to 48000 pixels after conversion (200 in at 300
    // is 60000), resolution 36 to 1200, values finite, and the unit one of the four. The command
    // entry is refused too.
    const PVCollageSize refused[] = {
        PVCollageSize(63, 1000, Px, 300, true, ""),
        PVCollageSize(1000, 48001, Px, 300, true, ""),
        PVCollageSize(200, 100, In, 300, true, ""),
        PVCollageSize(1000, 1000, Px, 35, true, ""),
        PVCollageSize(1000, 1000, Px, 1201, true, ""),
        PVCollageSize(Inf, 1000, Px, 300, true, ""),
        PVCollageSize(1000, 1000, 7, 300, true, ""),
        PVCollageSize::customSizeCommandEntry(),
    };
    for (const PVCollageSize& size : refused) {
        EXPECT_FALSE(PVCollageSize::addCustomSize(size, reopen())) << size.width();
    }
    EXPECT_TRUE(raw().isEmpty());
}

TEST_F(CustomSizes, MissingUnitAndResolutionReadAsPixelsAtThreeHundred) {
    // Only width and height are stored, so unit, resolution and orientation fall back to pixels,
    // 300 and false.
    store(QVariantList{QVariantMap{{"width", 2000.0}, {"height", 1000.0}}});
    const QList<PVCollageSize> sizes = read();
    ASSERT_EQ(sizes.size(), 1);
    EXPECT_EQ(sizes[0].unit(), Px);
    EXPECT_EQ(sizes[0].resolution(), 300);
    EXPECT_FALSE(sizes[0].orientationMatters());
    EXPECT_EQ(sizes[0].pixelWidth(), 2000);
    EXPECT_EQ(sizes[0].pixelHeight(), 1000);
}

// Builds one stored entry. Unit 3 and resolution 300 are the defaults most cases below use.
QVariantMap entry(QVariant width, QVariant height, QVariant unit = qint64(3),
                  QVariant resolution = qint64(300)) {
    return {{"width", width}, {"height", height}, {"unit", unit}, {"resolution", resolution}};
}

TEST_F(CustomSizes, SkipsEntriesThatAreNotUsableSizes) {
    QVariantMap wrongName = entry(1000.0, 1000.0);
    wrongName.insert("name", 12);
    QVariantMap wrongFlag = entry(1000.0, 1000.0);
    wrongFlag.insert("orientationMatters", "yes");
    // Entries are judged one by one, not as a whole list. Out-of-range, infinite or NaN sides,
    // out-of-range, negative or non-integer units and resolutions, values of the wrong type, and
    // items that are not maps are all skipped, and only three pass.
    const QVariantList stored{
        entry(1000.0, 800.0),  // kept
        entry(NaN, 800.0),
        entry(1000.0, Inf),
        entry(-Inf, 800.0),
        entry(0.0, 800.0),
        entry(-1000.0, 800.0),
        entry(63.0, 800.0),
        entry(1000.0, 48001.0),
        entry(1000.0, 800.0, qint64(3), qint64(35)),
        entry(1000.0, 800.0, qint64(3), qint64(1201)),
        entry(1000.0, 800.0, qint64(3), qint64(-300)),
        entry(1000.0, 800.0, qint64(9)),
        entry(1000.0, 800.0, qint64(-1)),
        entry(1000.0, 800.0, 2.5),
        entry(1000.0, 800.0, qint64(3), 1e300),
        entry(161.0, 1.0, In),  // 48300 x 300 pixels
        entry("1000", 800.0),
        entry(1000.0, QVariantList{800.0}),
        entry(1000.0, 800.0, "pixels"),
        entry(1000.0, 800.0, qint64(3), true),
        QVariantMap{{"height", 800.0}},  // no width
        wrongName,
        wrongFlag,
        QString("1000 X 800"),
        qint64(42),
        QVariantList{1000.0, 800.0},
        QVariant(),
        entry(64.0, 48000.0, qint64(3), qint64(36)),  // kept: the limits themselves
        entry(qint64(40), 4, In, qint64(1200)),       // kept: whole numbers at 1200
    };
    store(stored);
    const QList<PVCollageSize> sizes = read();
    ASSERT_EQ(sizes.size(), 3);
    EXPECT_EQ(sizes[0].pixelWidth(), 1000);
    EXPECT_EQ(sizes[1].pixelWidth(), 64);
    EXPECT_EQ(sizes[1].pixelHeight(), 48000);
    // 40 in and 4 in at 1200 per inch give 48000 × 4800 pixels, exactly at the width limit, and an
    // integer width is accepted as a number.
    EXPECT_EQ(sizes[2].pixelHeight(), 4800);
    EXPECT_EQ(sizes[2].resolution(), 1200);
}

// Only a list value is read. A lone map, a string list, scalars, bytes and an empty list all give
// no sizes.
TEST_F(CustomSizes, AValueThatIsNoListGivesNoSizes) {
    const QVariant values[] = {QString("garbage"),
                               qint64(7),
                               3.5,
                               QStringList{"a", "b"},
                               QVariantList{},
                               QByteArray("\x00\xff", 2),
                               QVariantMap{{"width", 1000.0}, {"height", 800.0}}};
    for (const QVariant& value : values) {
        store(value);
        EXPECT_TRUE(read().isEmpty()) << value.typeName();
    }
}

TEST_F(CustomSizes, ACorruptSettingsFileNeitherCrashesNorBlocksAddingSizes) {
    const char* const bodies[] = {
        // A map and an unknown type cut short, an invalid value and plain text, as one list.
        "quillon_corvane_custom_sizes=@Variant(\\0\\0\\0\\b\\0\\0\\0\\x7f\\xff\\xff), "
        "@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x10junk), @Invalid(), plain\n",
        // A list that claims four thousand million entries.
        "quillon_corvane_custom_sizes=@Variant(\\0\\0\\0\\t\\0\\xff\\xff\\xff\\xf0)\n",
        "quillon_corvane_custom_sizes=@Variant(\n",
    };
    for (const char* body : bodies) {
        // The current QSettings is released first, so it holds nothing of the file while the file
        // is overwritten by hand.
        m_settings.reset();
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[General]\n");
        file.write(body);
        file.close();
        EXPECT_TRUE(read().isEmpty()) << body;
        // Adding still succeeds over the unreadable value, and afterwards exactly the new entry
        // reads back.
        EXPECT_TRUE(PVCollageSize::addCustomSize(PVCollageSize(1000, 800, Px, 300, true, "After"),
                                                 reopen()));
        const QList<PVCollageSize> sizes = read();
        ASSERT_EQ(sizes.size(), 1) << body;
        EXPECT_EQ(sizes[0].initialDisplayInfo(), "After");
    }
}

TEST_F(CustomSizes, AddingKeepsStoredEntriesItCannotRead) {
    store(QVariantList{QString("from elsewhere"), entry(NaN, 1.0), entry(1000.0, 800.0)});
    ASSERT_TRUE(
        PVCollageSize::addCustomSize(PVCollageSize(2000, 800, Px, 300, true, ""), reopen()));
    const QVariantList entries = raw();
    // The two unreadable entries stay in the stored list beside the readable one and the new one,
    // four in all, and only two of them read as sizes.
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].toString(), "from elsewhere");
    EXPECT_EQ(read().size(), 2);
}

TEST_F(CustomSizes, AllSizesListsStandardThenUserThenScreenThenTheCommand) {
    ASSERT_TRUE(
        PVCollageSize::addCustomSize(PVCollageSize(1000, 800, Px, 300, true, "Mine"), reopen()));
    const QList<PVCollageSize> sizes = PVCollageSize::allSizes(reopen());
    const qsizetype screens = PVCollageSize::deviceDependantSizes().size();
    // 29 standard sizes, the one custom size, one entry per screen size and the command entry, in
    // that order.
    ASSERT_EQ(sizes.size(), 29 + 1 + screens + 1);
    EXPECT_EQ(sizes[28].initialDisplayInfo(), "6 X 24 (Panorama 4:1)");
    EXPECT_TRUE(sizes[29].userDefined());
    const PVCollageSize& command = sizes.last();
    EXPECT_TRUE(command.customSizeCommand());
    EXPECT_EQ(command.displayName(), "Set Custom Size");
    EXPECT_EQ(command.pixelWidth(), -1);
    EXPECT_EQ(command.pixelHeight(), -1);
    EXPECT_FALSE(command.orientationMatters());
}

TEST(ScreenSize, LeftOutWithoutAnApplicationAndInDevicePixelsWithOne) {
    std::unique_ptr<QGuiApplication> own;
    // Without an application object there are no screen sizes, so one is created for the rest of
    // the test.
    if (QCoreApplication::instance() == nullptr) {
        EXPECT_TRUE(PVCollageSize::deviceDependantSizes().isEmpty());
        // These are static because QGuiApplication keeps references to argc and argv for its whole
        // lifetime.
        static int argc = 1;
        static char name[] = "quillon_model_tests";
        static char* argv[] = {name, nullptr};
        own = std::make_unique<QGuiApplication>(argc, argv);
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QList<PVCollageSize> sizes = PVCollageSize::deviceDependantSizes();
    if (screen == nullptr) {
        EXPECT_TRUE(sizes.isEmpty());
        return;
    }
    ASSERT_EQ(sizes.size(), 1);
    // Screen geometry is in device-independent pixels. Multiplying by the device pixel ratio and
    // rounding through toSize gives device pixels.
    const QSize expected =
        (QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize();
    EXPECT_EQ(sizes[0].pixelWidth(), expected.width());
    EXPECT_EQ(sizes[0].pixelHeight(), expected.height());
    EXPECT_EQ(sizes[0].unit(), Px);
    EXPECT_EQ(sizes[0].resolution(), 300);
    EXPECT_TRUE(sizes[0].orientationMatters());
    EXPECT_EQ(sizes[0].displayName(), "Desktop Picture Size");
}

}  // namespace
}  // namespace quillon
