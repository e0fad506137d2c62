/*
 * Checks the picture encoder's JPEG, PNG and TIFF writers by decoding what they produce and
 * comparing the pixels, density and stored credits with the source. JPEG output is also read byte
 * by byte through the picturetags helpers findSegment, readFirstIfd and readIfd, which find marker
 * segments and TIFF directories. A JPEG fed in bands or encoded on several threads must match the
 * single-call encode exactly, so a change to restart intervals or threading must keep the byte
 * stream the same. The failure tests expect library errors to come back as Result errors with a
 * message, with the test process still running.
 */
#include "document/pictureencoder.h"

#include "document/picturetags.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quillon {
namespace {

using namespace picturetags;

// Every encode below uses this. The tests compare its resolution of 300 with the JFIF density and
// with the EXIF and TIFF rational tags, and compare its two strings with the stored credits.
const PictureMetadata kMetadata{300, QStringLiteral("Quillon from https://quillon.app"),
                                QStringLiteral("Mosaic created using Quillon software from "
                                               "https://quillon.app")};
// 300 pixels per inch in pixels per metre, rounded.
constexpr int kDotsPerMetre = 11811;

// Smooth colours, as JPEG reproduces within a few levels, with the given alpha (premultiplied).
QImage gradient(int width, int height, int alpha = 255) {
    // The image is premultiplied, so each colour goes through qPremultiply before setPixel; a
    // straight-alpha value stored directly would be read back with the wrong colours.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red rises from left to right and green falls from top to bottom. For width 61 the
            // last column gets red 40 + 160 * 60 / 61 = 197. When the picture is not opaque, alpha
            // cycles with x: alpha 40 at x = 80 gives (40 + 240) % 256 = 24, so many levels of
            // transparency appear.
            const QColor colour(40 + 160 * x / width, 200 - 150 * y / height, 90 + (x + y) % 7,
                                alpha == 255 ? 255 : (alpha + 3 * x) % 256);
            image.setPixel(x, y, qPremultiply(colour.rgba()));
        }
    }
    return image;
}

QImage decode(const QByteArray& bytes) {
    // The reader detects the format from the bytes, so this one helper decodes JPEG, PNG and TIFF
    // output alike.
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    return reader.read();
}

// The largest difference of a channel between the pictures, compared premultiplied.
int maxDifference(const QImage& a, const QImage& b) {
    // When the sizes differ, the largest int is returned, so any EXPECT_LE on the result fails
    // instead of comparing pixels that don't line up.
    if (a.size() != b.size()) return std::numeric_limits<int>::max();
    // Both sides are converted to the same premultiplied format, so an opaque RGB32 decode and a
    // premultiplied source compare channel for channel.
    const QImage p = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage q = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int worst = 0;
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < p.width(); ++x) {
            const QRgb u = p.pixel(x, y), v = q.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(u) - qRed(v)), std::abs(qGreen(u) - qGreen(v)),
                              std::abs(qBlue(u) - qBlue(v)), std::abs(qAlpha(u) - qAlpha(v))});
        }
    }
    return worst;
}

int bigEndian16(const QByteArray& bytes, int offset) {
    // Reads two bytes as an unsigned big-endian number; the uchar casts stop a byte of 0x80 or
    // more from sign-extending into the high bits.
    return (uchar(bytes[offset]) << 8) | uchar(bytes[offset + 1]);
}

