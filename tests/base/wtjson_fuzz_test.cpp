/*
 * Fuzzes the WTJson parser and writer with seeded, reproducible inputs. The first test feeds
 * random bytes or mutated seed documents to fragmentWithString and requires an error trace exactly
 * when parsing fails. It also checks that objectWithString accepts only arrays and objects, and
 * round-trips every accepted value through the writer. The second test builds random JsonValue
 * trees and requires whatever the writer writes to parse back equivalent. Each test seeds its own
 * Rng, so a failing input repeats on every run.
 */
#include "base/wtjson.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace quillon {
namespace {

// Seeded and built only on the engine's raw output, so every run sees the same inputs.
class Rng {
public:
    // The same seed always yields the same sequence, since mt19937_64 is fully specified.
    explicit Rng(std::uint64_t seed) : m_engine(seed) {}
    std::uint64_t next() { return m_engine(); }
    // Takes the raw 64-bit output modulo n, giving 0 to n - 1. n must be positive.
    int below(int n) { return static_cast<int>(m_engine() % static_cast<std::uint64_t>(n)); }
    // below(100) gives 0 to 99, so chance(40) holds for 40 of the 100 values.
    bool chance(int percent) { return below(100) < percent; }

private:
    std::mt19937_64 m_engine;
};

// Valid documents for mutations to start from. They cover escapes, deep and empty containers, the
// qint64 extremes, an integer too long for 64 bits, every whitespace kind and a bare number
// fragment.
const std::array<QByteArray, 6> kSeeds{
    QByteArray(
        R"({"a":[1,2.5,-3e4,true,false,null,"x\u00e9\ud83d\ude00\n\/"],"b":{"c":{}},"d":[]})"),
    QByteArray(R"([[[[{"k":[0.1,-0,1E-7]}]]],"\"",{"":""}])"),
    QByteArray(
        R"({"size":{"w":1200,"h":800},"tiles":["a.jpg","b.jpg"],"cells":[{"x":0,"y":0,"pic":3}]})"),
    QByteArray(
        "[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\", 9223372036854775807, -9223372036854775808]"),
    QByteArray(" {\"n\" : 123456789012345678901234567890 , \"t\":\t\"\\t\\b\\f\\r\"} "),
    QByteArray("-0.0e-0"),
};

// Pieces that mutations insert: structural characters, partial escapes and literals, number parts,
// whitespace and bytes outside ASCII.
const std::array<const char*, 24> kTokens{
    "{",  "}",     "[", "]", ",",  ":",  "\"",  "\\",     "\\u", "d83d", "\\ude00", "true",
    "nu", "false", "0", "-", "1e", ".5", "E+9", "\"a\":", " ",   "\n",   "\xC3",    "\xFF"};

QByteArray randomBytes(Rng& rng) {
    // Mostly JSON characters, so random text now and then forms real tokens. sizeof minus 1 leaves
    // out the terminating zero.
    static const char alphabet[] = "{}[],:\"\\0123456789-+.eEtrufalsn \t\n/ub";
    QByteArray bytes;
    // Lengths run from 0 to 47, so empty input is included.
    const int length = rng.below(48);
    for (int i = 0; i < length; ++i) {
        // 60 percent of the bytes come from the alphabet, and the rest can be any byte, zero
        // included.
        bytes += rng.chance(60) ? alphabet[rng.below(sizeof alphabet - 1)]
                                : static_cast<char>(rng.below(256));
    }
    return bytes;
}

QByteArray mutated(Rng& rng) {
    // Each input starts as a copy of one seed and is then changed one to four times.
    QByteArray bytes = kSeeds[static_cast<size_t>(rng.below(kSeeds.size()))];
    const int steps = 1 + rng.below(4);
    // Each step picks case 6 with a chance of 1 in 400 and otherwise one of cases 0 to 5 evenly.
    for (int step = 0; step < steps; ++step) {
        // at can equal the size, so inserts may append at the end, while an overwrite skips that
        // position.
        const int at = rng.below(static_cast<int>(bytes.size()) + 1);
        // Deep nesting is costly to scan, so it comes rarely; its paths are few.
        switch (rng.below(400) == 0 ? 6 : rng.below(6)) {
            case 0:
                if (at < bytes.size()) bytes[at] = static_cast<char>(rng.below(256));
                break;
            case 1:
                bytes.insert(at, kTokens[static_cast<size_t>(rng.below(kTokens.size()))]);
                break;
            case 2:
                bytes.remove(at, 1 + rng.below(8));
                break;
            case 3:
                // Copies up to 15 of the input's own bytes to another spot. A start at the end
                // copies nothing.
                bytes.insert(
                    at, bytes.mid(rng.below(static_cast<int>(bytes.size()) + 1), rng.below(16)));
                break;
            case 4: {
                const QByteArray& other = kSeeds[static_cast<size_t>(rng.below(kSeeds.size()))];
                // Splices up to 23 bytes taken from any seed.
                bytes.insert(at,
                             other.mid(rng.below(static_cast<int>(other.size())), rng.below(24)));
                break;
            }
            case 5:
                bytes.truncate(at);
                break;
            case 6: {
                // Wrapped to a depth around the limit of 512, sometimes with a bracket missing.
                const int depth = 500 + rng.below(20);
                // Either arrays or objects wrap the input. For objects, each level is {"a": so the
                // inner text stays a member value.
                const bool list = rng.chance(50);
                bytes.prepend((list ? QByteArray("[") : QByteArray("{\"a\":")).repeated(depth));
                // Closing one bracket fewer half the time leaves the text unbalanced.
                bytes.append(
                    (list ? QByteArray("]") : QByteArray("}")).repeated(depth - rng.below(2)));
                break;
            }
        }
    }
    return bytes;
}

