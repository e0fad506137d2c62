/*
 * Checks the hex conversions both ways. Bytes are written as two upper-case digits each, and text
 * is read in pairs whose parse follows strtol, so signs, spaces and stray characters are handled
 * as strtol handles them. A trailing odd character is dropped.
 */
#include "base/hexstring.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(NsdataToHex, WritesTwoUpperCaseDigitsPerByte) {
    EXPECT_EQ(nsdataToHex(QByteArray("\x0A\xFF", 2)), QStringLiteral("0AFF"));
    EXPECT_EQ(nsdataToHex(QByteArray("\x00\x01", 2)), QStringLiteral("0001"));
    EXPECT_EQ(nsdataToHex(QByteArray()), QString());
}

TEST(NsdataToHex, EveryByteSurvivesTheRoundTrip) {
    QByteArray all;
    // All 256 byte values, written as 512 upper-case digits, must read back unchanged whatever
    // their case.
    for (int b = 0; b < 256; ++b) all.append(char(b));
    const QString hex = nsdataToHex(all);
    EXPECT_EQ(hex.size(), 512);
    EXPECT_EQ(hex, hex.toUpper());
    EXPECT_EQ(hexToNsdata(hex), all);
    EXPECT_EQ(hexToNsdata(hex.toLower()), all);
}

struct HexCase {
    QString text;
    QByteArray bytes;
};

class HexToNsdata : public ::testing::TestWithParam<HexCase> {};

// Comparing toHex forms prints unequal byte arrays readably.
TEST_P(HexToNsdata, ReadsPairsAsStrtolDoes) {
    EXPECT_EQ(hexToNsdata(GetParam().text).toHex(), GetParam().bytes.toHex());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HexToNsdata,
    ::testing::Values(HexCase{"", {}}, HexCase{"A", {}},
                      HexCase{"8610AA2431A6BE5A", QByteArray::fromHex("8610AA2431A6BE5A")},
                      HexCase{"abc", QByteArray("\xAB", 1)},  // odd last character ignored
                      HexCase{"G1", QByteArray(1, '\0')},     // stops at the first non-digit
                      HexCase{"1G", QByteArray("\x01", 1)},
                      HexCase{"-1", QByteArray("\xFF", 1)},  // low 8 bits of -1
                      HexCase{"+F", QByteArray("\x0F", 1)}, HexCase{" 7", QByteArray("\x07", 1)},
                      HexCase{"0x", QByteArray(1, '\0')},
                      HexCase{QString::fromUtf8("\xC3\xA9"
                                                "1"),
                              QByteArray(1, '\0')},
                      HexCase{QString::fromUtf8("1\xC3\xA9"), QByteArray("\x01", 1)},
                      HexCase{QString(QChar(0)) + "1FF", QByteArray("\x00\xFF", 2)}));

}  // namespace
}  // namespace quillon
