/*
 * Feeds the envelope reader 60000 seeded inputs and checks that its answers agree with each other.
 * The inputs are random bytes, sometimes with the envelope's magic in front, or real envelopes of
 * five payloads. Those envelopes are mutated, given a rewritten position text under a resealed
 * header digest, or both. A success must return exactly the payload the envelope was built from. A
 * newer-version refusal must come with a valid format and a version above formatVersion. Any other
 * outcome must be the corrupt-file message with an invalid format.
 */
#include "document/workwithfileformat.h"

#include "base/md5.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

namespace quillon {
namespace {

// Seeded, so that a failure names an input that can be made again.
class EnvelopeFuzzer {
public:
    explicit EnvelopeFuzzer(std::uint64_t seed) : m_random(seed) {}

    // Returns a value in 0..bound-1, so bound must be positive, and every call in this file passes
    // at least 1.
    int below(int bound) {
        return static_cast<int>(m_random() % static_cast<std::uint64_t>(bound));
    }
    char anyByte() { return static_cast<char>(m_random() & 0xFF); }

    QByteArray randomBytes(int size) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& b : bytes) b = anyByte();
        return bytes;
    }

    // Inserts, deletes, overwrites, truncates or extends at random places.
    void mutate(QByteArray& bytes) {
        // The loop makes one to six edits. at ranges over 0..size so the end of the data is hit
        // too. There, cases 0 and 1 change nothing and case 4 keeps every byte.
        const int steps = 1 + below(6);
        for (int s = 0; s < steps; ++s) {
            const int at = below(int(bytes.size()) + 1);
            switch (below(5)) {
                case 0:
                    if (at < bytes.size()) bytes[at] = char(bytes[at] ^ (1 << below(8)));
                    break;
                case 1:
                    if (at < bytes.size()) bytes[at] = anyByte();
                    break;
                case 2:
                    bytes.insert(at, randomBytes(1 + below(8)));
                    break;
                case 3:
                    bytes.remove(at, 1 + below(16));
                    break;
                default:
                    bytes.truncate(at);
                    break;
            }
        }
    }

    // Rewrites the position text with characters a number parser might stumble over, then makes
    // the header digest match again so that the text is actually read.
    void mutatePositionText(QByteArray& envelope) {
        // Drawing from sizeof minus one leaves out the literal's closing NUL. A NUL is instead
        // written one time in eight, so texts that stop early are tried too.
        static constexpr char alphabet[] = "0123456789,,,+- \tx9";
        const int changes = 1 + below(4);
        for (int c = 0; c < changes; ++c) {
            // Offsets 10 to 41 are the 32-byte position text field.
            const int at = 10 + below(32);
            envelope[at] = below(8) == 0 ? '\0' : alphabet[below(sizeof(alphabet) - 1)];
        }
        // Byte 8 is the version byte, so one call in four also tries an arbitrary version behind a
        // valid digest.
        if (below(4) == 0) envelope[8] = anyByte();
        // The header digest at 170..185 is the MD5 of bytes 0..169, and the caller only passes
        // inputs at least headerLength long.
        envelope.replace(170, 16, nsdataMD5(envelope.first(170)));
    }

private:
    std::mt19937_64 m_random;
};

TEST(WorkWithFileFormatFuzz, EveryInputGivesThePayloadOrARefusal) {
    const QString corrupt = WorkWithFileFormat::corruptFileMessage();
    const QString newer = WorkWithFileFormat::newerVersionMessage();
    EnvelopeFuzzer fuzzer(0x5eed'0f'e4'7e'10'9eULL);

    std::array<QByteArray, 5> payloads = {QByteArray(), QByteArray("{}"), fuzzer.randomBytes(17),
                                          fuzzer.randomBytes(202), fuzzer.randomBytes(333)};
    std::array<QByteArray, 5> envelopes;
    for (size_t i = 0; i < payloads.size(); ++i) {
        envelopes[i] = WorkWithFileFormat::getFileDataForActualJsonData(payloads[i]);
    }
    // These are the eight leading magic bytes, pasted over random inputs so that those get past
    // the first check.
    const QByteArray magic = envelopes[0].first(8);

    for (int round = 0; round < 60000; ++round) {
        // Kind 0 is random bytes, 1 a mutated envelope, 2 an envelope with only its position text
        // rewritten, and 3 both. source is drawn every round but only matters for kinds 1 to 3.
        const int kind = fuzzer.below(4);
        const size_t source = static_cast<size_t>(fuzzer.below(int(payloads.size())));
        QByteArray input;
        if (kind == 0) {
            input = fuzzer.randomBytes(fuzzer.below(420));
            // For inputs shorter than eight bytes, qMin keeps the replaced span inside the input.
            // The eight magic bytes are still all written, so the input grows to eight.
            if (fuzzer.below(2) == 0) input.replace(0, qMin<qsizetype>(8, input.size()), magic);
        } else {
            input = envelopes[source];
            if (kind == 1 || kind == 3) fuzzer.mutate(input);
            // mutate can shorten the envelope, so the position text is only rewritten while a
            // whole header remains.
            if (kind >= 2 && input.size() >= WorkWithFileFormat::headerLength) {
                fuzzer.mutatePositionText(input);
            }
        }

        const std::optional<QByteArray> cut = WorkWithFileFormat::getActualData(input);
        if (cut) {
            // Whatever range the header names, the cut never reaches past the input.
            ASSERT_LE(cut->size(), input.size()) << "round " << round;
        }
        const int version = WorkWithFileFormat::getFileCreatedUsingVersion(input);
        // The version byte is read as a signed char, so every input gives a value in -128..127.
        ASSERT_TRUE(version >= -128 && version <= 127) << "round " << round;
        const bool valid = WorkWithFileFormat::containsValidFileFormat(input);

        const Result<QByteArray> read = WorkWithFileFormat::readPayload(input);
        if (read.ok()) {
            // Random bytes carry no matching digests, so they must never pass, even with the magic
            // in front.
            ASSERT_NE(kind, 0) << "random bytes accepted in round " << round;
            ASSERT_EQ(read.value(), payloads[source]) << "round " << round;
            ASSERT_TRUE(valid) << "round " << round;
            ASSERT_LE(version, WorkWithFileFormat::formatVersion) << "round " << round;
        } else if (read.error().message == newer) {
            ASSERT_TRUE(valid) << "round " << round;
            ASSERT_GT(version, WorkWithFileFormat::formatVersion) << "round " << round;
        } else {
            ASSERT_EQ(read.error().message, corrupt) << "round " << round;
            ASSERT_FALSE(valid) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace quillon