// Failure messages show at most the first 200 bytes as spaced hex, since an input can hold any
// byte.
std::string hex(const QByteArray& bytes) { return bytes.left(200).toHex(' ').toStdString(); }

// Any input: no crash, no hang, a trace exactly when parsing fails, and every value that parses is
// written, read back to an equivalent value and written again to the same text.
TEST(WTJsonFuzz, ParserSurvivesRandomAndMutatedInputAndRoundTripsWhatItAccepts) {
    Rng rng(0x5eed'2024'0001ULL);
    WTJsonParser parser;
    WTJsonWriter writer;
    int accepted = 0;
    for (int i = 0; i < 300'000; ++i) {
        const QByteArray input = rng.chance(40) ? randomBytes(rng) : mutated(rng);
        const auto value = parser.fragmentWithString(input);
        if (!value) {
            // A failed parse must leave at least one entry explaining it.
            ASSERT_FALSE(parser.errorTrace().empty()) << hex(input);
            // Every entry must carry a code from 1 to 12 and a non-empty description.
            for (const JsonError& error : parser.errorTrace())
                ASSERT_TRUE(error.code >= 1 && error.code <= 12 && !error.description.isEmpty())
                    << hex(input);
            continue;
        }
        ++accepted;
        ASSERT_TRUE(parser.errorTrace().empty()) << hex(input);
        // objectWithString succeeds exactly when the fragment is an array or an object.
        ASSERT_EQ(parser.objectWithString(input).has_value(), value->isObject() || value->isArray())
            << hex(input);

        const auto text = writer.stringWithFragment(*value);
        ASSERT_TRUE(text.has_value()) << hex(input);
        const auto back = parser.fragmentWithString(*text);
        ASSERT_TRUE(back.has_value()) << hex(input) << " wrote " << text->toStdString();
        ASSERT_TRUE(back->equivalent(*value)) << hex(input) << " wrote " << text->toStdString();
        // Writing the read-back value must give identical text, so one trip settles the text.
        ASSERT_EQ(writer.stringWithFragment(*back), text) << hex(input);
    }
    // The mutations must keep a fair share of inputs valid, or the round trip is barely exercised.
    EXPECT_GT(accepted, 10'000);
}

JsonValue randomValue(Rng& rng, int depth) {
    // Past depth 6 only the scalar kinds 0 to 4 are picked, which bounds the depth of the tree.
    const int kind = depth > 6 ? rng.below(5) : rng.below(7);
    switch (kind) {
        case 0:
            return nullptr;
        case 1:
            return rng.chance(50);
        case 2:
            // A shift of 0 to 63 bits spreads magnitudes from the full 64 bits down to small ones.
            // The cast lets the top bit make negative values.
            return static_cast<qint64>(rng.next() >> rng.below(64));
        case 3: {
            // A random bit pattern read as a double reaches subnormals, negative zero and extreme
            // magnitudes. NaN and infinity become 0.5, since the writer refuses them.
            double d = std::bit_cast<double>(rng.next());
            if (!std::isfinite(d)) d = 0.5;
            // The other half is an integer below 2^20 scaled by 2^-40 to 2^39, a value with few
            // significant bits.
            return rng.chance(50)
                       ? d
                       : std::ldexp(static_cast<double>(rng.below(1 << 20)), rng.below(80) - 40);
        }
        case 4: {
            QString s;
            const int length = rng.below(12);
            for (int i = 0; i < length; ++i) {
                char32_t c =
                    static_cast<char32_t>(rng.chance(50) ? rng.below(0x80) : rng.below(0x110000));
                // A surrogate code point cannot stand alone in a string, so it becomes U+FFFD.
                if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
                s += QString::fromUcs4(&c, 1);
            }
            return s;
        }
        case 5: {
            JsonArray array;
            const int count = rng.below(5);
            for (int i = 0; i < count; ++i) array.push_back(randomValue(rng, depth + 1));
            return array;
        }
        default: {
            JsonObject object;
            const int count = rng.below(5);
            // Depth 99 keeps the key value a scalar. A non-string value falls back to the index as
            // text, and duplicate keys overwrite, so an object may hold fewer than count members.
            for (int i = 0; i < count; ++i)
                object[randomValue(rng, 99).toString(QString::number(i))] =
                    randomValue(rng, depth + 1);
            return object;
        }
    }
}

// Every finite value the writer accepts reads back equivalent: doubles to the same double, integers
// exactly, strings unit for unit.
TEST(WTJsonFuzz, WriterOutputReadsBackToTheSameValue) {
    Rng rng(0x5eed'2024'0002ULL);
    WTJsonParser parser;
    WTJsonWriter writer;
    for (int i = 0; i < 30'000; ++i) {
        const JsonValue value = randomValue(rng, 0);
        const auto text = writer.stringWithFragment(value);
        ASSERT_TRUE(text.has_value());
        const auto back = parser.fragmentWithString(*text);
        ASSERT_TRUE(back.has_value()) << text->toStdString();
        // equivalent is used because an integral double may come back as an integer.
        ASSERT_TRUE(back->equivalent(value)) << text->toStdString();
    }
}

}  // namespace
}  // namespace quillon
