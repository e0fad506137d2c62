#pragma once

#include "model/pvcollagesize.h"

#include <QColor>
#include <QString>
#include <QUrl>

#include <optional>

class QSettings;

namespace quillon {

// What the custom-size sheet knows and decides, without its widgets: the typed width, height,
// name and resolution, the unit the two lengths are written in, the checks with the texts the
// sheet shows under the fields, the unit conversion and the size a confirm makes.
//
// A length that the sheet converted keeps its exact value next to the rounded text it shows, so
// that pixels -> inches -> pixels gives back the pixels the user had; typing into the field
// replaces it with what was typed.
class CustomSizeSheetLogic {
public:
    // The text under the fields: an error (red) or the time estimate (black, maybe empty).
    struct Message {
        bool valid = false;
        QString text;
        QColor colour;
    };

    static constexpr qint64 LargestUnitIndex = PVCollageSize::UnitPixels;
    // A name is kept to this many user-visible characters.
    static constexpr qsizetype MaximumNameLength = 25;

    CustomSizeSheetLogic();

    // The fields as the sheet opens on a collage: its pixel size and resolution, in pixels, no
    // name.
    void openCustomSizeWindow(qint64 pixelWidth, qint64 pixelHeight, qint64 resolution);

    void setWidthText(const QString& text);
    void setHeightText(const QString& text);
    void setNameText(const QString& text) { m_nameText = text; }
    void setResolutionText(const QString& text) { m_resolutionText = text; }

    const QString& widthText() const { return m_width.text; }
    const QString& heightText() const { return m_height.text; }
    const QString& nameText() const { return m_nameText; }
    const QString& resolutionText() const { return m_resolutionText; }
    // The unit the two lengths are written in, which is the unit pop-up's index.
    qint64 lastSelectedWUnitIndex() const { return m_unit; }

    // Checks resolution, width and height in that order; the first failure decides the text.
    Message validateCustomSize() const;

    // Rewrites both lengths in the new unit through whole pixels at the typed resolution. Refused
    // (nothing changes, false) for an unknown unit or while the resolution is not valid, since
    // lengths cannot then be turned into pixels; a length that is not a number stays as typed.
    bool changeWSizeUnit(qint64 newIndex);

    // The size a confirm makes: the typed lengths in the current unit at the typed resolution,
    // orientation kept as typed, the name trimmed and cut. Nothing when the input is not valid.
    std::optional<PVCollageSize> customSize() const;

    // The confirm: the size, stored among the user's own sizes unless an equal one exists.
    std::optional<PVCollageSize> setCustomSize(QSettings& settings) const;

    // Trimmed; from 26 characters on, the first 25 and trimmed again. A character is what the
    // user sees as one (a grapheme), so a cut never splits an accent or a surrogate pair.
    static QString cutName(const QString& typed);

    // The help page's section on custom sizes.
    static QUrl sizeHelpUrl();

    // The estimate for a mosaic of that many pixels (empty for small ones).
    static QString estimateText(qint64 pixels);

private:
    struct Length {
        QString text;
        // Set when the text shows a converted value rounded for display.
        std::optional<double> exact;
    };

    static std::optional<double> parseNumber(const QString& text);
    static std::optional<double> lengthValue(const Length& length);
    std::optional<qint64> resolution() const;
    static QString displayText(double value);

    Length m_width;
    Length m_height;
    QString m_nameText;
    QString m_resolutionText;
    qint64 m_unit = PVCollageSize::UnitPixels;
};

}  // namespace quillon
