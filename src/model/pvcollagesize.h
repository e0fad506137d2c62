#pragma once

#include "model/collage.h"

#include <QList>
#include <QString>
#include <QVariantMap>

class QSettings;

namespace quillon {

// One output size of a mosaic: two lengths in a unit, a resolution in pixels per inch, and the
// text the size pop-up shows for it. Also the source of the list that pop-up offers.
class PVCollageSize {
public:
    static constexpr qint64 UnitInches = 0;
    static constexpr qint64 UnitCentimetres = 1;
    static constexpr qint64 UnitMillimetres = 2;
    static constexpr qint64 UnitPixels = 3;

    static constexpr double InchesPerCentimetre = 0.393700787;
    static constexpr double InchesPerMillimetre = 0.0393700787;

    // Limits of a size the user may define, those of a collage; stored sizes outside them are
    // ignored.
    static constexpr qint64 MinimumCustomDimension = Collage::kMinWidth;
    static constexpr qint64 MaximumCustomDimension = Collage::kMaxWidth;
    static constexpr qint64 MinimumCustomResolution = Collage::kMinResolution;
    static constexpr qint64 MaximumCustomResolution = Collage::kMaxResolution;
    static_assert(Collage::kMinWidth == Collage::kMinHeight &&
                  Collage::kMaxWidth == Collage::kMaxHeight);

    PVCollageSize(double width, double height, qint64 unit, qint64 resolution,
                  bool orientationMatters, const QString& initialDisplayInfo);

    double width() const { return m_width; }
    double height() const { return m_height; }
    qint64 unit() const { return m_unit; }
    qint64 resolution() const { return m_resolution; }
    bool orientationMatters() const { return m_orientationMatters; }
    bool userDefined() const { return m_userDefined; }
    bool customSizeCommand() const { return m_customSizeCommand; }
    const QString& initialDisplayInfo() const { return m_initialDisplayInfo; }

    qint64 pixelWidth() const;
    qint64 pixelHeight() const;

    // Same resolution and the same pixel dimensions in either orientation.
    bool isDuplicateOf(const PVCollageSize& other) const;
    // Both pixel dimensions and the resolution lie within the custom-size limits.
    bool isWithinCustomLimits() const;

    QString displayName() const;
    QVariantMap dictionaryRepresentation() const;

    static qint64 valueToPixels(double value, qint64 unit, qint64 resolution);
    static double pixelsToValue(qint64 pixels, qint64 unit, qint64 resolution);
    static QString unitName(qint64 unit);
    static QString formatToTwoDecimalPlaces(double value);

    static constexpr qint64 defaultSizeWidth() { return Collage::kDefaultWidth; }
    static constexpr qint64 defaultSizeHeight() { return Collage::kDefaultHeight; }

    // The settings key under which the user's own sizes are kept.
    static QString customSizesKey();

    static QList<PVCollageSize> standardSizes();
    // The primary screen in device pixels; empty when there is no screen (or no application).
    static QList<PVCollageSize> deviceDependantSizes();
    static QList<PVCollageSize> userDefinedSizes();
    static QList<PVCollageSize> userDefinedSizes(const QSettings& settings);
    static PVCollageSize customSizeCommandEntry();
    // Standard, user-defined, screen size, then the command entry, which is always last.
    static QList<PVCollageSize> allSizes();
    static QList<PVCollageSize> allSizes(const QSettings& settings);

    // Stores the size among the user's own unless an equal one is listed already or it lies
    // outside the custom-size limits; answers whether it was stored.
    static bool addCustomSize(const PVCollageSize& size);
    static bool addCustomSize(const PVCollageSize& size, QSettings& settings);

private:
    double m_width;
    double m_height;
    bool m_orientationMatters;
    bool m_userDefined = false;
    bool m_customSizeCommand = false;
    qint64 m_unit;
    qint64 m_resolution;
    QString m_initialDisplayInfo;
};

}  // namespace quillon
