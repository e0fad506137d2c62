#pragma once

#include "base/jsonvalue.h"
#include "base/result.h"
#include "model/textdrawingattributes.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <QVariant>
#include <QtGlobal>

#include <functional>
#include <utility>
#include <vector>

class QPainter;

namespace quillon {

class CollageObserver;

// One text item of a collage's text overlay: a block of styled text with its centre and width as
// fractions of the canvas, a rotation, a font, fill and outline colours, a background box and a
// shadow. The collage keeps its items in Collage::textPositions and draws them in list order.
//
// Canvas sizes: the methods that measure take the canvas width W (the units the result is in)
// and the collage's actual width and height in pixels. The font's point size counts in pixels of
// the actual width, so on a canvas W wide the text is drawn at size * W / actualWidth; the line
// breaks are the same on every canvas.
//
// Item coordinates have the box centre at the origin and y upwards; getTransformationMatrix
// takes them to canvas coordinates.
class TextPosition {
public:
    // Bounds of the values read from a project dictionary; the setters take any finite value
    // (but for the width and font size bounds below).
    static constexpr double kMinStrokeWidth = 0.75;
    static constexpr double kMaxStrokeWidth = 15.0;
    static constexpr double kMinTextOpacity = 0.25;
    static constexpr double kMaxTextOpacity = 1.0;
    static constexpr double kMinTextBackgroundOpacity = 0.0;
    static constexpr double kMaxTextBackgroundOpacity = 1.0;
    // The narrowest box (dragging a width handle stops there) and the widest one a dictionary, a
    // drag or the width setter may give, as fractions of the canvas width.
    static constexpr double kMinTextWidth = 0.001;
    static constexpr double kMaxTextWidth = 100.0;
    // Point sizes a font may have.
    static constexpr double kMinFontSize = 1.0;
    static constexpr double kMaxFontSize = 16384.0;
    static constexpr double kDefaultFontSize = 64.0;

    // Alignment codes (alignment()).
    static constexpr qint64 kAlignLeft = 0;
    static constexpr qint64 kAlignRight = 1;
    static constexpr qint64 kAlignCenter = 2;
    static constexpr qint64 kAlignJustified = 3;
    // Stroke modes (strokeFill()).
    static constexpr qint64 kFillOnly = 0;
    static constexpr qint64 kStrokeOnly = 1;
    static constexpr qint64 kFillAndStroke = 2;
    // Handle codes of getSelectedHandleByPt; kNoHandle matches Collage::kNoHandle.
    static constexpr qint64 kLeftWidthHandle = 4;
    static constexpr qint64 kRightWidthHandle = 5;
    static constexpr qint64 kNoHandle = 15;
    // How far the selection frame lies outside the text rectangle, and the side of a handle.
    static constexpr double kSelectionFrameMargin = 8.0;
    static constexpr double kHandleSize = 8.0;

    // Source of 32-bit random numbers for the starting centre.
    using RandomNumber = std::function<quint32()>;

    // A new item with the defaults: a placeholder text, a centre within 0.1 of the canvas middle
    // (each coordinate 0.5 + sign * k / 640 for a random k in 0..63), width 0.5, no rotation, the
    // application font at 64 points, opaque black text on an invisible white box, a grey outline
    // not drawn, and a soft shadow down to the right.
    TextPosition();
    explicit TextPosition(const RandomNumber& random);
    // A copy is not observed, whatever the original is: observation is the owner's to start.
    // Copy-assigning keeps the target's own observation. Moving (as a list does when it grows or
    // closes a gap) takes the observation along.
    TextPosition(const TextPosition& other) = default;
    TextPosition& operator=(const TextPosition& other) = default;
    TextPosition(TextPosition&& other) noexcept = default;
    TextPosition& operator=(TextPosition&& other) noexcept = default;
    ~TextPosition() = default;

    // A new item (new centre, placeholder text, width 0.5, no rotation, no underline or
    // strikethrough) in this item's style: opacity, colour, font, alignment, shadow, box and
    // outline.
    TextPosition createNewTextPositionByCopyingMyProperties() const;
    TextPosition createNewTextPositionByCopyingMyProperties(const RandomNumber& random) const;

    // ---- Data ----------------------------------------------------------------------------------
    // Setters of numbers refuse (answering false, changing nothing) values that are not finite.
    // Setters of the undo keys (keysForValuesToObserveForUndo) tell the observer before and after
    // a real change.

