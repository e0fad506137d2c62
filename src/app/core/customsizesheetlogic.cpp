/*
 * Backs the custom-size sheet: typed fields are parsed as numbers in the user's notation or the
 * plain one, then checked in a fixed order (resolution, width, height), with each length turned
 * into whole pixels through PVCollageSize at the typed resolution. Each length is a Length pair of
 * shown text and an optional exact value. A unit change fills in the exact value and typing clears
 * it, so lengthValue prefers the exact value. validateCustomSize is the gate that customSize and
 * setCustomSize pass through before reading the fields as numbers.
 */
#include "app/core/customsizesheetlogic.h"

#include "app/core/utilityfunctions.h"

#include <QLocale>
#include <QSettings>
#include <QTextBoundaryFinder>

#include <cmath>

namespace quillon {

namespace {

// Both bounds are inclusive, as in dimensionInRange below.
bool resolutionInRange(qint64 resolution) {
    return resolution >= PVCollageSize::MinimumCustomResolution &&
           resolution <= PVCollageSize::MaximumCustomResolution;
}

bool dimensionInRange(qint64 pixels) {
    return pixels >= PVCollageSize::MinimumCustomDimension &&
           pixels <= PVCollageSize::MaximumCustomDimension;
}

// "Width should lie between ..." or the same for "Height", in the unit the fields use.
QString dimensionMessage(const QString& dimension, qint64 unit, qint64 resolution) {
    // Pixel limits need no resolution, so the message leaves it out.
    if (unit == PVCollageSize::UnitPixels) {
        return QStringLiteral("%1 should lie between %2px and %3px")
            .arg(dimension)
            .arg(PVCollageSize::MinimumCustomDimension)
            .arg(PVCollageSize::MaximumCustomDimension);
    }
    // Other units show the pixel limits converted at the typed resolution, to two decimals.
    const QString unitName = PVCollageSize::unitName(unit);
    const double least =
        PVCollageSize::pixelsToValue(PVCollageSize::MinimumCustomDimension, unit, resolution);
    const double most =
        PVCollageSize::pixelsToValue(PVCollageSize::MaximumCustomDimension, unit, resolution);
    return QStringLiteral("%1 should lie between %2%3 and %4%5 at a resolution of %6 pixels/inch")
        .arg(dimension)
        .arg(least, 0, 'f', 2)
        .arg(unitName)
        .arg(most, 0, 'f', 2)
        .arg(unitName)
        .arg(resolution);
}

}  // namespace

// Starts on the default size in pixels at 300 pixels/inch, with no name.
CustomSizeSheetLogic::CustomSizeSheetLogic() {
    openCustomSizeWindow(PVCollageSize::defaultSizeWidth(), PVCollageSize::defaultSizeHeight(),
                         300);
}

void CustomSizeSheetLogic::openCustomSizeWindow(qint64 pixelWidth, qint64 pixelHeight,
                                                qint64 resolution) {
    // Setting exact to nullopt makes the new text the only value of each length.
    m_width = {QString::number(pixelWidth), std::nullopt};
    m_height = {QString::number(pixelHeight), std::nullopt};
    m_nameText.clear();
    m_resolutionText = QString::number(resolution);
    m_unit = PVCollageSize::UnitPixels;
}

// Typing replaces any converted value, so the field now means exactly what was typed.
void CustomSizeSheetLogic::setWidthText(const QString& text) { m_width = {text, std::nullopt}; }

void CustomSizeSheetLogic::setHeightText(const QString& text) { m_height = {text, std::nullopt}; }

std::optional<double> CustomSizeSheetLogic::parseNumber(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    // The user's own notation first, then the plain one ("2.5" also where the comma is the
    // decimal separator). Group separators are refused, so "2.500" never means 2500 by accident.
    for (QLocale locale : {QLocale(), QLocale::c()}) {
        // The locale is a copy made for each pass, so setting its options here never touches the
        // application's default locale.
        locale.setNumberOptions(QLocale::RejectGroupSeparator);
        bool ok = false;
        const double value = locale.toDouble(trimmed, &ok);
        if (ok) {
            // A value that parses but is infinite or NaN counts as no number.
            if (!std::isfinite(value)) return std::nullopt;
            return value;
        }
    }
    return std::nullopt;
}

std::optional<double> CustomSizeSheetLogic::lengthValue(const Length& length) {
    // A converted value wins over its rounded text; only typed text is parsed.
    if (length.exact) return length.exact;
    return parseNumber(length.text);
}

std::optional<qint64> CustomSizeSheetLogic::resolution() const {
    const std::optional<double> value = parseNumber(m_resolutionText);
    // Whole numbers only, and within what a 64-bit integer holds exactly.
    if (!value || std::trunc(*value) != *value || std::fabs(*value) > 9.0e15) return std::nullopt;
    // The truncation check above makes this cast exact: "300" gives 300, while "300.5" and "abc"
    // give nothing.
    return static_cast<qint64>(*value);
}

QString CustomSizeSheetLogic::displayText(double value) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Four decimals, then trailing zeros and a bare separator are stripped: 2.5 gives "2.5000" and
    // then "2.5", and 3 gives "3".
    QString text = locale.toString(value, 'f', 4);
    const QString decimalPoint = locale.decimalPoint();
    if (!text.contains(decimalPoint)) return text;
    const QString zero = locale.zeroDigit();
    while (text.endsWith(zero)) text.chop(zero.size());
    if (text.endsWith(decimalPoint)) text.chop(decimalPoint.size());
    return text;
}

QString CustomSizeSheetLogic::estimateText(qint64 pixels) {
    struct Estimate {
        qint64 above;
        const char* text;
    };
    static constexpr Estimate estimates[] = {
        {225'000'000, "Your final mosaic may take upto 20 minutes to generate"},
        {144'000'000, "Your final mosaic may take upto 10 minutes to generate"},
        {49'000'000, "Your final mosaic may take upto 5 minutes to generate"},
        {36'000'000, "Your final mosaic may take upto 2 minutes to generate"},
    };
    // Thresholds run from largest down and are strict: 8000 x 6000 = 48,000,000 is above
    // 36,000,000 but not 49,000,000, so the answer is the 2-minute text.
    for (const Estimate& estimate : estimates) {
        if (pixels > estimate.above) return QString::fromLatin1(estimate.text);
    }
    return QString();
}

CustomSizeSheetLogic::Message CustomSizeSheetLogic::validateCustomSize() const {
    Message message;
    // Red stays the colour for every early return; only full success switches it to black.
    message.colour = QColor(Qt::red);

    // Every field is read as a number and checked before anything is converted: an empty field,
    // text or an infinite value is refused with the field's own message.
    const std::optional<qint64> r = resolution();
    if (!r || !resolutionInRange(*r)) {
        message.text = QStringLiteral("Resolution should lie between %1px/in and %2px/in")
                           .arg(PVCollageSize::MinimumCustomResolution)
                           .arg(PVCollageSize::MaximumCustomResolution);
        return message;
    }
    const std::optional<double> w = lengthValue(m_width);
    // A length that is not a number becomes -1 pixels before the range check.
    const qint64 widthPixels = w ? PVCollageSize::valueToPixels(*w, m_unit, *r) : -1;
    if (!dimensionInRange(widthPixels)) {
        message.text = dimensionMessage(QStringLiteral("Width"), m_unit, *r);
        return message;
    }
    const std::optional<double> h = lengthValue(m_height);
    const qint64 heightPixels = h ? PVCollageSize::valueToPixels(*h, m_unit, *r) : -1;
    if (!dimensionInRange(heightPixels)) {
        message.text = dimensionMessage(QStringLiteral("Height"), m_unit, *r);
        return message;
    }
    message.valid = true;
    message.colour = QColor(Qt::black);
    // Both dimensions are in range here, so their product is computed in qint64.
    message.text = estimateText(widthPixels * heightPixels);
    return message;
}

bool CustomSizeSheetLogic::changeWSizeUnit(qint64 newIndex) {
    // The unit index is checked first, then the resolution, and only then does the same unit
    // return true with nothing rewritten.
    if (newIndex < 0 || newIndex > LargestUnitIndex) return false;
    const std::optional<qint64> r = resolution();
    if (!r || !resolutionInRange(*r)) return false;
    if (newIndex == m_unit) return true;
    for (Length* length : {&m_width, &m_height}) {
        const std::optional<double> value = lengthValue(*length);
        // A field that does not read as a number keeps its text and the other field is still
        // converted.
        if (!value) continue;
        const qint64 pixels = PVCollageSize::valueToPixels(*value, m_unit, *r);
        // Pixels are stored as the whole count with no exact value, since the text is already
        // exact.
        if (newIndex == PVCollageSize::UnitPixels) {
            *length = {QString::number(pixels), std::nullopt};
            continue;
        }
        // The quotient can land a hair below the pixel count, and turning it back into pixels
        // truncates; take the next doubles up until it reads back as the same pixels.
        double converted = PVCollageSize::pixelsToValue(pixels, newIndex, *r);
        for (int step = 0;
             step < 16 && PVCollageSize::valueToPixels(converted, newIndex, *r) < pixels; ++step) {
            converted = std::nextafter(converted, HUGE_VAL);
        }
        *length = {displayText(converted), converted};
    }
    // The unit changes only after both lengths are rewritten, since the conversions above read the
    // old unit.
    m_unit = newIndex;
    return true;
}

std::optional<PVCollageSize> CustomSizeSheetLogic::customSize() const {
    if (!validateCustomSize().valid) return std::nullopt;
    // The dereferences rely on the validation above, which succeeds only when resolution and both
    // lengths read as numbers.
    return PVCollageSize(*lengthValue(m_width), *lengthValue(m_height), m_unit, *resolution(), true,
                         cutName(m_nameText));
}

std::optional<PVCollageSize> CustomSizeSheetLogic::setCustomSize(QSettings& settings) const {
    std::optional<PVCollageSize> size = customSize();
    // A duplicate is not stored again; the size still applies.
    if (size) PVCollageSize::addCustomSize(*size, settings);
    // When the input is not valid nothing is stored and the empty result is returned.
    return size;
}

QString CustomSizeSheetLogic::cutName(const QString& typed) {
    const QString name = typed.trimmed();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    qsizetype count = 0;
    qsizetype cut = 0;
    while (graphemes.toNextBoundary() != -1) {
        ++count;
        // The position at the 25th boundary is remembered; reaching a 26th means the name is too
        // long. A name of exactly 25 graphemes comes back whole.
        if (count == MaximumNameLength) cut = graphemes.position();
        if (count > MaximumNameLength) return name.left(cut).trimmed();
    }
    return name;
}

QUrl CustomSizeSheetLogic::sizeHelpUrl() {
    QUrl url = UtilityFunctions::helpPageUrl();
    // Only the fragment changes; the rest of the URL is the help page as UtilityFunctions gives
    // it.
    url.setFragment(QStringLiteral("createcustomsize"));
    return url;
}

}  // namespace quillon
