// libFuzzer target for the pictures a project stores and the files a user adds: any bytes give a
// picture of the size asked for or a message, never a crash, a hang or an allocation beyond the
// decoder's budget. JPEG and PNG go through the decoder's own libjpeg and libpng readers; the
// other formats through Qt's image plugins, which carry no coverage instrumentation, so this
// target finds their faults by mutation alone.
#include "document/memorybudget.h"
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
    // the way in, and a drawing image further, each a different path through the readers.
    static MemoryBudget budget;
    for (const int fitInside : {0, 400, 48}) {
        const Result<QImage> image = PictureDecoder::decode(bytes, {}, fitInside, &budget);
        if (!image) continue;
        const QImage& picture = image.value();
        const int largest = fitInside > 0 ? fitInside : PictureDecoder::maximumSide;
        if (picture.isNull() || picture.width() > largest || picture.height() > largest ||
            qint64(picture.width()) * picture.height() > PictureDecoder::maximumDecodedPixels) {
            std::abort();
        }
    }
    return 0;
}
