// libFuzzer target for the pictures a project stores and the files a user adds: any bytes give a
// picture or a message, never a crash, a hang or an allocation beyond the decoder's limit. Most
// of the decoding is in Qt's image plugins and the libraries under them, which carry no coverage
// instrumentation, so this target finds their faults by mutation alone.
#include "document/picturedecoder.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The plugins warn about every damaged picture on the way to refusing it; printing that for each
// input would cost more than the decoding.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillon;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // A stored copy is decoded whole; a picture the user adds is reduced to its import box on
    // the way in, which for a JPEG is a different decoder path.
    for (const int fitInside : {0, 400}) {
        const Result<QImage> image = PictureDecoder::decode(bytes, {}, fitInside);
        if (!image) continue;
        const QImage& picture = image.value();
        if (picture.isNull() || picture.width() > PictureDecoder::maximumSide ||
            picture.height() > PictureDecoder::maximumSide) {
            std::abort();
        }
    }
    return 0;
}
