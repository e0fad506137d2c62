// Every value a setter keeps must survive a save and a reopen: the setters and the project reader
// share one set of limits.

#include "model/collage.h"
#include "model/panzoompos.h"
#include "mosaic/collagefactory.h"
#include "mosaic/gridcollage.h"
#include "mosaic/hexagoncollage.h"

#include <QVariant>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>

namespace quillon {
namespace {

using Grid = GridCollage;
using Hex = HexagonCollage;

// Given to the level setters, which are expected to keep their default instead.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// One case: the engine passed to getNewCollageFor, a setter call, a reader, and the value expected
// both after setting and after a save and reopen.
struct LimitCase {
    const char* name;
    const char* engine;  // "grid" or "hexagon"
    std::function<void(Collage&)> set;
    std::function<QVariant(const Collage&)> read;
    // Compared as text, so expected and read values must print alike whatever their variant type.
    QVariant expected;
};

// The reference dynamic_cast throws std::bad_cast if the engine is not a FixedGridCollage.
FixedGridCollage& lattice(Collage& c) { return dynamic_cast<FixedGridCollage&>(c); }
const FixedGridCollage& lattice(const Collage& c) {
    return dynamic_cast<const FixedGridCollage&>(c);
}

// The shared setters are spread over both engines: width, resolution and colorization on the grid,
// height, spacing and overlay on the hexagons.
LimitCase width(const char* name, qint64 given, qint64 kept) {
    return {name, "grid", [=](Collage& c) { c.setWidth(given); },
            [](const Collage& c) { return QVariant(c.width()); }, QVariant(kept)};
}
LimitCase height(const char* name, qint64 given, qint64 kept) {
    return {name, "hexagon", [=](Collage& c) { c.setHeight(given); },
            [](const Collage& c) { return QVariant(c.height()); }, QVariant(kept)};
}
LimitCase resolution(const char* name, qint64 given, qint64 kept) {
    return {name, "grid", [=](Collage& c) { c.setResolution(given); },
            [](const Collage& c) { return QVariant(c.resolution()); }, QVariant(kept)};
}
LimitCase spacing(const char* name, qint64 given, qint64 kept) {
    return {name, "hexagon", [=](Collage& c) { c.setDuplicateSpacing(given); },
            [](const Collage& c) { return QVariant(c.duplicateSpacing()); }, QVariant(kept)};
}
LimitCase colorization(const char* name, double given, double kept) {
    return {name, "grid", [=](Collage& c) { c.setColorizationLevel(given); },
            [](const Collage& c) { return QVariant(c.colorizationLevel()); }, QVariant(kept)};
}
LimitCase overlay(const char* name, double given, double kept) {
    return {name, "hexagon", [=](Collage& c) { c.setMainImageOverlayLevel(given); },
            [](const Collage& c) { return QVariant(c.mainImageOverlayLevel()); }, QVariant(kept)};
}
LimitCase cellSpacing(const char* name, double given, double kept) {
    return {name, "grid", [=](Collage& c) { lattice(c).setCellSpacing(given); },
            [](const Collage& c) { return QVariant(lattice(c).cellSpacing()); }, QVariant(kept)};
}
// The counts: the other count is set first, since together they must stay within the cell cap.
LimitCase rows(const char* name, const char* engine, qint64 columns, qint64 given, qint64 kept) {
    return {name, engine,
            [=](Collage& c) {
                lattice(c).setColumnCount(columns);
                lattice(c).setRowCount(given);
            },
            [](const Collage& c) { return QVariant(lattice(c).rowCount()); }, QVariant(kept)};
}
// Rows are set first for the cap: with 1000 rows, asking for the grid's maximum columns keeps
// kMaxReadableCellCount / 1000.
LimitCase columns(const char* name, const char* engine, qint64 rows, qint64 given, qint64 kept) {
    return {name, engine,
            [=](Collage& c) {
                lattice(c).setRowCount(rows);
                lattice(c).setColumnCount(given);
            },
            [](const Collage& c) { return QVariant(lattice(c).columnCount()); }, QVariant(kept)};
}
LimitCase aspect(const char* name, double given, double kept) {
    // Only the grid has a cell aspect, so this helper always uses the grid engine.
    return {name, "grid", [=](Collage& c) { dynamic_cast<Grid&>(c).setCellWByH(given); },
            [](const Collage& c) { return QVariant(dynamic_cast<const Grid&>(c).cellWByH()); },
            QVariant(kept)};
}
LimitCase background(const char* name, qint64 given, qint64 kept) {
    return {name, "hexagon", [=](Collage& c) { c.setBackgroundIs(given); },
            [](const Collage& c) { return QVariant(c.backgroundIs()); }, QVariant(kept)};
}
// Reads only whether a crop is kept: a crop outside the picture or wider than it is dropped rather
// than clamped.
LimitCase mainCrop(const char* name, PanZoomPos given, bool kept) {
    return {name, "grid", [=](Collage& c) { c.setMainImagePanZoom(given); },
            [](const Collage& c) { return QVariant(c.mainImagePanZoom().has_value()); },
            QVariant(kept)};
}

// gtest uses this to print a failing parameter by its name.
void PrintTo(const LimitCase& k, std::ostream* out) { *out << k.name; }

std::string text(const QVariant& value) { return value.toString().toStdString(); }

// Each case runs on a fresh collage from the factory.
class SettingLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SettingLimits, WhatTheSetterKeepsIsWithinTheLimitsAndReopens) {
    const LimitCase& k = GetParam();
    // The engine name must be one the factory knows, or the test stops here.
    std::unique_ptr<Collage> collage = getNewCollageFor(QString::fromLatin1(k.engine));
    ASSERT_TRUE(collage);
    k.set(*collage);
    EXPECT_EQ(text(k.read(*collage)), text(k.expected));

