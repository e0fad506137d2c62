// Settings given beyond their limits are kept within them, so the saved project opens again.

#include "document/collagedocument.h"
#include "document/designloader.h"
#include "mosaic/collagefactory.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace quillon {
namespace {

// Each setter gets a value past one end of its range, and the reloaded collage must hold the
// nearest limit instead. For example, width 10 comes back as kMinWidth and resolution 5000 as
// kMaxResolution.
TEST(SettingLimits, AProjectSavedWithSettingsBeyondTheirLimitsOpensAgain) {
    QTemporaryDir folder;
    // The loader reads these settings, and keeping the ini file inside the temporary folder leaves
    // no settings file behind once the folder goes.
    QSettings settings(folder.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    const QString package = folder.filePath(QStringLiteral("Limits.quillonproj"));

    CollageDocument document;
    std::unique_ptr<Collage> collage = getNewCollageFor(QStringLiteral("hexagon"));
    collage->setWidth(10);
    collage->setResolution(5000);
    collage->setDuplicateSpacing(150);
    collage->setColorizationLevel(1.5);
    collage->setMainImageOverlayLevel(-1.0);
    ASSERT_TRUE(document.saveCollage(package, *collage).ok());

    Result<std::unique_ptr<CollageDocument>> reopened = CollageDocument::readFromPackage(package);
    ASSERT_TRUE(reopened.ok()) << reopened.error().message.toStdString();
    const DesignLoad load = DesignLoader::loadDesign(
        reopened.value()->jsonData().value_or(QByteArray()), *reopened.value(), settings);
    // Bringing the values into range raises no alert.
    EXPECT_TRUE(load.alerts().empty());
    ASSERT_TRUE(load.collage);
    EXPECT_EQ(load.collage->width(), Collage::kMinWidth);
    EXPECT_EQ(load.collage->resolution(), Collage::kMaxResolution);
    EXPECT_EQ(load.collage->duplicateSpacing(), Collage::kMaxDuplicateSpacing);
    EXPECT_EQ(load.collage->colorizationLevel(), Collage::kMaxColorizationLevel);
    EXPECT_EQ(load.collage->mainImageOverlayLevel(), Collage::kMinMainImageOverlayLevel);

    // The first pass only tried duplicate spacing above its range, so the same collage and package
    // are reused to try it below.
    collage->setDuplicateSpacing(-1);
    ASSERT_TRUE(document.saveCollage(package, *collage).ok());
    reopened = CollageDocument::readFromPackage(package);
    ASSERT_TRUE(reopened.ok());
    const DesignLoad again = DesignLoader::loadDesign(
        reopened.value()->jsonData().value_or(QByteArray()), *reopened.value(), settings);
    ASSERT_TRUE(again.collage);
    EXPECT_EQ(again.collage->duplicateSpacing(), Collage::kMinDuplicateSpacing);
}

}  // namespace
}  // namespace quillon
