/*
 * Pins down the WTJson parser and writer exactly. It covers every parse error with its full trace
 * of enclosing levels, the value each kind of text reads to, and the writer's escaping, number
 * format and indented layout. It also covers nesting limits on both sides, the memory the parser
 * charges against a budget, the top-level key filter, and a receiver that takes the members of
 * top-level dictionaries one at a time. WTJSON is used where parsing and writing share one object
 * and one error trace, and WTJsonParser or WTJsonWriter where one side is enough.
 */
#include "base/wtjson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace quillon {

// Readable failure output; internal linkage keeps these out of the way of other test files.
static void PrintTo(const JsonError& error, std::ostream* os) {
    *os << "{" << error.code << ", \"" << error.description.toStdString() << "\"}";
}

// Prints a value as the writer's compact text, or a marker when the writer refuses it, as it does
// for NaN.
static void PrintTo(const JsonValue& value, std::ostream* os) {
    WTJsonWriter writer;
    const auto text = writer.stringWithFragment(value);
    *os << (text ? text->toStdString() : std::string("<unwritable>"));
}

namespace {

using Trace = std::vector<JsonError>;

// The outer entry each array level adds when one of its elements failed, which ends most traces
// below.
const JsonError kExpectedInArray{3, "Expected value while parsing array"};

// Writes depth openers, then depth closers. For example, nested('[', ']', 2) is "[[]]".
std::string nested(char open, char close, int depth) {
    return std::string(static_cast<size_t>(depth), open) +
           std::string(static_cast<size_t>(depth), close);
}

// Wraps an empty array depth - 1 times, so depth 1 is [] and depth 3 is [[[]]]. A depth of 0 or
// less also gives [].
JsonValue nestedArrays(int depth) {
    JsonValue value = JsonArray{};
    for (int i = 1; i < depth; ++i) {
        JsonArray outer;
        outer.push_back(std::move(value));
        value = std::move(outer);
    }
    return value;
}

// --- Parser errors: every message, with the outer levels it drags along, innermost first.

struct ParseFailure {
    const char* input;
    // The expected errorTrace, innermost error first, with one further entry for each enclosing
    // level that reports the failure.
    Trace trace;
};

// Names a row by its input text in failure output.
void PrintTo(const ParseFailure& c, std::ostream* os) { *os << c.input; }

class ParserRejects : public ::testing::TestWithParam<ParseFailure> {};

TEST_P(ParserRejects, WithTheExactTrace) {
    WTJSON json;
    // objectWithString also refuses bare scalars, so rows like "1" fail with code 4.
    EXPECT_EQ(json.objectWithString(GetParam().input), std::nullopt);
    EXPECT_EQ(json.errorTrace(), GetParam().trace);
}

// The leading number is the error's kind: 2 for malformed numbers, 3 for a missing or wrong value,
// 9 for trailing commas, 11 for input that ends early. A string cut off before its closing quote
// reports the terminating zero as an unescaped control character. A top-level array that fails on
// its own adds nothing, while a failed element adds kExpectedInArray. Objects add a line about the
// key or name the key whose value failed. "1e400" falls outside the double range and is refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParserRejects,
    ::testing::Values(
        ParseFailure{"[1,]", {{9, "Trailing comma disallowed in array"}}},
        ParseFailure{"[1 , \n]", {{9, "Trailing comma disallowed in array"}}},
        ParseFailure{"{\"a\":1,}", {{9, "Trailing comma disallowed in object"}}},
        ParseFailure{"[01]", {{2, "Leading 0 disallowed in number"}, kExpectedInArray}},
        ParseFailure{"-", {{2, "No digits after initial minus"}}},
        ParseFailure{"1.", {{2, "No digits after decimal point"}}},
        ParseFailure{"[1e+]", {{2, "No digits after exponent"}, kExpectedInArray}},
        ParseFailure{"[+1]", {{2, "Leading + disallowed in number"}, kExpectedInArray}},
        ParseFailure{"[1e400]", {{2, "Failed creating decimal instance"}, kExpectedInArray}},
        ParseFailure{"[-1e309]", {{2, "Failed creating decimal instance"}, kExpectedInArray}},
        ParseFailure{"[1]x", {{10, "Garbage after JSON"}}},
        ParseFailure{"1", {{4, "Valid fragment, but not JSON"}}},
        ParseFailure{"\"text\"", {{4, "Valid fragment, but not JSON"}}},
        ParseFailure{"", {{11, "Unexpected end of string"}}},
        ParseFailure{"  \n", {{11, "Unexpected end of string"}}},
        ParseFailure{"[", {{11, "End of input while parsing array"}}},
        ParseFailure{"[1 ", {{11, "End of input while parsing array"}}},
        ParseFailure{"{", {{11, "End of input while parsing object"}}},
        ParseFailure{"{\"a\":1", {{11, "End of input while parsing object"}}},
        ParseFailure{"[\"a\nb\"]", {{5, "Unescaped control character '0xa'"}, kExpectedInArray}},
        ParseFailure{"[\"abc", {{5, "Unescaped control character '0x0'"}, kExpectedInArray}},
        ParseFailure{"[\"a\\n", {{11, "Unexpected EOF while parsing string"}, kExpectedInArray}},
        ParseFailure{"[\"\\x\"]", {{8, "Illegal escape sequence '0x78'"}, kExpectedInArray}},
        ParseFailure{"[tru]", {{3, "Expected 'true'"}, kExpectedInArray}},
        ParseFailure{"[fals", {{3, "Expected 'false'"}, kExpectedInArray}},
        ParseFailure{"[nul]", {{3, "Expected 'null'"}, kExpectedInArray}},
        ParseFailure{"[#]", {{3, "Unrecognised leading character"}, kExpectedInArray}},
        ParseFailure{"{1:2}", {{3, "Object key string expected"}}},
        ParseFailure{"{\"a\\q\":2}",
                     {{8, "Illegal escape sequence '0x71'"}, {3, "Object key string expected"}}},
        ParseFailure{"{\"a\" 1}", {{3, "Expected ':' separating key and value"}}},
        ParseFailure{
            "{\"k\":[1,]}",
            {{9, "Trailing comma disallowed in array"}, {3, "Object value expected for key: k"}}},
        // Surrogate pairs and hex quads.
        ParseFailure{"[\"\\ud83d\"]",
                     {{6, "Missing low character in surrogate pair"},
                      {6, "Broken unicode character"},
                      kExpectedInArray}},
        ParseFailure{"[\"\\ud83dx\"]",
                     {{6, "Missing low character in surrogate pair"},
                      {6, "Broken unicode character"},
                      kExpectedInArray}},
        ParseFailure{"[\"\\ud83d\\n\"]",
                     {{6, "Missing low character in surrogate pair"},
                      {6, "Broken unicode character"},
                      kExpectedInArray}},
        ParseFailure{"[\"\\ud83d\\u00\"]",
                     {{6, "Missing hex digit in quad"},
                      {6, "Missing low character in surrogate pair"},
                      {6, "Broken unicode character"},
                      kExpectedInArray}},
        ParseFailure{
            "[\"\\ud83d\\u0041\"]",
            {{6, "Invalid low surrogate char"}, {6, "Broken unicode character"}, kExpectedInArray}},
        ParseFailure{
            "[\"\\ud83d\\ud83d\"]",
            {{6, "Invalid low surrogate char"}, {6, "Broken unicode character"}, kExpectedInArray}},
        ParseFailure{
            "[\"\\ud83d\\ue000\"]",
            {{6, "Invalid low surrogate char"}, {6, "Broken unicode character"}, kExpectedInArray}},
        ParseFailure{"[\"\\ude00\"]",
                     {{6, "Invalid high character in surrogate pair"},
                      {6, "Broken unicode character"},
                      kExpectedInArray}},
        ParseFailure{"[\"\\u12g4\"]",
                     {{6, "Missing hex digit in quad"},
                      {6, "Missing hex quad"},
                      {6, "Broken unicode character"},
                      kExpectedInArray}},
        ParseFailure{"[\"\\u12",
                     {{6, "Missing hex digit in quad"},
                      {6, "Missing hex quad"},
                      {6, "Broken unicode character"},
                      kExpectedInArray}}));

