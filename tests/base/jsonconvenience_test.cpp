/*
 * Checks the one-call JSON helpers. They serialise and parse both whole documents and bare
 * fragments, and each failure writes exactly one error-trace line to stderr. Whole-document calls
 * reject a bare scalar that the fragment calls accept.
 */
#include "base/jsonconvenience.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace quillon {
namespace {

TEST(JsonConvenience, ConvertsInOneCall) {
    EXPECT_EQ(jsonRepresentation(JsonObject{{"a", 1}}), QString("{\"a\":1}"));
    EXPECT_EQ(jsonFragment(JsonValue(true)), QString("true"));
    const std::optional<JsonValue> list = jsonValue("[1, \"x\"]");
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, JsonValue(JsonArray{1, "x"}));
    EXPECT_EQ(jsonFragmentValue(" 2 "), JsonValue(2));
}

// Each call must fail and log one line that begins with its expected prefix. Prefixes ending in a
// newline pin the whole line. The others fix only its start, because the message after the code
// can vary.
TEST(JsonConvenience, FailuresLogTheErrorTrace) {
    struct FailureCase {
        std::function<bool()> call;
        std::string line;
    };
    const std::vector<FailureCase> cases = {
        {[] { return !jsonRepresentation(JsonValue(5)); },
         "-JSONRepresentation failed. Error trace is: (code 4 \"Not valid type for JSON\")\n"},
        {[] { return !jsonFragment(JsonValue(std::numeric_limits<double>::quiet_NaN())); },
         "-JSONFragment failed. Error trace is: (code 1"},
        {[] { return !jsonValue("5"); },
         "-JSONValue failed. Error trace is: (code 4 \"Valid fragment, but not JSON\")\n"},
        {[] { return !jsonFragmentValue("tru"); }, "-JSONFragmentValue failed. Error trace is: ("},
    };
    for (const FailureCase& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_TRUE(c.call());
        const std::string logged = testing::internal::GetCapturedStderr();
        // rfind with position 0 matches only at the start, so this is a starts-with test.
        EXPECT_EQ(logged.rfind(c.line, 0), 0u) << logged;
        // Exactly one newline means the trace is logged as a single line.
        EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    }
}

}  // namespace
}  // namespace quillon
