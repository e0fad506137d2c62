/*
 * Builds the fixed pictures of the design fuzzer's seed project as PNG bytes in memory: four
 * flat-coloured 8×6 tiles and a 32×24 gradient main picture. Each is encoded through pngBytes,
 * which runs Qt's PNG writer over a buffer.
 */
#include "fuzzpictures.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

namespace quillon {

namespace {

QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

}  // namespace

std::vector<QByteArray> fuzzTilePictures() {
    const QRgb colours[] = {qRgb(230, 40, 30), qRgb(30, 200, 60), qRgb(40, 60, 220),
                            qRgb(240, 240, 230)};
    std::vector<QByteArray> pictures;
    for (const QRgb colour : colours) {
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(colour);
        pictures.push_back(pngBytes(image));
    }
    return pictures;
}

QByteArray fuzzMainPicture() {
    QImage image(32, 24, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The first four columns are fully transparent, so the main picture carries alpha. x *
            // 8 peaks at 248 and y * 10 at 230, so every channel stays within 0–255.
            image.setPixel(x, y, qRgba(x * 8, y * 10, 255 - x * 8, x < 4 ? 0 : 255));
        }
    }
    return pngBytes(image);
}

}  // namespace quillon