// Null input, whether a null char pointer, QByteArray or QString, gives code 12. An empty text
// that is not null is ordinary input and ends early with code 11.
TEST(WTJsonParser, NoInputAtAllIsNotAnEmptyText) {
    WTJsonParser parser;
    const Trace nil{{12, "Input was 'nil'"}};
    EXPECT_EQ(parser.objectWithString(static_cast<const char*>(nullptr)), std::nullopt);
    EXPECT_EQ(parser.errorTrace(), nil);
    EXPECT_EQ(parser.fragmentWithString(QByteArray()), std::nullopt);
    EXPECT_EQ(parser.errorTrace(), nil);
    EXPECT_EQ(parser.fragmentWithString(QString()), std::nullopt);
    EXPECT_EQ(parser.errorTrace(), nil);
    EXPECT_EQ(parser.fragmentWithString(QByteArray("")), std::nullopt);
    EXPECT_EQ(parser.errorTrace(), (Trace{{11, "Unexpected end of string"}}));
}

// --- Parser values.

struct ParseSuccess {
    QByteArray input;
    // Rows choose integer or double on purpose. For example, "-0" reads as the double -0.0 and "0"
    // as the integer 0.
    JsonValue expected;
};

void PrintTo(const ParseSuccess& c, std::ostream* os) { *os << c.input.toStdString(); }

