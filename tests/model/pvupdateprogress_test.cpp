/*
 * Checks that the progress texts put a count, or a percentage with a percent sign, after a fixed
 * explanation. It also checks that a ProgressFunction used through the PVUpdateProgress interface
 * passes numeric updates to its callable in order and never passes on text-only updates.
 */
#include "model/pvupdateprogress.h"

#include "model/progressfunction.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace quillon {
namespace {

TEST(PVUpdateProgress, TextsPutTheCountOrPercentageAfterTheExplanation) {
    EXPECT_EQ(PVUpdateProgress::explanationText(), "This will take a few minutes...");
    EXPECT_EQ(PVUpdateProgress::progressCountText(12), "This will take a few minutes... 12");
    EXPECT_EQ(PVUpdateProgress::progressPercentageText(40), "This will take a few minutes... 40%");
}

TEST(ProgressFunction, PassesPercentagesOnAndDropsTexts) {
    std::vector<std::pair<qint64, bool>> heard;
    ProgressFunction progress = [&](qint64 percentage, bool redraw) {
        heard.emplace_back(percentage, redraw);
    };
    // Calls go through the base reference, so the overrides are what is exercised, not the lambda
    // directly.
    PVUpdateProgress& receiver = progress;
    receiver.updateProgressWithString("text");
    receiver.updateProgress(5, false);
    receiver.updateProgress(40, true);
    EXPECT_EQ(heard, (std::vector<std::pair<qint64, bool>>{{5, false}, {40, true}}));

    ProgressFunction silent;
    silent.updateProgress(5, false);  // an empty function hears nothing, and nothing fails
}

}  // namespace
}  // namespace quillon
