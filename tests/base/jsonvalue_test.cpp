/*
 * Checks how JsonValue converts between its kinds. Booleans compare unequal to numbers yet still
 * convert to them, and converting a double to an integer clamps to the qint64 range and truncates
 * toward zero. Reading a value as the wrong kind answers the caller's fallback, an empty result or
 * a null pointer.
 */
#include "base/jsonvalue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillon {
namespace {

TEST(JsonValue, BooleansStayApartFromNumbers) {
    EXPECT_NE(JsonValue(true), JsonValue(1));
    EXPECT_TRUE(JsonValue(true).isBool());
    EXPECT_TRUE(JsonValue(2).toBool());
    EXPECT_EQ(JsonValue(true).toInteger(), 1);
    EXPECT_FALSE(JsonValue("yes").toBool());
}

TEST(JsonValue, IntegerConversionSaturatesInsteadOfOverflowing) {
    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();
    EXPECT_EQ(JsonValue(1e30).toInteger(), max);
    EXPECT_EQ(JsonValue(-1e30).toInteger(), min);
    EXPECT_EQ(JsonValue(std::numeric_limits<double>::infinity()).toInteger(), max);
    // NaN has no integer to clamp to, so the fallback passed here comes back instead.
    EXPECT_EQ(JsonValue(std::nan("")).toInteger(-5), -5);
    // Truncation goes toward zero, so -2.9 becomes -2 and not -3.
    EXPECT_EQ(JsonValue(-2.9).toInteger(), -2);
}

TEST(JsonValue, WrongTypesGiveTheFallback) {
    const JsonValue list(JsonArray{1, 2});
    EXPECT_EQ(list.toDouble(4.5), 4.5);
    EXPECT_EQ(list.toString("x"), "x");
    EXPECT_TRUE(list.toObject().empty());
    EXPECT_EQ(list.find("a"), nullptr);
    const JsonValue dict(JsonObject{{"a", 3}});
    ASSERT_NE(dict.find("a"), nullptr);
    EXPECT_EQ(dict.find("a")->toInteger(), 3);
}

}  // namespace
}  // namespace quillon