class ParserReads : public ::testing::TestWithParam<ParseSuccess> {};

TEST_P(ParserReads, TheExactValue) {
    WTJsonParser parser;
    // fragmentWithString accepts any value at the top, so scalars can be rows.
    const auto value = parser.fragmentWithString(GetParam().input);
    ASSERT_TRUE(value.has_value()) << ::testing::PrintToString(parser.errorTrace());
    EXPECT_EQ(*value, GetParam().expected);
    // Success leaves the trace empty, so no entry lingers from an earlier call.
    EXPECT_TRUE(parser.errorTrace().empty());
}

const qint64 kMax = std::numeric_limits<qint64>::max();
const qint64 kMin = std::numeric_limits<qint64>::min();

// Whitespace may include a vertical tab. "9223372036854775808" is one past the qint64 maximum, so
// it becomes a double. "1e-400" underflows to 0.0 instead of failing, unlike "1e400" above. An
// exponent too long for any integer still reads when the mantissa is zero.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParserReads,
    ::testing::Values(
        ParseSuccess{"\"\\ud83d\\ude00\"", QString::fromUcs4(U"\U0001F600")},
        ParseSuccess{"\"\\uD83D\\uDE00\"", QString::fromUcs4(U"\U0001F600")},
        ParseSuccess{"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0000\\u00e9\xC3\xA9\"",
                     QString::fromUtf16(u"\"\\/\b\f\n\r\t\0éé", 11)},
        // Bytes that are not UTF-8 become replacement characters instead of stopping the scan.
        ParseSuccess{"[\"a\xFF\", \"\xFF"
                     "b\"]",
                     JsonArray{QString::fromUtf16(u"a\uFFFD"), QString::fromUtf16(u"\uFFFDb")}},
        ParseSuccess{"\v\f\r\n\t [ true,false , null ] \n", JsonArray{true, false, nullptr}},
        // A later duplicate replaces the earlier; a missing comma is tolerated between elements.
        ParseSuccess{"{\"a\":1,\"b\":[],\"a\":2}", JsonObject{{"a", 2}, {"b", JsonArray{}}}},
        ParseSuccess{"[1 2]", JsonArray{1, 2}},
        // A zero byte ends the input as the terminator does.
        ParseSuccess{QByteArray("[1]\0garbage", 11), JsonArray{1}},
        // Integer text that fits 64 bits is an integer, everything else a double.
        ParseSuccess{"9223372036854775807", kMax}, ParseSuccess{"-9223372036854775808", kMin},
        ParseSuccess{"9223372036854775808", 9223372036854775808.0}, ParseSuccess{"-0", -0.0},
        ParseSuccess{"0", 0}, ParseSuccess{"2.50", 2.5}, ParseSuccess{"-1.5E+3", -1500.0},
        ParseSuccess{"1e-2", 0.01},
        ParseSuccess{"1.7976931348623157e308", std::numeric_limits<double>::max()},
        ParseSuccess{"1e-400", 0.0}, ParseSuccess{"0.00001e-400", 0.0},
        ParseSuccess{"0e99999999999999999999999", 0.0}));

TEST(WTJsonParser, KeepsTheSignOfNegativeZeroAndUnderflow) {
    WTJsonParser parser;
    // "-0" is integer text, but it reads as a double so that its sign survives. A negative value
    // that underflows keeps its sign too.
    for (const char* text : {"-0", "-0.0", "-1e-999"}) {
        const auto value = parser.fragmentWithString(text);
        ASSERT_TRUE(value && value->isDouble()) << text;
        EXPECT_TRUE(std::signbit(value->toDouble())) << text;
    }
}

