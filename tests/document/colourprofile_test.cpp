#include "document/collagedocument.h"
#include "document/colourconversion.h"
#include "document/picturedecoder.h"
#include "document/pictureencoder.h"
#include "document/pvregularfilewrappercontainer.h"
#include "hostilepictures.h"
#include "model/pictureutilities.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <lcms2.h>

namespace quillon {
namespace {

// ---- Profiles, made as the field's tools make them -----------------------------------------

QByteArray saved(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

QByteArray rgbProfile(cmsCIExyY white, cmsCIExyYTRIPLE primaries, cmsToneCurve* curve) {
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const QByteArray bytes = saved(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    return bytes;
}

constexpr cmsCIExyY kD65{0.3127, 0.3290, 1.0};
constexpr cmsCIExyY kD50{0.3457, 0.3585, 1.0};

cmsToneCurve* srgbCurve() {
    const cmsFloat64Number parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, parameters);
}

// Display P3, what phones write: P3 primaries, D65, the sRGB curve.
QByteArray displayP3() {
    return rgbProfile(kD65, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, srgbCurve());
}

QByteArray adobeRgb() {
    return rgbProfile(kD65, {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}},
                      cmsBuildGamma(nullptr, 563.0 / 256.0));
}

// ProPhoto (ROMM RGB): D50, gamma 1.8.
QByteArray proPhoto() {
    return rgbProfile(kD50, {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}},
                      cmsBuildGamma(nullptr, 1.8));
}

QByteArray linearGrey() {
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    const QByteArray bytes = saved(cmsCreateGrayProfile(&kD65, linear));
    cmsFreeToneCurve(linear);
    return bytes;
}

// A press profile (SWOP-like coated stock, tables of CMYK to Lab) from Debian's libgs-common.
QByteArray pressCmyk() {
    QFile file(QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc"));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "The press profile of libgs-common is missing: tools/install-deps.sh "
                         "installs it.";
        return QByteArray();
    }
    return file.readAll();
}

// A profile whose tag table points past its end: Little CMS refuses it.
QByteArray broken() {
    QByteArray bytes = displayP3();
    bytes.truncate(bytes.size() / 2);
    qToBigEndian<quint32>(quint32(bytes.size()), bytes.data());
    return bytes;
}

// ---- Pictures carrying them --------------------------------------------------------------------

// Patches of colours a photograph holds: saturated ones, where profiles differ most, skin, sky,
// greys.
const std::array<QRgb, 8> kPatches = {qRgb(234, 51, 35),  qRgb(255, 0, 0),     qRgb(0, 200, 60),
                                      qRgb(20, 40, 230),  qRgb(215, 160, 120), qRgb(128, 128, 128),
                                      qRgb(90, 150, 210), qRgb(250, 240, 20)};

// 16-pixel patches, whole JPEG blocks, four across and two down.
QImage patches() {
    QImage image(64, 32, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, kPatches[std::size_t(y / 16 * 4 + x / 16)]);
        }
    }
    return image;
}

QImage greyRamp() {
    QImage image(64, 32, QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) image.scanLine(y)[x] = uchar(x * 4 + y / 16 * 2);
    }
    return image;
}

// CMYK ink amounts in percent: process colours, a rich black, a skin tone, a grey of K alone.
const std::array<std::array<int, 4>, 8> kInks = {{{0, 100, 100, 0},
                                                  {100, 0, 100, 0},
                                                  {100, 100, 0, 0},
                                                  {0, 0, 100, 0},
                                                  {10, 35, 45, 0},
                                                  {0, 0, 0, 50},
                                                  {60, 40, 40, 100},
                                                  {0, 0, 0, 0}}};

// The CMYK bytes as Adobe's programs store them in a JPEG: inverted, 255 for no ink.
std::vector<JSAMPLE> invertedCmykPatches(int width, int height) {
    std::vector<JSAMPLE> samples(std::size_t(width * height * 4));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto& ink = kInks[std::size_t(y / 16 * 4 + x / 16)];
            for (int c = 0; c < 4; ++c) {
                samples[std::size_t((y * width + x) * 4 + c)] = JSAMPLE(255 - ink[c] * 255 / 100);
            }
        }
    }
    return samples;
}