TEST(JpegQuality, IsTheHundredthsTruncatedAndClamped) {
    // 0.295 shows truncation: it gives 29, not a rounded 30. Values above 1 clamp to 100, and
    // negatives and NaN give 0.
    const std::vector<std::pair<double, int>> cases = {
        {0.96, 96}, {0.9, 90}, {0.295, 29}, {1.0, 100},
        {1.2, 100}, {0.0, 0},  {-0.3, 0},   {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& [quality, percent] : cases) {
        EXPECT_EQ(PictureEncoder::jpegQualityPercent(quality), percent) << quality;
    }
}

TEST(JpegEncoding, DecodesToThePictureWithItsDensityAndCredits) {
    // Sides that are no multiple of the 16-pixel blocks.
    const QImage picture = gradient(61, 37);
    const Result<QByteArray> jpeg = PictureEncoder::encodeJpeg(picture, 96, Qt::white, kMetadata);
    ASSERT_TRUE(jpeg.ok()) << jpeg.error().message.toStdString();
    const QImage back = decode(jpeg.value());
    ASSERT_EQ(back.size(), picture.size());
    EXPECT_LE(maxDifference(back, picture), 6);
    EXPECT_EQ(back.dotsPerMeterX(), kDotsPerMetre);
    // The same picture at quality 20 must make a smaller file than at quality 96.
    EXPECT_LT(PictureEncoder::encodeJpeg(picture, 20, Qt::white, kMetadata).value().size(),
              jpeg.value().size());

    // JFIF header: density unit 1 (dots per inch), both densities the resolution.
    const auto jfif = findSegment(jpeg.value(), 0xE0);
    ASSERT_TRUE(jfif && jfif->payload.startsWith(QByteArray("JFIF\0", 5)));
    EXPECT_EQ(jfif->payload[7], 1);
    EXPECT_EQ(bigEndian16(jfif->payload, 8), 300);
    EXPECT_EQ(bigEndian16(jfif->payload, 10), 300);

    // Baseline, 4:2:0: the luminance sampled 2 x 2, both chroma components 1 x 1.
    const auto frame = findSegment(jpeg.value(), 0xC0);
    ASSERT_TRUE(frame && frame->payload.size() == 15);
    // The frame header stores the height before the width, so 37 is read at offset 1 and 61 at
    // offset 3.
    EXPECT_EQ(bigEndian16(frame->payload, 1), 37);
    EXPECT_EQ(bigEndian16(frame->payload, 3), 61);
    EXPECT_EQ(uchar(frame->payload[7]), 0x22);
    EXPECT_EQ(uchar(frame->payload[10]), 0x11);
    EXPECT_EQ(uchar(frame->payload[13]), 0x11);

    // EXIF: resolution and credits in IFD0, the user comment with its character-code prefix.
    const auto app1 = findSegment(jpeg.value(), 0xE1);
    ASSERT_TRUE(app1 && app1->payload.startsWith(QByteArray("Exif\0\0", 6)));
    // The TIFF structure starts after the six-byte Exif identifier, and its directory offsets
    // count from there.
    const QByteArray tiff = app1->payload.mid(6);
    const auto ifd0 = readFirstIfd(tiff);
    ASSERT_TRUE(ifd0);
    EXPECT_EQ(ifd0->at(0x011A).rational(), 300.0);
    EXPECT_EQ(ifd0->at(0x011B).rational(), 300.0);
    EXPECT_EQ(ifd0->at(0x0128).number(), 2u);
    EXPECT_EQ(ifd0->at(0x0131).text(), kMetadata.software);
    EXPECT_EQ(ifd0->at(0x010E).text(), kMetadata.description);
    // The EXIF sub-directory is found by following the offset that IFD0 stores under tag 0x8769.
    const auto exif = readIfd(tiff, ifd0->at(0x8769).number());
    ASSERT_TRUE(exif && exif->count(0x9286));
    // Type 7 is the TIFF UNDEFINED type, which is why the comment carries an eight-byte
    // character-code prefix and no trailing NUL.
    EXPECT_EQ(exif->at(0x9286).type, 7);
    EXPECT_EQ(exif->at(0x9286).bytes,
              QByteArray("ASCII\0\0\0", 8) + kMetadata.description.toLatin1());
}

TEST(JpegEncoding, BandsOfAnyHeightAndAnyThreadsGiveTheSameFile) {
    const QImage picture = gradient(45, 70, 90);
    // Each banded encode must reproduce this single-call encode byte for byte.
    const QByteArray whole = PictureEncoder::encodeJpeg(picture, 85, Qt::green, kMetadata).value();

    // Batches of one band of 1 row, bands of 7 and 16 rows, one band of 3 rows in turn; the last
    // reaches past the bottom.
    const std::vector<std::vector<int>> batches = {{1}, {7, 16}, {3}};
    for (const int threads : {1, 3}) {
        // next and asked start again for each thread count, so both runs must ask for exactly the
        // same rows.
        std::size_t next = 0;
        std::vector<int> asked;
        // The callback gets the first row it must supply and returns consecutive bands from there;
        // the encoder calls it again at the row after its last band. After y = 55 the batch {7,
        // 16} reaches row 78, past the 70 rows, so no ninth call is expected.
        const Result<QByteArray> banded = PictureEncoder::encodeJpeg(
            picture.size(),
            [&](int y) {
                asked.push_back(y);
                std::vector<QImage> bands;
                // next cycles through the three batches across calls, so band heights keep
                // changing as rows are used up.
                for (const int rows : batches[next++ % batches.size()]) {
                    bands.push_back(picture.copy(0, y, picture.width(), rows));
                    y += rows;
                }
                return bands;
            },
            85, Qt::green, kMetadata, threads);
        ASSERT_TRUE(banded.ok());
        EXPECT_EQ(banded.value(), whole) << threads;
        // 0, 1, 24, 27, 28, 51, ...: each batch starts where one ended.
        EXPECT_EQ(asked, std::vector<int>({0, 1, 24, 27, 28, 51, 54, 55})) << threads;
    }
}

TEST(JpegEncoding, RowsEncodedInParallelJoinIntoOneStream) {
    // 200 x 300 pixels: 19 rows of 13 blocks of 16 x 16, more than the 8 restart marker numbers.
    const QImage picture = gradient(200, 300);
    // Every thread count must give the same bytes as one thread, including 64, which is more than
    // the 19 rows of blocks.
    const QByteArray single = PictureEncoder::encodeJpeg(picture, 90, Qt::white, kMetadata).value();
    for (const int threads : {2, 5, 19, 64}) {
        EXPECT_EQ(PictureEncoder::encodeJpeg(picture, 90, Qt::white, kMetadata, threads).value(),
                  single)
            << threads;
    }
    const auto restart = findSegment(single, 0xDD);
    ASSERT_TRUE(restart && restart->payload.size() == 2);
    // 13 is 200 / 16 rounded up, the number of blocks across, so each restart interval covers
    // exactly one row of blocks.
    EXPECT_EQ(bigEndian16(restart->payload, 0), 13);  // one row of blocks
    const QImage back = decode(single);
    ASSERT_EQ(back.size(), picture.size());
    EXPECT_LE(maxDifference(back, picture), 6);
}

TEST(JpegEncoding, TransparentPixelsLieOverTheOpaqueBackground) {
    // Left half transparent, right half red at half alpha.
    QImage picture(64, 32, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter(&picture).fillRect(32, 0, 32, 32, QColor(255, 0, 0, 128));
    const QImage back =
        decode(PictureEncoder::encodeJpeg(picture, 100, QColor(0, 0, 255, 40), kMetadata).value());
    ASSERT_FALSE(back.isNull());
    const auto near = [&](int x, int y, QColor expected) {
        const QColor got = back.pixelColor(x, y);
        return std::abs(got.red() - expected.red()) <= 3 &&
               std::abs(got.green() - expected.green()) <= 3 &&
               std::abs(got.blue() - expected.blue()) <= 3;
    };
    EXPECT_TRUE(near(8, 16, QColor(0, 0, 255)));
    // Half-alpha red over blue gives red 255 * 128 / 255 = 128 and blue 255 * 127 / 255 = 127.
    EXPECT_TRUE(near(56, 16, QColor(128, 0, 127)));
}

TEST(JpegEncoding, FailuresAreErrorsAndTheProcessGoesOn) {
    const QImage picture = gradient(20, 40);
    // Rows that cannot be drawn.
    const Result<QByteArray> undrawn = PictureEncoder::encodeJpeg(
        picture.size(),
        [&](int y) { return std::vector<QImage>{y == 0 ? picture.copy(0, 0, 20, 16) : QImage()}; },
        90, Qt::white, kMetadata);
    EXPECT_FALSE(undrawn.ok());

    // A description too long for one marker segment: libjpeg's own error.
    PictureMetadata verbose = kMetadata;
    // 70000 characters exceed the 65535-byte length that one JPEG marker segment can hold.
    verbose.description = QString(70000, u'x');
    const Result<QByteArray> tooLong = PictureEncoder::encodeJpeg(picture, 90, Qt::white, verbose);
    ASSERT_FALSE(tooLong.ok());
    EXPECT_FALSE(tooLong.error().message.isEmpty());

    // A zero width, and a width above the 16-bit limit of a JPEG frame header, must both fail; the
    // callback would supply no bands in either case.
    for (const QSize size : {QSize(0, 10), QSize(70000, 1)}) {
        EXPECT_FALSE(PictureEncoder::encodeJpeg(
                         size, [](int) { return std::vector<QImage>(); }, 90, Qt::white, kMetadata)
                         .ok());
    }
}

// One row of the parameter table. When png is set, encodePng is used; otherwise tiffCode goes to
// encodeTiff and is later read back from the compression tag.
struct LosslessCase {
    const char* name;
    bool png;
    unsigned tiffCode;
    bool transparent;
};

class LosslessEncoding : public ::testing::TestWithParam<LosslessCase> {};

TEST_P(LosslessEncoding, KeepsPixelsAlphaResolutionAndCredits) {
    const LosslessCase& k = GetParam();
    // Alpha 40 gives varying transparency and 255 gives an opaque picture, so hasAlphaChannel is
    // checked both ways.
    const QImage picture = gradient(53, 29, k.transparent ? 40 : 255);
    const Result<QByteArray> bytes =
        k.png ? PictureEncoder::encodePng(picture, kMetadata)
              : PictureEncoder::encodeTiff(picture, kMetadata, k.tiffCode);
    ASSERT_TRUE(bytes.ok()) << bytes.error().message.toStdString();
    const QImage back = decode(bytes.value());
    ASSERT_EQ(back.size(), picture.size());
    // Straight alpha stored, compared premultiplied: exact but for rounding when unpremultiplied.
    EXPECT_LE(maxDifference(back, picture), k.transparent ? 1 : 0);
    EXPECT_EQ(back.hasAlphaChannel(), k.transparent);
    EXPECT_EQ(back.dotsPerMeterX(), kDotsPerMetre);
    EXPECT_EQ(back.dotsPerMeterY(), kDotsPerMetre);

    if (k.png) {
        EXPECT_EQ(back.text(QStringLiteral("Software")), kMetadata.software);
        return;
    }
    const auto tags = readFirstIfd(bytes.value());
    ASSERT_TRUE(tags);
    // Tags 259, 277 and 338 are TIFF Compression, SamplesPerPixel and ExtraSamples; 282, 283, 296,
    // 305 and 270 are the two resolutions, the resolution unit, Software and ImageDescription.
    EXPECT_EQ(tags->at(259).number(), k.tiffCode);
    EXPECT_EQ(tags->at(277).number(), k.transparent ? 4u : 3u);
    if (k.transparent) {
        EXPECT_EQ(tags->at(338).number(), 2u);  // unassociated alpha
    }
    EXPECT_EQ(tags->at(282).rational(), 300.0);
    EXPECT_EQ(tags->at(283).rational(), 300.0);
    EXPECT_EQ(tags->at(296).number(), 2u);  // inches
    EXPECT_EQ(tags->at(305).text(), kMetadata.software);
    EXPECT_EQ(tags->at(270).text(), kMetadata.description);
}

INSTANTIATE_TEST_SUITE_P(Formats, LosslessEncoding,
                         ::testing::Values(LosslessCase{"PngOpaque", true, 0, false},
                                           LosslessCase{"PngTransparent", true, 0, true},
                                           LosslessCase{"TiffNone", false, 1, false},
                                           LosslessCase{"TiffLzw", false, 5, false},
                                           LosslessCase{"TiffLzwTransparent", false, 5, true},
                                           LosslessCase{"TiffPackBits", false, 32773, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LosslessEncoding, LibraryErrorsAreErrorsAndTheProcessGoesOn) {
    // Wider than libpng writes.
    QImage wide(1'000'001, 1, QImage::Format_RGB32);
    wide.fill(Qt::gray);
    const Result<QByteArray> png = PictureEncoder::encodePng(wide, kMetadata);
    ASSERT_FALSE(png.ok());
    EXPECT_FALSE(png.error().message.isEmpty());

    const QImage picture = gradient(16, 16);
    // CCITT RLE (2) writes only one bit a sample; 12345 is no compression at all.
    for (const unsigned code : {2u, 12345u}) {
        const Result<QByteArray> tiff = PictureEncoder::encodeTiff(picture, kMetadata, code);
        ASSERT_FALSE(tiff.ok()) << code;
        EXPECT_FALSE(tiff.error().message.isEmpty());
    }
    // A null QImage must give an error from both lossless encoders.
    EXPECT_FALSE(PictureEncoder::encodePng(QImage(), kMetadata).ok());
    EXPECT_FALSE(PictureEncoder::encodeTiff(QImage(), kMetadata, 5).ok());
}

}  // namespace
}  // namespace quillon
