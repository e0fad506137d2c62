// libFuzzer target for the envelope of "lattix.design": any bytes give the payload or a message,
// never a crash. An accepted payload, put into a new envelope, reads back as the same bytes.
#include "document/workwithfileformat.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillon;
    const QByteArray envelope(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // The range reader runs before any digest check when a design is loaded, so it sees raw
    // bytes; random input almost never passes the digests below.
    const std::optional<QByteArray> range = WorkWithFileFormat::getActualData(envelope);

    const Result<QByteArray> payload = WorkWithFileFormat::readPayload(envelope);
    if (!payload) {
        const QString& message = payload.error().message;
        if (message != WorkWithFileFormat::corruptFileMessage() &&
            message != WorkWithFileFormat::newerVersionMessage()) {
            std::abort();
        }
        return 0;
    }
    if (!WorkWithFileFormat::containsValidFileFormat(envelope)) std::abort();
    if (!range || *range != payload.value()) std::abort();
    const QByteArray again = WorkWithFileFormat::getFileDataForActualJsonData(payload.value());
    const Result<QByteArray> back = WorkWithFileFormat::readPayload(again);
    if (!back || back.value() != payload.value()) std::abort();
    return 0;
}
