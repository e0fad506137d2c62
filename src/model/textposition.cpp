/*
 * Holds one text item of a collage: its content, its placement as fractions of the canvas, its
 * font and its look. The numeric setters refuse non-finite or out-of-range values, and the
 * undoable setters report each change to an observer. Items write a project dictionary of short
 * keys and read it back, tolerating missing entries but refusing entries of the wrong kind.
 * Measuring lays the text out through TextBlockLayout in actual pixels and scales the result onto
 * the canvas. getBoundaryRect fills in a missing wrap width from the text, and drawing, hit
 * testing and fitting all build on it; getTextDrawingAttributes refreshes the shared attributes
 * struct before each measure or draw.
 */
#include "model/textposition.h"

#include "base/hexstring.h"
#include "model/collageobserver.h"
#include "model/shadowpainter.h"
#include "model/textblocklayout.h"
#include "model/valuecodecs.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <type_traits>

namespace quillon {

// A list of items keeps their observation only when it can move them.
static_assert(std::is_nothrow_move_constructible_v<TextPosition>);
static_assert(std::is_nothrow_move_assignable_v<TextPosition>);

namespace {

// The content of a newly constructed item until the user types something.
constexpr const char* kPlaceholderContent = "<=Type your text in the box on the left";
// Fit to text narrows the box by this fraction of the canvas width per step.
constexpr double kFitStep = 0.0001;
// Up to this many steps fit to text retraces the step-by-step widths exactly.
constexpr qint64 kMaxRetracedSteps = 10'000'000;
// Heights closer than this count as the same lines.
constexpr double kSameHeight = 1e-06;
// QFont::toString separates at least ten fields (family, size and the style fields).
constexpr qsizetype kMinFontDescriptionCommas = 9;
// Font sizes of older dictionaries were made for a canvas this many pixels wide.
constexpr double kOlderFontCanvasWidth = 2400.0;
// The blur of the glyph and box shadows: scale * this * canvas width / kShadowBlurCanvasWidth.
constexpr double kShadowBlurUnit = 30.0;
// With canvasWidth equal to this, a blur scale of 1 gives a blur radius of exactly
// kShadowBlurUnit, 30 units.
constexpr double kShadowBlurCanvasWidth = 2400.0;

double randomFrom0to1(const TextPosition::RandomNumber& random) {
    // Keeps only the low six bits, so the result is one of 64 steps from 0 to 63/64 and never
    // reaches 1.
    return double(random() & 63u) / 64.0;
}

double randomSign(const TextPosition::RandomNumber& random) {
    // Picks +1 when the number's remainder by ten is 0 to 4, and -1 when it is 5 to 9.
    return random() % 10u < 5u ? 1.0 : -1.0;
}

TextPosition::RandomNumber globalRandom() {
    // Draws from Qt's shared global generator on each call; callers can pass their own
    // RandomNumber to the constructor instead.
    return [] { return QRandomGenerator::global()->generate(); };
}

// The width measures are made in: actual pixels, or the canvas itself when the collage has no
// width.
double layoutBase(double canvasWidth, qint64 actualWidth) {
    // Example: actualWidth 1200 gives a base of 1200 whatever the canvas width. An actualWidth of
    // 0 or below falls back to the canvas width, which makes the scale canvasWidth / base exactly
    // 1.
    return actualWidth > 0 ? double(actualWidth) : canvasWidth;
}

bool usableCanvasWidth(double canvasWidth) {
    // Refuses NaN, infinities, zero and negative widths, any of which would make the scale or the
    // layout width meaningless.
    return std::isfinite(canvasWidth) && canvasWidth > 0.0;
}

// rotation brought into [0, 2 pi).
double withinOneTurn(double rotation) {
    constexpr double turn = 2.0 * std::numbers::pi;
    double a = std::fmod(rotation, turn);
    // fmod keeps the sign of rotation, so -pi/2 stays -pi/2 and adding a turn yields 3 pi/2.
    if (a < 0.0) a += turn;
    // A tiny negative remainder can round up to exactly 2 pi when a turn is added; that case is
    // folded back to 0.
    return a >= turn ? 0.0 : a;
}

// Whether point lies in rect with its lower and left edges, without its upper and right ones.
bool pointInRect(const QPointF& point, const QRectF& rect) {
    // Half-open test: a point lying exactly on rect.right() or rect.bottom() counts as outside, so
    // two touching rectangles never both claim it.
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() &&
           point.y() < rect.bottom();
}

QColor withAlpha(QColor color, double alpha) {
    // Alpha outside 0..1 is clamped, so an opacity of 1.5 draws fully opaque and -0.2 fully
    // transparent.
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

QFont withPointSize(QFont font, double size) {
    // Clamped into kMinFontSize..kMaxFontSize, so a size taken from an archive or rescaled from an
    // older one never yields a font that setFont would refuse.
    font.setPointSizeF(std::clamp(size, TextPosition::kMinFontSize, TextPosition::kMaxFontSize));
    return font;
}

// The font a dictionary's archive names when its family is installed; else current at size
// (current as it is without a size).
QFont readFont(const QString& archive, const std::optional<QString>& family,
               std::optional<double> size, const QFont& current) {
    // The family named by the dictionary must be installed. Otherwise the archive is ignored and
    // only the size, if one is given, is applied to current.
    if (family && QFontDatabase::hasFamily(*family)) {
        // A whole description as QFont::toString writes it; fromString would also take a bare
        // family name, which no archive of ours is.
        const QString description = QString::fromUtf8(hexToNsdata(archive));
        QFont decoded;
        if (description.count(QLatin1Char(',')) >= kMinFontDescriptionCommas &&
            decoded.fromString(description)) {
            // A font described by pixel size reports a point size of -1, so its pixel size is
            // taken as the point size instead.
            const double decodedSize =
                decoded.pointSizeF() > 0.0 ? decoded.pointSizeF() : double(decoded.pixelSize());
            return withPointSize(decoded, decodedSize);
        }
    }
    // With no usable archive and no size, current comes back unchanged.
    return size ? withPointSize(current, *size) : current;
}

// Any unknown code is written as left, matching how drawing treats it.
QString alignmentName(qint64 alignment) {
    switch (alignment) {
        case TextPosition::kAlignCenter:
            return QStringLiteral("center");
        case TextPosition::kAlignRight:
            return QStringLiteral("right");
        case TextPosition::kAlignJustified:
            return QStringLiteral("justified");
        default:
            return QStringLiteral("left");
    }
}

// Returns nullopt for any other name, including a different letter case, and the caller then keeps
// its current alignment.
std::optional<qint64> alignmentFromName(const QString& name) {
    if (name == QLatin1String("left")) return TextPosition::kAlignLeft;
    if (name == QLatin1String("center")) return TextPosition::kAlignCenter;
    if (name == QLatin1String("right")) return TextPosition::kAlignRight;
    if (name == QLatin1String("justified")) return TextPosition::kAlignJustified;
    return std::nullopt;
}

// Reads typed entries of one dictionary, remembering whether any was of the wrong kind.
class EntryReader {
public:
    // Keeps a reference, so the dictionary must outlive the reader.
    explicit EntryReader(const JsonObject& dictionary) : m_dictionary(dictionary) {}

    bool ok() const { return m_ok; }
    bool has(const char* key) const { return find(key) != nullptr; }

    std::optional<double> number(const char* key) { return read(key, finiteDoubleFromJson); }
    std::optional<qint64> integer(const char* key) { return read(key, integerFromJson); }
    std::optional<bool> boolean(const char* key) { return read(key, boolFromJson); }
    std::optional<QString> text(const char* key) {
        return read(key, [](const JsonValue& v) -> std::optional<QString> {
            if (!v.isString()) return std::nullopt;
            return v.toString();
        });
    }
    std::optional<QColor> color(const char* key) {
        return read(key, [](const JsonValue& v) -> std::optional<QColor> {
            if (!v.isObject()) return std::nullopt;
            return getColorFromJsonDictionary(v.toObject());
        });
    }
    std::optional<QPointF> point(const char* key) {
        return read(key, [](const JsonValue& v) -> std::optional<QPointF> {
            if (!v.isObject()) return std::nullopt;
            return getPointFromJsonDictionary(v.toObject());
        });
    }

private:
    const JsonValue* find(const char* key) const {
        const auto it = m_dictionary.find(QString::fromLatin1(key));
        return it == m_dictionary.end() ? nullptr : &it->second;
    }
    template <class Convert>
    auto read(const char* key, const Convert& convert) -> decltype(convert(JsonValue())) {
        const JsonValue* value = find(key);
        // A missing key is not an error and leaves ok() true. A key that is present but fails to
        // convert clears ok() for good, and the caller gets nullopt for that key as well.
        if (!value) return std::nullopt;
        auto converted = convert(*value);
        if (!converted) m_ok = false;
        return converted;
    }

    const JsonObject& m_dictionary;
    // Starts true and can only turn false.
    bool m_ok = true;
};

}  // namespace

TextPosition::TextPosition() : TextPosition(globalRandom()) {}

TextPosition::TextPosition(const RandomNumber& random) : m_content(kPlaceholderContent) {
    // Four draws in this order: offset size and sign for x, then for y. Each offset is at most 0.1
    // * 63/64, so the centre lies within about 0.098 of the canvas middle; draws giving r1 = 0.5
    // and s1 = -1 put x at 0.45.
    const double r1 = randomFrom0to1(random);
    const double s1 = randomSign(random);
    const double r2 = randomFrom0to1(random);
    const double s2 = randomSign(random);
    m_center = QPointF(0.5 + s1 * r1 * 0.1, 0.5 + s2 * r2 * 0.1);
    // Only the size is set; the family and other properties stay as QFont's defaults.
    m_font.setPointSizeF(kDefaultFontSize);
}

TextPosition TextPosition::createNewTextPositionByCopyingMyProperties() const {
    return createNewTextPositionByCopyingMyProperties(globalRandom());
}

TextPosition TextPosition::createNewTextPositionByCopyingMyProperties(
    const RandomNumber& random) const {
    // The new item gets its own random centre and the placeholder content. Content, centre, text
    // width, rotation, underline and strikethrough, and the observer are not carried over.
    TextPosition item(random);
    item.m_opacity = m_opacity;
    item.m_color = m_color;
    item.m_font = m_font;
    item.m_alignment = m_alignment;
    item.m_xShadowOffsetScale = m_xShadowOffsetScale;
    item.m_yShadowOffsetScale = m_yShadowOffsetScale;
    item.m_shadowRadiusBlurScale = m_shadowRadiusBlurScale;
    item.m_drawShadows = m_drawShadows;
    item.m_textBackgroundColor = m_textBackgroundColor;
    item.m_textBackgroundOpacity = m_textBackgroundOpacity;
    item.m_strokeColor = m_strokeColor;
    item.m_strokeFill = m_strokeFill;
    item.m_strokeWidth = m_strokeWidth;
    return item;
}

// ---- Data ---------------------------------------------------------------------------------------

template <class T>
void TextPosition::setObserved(T& member, const T& value, const char* key) {
    // Equal values return early, so the observer hears nothing about a set that changes nothing.
    if (member == value) return;
    // The old value is captured before the assignment so that both notifications can carry it.
    const QVariant oldValue = QVariant::fromValue(member);
    const QString name = QString::fromLatin1(key);
    CollageObserver* observer = m_observer.observer;
    // The observer gets textWillChange before the member changes and textDidChange after it, both
    // under the key name listed by keysForValuesToObserveForUndo.
    if (observer) observer->textWillChange(*this, name, oldValue);
    member = value;
    if (observer) observer->textDidChange(*this, name, oldValue, QVariant::fromValue(member));
}

// Centre, text width and rotation change without notifying the observer; they are not among the
// undo keys.
bool TextPosition::setCenter(const QPointF& center) {
    if (!std::isfinite(center.x()) || !std::isfinite(center.y())) return false;
    m_center = center;
    return true;
}

bool TextPosition::setTextWidth(double width) {
    // The width is a fraction of the canvas width. Negative values and values above kMaxTextWidth
    // are refused and leave the old width in place.
    if (!std::isfinite(width) || width < 0.0 || width > kMaxTextWidth) return false;
    m_textWidth = width;
    return true;
}

bool TextPosition::setRotation(double rotation) {
    if (!std::isfinite(rotation)) return false;
    m_rotation = rotation;
    return true;
}

bool TextPosition::setFont(const QFont& font) {
    const double size = font.pointSizeF();
    // The test is written negated so that a NaN size, which fails both comparisons, is refused as
    // well.
    if (!(size >= kMinFontSize && size <= kMaxFontSize)) return false;
    setObserved(m_font, font, "font");
    return true;
}

bool TextPosition::setOpacity(double opacity) {
    if (!std::isfinite(opacity)) return false;
    setObserved(m_opacity, opacity, "opacity");
    return true;
}

void TextPosition::setColor(const QColor& color) { setObserved(m_color, color, "color"); }

void TextPosition::setDrawShadows(bool draw) { setObserved(m_drawShadows, draw, "drawShadows"); }

bool TextPosition::setXShadowOffsetScale(double scale) {
    if (!std::isfinite(scale)) return false;
    setObserved(m_xShadowOffsetScale, scale, "xShadowOffsetScale");
    return true;
}

bool TextPosition::setYShadowOffsetScale(double scale) {
    if (!std::isfinite(scale)) return false;
    setObserved(m_yShadowOffsetScale, scale, "yShadowOffsetScale");
    return true;
}

bool TextPosition::setShadowRadiusBlurScale(double scale) {
    if (!std::isfinite(scale)) return false;
    setObserved(m_shadowRadiusBlurScale, scale, "shadowRadiusBlurScale");
    return true;
}

void TextPosition::setAttributes(const TextDrawingAttributes& attributes) {
    // Only the decoration fields are taken, because getTextDrawingAttributes refills the rest of
    // m_attributes on every call. These changes bypass the observer.
    m_attributes.underlineStyle = attributes.underlineStyle;
    m_attributes.underlineColor = attributes.underlineColor;
    m_attributes.strikethroughStyle = attributes.strikethroughStyle;
    m_attributes.strikethroughColor = attributes.strikethroughColor;
}

void TextPosition::setTextBackgroundColor(const QColor& color) {
    setObserved(m_textBackgroundColor, color, "textBackgroundColor");
}

bool TextPosition::setTextBackgroundOpacity(double opacity) {
    if (!std::isfinite(opacity)) return false;
    setObserved(m_textBackgroundOpacity, opacity, "textBackgroundOpacity");
    return true;
}

void TextPosition::setStrokeColor(const QColor& color) {
    setObserved(m_strokeColor, color, "strokeColor");
}

void TextPosition::setStrokeFill(qint64 strokeFill) {
    setObserved(m_strokeFill, strokeFill, "strokeFill");
}

bool TextPosition::setStrokeWidth(double width) {
    if (!std::isfinite(width)) return false;
    setObserved(m_strokeWidth, width, "strokeWidth");
    return true;
}

// ---- Derived values -----------------------------------------------------------------------------

QStringList TextPosition::availableFontTypefaces() const {
    // Lists the styles of the family the system actually resolved, which can differ from the
    // requested family when that family is not installed.
    return QFontDatabase::styles(QFontInfo(m_font).family());
}

qint64 TextPosition::selectedFontTypefaceIndex() const {
    // Returns -1 when the resolved style name is not in the list.
    return availableFontTypefaces().indexOf(QFontInfo(m_font).styleName());
}

void TextPosition::setSelectedFontTypefaceIndex(qint64 index) {
    const QStringList styles = availableFontTypefaces();
    if (index < 0 || index >= styles.size()) return;
    // The size 12 only serves the lookup; the current point size replaces it on the next line.
    QFont font = QFontDatabase::font(QFontInfo(m_font).family(), styles.at(index), 12);
    font.setPointSizeF(m_font.pointSizeF());
    setFont(font);
}

qint64 TextPosition::selectedFontFamilyIndex() const {
    // Compares against the resolved family, so a missing family yields its substitute's index, or
    // -1.
    return QFontDatabase::families().indexOf(QFontInfo(m_font).family());
}

void TextPosition::setSelectedFontFamilyIndex(qint64 index) {
    const QStringList families = QFontDatabase::families();
    if (index < 0 || index >= families.size()) return;
    QFont font = m_font;
    font.setFamily(families.at(index));
    // The style name belongs to the old family; weight and slant carry over.
    font.setStyleName(QString());
    setFont(font);
}

bool TextPosition::setFontSize(double size) {
    if (!(size >= kMinFontSize && size <= kMaxFontSize)) return false;
    QFont font = m_font;
    font.setPointSizeF(size);
    return setFont(font);
}

std::vector<double> TextPosition::availableStandardSizes() {
    return {9, 10, 11, 12, 13, 14, 18, 24, 36, 48, 64, 72, 96, 144, 288};
}

bool TextPosition::enableFillColor() const {
    // A strokeFill outside the three codes enables neither colour, and drawing then falls back to
    // fill only.
    return m_strokeFill == kFillOnly || m_strokeFill == kFillAndStroke;
}

bool TextPosition::enableStrokeColor() const {
    return m_strokeFill == kStrokeOnly || m_strokeFill == kFillAndStroke;
}

bool TextPosition::enableStrokeWidth() const { return enableStrokeColor(); }

QString TextPosition::rotationInDegree() const {
    // Example: a rotation of -pi/2 becomes 3 pi/2 and prints as 270 followed by a degree sign.
    const long degrees = std::lround(withinOneTurn(m_rotation) * 180.0 / std::numbers::pi);
    return QString::asprintf("%li", degrees) + QChar(0x00B0);
}

// ---- Project dictionary -------------------------------------------------------------------------

JsonObject TextPosition::getJsonDictionary() const {
    // Every key is written each time except the four decoration keys, which appear only when they
    // are set; their absence reads back as unset.
    JsonObject d;
    const auto set = [&](const char* key, JsonValue value) {
        d.insert_or_assign(QString::fromLatin1(key), std::move(value));
    };
    set("tcon", m_content);
    set("tcen", getJsonDictionaryForPoint(m_center));
    set("twidth", m_textWidth);
    set("tr", m_rotation);
    set("tfact", nsdataToHex(m_font.toString().toUtf8()));
    set("tfsa", m_font.pointSizeF());
    // The family that really draws, so that a reader can tell whether it has it.
    set("tfn", QFontInfo(m_font).family());
    set("tff", m_font.family());
    set("to", m_opacity);
    set("tco", getJsonDictionaryForColor(m_color));
    set("tal", alignmentName(m_alignment));
    set("tids", m_drawShadows);
    set("tsx", m_xShadowOffsetScale);
    set("tsy", m_yShadowOffsetScale);
    set("tsb", m_shadowRadiusBlurScale);
    if (m_attributes.underlineStyle) set("tu", *m_attributes.underlineStyle);
    if (m_attributes.underlineColor)
        set("tuc", getJsonDictionaryForColor(*m_attributes.underlineColor));
    if (m_attributes.strikethroughStyle) set("tstr", *m_attributes.strikethroughStyle);
    if (m_attributes.strikethroughColor) {
        set("tstrc", getJsonDictionaryForColor(*m_attributes.strikethroughColor));
    }
    set("tbaop", m_textBackgroundOpacity);
    set("tbaco", getJsonDictionaryForColor(m_textBackgroundColor));
    set("tstwid", m_strokeWidth);
    set("tstcolor", getJsonDictionaryForColor(m_strokeColor));
    set("tstfill", m_strokeFill);
    return d;
}

// The third argument is unused. Every entry is read and type-checked before anything changes, so a
// dictionary with any wrongly typed entry fails with the item left untouched.
Status TextPosition::setMyPropertiesFrom(const JsonObject& dictionary, qint64 actualWidth, qint64) {
    EntryReader in(dictionary);
    const std::optional<QString> content = in.text("tcon");
    const std::optional<QPointF> center = in.point("tcen");
    const std::optional<double> textWidth = in.number("twidth");
    const std::optional<double> rotation = in.number("tr");
    const std::optional<QString> fontArchive = in.text("tfact");
    const std::optional<double> fontSize = in.number("tfsa");
    const std::optional<QString> fontFamily = in.text("tfn");
    const std::optional<QString> olderFontArchive = in.text("tf");
    const std::optional<double> olderFontSize = in.number("tfs");
    const std::optional<double> opacity = in.number("to");
    const std::optional<QColor> color = in.color("tco");
    const std::optional<QString> alignment = in.text("tal");
    const std::optional<bool> drawShadows = in.boolean("tids");
    const std::optional<double> xShadow = in.number("tsx");
    const std::optional<double> yShadow = in.number("tsy");
    const std::optional<double> blurShadow = in.number("tsb");
    const std::optional<qint64> underline = in.integer("tu");
    const std::optional<QColor> underlineColor = in.color("tuc");
    const std::optional<qint64> strikethrough = in.integer("tstr");
    const std::optional<QColor> strikethroughColor = in.color("tstrc");
    const std::optional<double> backgroundOpacity = in.number("tbaop");
    const std::optional<QColor> backgroundColor = in.color("tbaco");
    const std::optional<double> strokeWidth = in.number("tstwid");
    const std::optional<QColor> strokeColor = in.color("tstcolor");
    const std::optional<qint64> strokeFill = in.integer("tstfill");
    if (!in.ok()) return corruptProjectFileError();

    // Missing content becomes an empty string, whereas most other fields keep their current value
    // when their entry is absent.
    m_content = content.value_or(QString());
    if (center) m_center = *center;
    // An absent width marks the item as unmeasured, so the next getBoundaryRect takes the width
    // from the text.
    m_hasTextWidth = textWidth.has_value();
    if (textWidth) m_textWidth = std::clamp(*textWidth, kMinTextWidth, kMaxTextWidth);
    if (rotation) m_rotation = *rotation;

    // The current archive wins. The older tf archive is used only when tfact is missing or empty.
    if (fontArchive && !fontArchive->isEmpty()) {
        m_font = readFont(*fontArchive, fontFamily, fontSize, m_font);
    } else if (olderFontArchive && !olderFontArchive->isEmpty()) {
        const QFont font = readFont(*olderFontArchive, fontFamily, olderFontSize, m_font);
        // The older size is rescaled from a 2400-pixel canvas to actualWidth: size 48 read with an
        // actualWidth of 1200 becomes 24, then clamped into range.
        m_font =
            withPointSize(font, font.pointSizeF() * double(actualWidth) / kOlderFontCanvasWidth);
    }

    // Missing opacity means fully opaque, and values that are present are clamped into the allowed
    // range.
    m_opacity = std::clamp(opacity.value_or(1.0), kMinTextOpacity, kMaxTextOpacity);
    if (color) m_color = *color;
    if (alignment) {
        if (const std::optional<qint64> code = alignmentFromName(*alignment)) m_alignment = *code;
    }
    if (drawShadows) m_drawShadows = *drawShadows;
    if (xShadow) m_xShadowOffsetScale = *xShadow;
    if (yShadow) m_yShadowOffsetScale = *yShadow;
    if (blurShadow) m_shadowRadiusBlurScale = *blurShadow;
    // The decorations are replaced outright: an absent key clears the setting rather than keeping
    // the old one.
    m_attributes.underlineStyle = underline;
    m_attributes.underlineColor = underlineColor;
    m_attributes.strikethroughStyle = strikethrough;
    m_attributes.strikethroughColor = strikethroughColor;
    // Missing background opacity means no background, since it falls back to 0 before clamping.
    m_textBackgroundOpacity = std::clamp(backgroundOpacity.value_or(0.0), kMinTextBackgroundOpacity,
                                         kMaxTextBackgroundOpacity);
    if (backgroundColor) m_textBackgroundColor = *backgroundColor;
    if (strokeWidth) m_strokeWidth = *strokeWidth;
    // Clamped even when the entry is missing, so a current width that is out of range is brought
    // into range as well.
    m_strokeWidth = std::clamp(m_strokeWidth, kMinStrokeWidth, kMaxStrokeWidth);
    if (strokeColor) m_strokeColor = *strokeColor;
    // A missing stroke fill resets the mode to fill only.
    m_strokeFill = strokeFill.value_or(kFillOnly);
    return {};
}

// ---- Measuring and hit geometry -----------------------------------------------------------------

const TextDrawingAttributes& TextPosition::getTextDrawingAttributes(double canvasWidth,
                                                                    qint64 actualWidth, qint64,
                                                                    bool) {
    // Returns m_attributes itself: the reference stays valid as long as the item does, and the
    // next call overwrites it. The last two parameters are unused.
    TextDrawingAttributes& a = m_attributes;
    a.alignment = m_alignment;
    a.foregroundColor = withAlpha(m_color, m_opacity);

    // Example: point size 48 with actualWidth 1200 on a canvas 600 wide gives 24 canvas units. The
    // finite and positive check below keeps the stored size when canvasWidth is zero or NaN.
    const double canvasSize =
        m_font.pointSizeF() * canvasWidth / layoutBase(canvasWidth, actualWidth);
    a.font = m_font;
    if (std::isfinite(canvasSize) && canvasSize > 0.0) a.font.setPointSizeF(canvasSize);

    // The sign of strokeWidth carries the mode, as TextDrawingAttributes describes; any other
    // strokeFill value draws fill only.
    switch (m_strokeFill) {
        case kStrokeOnly:
            a.strokeWidth = std::fabs(m_strokeWidth);
            break;
        case kFillAndStroke:
            a.strokeWidth = -std::fabs(m_strokeWidth);
            break;
        default:
            a.strokeWidth = 0.0;
            break;
    }
    // The stroke uses the same opacity as the text.
    a.strokeColor = withAlpha(m_strokeColor, m_opacity);

    if (m_drawShadows) {
        const double size = a.font.pointSizeF();
        // The offset scales with the canvas-sized font and the blur with the canvas width. With a
        // blur scale of 1 on a canvas 1200 wide, the radius is 1 * (1200/2400) * 30 = 15.
        a.shadow = TextShadow{
            QPointF(m_xShadowOffsetScale * size / 9.0, m_yShadowOffsetScale * size / 9.0),
            m_shadowRadiusBlurScale * (canvasWidth / kShadowBlurCanvasWidth) * kShadowBlurUnit};
    } else {
        a.shadow.reset();
    }
    return a;
}

double TextPosition::wrapWidthInActualPixels(qint64 actualWidth) const {
    // layoutBase(1.0, ...) is the actual width, or 1 when there is none, in which case the
    // fraction passes through unscaled.
    return m_textWidth * layoutBase(1.0, actualWidth);
}

QRectF TextPosition::getBoundaryRect(double canvasWidth, qint64 actualWidth, qint64 actualHeight,
                                     bool actual) {
    // The attributes are refreshed first, even when the canvas width is unusable and an empty rect
    // comes back.
    getTextDrawingAttributes(canvasWidth, actualWidth, actualHeight, actual);
    if (!usableCanvasWidth(canvasWidth)) return QRectF();
    const double base = layoutBase(canvasWidth, actualWidth);
    const double scale = canvasWidth / base;

    QSizeF measured(0.0, 0.0);
    // Empty content measures as zero size, so an unmeasured empty item gets a width of 0.
    if (!m_content.isEmpty()) {
        TextBlockLayout layout(m_content, m_font, m_alignment);
        // Layout runs in actual pixels, with the wrap width given as the fractional width times
        // base.
        measured = layout.layOut(m_hasTextWidth ? std::optional<double>(m_textWidth * base)
                                                : std::nullopt);
    }
    if (!m_hasTextWidth) {
        // Example: a line measured 300 pixels wide with actualWidth 1200 stores a width of 0.25,
        // which on a canvas 600 wide gives w = 150.
        m_textWidth = measured.width() / base;
        m_hasTextWidth = true;
    }
    const double w = m_textWidth * canvasWidth;
    const double h = measured.height() * scale;
    // Centred on the item's origin, so getTransformationMatrix only has to translate to the centre
    // and rotate.
    return QRectF(-w / 2.0, -h / 2.0, w, h);
}

QTransform TextPosition::getTransformationMatrix(double canvasWidth, double canvasHeight) const {
    QTransform transform;
    // Each centre fraction is scaled by its own axis: x by the canvas width, y by the canvas
    // height.
    transform.translate(m_center.x() * canvasWidth, m_center.y() * canvasHeight);
    transform.rotateRadians(m_rotation);
    return transform;
}

QRectF TextPosition::getDrawingBoundaryRectFromActualBoundaryRect(const QRectF& rect) {
    // Grows the rect by the margin on every side, so hit tests and the selection frame reach a
    // little beyond the text.
    return rect.adjusted(-kSelectionFrameMargin, -kSelectionFrameMargin, kSelectionFrameMargin,
                         kSelectionFrameMargin);
}

bool TextPosition::liesInBoundary(const QPointF& point, double canvasWidth, double canvasHeight,
                                  qint64 actualWidth, qint64 actualHeight) {
    const QRectF frame = getDrawingBoundaryRectFromActualBoundaryRect(
        getBoundaryRect(canvasWidth, actualWidth, actualHeight, false));
    bool invertible = false;
    // Maps the point back into item space, where the frame is axis-aligned, so the test on a
    // rotated item becomes a plain rectangle test; a transform that cannot be inverted reports no
    // hit.
    const QTransform toItem =
        getTransformationMatrix(canvasWidth, canvasHeight).inverted(&invertible);
    return invertible && pointInRect(toItem.map(point), frame);
}

qint64 TextPosition::getSelectedHandleByPt(const QPointF& point, double canvasWidth,
                                           double canvasHeight, qint64 actualWidth,
                                           qint64 actualHeight) {
    const QRectF frame = getDrawingBoundaryRectFromActualBoundaryRect(
        getBoundaryRect(canvasWidth, actualWidth, actualHeight, false));
    bool invertible = false;
    const QTransform toItem =
        getTransformationMatrix(canvasWidth, canvasHeight).inverted(&invertible);
    if (!invertible) return kNoHandle;
    const QPointF p = toItem.map(point);
    const auto handleAt = [](double x, double y) {
        return QRectF(x - kHandleSize / 2.0, y - kHandleSize / 2.0, kHandleSize, kHandleSize);
    };
    // The right handle is tested first, so when the frame is narrower than a handle and the two
    // squares overlap, the right handle wins.
    if (pointInRect(p, handleAt(frame.right(), frame.center().y()))) return kRightWidthHandle;
    if (pointInRect(p, handleAt(frame.left(), frame.center().y()))) return kLeftWidthHandle;
    return kNoHandle;
}

// Sorts the rotation into sectors of pi/8 and returns one of four codes, and an angle on a
// boundary takes the first range that includes it. Example: pi/4 (2u) gives 3, while pi/2 (4u)
// matches none of the listed ranges and, being below 13u, gives 2.
int TextPosition::rotatedTowards() const {
    constexpr double u = std::numbers::pi / 8.0;
    const double a = withinOneTurn(m_rotation);
    const auto within = [a](double low, double high) { return a >= low && a <= high; };
    if (within(0.0, u) || within(7 * u, 9 * u) || within(15 * u, 16 * u)) return 1;
    if (within(u, 3 * u) || within(9 * u, 11 * u)) return 3;
    if (within(5 * u, 7 * u)) return 4;
    if (a < 13 * u) return 2;
    return 4;
}

void TextPosition::sizeToFit(double canvasWidth, qint64 actualWidth, qint64 actualHeight) {
    // Shrinks the width in steps of kFitStep for as long as the measured height stays the same, so
    // that no line is added.
    if (!usableCanvasWidth(canvasWidth)) return;
    // The first step of the loop measures too, which gives an unmeasured item its width.
    getBoundaryRect(canvasWidth, actualWidth, actualHeight, false);
    const double start = m_textWidth;
    // There is nothing to narrow when the width is at most one step, and very large widths are
    // left alone to keep the number of steps bounded.
    if (!(start > kFitStep) || start > 1.0e9) return;

    const double base = layoutBase(canvasWidth, actualWidth);
    TextBlockLayout layout(m_content, m_font, m_alignment);
    const auto heightAt = [&](double width) {
        // Probes in actual pixels with the one layout shaped above, which is reused for every
        // width.
        return m_content.isEmpty() ? 0.0 : layout.layOut(width * base).height();
    };
    const double height = heightAt(start);
    // unit turns pixel heights into canvas units, so kSameHeight is compared on heights as
    // getBoundaryRect reports them.
    const double unit = canvasWidth / base;
    // Narrowing never takes a line away, so the widths that keep the lines are one run from the
    // start: the last of them is found by halving.
    const auto keepsLines = [&](double width) {
        return width > 0.0 && std::fabs(heightAt(width) - height) * unit < kSameHeight;
    };
    // good is a step count known to keep the lines, and 0 always does. bad is a count known to
    // fail: at least enough steps to reach zero width, where keepsLines is false. Start 0.25 gives
    // bad = 2500, which is nudged up if rounding leaves a positive width.
    qint64 good = 0;
    qint64 bad = qint64(std::ceil(start / kFitStep));
    while (start - double(bad) * kFitStep > 0.0) ++bad;
    // Binary search keeping good passing and bad failing until the two are adjacent.
    while (bad - good > 1) {
        const qint64 middle = good + (bad - good) / 2;
        (keepsLines(start - double(middle) * kFitStep) ? good : bad) = middle;
    }
    // The widths the loop would reach are sums of rounded steps: they are retraced, and the last
    // steps taken one at a time, so that the result is the loop's to the last digit.
    double width = start - double(good) * kFitStep;
    // Repeated subtraction of kFitStep does not land exactly on start - good * kFitStep in
    // floating point, so the width is rebuilt step by step as reduceTextWidthIfPossible would
    // reach it. Beyond kMaxRetracedSteps the product is kept to bound the time.
    if (good <= kMaxRetracedSteps) {
        width = start;
        for (qint64 i = 0; i < good && width - kFitStep > 0.0; ++i) width -= kFitStep;
    }
    // Continues step by step from the retraced width in case rounding lets a few more steps keep
    // the lines; next != width stops once a step no longer changes the value.
    for (double next = width - kFitStep; next != width && keepsLines(next); next -= kFitStep) {
        width = next;
    }
    m_textWidth = width;
}

// One step of the fit: narrows the width by kFitStep and keeps it only when the height is
// unchanged, otherwise restores it and returns false. Each call measures twice.
bool TextPosition::reduceTextWidthIfPossible(double canvasWidth, qint64 actualWidth,
                                             qint64 actualHeight) {
    const double height = getBoundaryRect(canvasWidth, actualWidth, actualHeight, false).height();
    const double before = m_textWidth;
    m_textWidth -= kFitStep;
    // The != before test stops at widths so large that subtracting a step changes nothing.
    if (m_textWidth > 0.0 && m_textWidth != before &&
        std::fabs(getBoundaryRect(canvasWidth, actualWidth, actualHeight, false).height() -
                  height) < kSameHeight) {
        return true;
    }
    m_textWidth = before;
    return false;
}

// ---- Drawing ------------------------------------------------------------------------------------

void TextPosition::drawContent(QPainter& painter, const QRectF& rect, double canvasWidth,
                               qint64 actualWidth, qint64 actualHeight, bool actual,
                               const QTransform& canvasToDevice) {
    const TextDrawingAttributes& a =
        getTextDrawingAttributes(canvasWidth, actualWidth, actualHeight, actual);
    // The attributes were already refreshed above, so callers reading them see the current canvas
    // even when nothing is drawn.
    if (m_content.isEmpty() || !usableCanvasWidth(canvasWidth)) return;
    const double base = layoutBase(canvasWidth, actualWidth);
    const double scale = canvasWidth / base;

    // Laid out at the actual size, then scaled onto the canvas: the lines break as they were
    // measured.
    TextBlockLayout layout(m_content, m_font, m_alignment);
    // Uses the same layout and wrap width as getBoundaryRect, so the glyphs break as the box was
    // sized.
    layout.layOut(m_hasTextWidth ? std::optional<double>(m_textWidth * base) : std::nullopt);
    const QPainterPath glyphs = layout.glyphPath();
    // Layout coordinates (y downwards from the box's top left) into item coordinates.
    const QTransform toItem(scale, 0.0, 0.0, -scale, rect.left(), rect.top() + rect.height());

    // The stroke width is a percentage of the actual point size, in layout units, because it is
    // drawn under toItem's scale. strokeWidth 5 on a 48-point font gives a 2.4-unit pen.
    const double penWidth = std::fabs(a.strokeWidth) / 100.0 * m_font.pointSizeF();
    QPainterPath decorations[2];
    const QFontMetricsF metrics(layout.layoutFont());
    const auto decorate = [&](QPainterPath& path, const std::optional<qint64>& style,
                              double aboveBaseline) {
        if (!style || *style == 0) return;
        // Bit 1 of the style doubles the font's line width.
        const double thickness = metrics.lineWidth() * ((*style & 0x2) ? 2.0 : 1.0);
        for (const TextBlockLayout::LineExtent& line : layout.lineExtents()) {
            path.addRect(QRectF(line.left, line.baseline - aboveBaseline - thickness / 2.0,
                                line.right - line.left, thickness));
        }
    };
    // underlinePos is a distance below the baseline, so it is negated into a height above it;
    // strikeOutPos already counts upwards.
    decorate(decorations[0], a.underlineStyle, -metrics.underlinePos());
    decorate(decorations[1], a.strikethroughStyle, metrics.strikeOutPos());
    const QColor decorationColors[2] = {a.underlineColor.value_or(a.foregroundColor),
                                        a.strikethroughColor.value_or(a.foregroundColor)};

    // Shared by the plain and shadowed paths, with save and restore keeping the caller's transform
    // intact. Fill goes first, then stroke, then the decorations on top.
    const auto paint = [&](QPainter& p) {
        p.save();
        p.setTransform(toItem, true);
        // A negative strokeWidth fills and strokes, zero only fills, and a positive one only
        // strokes.
        if (a.strokeWidth <= 0.0) p.fillPath(glyphs, a.foregroundColor);
        if (a.strokeWidth != 0.0) {
            QPen pen(a.strokeColor, penWidth);
            pen.setJoinStyle(Qt::RoundJoin);
            p.strokePath(glyphs, pen);
        }
        for (int i = 0; i < 2; ++i) {
            if (!decorations[i].isEmpty()) p.fillPath(decorations[i], decorationColors[i]);
        }
        p.restore();
    };

    if (!a.shadow) {
        paint(painter);
        return;
    }
    // The inked area covers the glyphs and decorations, widened by the whole pen width, and is
    // mapped into item space so ShadowPainter knows which region casts the shadow.
    const QRectF inked = glyphs.boundingRect()
                             .united(decorations[0].boundingRect())
                             .united(decorations[1].boundingRect())
                             .adjusted(-penWidth, -penWidth, penWidth, penWidth);
    // The shadow falls in canvas directions, whatever the item's rotation.
    const QPointF offset =
        canvasToDevice.map(a.shadow->offset) - canvasToDevice.map(QPointF(0.0, 0.0));
    // The square root of the determinant's magnitude is the average linear scale of
    // canvasToDevice, so the blur grows with zoom: a uniform scale of 2 gives determinant 4 and a
    // factor of 2.
    const double deviceScale = std::sqrt(std::fabs(canvasToDevice.determinant()));
    ShadowPainter::drawWithShadow(painter, toItem.mapRect(inked), offset,
                                  a.shadow->blurRadius * deviceScale,
                                  ShadowPainter::defaultShadowColor(), paint);
}

// ---- Undo observation ---------------------------------------------------------------------------

QStringList TextPosition::keysForValuesToObserveForUndo() {
    // These names match the keys that setObserved receives. Centre, width, rotation and the
    // decorations are absent and change without notification.
    return {"font",
            "color",
            "opacity",
            "drawShadows",
            "xShadowOffsetScale",
            "yShadowOffsetScale",
            "shadowRadiusBlurScale",
            "textBackgroundColor",
            "textBackgroundOpacity",
            "strokeColor",
            "strokeWidth",
            "strokeFill"};
}

void TextPosition::startObservingProperties(CollageObserver* observer) {
    // Only one observer at a time: a second start is ignored while one is set.
    if (!observer || m_observer.observer) return;
    m_observer.observer = observer;
}

void TextPosition::stopObservingProperties(CollageObserver* observer) {
    // Clears the observer whatever non-null pointer is passed, even one other than the observer
    // that was set.
    if (!observer || !m_observer.observer) return;
    m_observer.observer = nullptr;
}

}  // namespace quillon