    const QString& content() const { return m_content; }
    void setContent(const QString& content) { m_content = content; }
    // Centre of the box as fractions of the canvas width (x) and height (y).
    QPointF center() const { return m_center; }
    bool setCenter(const QPointF& center);
    // Width of the box as a fraction of the canvas width.
    double textWidth() const { return m_textWidth; }
    bool setTextWidth(double width);
    // False while the width is still to be measured from the text (see getBoundaryRect).
    bool hasTextWidth() const { return m_hasTextWidth; }
    void setHasTextWidth(bool has) { m_hasTextWidth = has; }
    // Radians, counter-clockwise.
    double rotation() const { return m_rotation; }
    bool setRotation(double rotation);
    const QFont& font() const { return m_font; }
    // A font of a point size outside kMinFontSize..kMaxFontSize (or set in pixels) is refused.
    bool setFont(const QFont& font);
    // Alpha of the text fill and outline.
    double opacity() const { return m_opacity; }
    bool setOpacity(double opacity);
    const QColor& color() const { return m_color; }
    void setColor(const QColor& color);
    qint64 alignment() const { return m_alignment; }
    void setAlignment(qint64 alignment) { m_alignment = alignment; }
    bool drawShadows() const { return m_drawShadows; }
    void setDrawShadows(bool draw);
    // Shadow offsets in units of a ninth of the point size on the canvas, blur in units of
    // 30 / 2400 of the canvas width.
    double xShadowOffsetScale() const { return m_xShadowOffsetScale; }
    bool setXShadowOffsetScale(double scale);
    double yShadowOffsetScale() const { return m_yShadowOffsetScale; }
    bool setYShadowOffsetScale(double scale);
    double shadowRadiusBlurScale() const { return m_shadowRadiusBlurScale; }
    bool setShadowRadiusBlurScale(double scale);
    // The drawing attributes as last refilled, with the item's underline and strikethrough.
    const TextDrawingAttributes& attributes() const { return m_attributes; }
    // Takes the underline and strikethrough of attributes (the rest is refilled when measuring or
    // drawing).
    void setAttributes(const TextDrawingAttributes& attributes);
    const QColor& textBackgroundColor() const { return m_textBackgroundColor; }
    void setTextBackgroundColor(const QColor& color);
    // 0 shows no box.
    double textBackgroundOpacity() const { return m_textBackgroundOpacity; }
    bool setTextBackgroundOpacity(double opacity);
    const QColor& strokeColor() const { return m_strokeColor; }
    void setStrokeColor(const QColor& color);
    qint64 strokeFill() const { return m_strokeFill; }
    void setStrokeFill(qint64 strokeFill);
    // Outline width as a percentage of the point size.
    double strokeWidth() const { return m_strokeWidth; }
    bool setStrokeWidth(double width);

    // ---- Derived values for the text panel
    // -------------------------------------------------------

    // The style names of the font's family, as the font database lists them.
    QStringList availableFontTypefaces() const;
    // Index of the font's style in availableFontTypefaces, -1 when it is not there.
    qint64 selectedFontTypefaceIndex() const;
    // Another style of the family; an index outside the list does nothing.
    void setSelectedFontTypefaceIndex(qint64 index);
    // Index of the font's family among the installed families, -1 when it is not installed.
    qint64 selectedFontFamilyIndex() const;
    // Another family, keeping size, weight and slant; an index outside the list does nothing.
    void setSelectedFontFamilyIndex(qint64 index);
    double fontSize() const { return m_font.pointSizeF(); }
    // Refuses sizes that are not finite or outside kMinFontSize..kMaxFontSize.
    bool setFontSize(double size);
    static std::vector<double> availableStandardSizes();
    bool enableFillColor() const;
    bool enableStrokeColor() const;
    bool enableStrokeWidth() const;
    // The rotation brought into one turn, in whole degrees (halves rounded up), as "90°".
    QString rotationInDegree() const;

    // ---- Project dictionary --------------------------------------------------------------------

    JsonObject getJsonDictionary() const;
    // Sets the item from its dictionary; actualWidth converts the font sizes of older
    // dictionaries, made for a canvas 2400 pixels wide. Values outside the limits are clamped as
    // the format says; a value of the wrong type or a number that is not finite makes the
    // corrupt-file error, and the item stays as it was.
    Status setMyPropertiesFrom(const JsonObject& dictionary, qint64 actualWidth,
                               qint64 actualHeight);

    // ---- Measuring and hit geometry ------------------------------------------------------------