QByteArray cmykJpeg() {
    constexpr int width = 64, height = 32;
    std::vector<JSAMPLE> samples = invertedCmykPatches(width, height);
    jpeg_compress_struct compress{};
    jpeg_error_mgr errors{};
    compress.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compress);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compress, &out, &size);
    compress.image_width = width;
    compress.image_height = height;
    compress.input_components = 4;
    compress.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&compress);
    jpeg_set_quality(&compress, 95, TRUE);
    jpeg_start_compress(&compress, TRUE);
    while (compress.next_scanline < compress.image_height) {
        JSAMPROW row = samples.data() + std::size_t(compress.next_scanline) * width * 4;
        jpeg_write_scanlines(&compress, &row, 1);
    }
    jpeg_finish_compress(&compress);
    jpeg_destroy_compress(&compress);
    const QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

// The profile in APP2 segments after the start of the JPEG, in chunks of at most chunkSize.
QByteArray withIccChunks(QByteArray jpeg, const QByteArray& profile, qsizetype chunkSize = 65519) {
    const qsizetype count = (profile.size() + chunkSize - 1) / chunkSize;
    QByteArray segments;
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArray chunk = profile.mid(i * chunkSize, chunkSize);
        QByteArray payload = QByteArray("ICC_PROFILE\0", 12) + char(i + 1) + char(count) + chunk;
        QByteArray length(2, '\0');
        qToBigEndian<quint16>(quint16(payload.size() + 2), length.data());
        segments += QByteArray("\xFF\xE2", 2) + length + payload;
    }
    jpeg.insert(2, segments);
    return jpeg;
}

// A PNG with the given chunks right after its header.
QByteArray pngWith(const QByteArray& png, const QByteArray& chunks) {
    QByteArray bytes = png;
    bytes.insert(8 + 25, chunks);
    return bytes;
}

QByteArray iccpChunk(const QByteArray& profile) {
    return hostile::pngChunk("iCCP", QByteArray("ICC Profile\0\0", 13) + qCompress(profile).mid(4));
}

QByteArray greyPng(const QImage& grey) {
    QByteArray raw;
    for (int y = 0; y < grey.height(); ++y) {
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(grey.constScanLine(y)), grey.width());
    }
    return hostile::pngFile(quint32(grey.width()), quint32(grey.height()), 8, 0, false,
                            hostile::zlibStored(raw));
}

// An uncompressed RGB TIFF, little-endian, in one strip, with the profile (tag 34675).
QByteArray rgbTiff(const QImage& image, const QByteArray& profile) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray pixels;
    for (int y = 0; y < rgb.height(); ++y) {
        pixels.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
    }
    struct Entry {
        quint16 tag, type;
        quint32 count, value;
    };
    constexpr quint32 kDirectory = 8;
    const quint32 entryCount = profile.isEmpty() ? 10 : 11;
    const quint32 bitsAt = kDirectory + 2 + entryCount * 12 + 4;
    const quint32 profileAt = bitsAt + 6;
    const quint32 pixelsAt = profileAt + quint32(profile.size());
    std::vector<Entry> entries = {{256, 3, 1, quint32(rgb.width())},
                                  {257, 3, 1, quint32(rgb.height())},
                                  {258, 3, 3, bitsAt},
                                  {259, 3, 1, 1},
                                  {262, 3, 1, 2},
                                  {273, 4, 1, pixelsAt},
                                  {277, 3, 1, 3},
                                  {278, 3, 1, quint32(rgb.height())},
                                  {279, 4, 1, quint32(pixels.size())},
                                  {284, 3, 1, 1},
                                  {34675, 7, quint32(profile.size()), profileAt}};
    entries.resize(entryCount);
    QByteArray tiff("II*\0", 4);
    tiff += hostile::le32(kDirectory);
    tiff += hostile::le16(quint16(entries.size()));
    for (const Entry& entry : entries) {
        tiff += hostile::le16(entry.tag) + hostile::le16(entry.type) + hostile::le32(entry.count) +
                hostile::le32(entry.value);
    }
    tiff += hostile::le32(0);
    tiff += hostile::le16(8) + hostile::le16(8) + hostile::le16(8);
    return tiff + profile + pixels;
}

// A lossless WebP written by Qt, with the profile as Qt's colour space when there is one.
QByteArray webpOf(const QImage& image, const QByteArray& profile) {
    QImage tagged = image;
    if (!profile.isEmpty()) tagged.setColorSpace(QColorSpace::fromIccProfile(profile));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "webp");
    writer.setQuality(100);
    writer.write(tagged);
    return bytes;
}

// ---- What Little CMS makes of the same pixels --------------------------------------------------

// The pixels of a JPEG as libjpeg gives them with no more said: B, G, R, X bytes, or the inverted
// CMYK bytes of a CMYK picture.
QImage libjpegPixels(const QByteArray& jpeg) {
    jpeg_decompress_struct decompress{};
    jpeg_error_mgr errors{};
    decompress.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decompress);
    jpeg_mem_src(&decompress, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&decompress, TRUE);
    const bool cmyk = decompress.jpeg_color_space == JCS_CMYK;
    decompress.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    jpeg_start_decompress(&decompress);
    QImage image(int(decompress.output_width), int(decompress.output_height), QImage::Format_RGB32);
    while (decompress.output_scanline < decompress.output_height) {
        JSAMPROW row = image.scanLine(int(decompress.output_scanline));
        jpeg_read_scanlines(&decompress, &row, 1);
    }
    jpeg_finish_decompress(&decompress);
    jpeg_destroy_decompress(&decompress);
    return image;
}

QImage littleCms(const QImage& pixels, const QByteArray& profile, cmsUInt32Number format) {
    const cmsHPROFILE source = cmsOpenProfileFromMem(profile.constData(), quint32(profile.size()));
    const cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    const cmsHTRANSFORM transform =
        cmsCreateTransform(source, format, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
    QImage converted(pixels.size(), QImage::Format_RGB32);
    converted.fill(Qt::black);
    for (int y = 0; y < pixels.height(); ++y) {
        cmsDoTransform(transform, pixels.constScanLine(y), converted.scanLine(y),
                       quint32(pixels.width()));
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    return converted;
}

// The mean absolute difference of each colour channel; the largest of the three.
double meanDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 256;
    const QImage first = a.convertToFormat(QImage::Format_RGB32);
    const QImage second = b.convertToFormat(QImage::Format_RGB32);
    std::array<double, 3> sums{};
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            const QRgb p = first.pixel(x, y), q = second.pixel(x, y);
            sums[0] += std::abs(qRed(p) - qRed(q));
            sums[1] += std::abs(qGreen(p) - qGreen(q));
            sums[2] += std::abs(qBlue(p) - qBlue(q));
        }
    }
    return *std::max_element(sums.begin(), sums.end()) / double(first.width() * first.height());
}