    // The save must succeed for every value the setter kept.
    const Result<QByteArray> saved = collage->jsonStringNSData();
    ASSERT_TRUE(saved.ok());
    // Reopening goes through the project reader, whose limits must accept what the setter kept;
    // its error message is printed on failure.
    const Result<std::unique_ptr<Collage>> reopened = collageFromJsonData(saved.value());
    ASSERT_TRUE(reopened.ok()) << reopened.error().message.toStdString();
    // The value must come back unchanged, so the reader neither clamps further nor rejects it.
    EXPECT_EQ(text(k.read(*reopened.value())), text(k.expected));
}

// Each limit is tried at, below and beyond its bound. Width 10 is raised to kMinWidth, spacing 0
// is kept while -1 becomes kMinDuplicateSpacing, an unknown background of 4 becomes a colour, and
// NaN levels fall back to defaults. The case name becomes the test name, so names must be unique
// and valid.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingLimits,
    ::testing::Values(
        width("WidthAtLeast", Collage::kMinWidth, Collage::kMinWidth),
        width("WidthTen", 10, Collage::kMinWidth),
        width("WidthAtMost", Collage::kMaxWidth, Collage::kMaxWidth),
        width("WidthBeyond", Collage::kMaxWidth + 1, Collage::kMaxWidth),
        height("HeightBelow", Collage::kMinHeight - 1, Collage::kMinHeight),
        height("HeightAtMost", Collage::kMaxHeight, Collage::kMaxHeight),
        height("HeightBeyond", std::numeric_limits<qint64>::max(), Collage::kMaxHeight),
        resolution("ResolutionAtLeast", Collage::kMinResolution, Collage::kMinResolution),
        resolution("ResolutionBelow", Collage::kMinResolution - 1, Collage::kMinResolution),
        resolution("ResolutionBeyond", Collage::kMaxResolution + 1, Collage::kMaxResolution),
        spacing("DuplicateSpacingNone", 0, 0),
        spacing("DuplicateSpacingNegative", -1, Collage::kMinDuplicateSpacing),
        spacing("DuplicateSpacingAtMost", Collage::kMaxDuplicateSpacing,
                Collage::kMaxDuplicateSpacing),
        spacing("DuplicateSpacing150", 150, Collage::kMaxDuplicateSpacing),
        colorization("ColorizationOff", 0.0, 0.0),
        colorization("ColorizationFull", 1.0, Collage::kMaxColorizationLevel),
        colorization("ColorizationBeyond", 1.5, Collage::kMaxColorizationLevel),
        colorization("ColorizationNegative", -0.5, Collage::kMinColorizationLevel),
        colorization("ColorizationNaN", kNaN, Collage::kDefaultColorizationLevel),
        overlay("OverlayAtMost", 0.5, Collage::kMaxMainImageOverlayLevel),
        overlay("OverlayBeyond", 0.8, Collage::kMaxMainImageOverlayLevel),
        overlay("OverlayNegative", -0.2, Collage::kMinMainImageOverlayLevel),
        overlay("OverlayNaN", kNaN, Collage::kDefaultMainImageOverlayLevel),
        cellSpacing("CellSpacingAtMost", 0.2, FixedGridCollage::kMaxCellSpacing),
        cellSpacing("CellSpacingBeyond", 0.35, FixedGridCollage::kMaxCellSpacing),
        cellSpacing("CellSpacingNegative", -0.1, FixedGridCollage::kMinCellSpacing),
        rows("GridRowsNone", "grid", 90, 0, FixedGridCollage::kMinRowCount),
        rows("GridRowsAtMost", "grid", 90, Grid::kMaxRowCount, Grid::kMaxRowCount),
        rows("GridRowsBeyond", "grid", 90, Grid::kMaxRowCount + 1, Grid::kMaxRowCount),
        columns("GridColumnsNone", "grid", 67, -3, FixedGridCollage::kMinColumnCount),
        columns("GridColumnsAtMost", "grid", 1, Grid::kMaxColumnCount, Grid::kMaxColumnCount),
        columns("GridColumnsBeyond", "grid", 1, Grid::kMaxColumnCount + 1, Grid::kMaxColumnCount),
        // 1000 rows: the cell cap binds before the column bound.
        columns("GridCellsBeyond", "grid", 1000, Grid::kMaxColumnCount,
                FixedGridCollage::kMaxReadableCellCount / 1000),
        rows("HexagonRowsNone", "hexagon", 92, 0, FixedGridCollage::kMinRowCount),
        rows("HexagonRowsAtMost", "hexagon", 1, Hex::kMaxRowCount, Hex::kMaxRowCount),
        rows("HexagonCellsBeyond", "hexagon", 100, Hex::kMaxRowCount + 1,
             FixedGridCollage::kMaxReadableCellCount / 100),
        columns("HexagonColumnsBeyond", "hexagon", 1, std::numeric_limits<qint64>::max(),
                Hex::kMaxColumnCount),
        aspect("AspectAtLeast", Grid::kMinCellWByH, Grid::kMinCellWByH),
        aspect("AspectZero", 0.0, Grid::kMinCellWByH),
        aspect("AspectBeyond", 100.0, Grid::kMaxCellWByH),
        background("BackgroundNone", Collage::kBackgroundIsNone, Collage::kBackgroundIsNone),
        background("BackgroundUnknown", 4, Collage::kBackgroundIsColor),
        mainCrop("MainCropAtTheCorner", PanZoomPos(0.0, 1.0, 1.0), true),
        mainCrop("MainCropUnsized", PanZoomPos(0.5, 0.5, -1.0), true),
        mainCrop("MainCropOutside", PanZoomPos(1.5, 0.5, 1.0), false),
        mainCrop("MainCropWiderThanThePicture", PanZoomPos(0.5, 0.5, 2.0), false)),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillon
