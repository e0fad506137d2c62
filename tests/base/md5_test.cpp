/*
 * Runs both MD5 entry points against reference digests and against input holding a zero byte.
 * nsdataMD5 answers the raw 16-byte digest, and md5HexString answers the same digest as uppercase
 * hex text.
 */
#include "base/md5.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

// One row holds the bytes to hash and the expected digest written as lowercase hex.
struct DigestCase {
    QByteArray input;
    const char* digest;
};

class Md5 : public ::testing::TestWithParam<DigestCase> {};

// The test suite of RFC 1321, appendix A.5.
TEST_P(Md5, MatchesTheReferenceDigest) {
    const QByteArray raw = nsdataMD5(GetParam().input);
    // fromHex turns the 32 hex characters into the 16 raw bytes that nsdataMD5 answers.
    EXPECT_EQ(raw, QByteArray::fromHex(GetParam().digest));
    // The hex form must equal the reference text after upper-casing it.
    EXPECT_EQ(md5HexString(GetParam().input), QString::fromLatin1(GetParam().digest).toUpper());
}

INSTANTIATE_TEST_SUITE_P(
    Rfc1321, Md5,
    ::testing::Values(DigestCase{"", "d41d8cd98f00b204e9800998ecf8427e"},
                      DigestCase{"a", "0cc175b9c0f1b6a831c399e269772661"},
                      DigestCase{"abc", "900150983cd24fb0d6963f7d28e17f72"},
                      DigestCase{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
                      DigestCase{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
                      DigestCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                                 "d174ab98d277d9f5a5611c2c9f419d9f"},
                      DigestCase{
                          "1234567890123456789012345678901234567890123456789012345678901234567890"
                          "1234567890",
                          "57edf4a22be3c955ac49da2e2107b67a"}));

TEST(Md5, BinaryBytesAreHashedWhole) {
    // An embedded zero byte must not end the input.
    EXPECT_NE(nsdataMD5(QByteArray("a\0b", 3)), nsdataMD5(QByteArray("a")));
    // A 16-byte digest written as hex takes two characters per byte, 32 in all.
    EXPECT_EQ(md5HexString(QByteArray("a\0b", 3)).size(), 32);
}

}  // namespace
}  // namespace quillon