TEST(WTJsonParser, ReadsTheUtf8OfAQString) {
    WTJsonParser parser;
    // A QString is read through its UTF-8 form, so characters beyond ASCII and outside the Basic
    // Multilingual Plane come back as the same characters.
    const QString text = QString::fromUtf16(u"{\"\u00e9t\u00e9\":\"\U0001F600\"}");
    EXPECT_EQ(parser.objectWithString(text),
              JsonValue(JsonObject{
                  {QString::fromUtf16(u"\u00e9t\u00e9"), QString::fromUtf16(u"\U0001F600")}}));
}

// --- Writer.

TEST(WTJsonWriter, WritesCompactTextWithNoBlank) {
    WTJSON json;
    // Compact output puts no space after colons or commas: 10 characters for {"k":true}.
    const auto text = json.stringWithObject(JsonObject{{"k", true}});
    EXPECT_EQ(text, QStringLiteral("{\"k\":true}"));
    EXPECT_EQ(text->size(), 10);

    const JsonObject doc{{"b", JsonArray{1, false, nullptr, "x"}}, {"a", JsonObject{}}};
    // Keys come out in ascending order even though "b" was given first and no sort was asked for.
    EXPECT_EQ(json.stringWithObject(doc), QStringLiteral("{\"a\":{},\"b\":[1,false,null,\"x\"]}"));
}

struct WrittenString {
    QString value;
    QString text;
};

void PrintTo(const WrittenString& c, std::ostream* os) { *os << c.text.toStdString(); }

class WriterEscapes : public ::testing::TestWithParam<WrittenString> {};

