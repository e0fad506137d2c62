// libFuzzer target for the design JSON of a project: any text gives a collage or the corrupt-file
// error, never a crash or a hang. A collage that was read must save; that text must read again
// and save to the very same text, so that opening and saving a project never drifts.
#include "model/valuecodecs.h"
#include "mosaic/collagefactory.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillon;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Result<std::unique_ptr<Collage>> read = collageFromJsonData(input);
    if (!read) {
        if (read.error().message != corruptProjectFileError().message) std::abort();
        return 0;
    }
    const Result<QByteArray> first = read.value()->jsonStringNSData();
    if (!first) std::abort();
    const Result<std::unique_ptr<Collage>> reopened = collageFromJsonData(first.value());
    if (!reopened) std::abort();
    const Result<QByteArray> second = reopened.value()->jsonStringNSData();
    if (!second || second.value() != first.value()) std::abort();
    return 0;
}
