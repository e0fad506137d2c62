/*
 * Describes mosaic output sizes and builds the list the size pop-up offers. A size keeps its
 * lengths in its own unit, and pixelWidth and pixelHeight convert them through valueToPixels on
 * each call; the limit check, the duplicate check and displayName all work from those pixel
 * values. allSizes joins the built-in table, the user's sizes read back from the settings list
 * under customSizesKey, the primary screen and the command entry. Stored entries pass through the
 * readers in the unnamed namespace, which drop any entry with a wrong type or an out-of-limit
 * size, and addCustomSize checks limits and duplicates against allSizes before appending to the
 * same list.
 */
#include "model/pvcollagesize.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QSettings>

#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

namespace quillon {

namespace {

// Translation context of the two texts this file translates: the command entry and the screen
// size.
const char* const TranslationContext = "PVCollageSize";

// Truncates toward zero like an integer cast, but saturates instead of overflowing and maps NaN
// to 0, so that absurd lengths read from settings give an absurd size rather than undefined
// behaviour.
qint64 truncatedToInteger(double value) {
    // 2^63 is exact as a double and is the first value past qint64's maximum, so 1e19 saturates to
    // the maximum; -2^63 itself still fits, hence the strict test below.
    constexpr double limit = 9223372036854775808.0;  // 2^63
    if (std::isnan(value)) return 0;
    if (value >= limit) return std::numeric_limits<qint64>::max();
    if (value < -limit) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

// Only numeric variant types count: a text such as "300" and a bool are both rejected, which is
// why storedBool tests for Bool itself before it falls back to numbers.
bool isNumberType(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return true;
        default:
            return false;
    }
}

// The readers below answer nothing when a stored value is present but unusable; a missing value
// gives the fallback.

std::optional<double> storedDouble(const QVariantMap& entry, const QString& key, double fallback) {
    // A missing key gives the fallback, while a present text, NaN or infinity gives nothing, so
    // the whole entry is dropped rather than defaulted.
    const auto it = entry.constFind(key);
    if (it == entry.constEnd()) return fallback;
    if (!isNumberType(*it)) return std::nullopt;
    const double value = it->toDouble();
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<qint64> storedInteger(const QVariantMap& entry, const QString& key, qint64 fallback) {
    const auto it = entry.constFind(key);
    if (it == entry.constEnd()) return fallback;
    if (!isNumberType(*it)) return std::nullopt;
    // A double read back from settings is accepted only if it is whole: 300.0 gives 300 and 300.5
    // gives nothing; 9e15 stays below 2^53, where every integer is still exact.
    if (it->typeId() == QMetaType::Double || it->typeId() == QMetaType::Float) {
        const double value = it->toDouble();
        // Whole numbers only, and small enough to be exact in a double.
        if (!std::isfinite(value) || std::trunc(value) != value || std::fabs(value) > 9.0e15) {
            return std::nullopt;
        }
        return static_cast<qint64>(value);
    }
    // Unsigned values above qint64's maximum would wrap to negatives if cast, so they are rejected
    // instead.
    if (it->typeId() == QMetaType::ULongLong || it->typeId() == QMetaType::ULong) {
        const qulonglong value = it->toULongLong();
        if (value > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return static_cast<qint64>(value);
    }
    return it->toLongLong();
}

std::optional<bool> storedBool(const QVariantMap& entry, const QString& key, bool fallback) {
    const auto it = entry.constFind(key);
    if (it == entry.constEnd()) return fallback;
    if (it->typeId() == QMetaType::Bool) return it->toBool();
    // A value that is not a bool goes through the integer rules, so 2 reads as true, 0 as false
    // and 0.5 is rejected; the fallback passed here is never used because the key is known to be
    // present.
    const std::optional<qint64> number = storedInteger(entry, key, 0);
    if (!number) return std::nullopt;
    return *number != 0;
}

std::optional<QString> storedName(const QVariantMap& entry) {
    const auto it = entry.constFind(QStringLiteral("name"));
    // A missing name is an empty text, which displayName treats as an unnamed size.
    if (it == entry.constEnd()) return QString();
    if (it->typeId() != QMetaType::QString) return std::nullopt;
    return it->toString();
}

// Every field must read cleanly before the size is built, and absent fields take the defaults
// shown: no resolution means 300 and no unit means pixels. An unknown unit number is not rejected
// here; it gives -1 pixels through valueToPixels, and the limit check then decides.
std::optional<PVCollageSize> sizeFromStoredEntry(const QVariant& stored) {
    if (stored.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap entry = stored.toMap();
    const auto width = storedDouble(entry, QStringLiteral("width"), 0.0);
    const auto height = storedDouble(entry, QStringLiteral("height"), 0.0);
    const auto resolution = storedInteger(entry, QStringLiteral("resolution"), 300);
    const auto orientationMatters = storedBool(entry, QStringLiteral("orientationMatters"), false);
    const auto unit = storedInteger(entry, QStringLiteral("unit"), PVCollageSize::UnitPixels);
    const auto name = storedName(entry);
    if (!width || !height || !resolution || !orientationMatters || !unit || !name) {
        return std::nullopt;
    }
    PVCollageSize size(*width, *height, *unit, *resolution, *orientationMatters, *name);
    if (!size.isWithinCustomLimits()) return std::nullopt;
    return size;
}

QVariantList storedEntries(const QSettings& settings) {
    const QVariant value = settings.value(PVCollageSize::customSizesKey());
    if (value.typeId() != QMetaType::QVariantList) return {};
    return value.toList();
}

}  // namespace

PVCollageSize::PVCollageSize(double width, double height, qint64 unit, qint64 resolution,
                             bool orientationMatters, const QString& initialDisplayInfo)
    : m_width(width),
      m_height(height),
      m_orientationMatters(orientationMatters),
      m_unit(unit),
      m_resolution(resolution),
      m_initialDisplayInfo(initialDisplayInfo) {}

qint64 PVCollageSize::pixelWidth() const { return valueToPixels(m_width, m_unit, m_resolution); }

qint64 PVCollageSize::pixelHeight() const { return valueToPixels(m_height, m_unit, m_resolution); }

// Compares in pixels, so units do not matter: 4 X 6 inches at 300 ppi is 1200 X 1800 and matches a
// stored 1800 X 1200 pixel size at 300, but not the same pixels at 72 ppi.
bool PVCollageSize::isDuplicateOf(const PVCollageSize& other) const {
    if (m_resolution != other.m_resolution) return false;
    const qint64 w = pixelWidth();
    const qint64 h = pixelHeight();
    const qint64 otherW = other.pixelWidth();
    const qint64 otherH = other.pixelHeight();
    return (w == otherW && h == otherH) || (w == otherH && h == otherW);
}

bool PVCollageSize::isWithinCustomLimits() const {
    // Non-finite lengths are refused first, because truncatedToInteger would turn infinity into
    // the qint64 maximum and NaN into 0.
    if (!std::isfinite(m_width) || !std::isfinite(m_height)) return false;
    if (m_resolution < MinimumCustomResolution || m_resolution > MaximumCustomResolution) {
        return false;
    }
    const auto inRange = [](qint64 pixels) {
        return pixels >= MinimumCustomDimension && pixels <= MaximumCustomDimension;
    };
    return inRange(pixelWidth()) && inRange(pixelHeight());
}

QString PVCollageSize::displayName() const {
    if (m_customSizeCommand) {
        return QCoreApplication::translate(TranslationContext, "Set Custom Size");
    }
    // Pixel sizes show whole converted pixels, and other units show their stored lengths to at
    // most two decimals: 8.5 X 11 inches shows as "8.5 X 11 inches".
    const QString dimensions = m_unit == UnitPixels
                                   ? QStringLiteral("%1 X %2 %3")
                                         .arg(QString::number(pixelWidth()),
                                              QString::number(pixelHeight()), unitName(m_unit))
                                   : QStringLiteral("%1 X %2 %3")
                                         .arg(formatToTwoDecimalPlaces(m_width),
                                              formatToTwoDecimalPlaces(m_height), unitName(m_unit));
    // An unnamed size shows its dimensions, a named user-defined one shows both its name and its
    // dimensions, and a named built-in or screen size shows its name alone.
    if (m_initialDisplayInfo.isEmpty()) return dimensions;
    if (m_userDefined) return QStringLiteral("%1 (%2)").arg(m_initialDisplayInfo, dimensions);
    return m_initialDisplayInfo;
}

QVariantMap PVCollageSize::dictionaryRepresentation() const {
    QVariantMap entry{
        {QStringLiteral("width"), m_width},
        {QStringLiteral("height"), m_height},
        {QStringLiteral("resolution"), m_resolution},
        {QStringLiteral("orientationMatters"), m_orientationMatters},
        {QStringLiteral("unit"), m_unit},
    };
    // Width and height are stored as doubles and the other fields as integers, the types the
    // readers above accept; an empty name is left out.
    if (!m_initialDisplayInfo.isEmpty()) entry.insert(QStringLiteral("name"), m_initialDisplayInfo);
    return entry;
}

// Truncates toward zero: 8.5 inches at 300 ppi is 2550 pixels, and A6's 105 mm is 105 ×
// 0.0393700787 × 300 = 1240.157, so 1240 pixels. An unknown unit gives -1.
qint64 PVCollageSize::valueToPixels(double value, qint64 unit, qint64 resolution) {
    const double ppi = static_cast<double>(resolution);
    switch (unit) {
        case UnitInches:
            return truncatedToInteger(ppi * value);
        case UnitCentimetres:
            return truncatedToInteger(ppi * (value * InchesPerCentimetre));
        case UnitMillimetres:
            return truncatedToInteger(ppi * (value * InchesPerMillimetre));
        case UnitPixels:
            return truncatedToInteger(value);
        default:
            return -1;
    }
}

// Divides without rounding, so a round trip can drift: 1240 pixels converted back to millimetres
// at 300 ppi is about 104.987, not 105. An unknown unit gives -1.0.
double PVCollageSize::pixelsToValue(qint64 pixels, qint64 unit, qint64 resolution) {
    const double px = static_cast<double>(pixels);
    const double ppi = static_cast<double>(resolution);
    switch (unit) {
        case UnitInches:
            return px / ppi;
        case UnitCentimetres:
            return px / (ppi * InchesPerCentimetre);
        case UnitMillimetres:
            return px / (ppi * InchesPerMillimetre);
        case UnitPixels:
            return px;
        default:
            return -1.0;
    }
}

QString PVCollageSize::unitName(qint64 unit) {
    switch (unit) {
        case UnitInches:
            return QStringLiteral("inches");
        case UnitCentimetres:
            return QStringLiteral("cm");
        case UnitMillimetres:
            return QStringLiteral("mm");
        case UnitPixels:
            return QStringLiteral("pixels");
        default:
            return QString();
    }
}

QString PVCollageSize::formatToTwoDecimalPlaces(double value) {
    // The user's locale decides the separators; hundredths at most, and no trailing zeros.
    const QLocale locale;
    QString text = locale.toString(value, 'f', 2);
    const QString decimalPoint = locale.decimalPoint();
    // An infinite or NaN value is returned as formatted, with no trimming.
    if (!std::isfinite(value) || !text.contains(decimalPoint)) return text;
    // Zeros are removed only from the end, and the loop stops at the decimal point: 8.50 becomes
    // "8.5", and 12.00 becomes "12" once the bare point is dropped.
    const QString zero = locale.zeroDigit();
    while (text.endsWith(zero)) text.chop(zero.size());
    if (text.endsWith(decimalPoint)) text.chop(decimalPoint.size());
    return text;
}

QString PVCollageSize::customSizesKey() { return QStringLiteral("quillon_corvane_custom_sizes"); }

// Every built-in size is made at 300 ppi; pixel-unit entries such as Instagram have the same pixel
// size at any resolution.
QList<PVCollageSize> PVCollageSize::standardSizes() {
    struct Standard {
        const char* name;
        double width;
        double height;
        qint64 unit;
        bool orientationMatters;
    };
    static constexpr Standard table[] = {
        {"4 X 6 Postcard", 4, 6, UnitInches, false},
        {"5 X 7", 5, 7, UnitInches, false},
        {"6 X 6", 6, 6, UnitInches, false},
        {"6 X 8", 6, 8, UnitInches, false},
        {"8 X 8", 8, 8, UnitInches, false},
        {"8 X 10", 8, 10, UnitInches, false},
        {"8 X 12", 8, 12, UnitInches, false},
        {"8.5 X 11 (US Letter)", 8.5, 11, UnitInches, false},
        {"8.5 X 14 (US Legal)", 8.5, 14, UnitInches, false},
        {"11 X 14", 11, 14, UnitInches, false},
        {"11 X 17 (Tabloid)", 11, 17, UnitInches, false},
        {"12 X 12", 12, 12, UnitInches, false},
        {"12 X 16", 12, 16, UnitInches, false},
        {"12 X 18 (Tabloid Oversize)", 12, 18, UnitInches, false},
        {"16 X 16", 16, 16, UnitInches, false},
        {"16 X 20", 16, 20, UnitInches, false},
        {"18 X 24", 18, 24, UnitInches, false},
        {"20 X 24", 20, 24, UnitInches, false},
        {"20 X 30", 20, 30, UnitInches, false},
        {"Facebook Cover Photo", 4255, 1575, UnitPixels, true},
        {"Twitter Header Photo", 4500, 1500, UnitPixels, true},
        {"Instagram", 3000, 3000, UnitPixels, false},
        {"A6", 105, 148, UnitMillimetres, false},
        {"A5", 148, 210, UnitMillimetres, false},
        {"A4", 3508, 2480, UnitPixels, false},
        {"A3", 297, 420, UnitMillimetres, false},
        {"6 X 12 (Panorama 2:1)", 6, 12, UnitInches, false},
        {"6 X 18 (Panorama 3:1)", 6, 18, UnitInches, false},
        {"6 X 24 (Panorama 4:1)", 6, 24, UnitInches, false},
    };
    QList<PVCollageSize> sizes;
    sizes.reserve(std::size(table));
    for (const Standard& s : table) {
        sizes.append(PVCollageSize(s.width, s.height, s.unit, 300, s.orientationMatters,
                                   QString::fromUtf8(s.name)));
    }
    return sizes;
}

QList<PVCollageSize> PVCollageSize::deviceDependantSizes() {
    // Screens exist only once a GUI application does; asking before that finds none.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return {};
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return {};
    // Screen geometry is in device-independent pixels, so it is scaled by the device pixel ratio:
    // a 1440 X 900 screen at ratio 2 gives 2880 X 1800.
    const QSize pixels = (QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize();
    return {PVCollageSize(pixels.width(), pixels.height(), UnitPixels, 300, true,
                          QCoreApplication::translate(TranslationContext, "Desktop Picture Size"))};
}

QList<PVCollageSize> PVCollageSize::userDefinedSizes() {
    const QSettings settings;
    return userDefinedSizes(settings);
}

QList<PVCollageSize> PVCollageSize::userDefinedSizes(const QSettings& settings) {
    // The settings file is outside our control: an entry that could not have been stored by
    // addCustomSize is skipped rather than offered as a size the canvas cannot take.
    QList<PVCollageSize> sizes;
    for (const QVariant& stored : storedEntries(settings)) {
        std::optional<PVCollageSize> size = sizeFromStoredEntry(stored);
        if (!size) continue;
        // Only sizes read here are marked user-defined, which makes displayName show their name
        // together with their dimensions.
        size->m_userDefined = true;
        sizes.append(*size);
    }
    return sizes;
}

PVCollageSize PVCollageSize::customSizeCommandEntry() {
    // displayName answers the command text from the flag alone, so the lengths given here are
    // never shown.
    PVCollageSize entry(-1.0, -1.0, UnitPixels, 300, false, QString());
    entry.m_customSizeCommand = true;
    return entry;
}

QList<PVCollageSize> PVCollageSize::allSizes() {
    const QSettings settings;
    return allSizes(settings);
}

QList<PVCollageSize> PVCollageSize::allSizes(const QSettings& settings) {
    QList<PVCollageSize> sizes = standardSizes();
    sizes.append(userDefinedSizes(settings));
    sizes.append(deviceDependantSizes());
    sizes.append(customSizeCommandEntry());
    return sizes;
}

bool PVCollageSize::addCustomSize(const PVCollageSize& size) {
    QSettings settings;
    return addCustomSize(size, settings);
}

bool PVCollageSize::addCustomSize(const PVCollageSize& size, QSettings& settings) {
    if (!size.isWithinCustomLimits()) return false;
    // Duplicates are checked against the whole list, so a custom size equal in pixels and
    // resolution to a built-in size, a stored size or the screen size is refused.
    for (const PVCollageSize& listed : allSizes(settings)) {
        if (listed.isDuplicateOf(size)) return false;
    }
    // Entries this version cannot read are kept as they are: they may belong to another one.
    QVariantList entries = storedEntries(settings);
    entries.append(size.dictionaryRepresentation());
    settings.setValue(customSizesKey(), entries);
    // sync writes the list out now, rather than when the settings object is destroyed.
    settings.sync();
    return true;
}

}  // namespace quillon