TEST_P(WriterEscapes, ExactlyTheEscapeSet) {
    WTJsonWriter writer;
    // stringWithFragment writes a bare string, so each row's text includes the quotes.
    EXPECT_EQ(writer.stringWithFragment(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, WriterEscapes,
    ::testing::Values(WrittenString{"a\"b", R"("a\"b")"}, WrittenString{"a\tb", R"("a\tb")"},
                      WrittenString{QString(QChar(0x0B)), R"("\u000b")"},
                      WrittenString{QString(QChar(0x1F)), R"("\u001f")"},
                      WrittenString{QString(QChar(0x00)), R"("\u0000")"},
                      WrittenString{"\b\f\n\r\\", R"("\b\f\n\r\\")"},
                      // Solidus, DEL and everything beyond ASCII stay as they are.
                      WrittenString{QString::fromUtf16(u"/\x7F\u00e9\U0001F600"),
                                    QString::fromUtf16(u"\"/\x7F\u00e9\U0001F600\"")},
                      WrittenString{QString::fromUtf16(u"\u00e9\n"),
                                    QString::fromUtf16(u"\"\u00e9\\n\"")}));

// Integers print every digit. Doubles print the shortest text that reads back to the same double,
// drop ".0" from integral values and use at least two exponent digits, as in 1.5e-07.
TEST(WTJsonWriter, WritesNumbersInTheirShortestExactForm) {
    WTJsonWriter writer;
    const std::vector<std::pair<JsonValue, QString>> cases{
        {kMin, "-9223372036854775808"},
        {0.1, "0.1"},
        {1.0, "1"},
        {-0.0, "-0"},
        {1e300, "1e+300"},
        {1.5e-7, "1.5e-07"},
        {123456.0, "123456"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(writer.stringWithFragment(value), text);
}

TEST(WTJsonWriter, RefusesScalarsAtTheTopAndNonFiniteNumbersAnywhere) {
    WTJSON json;
    const Trace notValid{{4, "Not valid type for JSON"}};
    // A string or number alone is refused at the top by stringWithObject with code 4.
    EXPECT_EQ(json.stringWithObject("text"), std::nullopt);
    EXPECT_EQ(json.errorTrace(), notValid);
    EXPECT_EQ(json.stringWithObject(3), std::nullopt);
    EXPECT_EQ(json.errorTrace(), notValid);

    const double inf = std::numeric_limits<double>::infinity();
    const JsonError nan{1, "JSON serialisation not supported for non-finite number (NaN)"};
    EXPECT_EQ(json.stringWithObject(JsonArray{1, std::nan("")}), std::nullopt);
    // NaN inside an array gives only its own entry, while an object adds a line naming the key, as
    // the next case shows.
    EXPECT_EQ(json.errorTrace(), Trace{nan});
    EXPECT_EQ(json.stringWithObject(JsonObject{{"w", JsonArray{-inf}}}), std::nullopt);
    EXPECT_EQ(json.errorTrace(),
              (Trace{{1, "JSON serialisation not supported for non-finite number (-infinity)"},
                     {1, "Unsupported value for key w in object"}}));
    // stringWithFragment accepts scalars at the top but still refuses a non-finite number.
    EXPECT_EQ(json.stringWithFragment(inf), std::nullopt);
    EXPECT_EQ(json.errorTrace(),
              (Trace{{1, "JSON serialisation not supported for non-finite number (infinity)"}}));

    // The next successful call starts a clean trace.
    EXPECT_TRUE(json.stringWithObject(JsonArray{}).has_value());
    EXPECT_TRUE(json.errorTrace().empty());
}

TEST(WTJsonWriter, HumanReadableIndentsByLevel) {
    WTJSON json;
    // Each member goes on its own line, indented two spaces per level, with " : " between key and
    // value. Empty containers stay as [] or {}.
    json.setHumanReadable(true);
    json.setSortKeys(true);
    const JsonObject doc{{"a", JsonArray{1, JsonArray{}}}, {"b", JsonObject{}}};
    EXPECT_EQ(json.stringWithObject(doc),
              QStringLiteral("{\n  \"a\" : [\n    1,\n    []\n  ],\n  \"b\" : {}\n}"));
}

// --- Depth limits, both ways.

TEST(WTJson, NestingOf512WorksBothWaysAnd513IsTooDeep) {
    WTJSON json;
    // 512 levels are within the default limit, both for writing and for reading back.
    const auto text512 = json.stringWithObject(nestedArrays(512));
    ASSERT_TRUE(text512.has_value());
    EXPECT_EQ(*text512, QString::fromStdString(nested('[', ']', 512)));
    EXPECT_EQ(json.objectWithString(*text512), nestedArrays(512));

    EXPECT_EQ(json.stringWithObject(nestedArrays(513)), std::nullopt);
    // For arrays, the writer stops with a single entry and no outer lines.
    EXPECT_EQ(json.errorTrace(), (Trace{{7, "Nested too deep"}}));

    EXPECT_EQ(json.objectWithString(nested('[', ']', 513).c_str()), std::nullopt);
    // The parser follows its depth error with one kExpectedInArray for each of the 512 enclosing
    // arrays, 513 entries in all.
    ASSERT_EQ(json.errorTrace().size(), 513u);
    EXPECT_EQ(json.errorTrace().front(), (JsonError{7, "Nested too deep"}));
    EXPECT_EQ(json.errorTrace().back(), kExpectedInArray);

    // 513 levels of objects, each under the key "o". Unlike arrays, each object level adds a line
    // to the writer's trace.
    JsonValue objects = JsonObject{};
    for (int i = 1; i < 513; ++i) {
        JsonObject outer;
        outer.emplace("o", std::move(objects));
        objects = std::move(outer);
    }
    EXPECT_EQ(json.stringWithObject(objects), std::nullopt);
    EXPECT_EQ(json.errorTrace().front(), (JsonError{7, "Nested too deep"}));
    EXPECT_EQ(json.errorTrace().back(), (JsonError{1, "Unsupported value for key o in object"}));
    // The writer's level count is back at 0 after the failed write, so the next call starts at the
    // top.
    EXPECT_EQ(json.depth(), 0u);
}

TEST(WTJson, MaxDepthReachesBothSidesAndZeroStillHasACeiling) {
    WTJSON json;
    // A limit of 2 allows [[]] but not [[[]]], when parsing and when writing.
    json.setMaxDepth(2);
    EXPECT_EQ(json.maxDepth(), 2u);
    EXPECT_TRUE(json.objectWithString("[[]]").has_value());
    EXPECT_EQ(json.objectWithString("[[[]]]"), std::nullopt);
    EXPECT_EQ(json.stringWithObject(nestedArrays(3)), std::nullopt);

    // 0 sets no limit of its own, yet kDepthCeiling still holds: 600 levels pass here, and one
    // level past the ceiling fails.
    json.setMaxDepth(0);
    EXPECT_TRUE(json.objectWithString(nested('[', ']', 600).c_str()).has_value());
    EXPECT_TRUE(json.stringWithObject(nestedArrays(600)).has_value());
    const int ceiling = static_cast<int>(WTJsonBase::kDepthCeiling);
    EXPECT_TRUE(json.objectWithString(nested('[', ']', ceiling).c_str()).has_value());
    EXPECT_EQ(json.objectWithString(nested('[', ']', ceiling + 1).c_str()), std::nullopt);
    EXPECT_EQ(json.errorTrace().front(), (JsonError{7, "Nested too deep"}));
    // Hostile depth far beyond the ceiling is refused without running the stack out.
    EXPECT_EQ(json.objectWithString(std::string(1'000'000, '[').c_str()), std::nullopt);
}

// --- Round trip.

TEST(WTJson, NestedDocumentSurvivesTheRoundTrip) {
    // Covers nested objects, every kind of escape, characters outside the Basic Multilingual
    // Plane, the qint64 maximum, a tiny double, null and an empty key.
    const JsonObject doc{
        {"size", JsonObject{{"w", 1200}, {"h", 800}, {"dpi", 300.5}}},
        {"tiles",
         JsonArray{"a/b.jpg", QString::fromUtf16(u"caf\u00e9 \U0001F600"), "q\"\\\n\t\x01"}},
        {"cells", JsonArray{JsonObject{{"x", -3}, {"z", 0.1}, {"on", true}},
                            JsonObject{{"x", kMax}, {"z", -2.5e-300}, {"on", false}}}},
        {"none", nullptr},
        {"", JsonArray{JsonArray{}, JsonObject{}}},
    };
    WTJSON json;
    const auto text = json.stringWithObject(doc);
    ASSERT_TRUE(text.has_value());
    const auto back = json.objectWithString(*text);
    ASSERT_TRUE(back.has_value()) << ::testing::PrintToString(json.errorTrace());
    EXPECT_EQ(*back, JsonValue(doc));
    // Writing the parsed copy must give the same text again.
    EXPECT_EQ(json.stringWithObject(*back), text);
}

TEST(WTJson, IntegralDoublesComeBackAsEquivalentIntegers) {
    WTJSON json;
    // Integral doubles are written without a fraction. The values at 2^63 and 1e21 do not fit
    // qint64, but equivalent compares by value across integer and double.
    const JsonArray doc{1.0, -0.0, 4611686018427387904.0, 9223372036854775808.0, 1e21};
    const auto back = json.objectWithString(*json.stringWithObject(doc));
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->equivalent(doc));
    // 1.0, written as "1", comes back as an integer.
    EXPECT_TRUE(back->toArray()[0].isInteger());
    // 2^53 + 1 has no exact double, so it is not equivalent to the double 2^53: the comparison is
    // exact, not rounded.
    EXPECT_FALSE(
        JsonValue(JsonArray{9007199254740993LL}).equivalent(JsonArray{9007199254740992.0}));
}

// --- Bounds for hostile text: a memory budget, members left unbuilt, members handed over.

std::string zeros(int count) {
    std::string list = "[";
    // The result is "[0,0,...]" with count zeros, and "[]" for a count of 0.
    for (int i = 0; i < count; ++i) list += i ? ",0" : "0";
    return list + "]";
}

TEST(WTJsonParser, ABudgetRefusesTextThatWouldTakeMoreAndChargesWhatIsMade) {
    const std::string text = zeros(100'000);
    WTJsonParser unbounded;
    ASSERT_TRUE(unbounded.objectWithString(text.c_str()));
    // Each element is charged at least the size of one JsonValue.
    EXPECT_GE(unbounded.memoryCharged(), 100'000 * sizeof(JsonValue));

    WTJsonParser bounded;
    bounded.setMemoryBudget(1024 * 1024);
    EXPECT_EQ(bounded.objectWithString(text.c_str()), std::nullopt);
    // Code 13 marks the budget; 1 MiB cannot hold 100000 values.
    EXPECT_EQ(bounded.errorTrace(), (Trace{{13, "Input too large"}}));
    // The charge recorded when refusing never exceeds the budget.
    EXPECT_LE(bounded.memoryCharged(), 1024 * 1024u);
    // Text is charged before it is made, so one long string cannot slip under the budget.
    const std::string longText = "[\"" + std::string(1024 * 1024, 'x') + "\"]";
    EXPECT_EQ(bounded.objectWithString(longText.c_str()), std::nullopt);
    EXPECT_EQ(bounded.errorTrace().front().code, 13);
    // The new budget holds from the next parse on the same parser.
    bounded.setMemoryBudget(3 * 1024 * 1024);
    EXPECT_TRUE(bounded.objectWithString(longText.c_str()));
}

TEST(WTJsonParser, TopLevelMembersLeftOutAreCheckedButNeitherKeptNorCharged) {
    WTJsonParser parser;
    // Only the top-level member "keep" is built. The "drop" nested inside it stays, since the
    // filter sees top-level keys only.
    parser.setTopLevelKeyFilter([](const QString& key) { return key == "keep"; });
    const std::string text =
        "{\"drop\":" + zeros(200'000) + ",\"keep\":{\"drop\":[1]},\"also\":[{\"a\":[\"b\\n\"]}]}";
    const auto parsed = parser.objectWithString(text.c_str());
    ASSERT_TRUE(parsed) << ::testing::PrintToString(parser.errorTrace());
    EXPECT_EQ(*parsed, JsonValue(JsonObject{{"keep", JsonObject{{"drop", JsonArray{1}}}}}));
    // The 200000 left-out zeros are scanned but not charged.
    EXPECT_LT(parser.memoryCharged(), 4096u);

    // Broken text is refused wherever it stands, with the innermost error it has anywhere.
    for (const char* broken : {"{\"drop\":[1,]}", "{\"drop\":{\"a\":\"\\x\"}}", "{\"drop\":[01]}",
                               "{\"drop\":[[[[1]]}"}) {
        // The same text parsed without a filter gives the reference innermost error.
        WTJsonParser whole;
        EXPECT_EQ(whole.objectWithString(broken), std::nullopt);
        EXPECT_EQ(parser.objectWithString(broken), std::nullopt) << broken;
        EXPECT_EQ(parser.errorTrace().front(), whole.errorTrace().front()) << broken;
    }
    // Nesting limits hold in what is left out too.
    EXPECT_EQ(parser.objectWithString(("{\"drop\":" + nested('[', ']', 600) + "}").c_str()),
              std::nullopt);
    // 600 levels inside a left-out member still fail on depth, with code 7.
    EXPECT_EQ(parser.errorTrace().front().code, 7);
}

// --- What a writer is told a parse charges for its text, on which a save is refused or not.

QString fromUnits(std::initializer_list<char16_t> units) {
    // Builds a QString one UTF-16 unit at a time, so lone surrogates can be placed in it.
    QString text;
    for (const char16_t unit : units) text += QChar(unit);
    return text;
}

JsonArray zerosList(int count) { return JsonArray(static_cast<std::size_t>(count), JsonValue(0)); }

struct WrittenCase {
    const char* name;
    JsonValue value;
};

void PrintTo(const WrittenCase& c, std::ostream* os) { *os << c.name; }

class WrittenCharge : public ::testing::TestWithParam<WrittenCase> {};

// To the byte: a design whose charge is the budget exactly must still be saved.
TEST_P(WrittenCharge, IsWhatTheParseOfTheWrittenTextCharges) {
    const JsonValue& value = GetParam().value;
    WTJsonWriter writer;
    const std::optional<QString> text = writer.stringWithFragment(value);
    ASSERT_TRUE(text);
    WTJsonParser parser;
    ASSERT_TRUE(parser.fragmentWithString(*text)) << ::testing::PrintToString(parser.errorTrace());
    // The parse charges one kValueCost on top of chargeOfWritten(value). A prediction made from
    // the value alone therefore matches the real parse byte for byte.
    EXPECT_EQ(parser.memoryCharged(),
              WTJsonParser::kValueCost + WTJsonParser::chargeOfWritten(value));
}

// Rows cover scalars, escaped, multi-byte and surrogate text, lists of several lengths and nested
// dictionaries. In these, the length of the written text differs from what the value holds.
INSTANTIATE_TEST_SUITE_P(
    Values, WrittenCharge,
    ::testing::Values(
        WrittenCase{"Scalars", JsonArray{true, false, nullptr, 0, -1.5, qint64(1) << 60}},
        WrittenCase{"EmptyText", ""},
        WrittenCase{"AsciiText", "/Users/someone/Pictures/Holiday 2023/IMG_0001.jpg"},
        WrittenCase{"EveryEscape", fromUnits({u'"', u'\\', u'\t', u'\n', u'\r', u'\b', u'\f', 0x01,
                                              0x00, 0x1F, u'/', u'x'})},
        WrittenCase{"TwoAndThreeByteCharacters",
                    QString::fromUtf8("\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD")},
        WrittenCase{"SurrogatePair", QString::fromUtf8("\xF0\x9F\x8C\x85 dawn")},
        // QString::toUtf8 writes each as '?'.
        WrittenCase{"LoneSurrogates", fromUnits({0xD800, u'a', 0xDC00, u'b', 0xDBFF})},
        WrittenCase{"Lists", JsonArray{JsonArray{}, zerosList(1), zerosList(4), zerosList(5),
                                       zerosList(8), zerosList(9), zerosList(33)}},
        WrittenCase{
            "Dictionaries",
            JsonObject{{"", JsonObject{}},
                       {QString::fromUtf8("k\xC3\xA9\"\n"), JsonArray{JsonObject{{"", ""}}}},
                       {"cell", JsonObject{{"pppath", "ABC"},
                                           {"panz", JsonObject{{"panzl", 1.5}}},
                                           {"cepoirdwc", zerosList(14)}}}}}));

// Members the key filter refuses are charged only for their keys' text, scanned before the
// filter sees them.
TEST(WTJsonParser, ChargeOfWrittenKeysFollowsTheKeyFilter) {
    // Keys with multi-byte characters and a tab, whose written text differs from the key itself,
    // and a kept member that holds a nested "drop".
    const JsonObject object{{"drop", zerosList(100)},
                            {QString::fromUtf8("dr\xC3\xB6p\t"), "text"},
                            {"keep", JsonObject{{"drop", zerosList(3)}}},
                            {QString::fromUtf8("k\xC3\xA9" "ep"), "text"}};
    // Keeps every key that begins with 'k', so both "keep" and the multi-byte key starting with k
    // are kept.
    const auto keeps = [](const QString& key) { return key.startsWith(u'k'); };
    WTJsonParser parser;
    parser.setTopLevelKeyFilter(keeps);
    // value() throws if the writer refused, so a refusal cannot pass unnoticed.
    ASSERT_TRUE(parser.objectWithString(WTJsonWriter().stringWithObject(object).value()));
    quint64 expected = WTJsonParser::kValueCost;
    for (const auto& [key, value] : object) {
        // Each key is charged by whether the filter keeps it, and only kept members add their
        // value's charge. The count starts from one kValueCost, as in the test above.
        expected += WTJsonParser::chargeOfWrittenKey(key, keeps(key));
        if (keeps(key)) expected += WTJsonParser::chargeOfWritten(value);
    }
    EXPECT_EQ(parser.memoryCharged(), expected);
}

// Receiver that claims only members named "cells". It restarts its list each time such a
// dictionary begins and answers a charge of 10 for each member it takes.
class Collector : public JsonMemberReceiver {
public:
    // Answering true makes the parser hand the dictionary's members over one by one instead of
    // building the dictionary.
    bool receivesMembersOf(const QString& key) override {
        if (key != "cells") return false;
        ++starts;
        members.clear();
        return true;
    }
    // The answer is what the parser charges for the member, here 10 each.
    quint64 receiveMember(const QString& topLevelKey, QString key, JsonValue value) override {
        EXPECT_EQ(topLevelKey, "cells");
        members.emplace_back(std::move(key), std::move(value));
        return 10;
    }
    int starts = 0;
    std::vector<std::pair<QString, JsonValue>> members;
};

TEST(WTJsonParser, AReceiverTakesTheMembersOfItsDictionariesOneAtATime) {
    WTJsonParser parser;
    Collector collector;
    parser.setMemberReceiver(&collector);
    std::string cells;
    for (int i = 0; i < 10'000; ++i) {
        cells += (i ? ",\"" : "\"") + std::to_string(i) + "\":{\"d\":[1,2,3,4]}";
    }
    // The "cells" nested under "a" is not at the top level, so it stays in the parsed object.
    const std::string text = "{\"a\":{\"cells\":{\"x\":1}},\"cells\":{" + cells + "}}";
    const auto parsed = parser.objectWithString(text.c_str());
    ASSERT_TRUE(parsed);
    // Only the top level's dictionary goes; the parsed object keeps an empty one in its place.
    EXPECT_EQ(*parsed, JsonValue(JsonObject{{"a", JsonObject{{"cells", JsonObject{{"x", 1}}}}},
                                            {"cells", JsonObject{}}}));
    // Members arrive in text order, so the last one is "9999".
    ASSERT_EQ(collector.members.size(), 10'000u);
    EXPECT_EQ(collector.members[9'999].first, "9999");
    EXPECT_EQ(collector.members[9'999].second, JsonValue(JsonObject{{"d", JsonArray{1, 2, 3, 4}}}));
    // Charged what the receiver keeps, not what the members took while they were parsed.
    EXPECT_LT(parser.memoryCharged(), 10'000u * 10 + 4096);

    // A value that is no dictionary is kept as it is, and hands nothing over.
    ASSERT_TRUE(parser.objectWithString("{\"cells\":[{\"x\":1}]}"));
    // members was filled by the parse above and is cleared only in receivesMembersOf. An empty
    // list shows the receiver was asked about "cells" and then got no members from the array.
    EXPECT_TRUE(collector.members.empty());
}

}  // namespace
}  // namespace quillon