    // Refills the drawing attributes for a canvas W units wide and returns them.
    const TextDrawingAttributes& getTextDrawingAttributes(double canvasWidth, qint64 actualWidth,
                                                          qint64 actualHeight, bool actual);
    // The text rectangle in item coordinates, centred on the origin: the box width (textWidth * W)
    // by the height of the wrapped lines. An item without a width is measured unwrapped first,
    // and that width becomes its textWidth. Empty content has no height. A canvas without width
    // measures nothing.
    QRectF getBoundaryRect(double canvasWidth, qint64 actualWidth, qint64 actualHeight,
                           bool actual);
    // Item coordinates to canvas coordinates (origin lower left, y upwards) of a W x H canvas:
    // rotated about the box centre, then moved to it.
    QTransform getTransformationMatrix(double canvasWidth, double canvasHeight) const;
    // The selection frame around a text rectangle.
    static QRectF getDrawingBoundaryRectFromActualBoundaryRect(const QRectF& rect);
    // Whether a canvas point lies in the item's selection frame (its lower and left edges
    // included, its upper and right ones not).
    bool liesInBoundary(const QPointF& point, double canvasWidth, double canvasHeight,
                        qint64 actualWidth, qint64 actualHeight);
    // The width handle under a canvas point: kRightWidthHandle or kLeftWidthHandle for the
    // 8 x 8 squares centred on the middles of the frame's right and left sides (right first),
    // else kNoHandle.
    qint64 getSelectedHandleByPt(const QPointF& point, double canvasWidth, double canvasHeight,
                                 qint64 actualWidth, qint64 actualHeight);
    // The direction of the width handles for the resize cursor (see cursorFor): 1 horizontal,
    // 2 vertical, 3 and 4 the diagonals.
    int rotatedTowards() const;

    // Narrows the box in steps of 0.0001 of the canvas width as long as the text keeps the
    // same lines: the width that repeated reduceTextWidthIfPossible reaches, found in a few
    // measurements.
    void sizeToFit(double canvasWidth, qint64 actualWidth, qint64 actualHeight);
    // One step: narrows the box by 0.0001 when it stays wider than 0 and the text keeps its
    // height; answers whether it did.
    bool reduceTextWidthIfPossible(double canvasWidth, qint64 actualWidth, qint64 actualHeight);

    // ---- Drawing --------------------------------------------------------------------------------

    // Draws the content into rect (item coordinates, y upwards; the text rectangle of the same
    // canvas) with the drawing attributes for the canvas, on a painter set to item coordinates.
    // canvasToDevice is the painter's transform for canvas coordinates, which the glyph shadow's
    // offset follows: shadows fall the same way whatever the item's rotation.
    void drawContent(QPainter& painter, const QRectF& rect, double canvasWidth, qint64 actualWidth,
                     qint64 actualHeight, bool actual, const QTransform& canvasToDevice);

    // ---- Undo observation ----------------------------------------------------------------------

    static QStringList keysForValuesToObserveForUndo();
    // Registers the observer unless it is null or one is registered already.
    void startObservingProperties(CollageObserver* observer);
    // Unregisters the observer unless it is null or none is registered.
    void stopObservingProperties(CollageObserver* observer);
    bool beingObserved() const { return m_observer.observer != nullptr; }

private:
    // The registered observer, which copies do not take over and moves do.
    struct ObserverLink {
        CollageObserver* observer = nullptr;
        ObserverLink() = default;
        ObserverLink(const ObserverLink&) {}
        ObserverLink& operator=(const ObserverLink&) { return *this; }
        ObserverLink(ObserverLink&& other) noexcept
            : observer(std::exchange(other.observer, nullptr)) {}
        ObserverLink& operator=(ObserverLink&& other) noexcept {
            observer = std::exchange(other.observer, nullptr);
            return *this;
        }
    };

    template <class T>
    void setObserved(T& member, const T& value, const char* key);
    // The box width in actual pixels, for laying out at the actual font size.
    double wrapWidthInActualPixels(qint64 actualWidth) const;

    QString m_content;
    QPointF m_center;
    double m_textWidth = 0.5;
    bool m_hasTextWidth = true;
    double m_rotation = 0.0;
    QFont m_font;
    double m_opacity = 1.0;
    QColor m_color = QColor(0, 0, 0);
    qint64 m_alignment = kAlignLeft;
    bool m_drawShadows = true;
    double m_xShadowOffsetScale = 0.5;
    double m_yShadowOffsetScale = -0.5;
    double m_shadowRadiusBlurScale = 0.5;
    TextDrawingAttributes m_attributes;
    QColor m_textBackgroundColor = QColor(255, 255, 255);
    double m_textBackgroundOpacity = 0.0;
    QColor m_strokeColor = QColor::fromRgbF(2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f);
    qint64 m_strokeFill = kFillOnly;
    double m_strokeWidth = 5.0;

    ObserverLink m_observer;
};

}  // namespace quillon