bool samePixels(const QImage& a, const QImage& b) {
    return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

// ---- Every profile, every container --------------------------------------------------------

struct ProfileCase {
    const char* name;
    // The file, and the pixels it holds as its library reads them with no profile.
    std::function<QByteArray()> file;
    std::function<QImage()> storedPixels;
    // The same file without its profile.
    std::function<QByteArray()> plainFile;
    // The profile, and how its pixels are handed to Little CMS; no profile, or one that cannot
    // be read, leaves the pixels as they are stored.
    std::function<QByteArray()> profile;
    cmsUInt32Number format = TYPE_BGRA_8;
};

void PrintTo(const ProfileCase& c, std::ostream* out) { *out << c.name; }

QByteArray p3Jpeg() { return hostile::jpegOf(patches(), 95); }

QImage rgbPatches() { return patches(); }

class ProfiledPicture : public ::testing::TestWithParam<ProfileCase> {};

// Each picture decodes as a colour-managed viewer shows it: within 2 levels of Little CMS's own
// conversion of its stored pixels into sRGB. A picture without a profile, or with one that cannot
// be read, decodes to exactly the pixels its library gives, as before profiles were honoured.
TEST_P(ProfiledPicture, DecodesAsLittleCmsConvertsItIntoSrgb) {
    const ProfileCase& c = GetParam();
    const QByteArray file = c.file();
    const Result<QImage> decoded = PictureDecoder::decode(file, QString::fromUtf8(c.name));
    ASSERT_TRUE(decoded.ok()) << decoded.error().message.toStdString();
    const QImage stored = c.storedPixels();
    const QByteArray profile = c.profile ? c.profile() : QByteArray();
    if (!ColourConversion::toSrgb(profile)) {
        EXPECT_TRUE(samePixels(decoded.value(), stored));
        return;
    }
    const QImage expected = littleCms(stored, profile, c.format);
    EXPECT_LE(meanDifference(decoded.value(), expected), 2.0);
    // The fixture shows the fault: taken as sRGB the pixels would be off.
    EXPECT_GT(meanDifference(stored, expected), 2.0);
    // Reduced while decoded, the picture keeps its colours (libjpeg reduces a CMYK picture
    // before any colour is known, so there is nothing to compare it with).
    if (c.format == TYPE_CMYK_8_REV) return;
    const Result<QImage> reduced = PictureDecoder::decode(file, QString(), 16);
    const Result<QImage> plainReduced = PictureDecoder::decode(c.plainFile(), QString(), 16);
    ASSERT_TRUE(reduced.ok() && plainReduced.ok());
    EXPECT_LE(meanDifference(reduced.value(), littleCms(plainReduced.value(), profile, c.format)),
              2.0);
}

QByteArray plainPng() { return hostile::pngOf(patches(), false); }
QByteArray plainInterlacedPng() { return hostile::pngOf(patches(), true); }
QByteArray plainTiff() { return rgbTiff(patches(), QByteArray()); }
QByteArray plainGreyPng() { return greyPng(greyRamp()); }
QByteArray plainGreyJpeg() { return hostile::jpegOf(greyRamp(), 95); }

QImage jpegPatches() { return libjpegPixels(p3Jpeg()); }
QImage greyPixels() { return greyRamp().convertToFormat(QImage::Format_RGB32); }

// Adobe's inverted CMYK taken without a profile, as it always was.
QImage naiveCmyk() {
    QImage pixels = libjpegPixels(cmykJpeg());
    for (int y = 0; y < pixels.height(); ++y) {
        auto* row = pixels.scanLine(y);
        for (int x = 0; x < pixels.width(); ++x) {
            const uchar* cmyk = row + 4 * x;
            const int k = cmyk[3];
            reinterpret_cast<QRgb*>(row)[x] =
                qRgb(cmyk[0] * k / 255, cmyk[1] * k / 255, cmyk[2] * k / 255);
        }
    }
    return pixels;
}

// One chunk of three is missing: the profile is not read.
QByteArray partialProfileJpeg() {
    QByteArray jpeg = withIccChunks(p3Jpeg(), displayP3(), 200);
    const qsizetype second = jpeg.indexOf(QByteArray("ICC_PROFILE\0\x02", 13));
    return jpeg.remove(second - 4, 4 + 14 + 200);
}

constexpr cmsUInt32Number kGreyInBlue = TYPE_GRAY_8 | EXTRA_SH(3);

INSTANTIATE_TEST_SUITE_P(
    Profiles, ProfiledPicture,
    ::testing::Values(
        // Chunks of 200 bytes: the profile is reassembled from several segments.
        ProfileCase{"display_p3_jpeg", [] { return withIccChunks(p3Jpeg(), displayP3(), 200); },
                    jpegPatches, p3Jpeg, displayP3},
        ProfileCase{"adobe_rgb_png", [] { return pngWith(plainPng(), iccpChunk(adobeRgb())); },
                    rgbPatches, plainPng, adobeRgb},
        ProfileCase{"adobe_rgb_interlaced_png",
                    [] { return pngWith(plainInterlacedPng(), iccpChunk(adobeRgb())); }, rgbPatches,
                    plainInterlacedPng, adobeRgb},
        ProfileCase{"prophoto_tiff", [] { return rgbTiff(patches(), proPhoto()); }, rgbPatches,
                    plainTiff, proPhoto},
        // Qt's plugin reads the profile, Quillon converts.
        ProfileCase{"display_p3_webp", [] { return webpOf(patches(), displayP3()); }, rgbPatches,
                    [] { return webpOf(patches(), QByteArray()); }, displayP3},
        ProfileCase{"prophoto_jpeg", [] { return withIccChunks(p3Jpeg(), proPhoto()); },
                    jpegPatches, p3Jpeg, proPhoto},
        // The grey levels reach Little CMS as grey; the picture comes as R = G = B.
        ProfileCase{"linear_grey_png",
                    [] { return pngWith(plainGreyPng(), iccpChunk(linearGrey())); }, greyPixels,
                    plainGreyPng, linearGrey, kGreyInBlue},
        ProfileCase{"linear_grey_jpeg", [] { return withIccChunks(plainGreyJpeg(), linearGrey()); },
                    [] { return libjpegPixels(plainGreyJpeg()); }, plainGreyJpeg, linearGrey,
                    kGreyInBlue},
        // 187 kB of profile in three segments.
        ProfileCase{"press_cmyk_jpeg", [] { return withIccChunks(cmykJpeg(), pressCmyk()); },
                    [] { return libjpegPixels(cmykJpeg()); }, cmykJpeg, pressCmyk, TYPE_CMYK_8_REV},
        ProfileCase{"broken_profile_jpeg", [] { return withIccChunks(p3Jpeg(), broken()); },
                    jpegPatches, p3Jpeg, broken},
        ProfileCase{"broken_profile_png", [] { return pngWith(plainPng(), iccpChunk(broken())); },
                    rgbPatches, plainPng, broken},
        ProfileCase{"partial_profile_jpeg", partialProfileJpeg, jpegPatches, p3Jpeg, {}},
        // A grey profile does not tell the colours of a colour picture: it is taken as sRGB.
        ProfileCase{"grey_profile_colour_jpeg",
                    [] { return withIccChunks(p3Jpeg(), linearGrey()); },
                    jpegPatches,
                    p3Jpeg,
                    {}},
        ProfileCase{"grey_profile_colour_tiff",
                    [] { return rgbTiff(patches(), linearGrey()); },
                    rgbPatches,
                    plainTiff,
                    {}},
        ProfileCase{"srgb_jpeg",
                    [] { return withIccChunks(p3Jpeg(), ColourConversion::srgbProfile()); },
                    jpegPatches, p3Jpeg, ColourConversion::srgbProfile},
        ProfileCase{"no_profile_jpeg", p3Jpeg, jpegPatches, p3Jpeg, {}},
        ProfileCase{"no_profile_cmyk_jpeg", cmykJpeg, naiveCmyk, cmykJpeg, {}},
        ProfileCase{"no_profile_png", plainPng, rgbPatches, plainPng, {}},
        ProfileCase{"no_profile_tiff", plainTiff, rgbPatches, plainTiff, {}}),
    [](const ::testing::TestParamInfo<ProfileCase>& info) { return info.param.name; });

// The conversion of tone-curve-and-primaries profiles, which Quillon makes in a loop of its own,
// gives exactly the colours Little CMS gives, all over the colour cube.
TEST(ColourConversion, OfCurvesAndPrimariesIsLittleCmsToTheLevel) {
    QImage cube(86 * 86, 86, QImage::Format_RGB32);
    for (int y = 0; y < cube.height(); ++y) {
        for (int x = 0; x < cube.width(); ++x) {
            cube.setPixel(
                x, y,
                qRgb(std::min(255, x / 86 * 3), std::min(255, x % 86 * 3), std::min(255, y * 3)));
        }
    }
    for (const QByteArray& profile : {displayP3(), adobeRgb(), proPhoto()}) {
        const std::shared_ptr<const ColourConversion> conversion =
            ColourConversion::toSrgb(profile);
        ASSERT_TRUE(conversion);
        QImage converted = cube;
        for (int y = 0; y < converted.height(); ++y) {
            conversion->convert(reinterpret_cast<quint32*>(converted.scanLine(y)),
                                converted.width());
        }
        EXPECT_TRUE(samePixels(converted, littleCms(cube, profile, TYPE_BGRA_8)));
    }
}

// Many threads decoding pictures of one profile share one conversion, made once.
TEST(ColourConversion, IsMadeOncePerProfileAndSharedByThreads) {
    const QByteArray profile = adobeRgb();
    const QByteArray jpeg = withIccChunks(p3Jpeg(), profile);
    const QImage first = PictureDecoder::decode(jpeg).value();
    std::vector<std::thread> threads;
    std::array<bool, 8> same{};
    for (std::size_t i = 0; i < same.size(); ++i) {
        threads.emplace_back([&, i] {
            bool all = true;
            for (int n = 0; n < 20; ++n) all = all && PictureDecoder::decode(jpeg).value() == first;
            same[i] = all;
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const bool s : same) EXPECT_TRUE(s);
    // A copy of the profile's bytes finds the same conversion.
    EXPECT_EQ(ColourConversion::toSrgb(profile), ColourConversion::toSrgb(QByteArray(profile)));
}

// ---- Orientation of PNGs ---------------------------------------------------------------------

// Where the stored pixel (x, y) lies in the upright picture of size upright, for each EXIF
// orientation (by the definitions of EXIF's row 0 and column 0).
QPoint uprightPosition(int orientation, QPoint stored, QSize upright) {
    const int x = stored.x(), y = stored.y();
    const int w = upright.width(), h = upright.height();
    switch (orientation) {
        case 2:
            return {w - 1 - x, y};
        case 3:
            return {w - 1 - x, h - 1 - y};
        case 4:
            return {x, h - 1 - y};
        case 5:
            return {y, x};
        case 6:
            return {w - 1 - y, x};
        case 7:
            return {w - 1 - y, h - 1 - x};
        case 8:
            return {y, h - 1 - x};
        default:
            return {x, y};
    }
}

QByteArray exifChunk(int orientation) {
    QByteArray tiff("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01", 18);
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray(6, '\0');
    return hostile::pngChunk("eXIf", tiff);
}

// A PNG stored as a camera turned by each orientation stores it comes upright, whole (as the
// main picture is read) and reduced (as a tile is), interlaced or not.
TEST(PngOrientation, EveryExifOrientationComesUpright) {
    QImage upright(30, 20, QImage::Format_RGB32);
    for (int y = 0; y < upright.height(); ++y) {
        for (int x = 0; x < upright.width(); ++x) upright.setPixel(x, y, qRgb(x * 8, y * 12, 77));
    }
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const bool transposed = orientation >= 5;
        QImage stored(transposed ? upright.size().transposed() : upright.size(),
                      QImage::Format_RGB32);
        for (int y = 0; y < stored.height(); ++y) {
            for (int x = 0; x < stored.width(); ++x) {
                const QPoint at = uprightPosition(orientation, {x, y}, upright.size());
                stored.setPixel(x, y, upright.pixel(at));
            }
        }
        for (const bool interlaced : {false, true}) {
            const QByteArray png =
                pngWith(hostile::pngOf(stored, interlaced), exifChunk(orientation));
            const Result<QImage> whole = PictureDecoder::decode(png);
            ASSERT_TRUE(whole.ok());
            EXPECT_TRUE(samePixels(whole.value(), upright));
            const Result<QImage> reduced = PictureDecoder::decode(png, QString(), 15);
            ASSERT_TRUE(reduced.ok());
            EXPECT_EQ(reduced.value().size(), QSize(15, 10));
        }
    }
}

// ---- Through the store -----------------------------------------------------------------------

struct StoreRoad {
    const char* name;
    std::function<QImage(CollageDocument&, const QString& path)> picture;
};

void PrintTo(const StoreRoad& c, std::ostream* out) { *out << c.name; }

class ProfiledPictureInTheStore : public ::testing::TestWithParam<StoreRoad> {};

QString written(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes) {
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// A tile, the main picture and the original an export reads come as the picture converted into
// sRGB by Little CMS comes, and the copies the project keeps carry no profile, so that their
// colours are converted once.
TEST_P(ProfiledPictureInTheStore, ComesInSrgbAndIsKeptSo) {
    QTemporaryDir folder;
    const QImage converted = littleCms(libjpegPixels(p3Jpeg()), displayP3(), TYPE_BGRA_8);
    CollageDocument document;
    const QImage picture = GetParam().picture(
        document,
        written(folder, QStringLiteral("phone.jpg"), withIccChunks(p3Jpeg(), displayP3())));
    const QImage expected = GetParam().picture(
        document,
        written(folder, QStringLiteral("converted.png"), hostile::pngOf(converted, false)));
    EXPECT_LE(meanDifference(picture, expected), 2.0);
}

Result<QByteArray> storedCopy(CollageDocument& document, const QString& path, bool large) {
    const Result<QString> id = document.addImageFromPath(path, 4000, 3000, 0, large);
    if (!id) return id.error();
    return document.pictureStore().getFileWrapperContainer(id.value())->storedBytes();
}

INSTANTIATE_TEST_SUITE_P(
    Roads, ProfiledPictureInTheStore,
    ::testing::Values(StoreRoad{"tile",
                                [](CollageDocument& document, const QString& path) {
                                    const Result<QByteArray> copy =
                                        storedCopy(document, path, false);
                                    EXPECT_FALSE(copy.value().contains("ICC_PROFILE"));
                                    return PictureDecoder::decode(copy.value()).value();
                                }},
                      StoreRoad{"main_picture",
                                [](CollageDocument& document, const QString& path) {
                                    const Result<QByteArray> copy =
                                        storedCopy(document, path, true);
                                    EXPECT_FALSE(copy.value().contains("iCCP"));
                                    return PictureDecoder::decode(copy.value()).value();
                                }},
                      StoreRoad{"export_original",
                                [](CollageDocument& document, const QString& path) {
                                    return document.getOriginalImage(
                                        path, [](QSize size) { return size; });
                                }}),
    [](const ::testing::TestParamInfo<StoreRoad>& info) { return info.param.name; });

// A stored copy is read as it always was: a profile it carries (as copies of profiled TIFFs
// made before kept theirs) is not applied to pixels that the project's colours were measured on.
TEST(ProfiledPictureInTheStore, StoredCopiesAreReadAsBefore) {
    const QByteArray bytes = withIccChunks(p3Jpeg(), displayP3());
    const auto container = PVRegularFileWrapperContainer::withBytes(bytes, QStringLiteral("a.jpg"));
    EXPECT_TRUE(samePixels(container->fullSizeImage(), libjpegPixels(p3Jpeg())));
}

// ---- Exports ---------------------------------------------------------------------------------

// Exported PNGs and TIFFs state that their colours are sRGB (JPEGs do in their EXIF block), and
// Quillon reads them back unchanged.
TEST(ExportedColours, AreStatedAsSrgb) {
    const QImage picture = patches();
    const Result<QByteArray> png = PictureEncoder::encodePng(picture, PictureMetadata{});
    ASSERT_TRUE(png.ok());
    EXPECT_TRUE(png.value().contains("sRGB"));
    const Result<QByteArray> tiff = PictureEncoder::encodeTiff(picture, PictureMetadata{}, 5);
    ASSERT_TRUE(tiff.ok());
    EXPECT_TRUE(tiff.value().contains(ColourConversion::srgbProfile()));
    for (const QByteArray& bytes : {png.value(), tiff.value()}) {
        EXPECT_TRUE(samePixels(PictureDecoder::decode(bytes).value(), picture));
    }
}

}  // namespace
}  // namespace quillon
