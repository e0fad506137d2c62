// libFuzzer target for the JSON parser: no crash, no hang, and every accepted text is written,
// read back to an equivalent value and written again to the same text. Built with
// QUILLON_BUILD_FUZZ; bench/README.md has the commands.
#include "base/wtjsonparser.h"
#include "base/wtjsonwriter.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillon;
    // QByteArray copies the bytes and adds the terminating zero the scanner stops at.
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    WTJsonParser parser;
    const auto value = parser.fragmentWithString(input);
    if (!value) {
        if (parser.errorTrace().empty()) std::abort();
        return 0;
    }
    WTJsonWriter writer;
    const auto text = writer.stringWithFragment(*value);
    if (!text) std::abort();
    const auto back = parser.fragmentWithString(*text);
    if (!back || !back->equivalent(*value)) std::abort();
    if (writer.stringWithFragment(*back) != text) std::abort();
    return 0;
}
