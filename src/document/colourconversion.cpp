#include "document/colourconversion.h"

#include <QHash>
#include <QRgb>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include <lcms2.h>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "pixels are handed to Little CMS as B, G, R, A");

namespace quillon {

struct ColourConversion::Transform {
    explicit Transform(cmsHTRANSFORM handle) : handle(handle) {}
    ~Transform() { cmsDeleteTransform(handle); }
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    cmsHTRANSFORM handle;
};

namespace {

constexpr quint32 kOpaque = 0xFF000000u;
// Conversions kept at once; a library of pictures from a few cameras and editors needs a handful.
constexpr std::size_t kCachedProfiles = 64;
// The colours on which a conversion is tried to find out whether it changes any: every fifth
// level of each channel, the first and the last included.
constexpr int kProbeStep = 5;

struct Profile {
    explicit Profile(cmsHPROFILE handle) : handle(handle) {}
    ~Profile() {
        if (handle) cmsCloseProfile(handle);
    }
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    cmsHPROFILE handle;
};

bool describesPictures(cmsHPROFILE profile) {
    switch (cmsGetDeviceClass(profile)) {
        case cmsSigInputClass:
        case cmsSigDisplayClass:
        case cmsSigOutputClass:
        case cmsSigColorSpaceClass:
            return true;
        default:
            return false;
    }
}

bool withinALevel(quint32 a, quint32 b) {
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 1) return false;
    }
    return true;
}

bool movesNoColour(cmsHTRANSFORM transform) {
    std::vector<quint32> probes;
    for (int r = 0; r <= 255; r += kProbeStep) {
        for (int g = 0; g <= 255; g += kProbeStep) {
            for (int b = 0; b <= 255; b += kProbeStep) probes.push_back(qRgb(r, g, b));
        }
    }
    std::vector<quint32> converted = probes;
    cmsDoTransform(transform, converted.data(), converted.data(), cmsUInt32Number(probes.size()));
    return std::equal(probes.begin(), probes.end(), converted.begin(), withinALevel);
}

// Fixed-point units of the shaper: linear light 0..1 as 0..kUnit, as Little CMS's own
// matrix/TRC conversion of 8-bit pixels keeps it.
constexpr int kShift = 14;
constexpr qint32 kUnit = qint32(1) << kShift;
// The largest sum of the factors of a row (taken positive) of the matrix between a profile's
// primaries and sRGB's that the shaper takes, so that a sum of its terms, raised to be positive,
// fits 32 bits; a wide-gamut space such as ProPhoto reaches about 3.1.
constexpr double kLargestRowWeight = 4.0;

using Matrix = std::array<std::array<double, 3>, 3>;

// The primaries of a matrix/TRC profile, as columns of XYZ (relative to D50, as profiles keep
// them).
std::optional<Matrix> primaries(cmsHPROFILE profile) {
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                     cmsSigBlueColorantTag};
    Matrix matrix{};
    for (int column = 0; column < 3; ++column) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[column]));
        if (!xyz) return std::nullopt;
        matrix[0][std::size_t(column)] = xyz->X;
        matrix[1][std::size_t(column)] = xyz->Y;
        matrix[2][std::size_t(column)] = xyz->Z;
    }
    return matrix;
}

std::optional<Matrix> inverse(const Matrix& m) {
    const double determinant = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (std::abs(determinant) < 1e-9) return std::nullopt;
    Matrix result{};
    for (std::size_t row = 0; row < 3; ++row) {
        for (std::size_t column = 0; column < 3; ++column) {
            // The cofactor of the transposed position, by cyclic indices.
            const std::size_t r1 = (column + 1) % 3, r2 = (column + 2) % 3;
            const std::size_t c1 = (row + 1) % 3, c2 = (row + 2) % 3;
            result[row][column] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / determinant;
        }
    }
    return result;
}

// The shaper of a profile that Little CMS reads as tone curves and primaries; none for a profile
// whose tables it would use instead.
std::unique_ptr<ColourConversion::Shaper> shaperOf(cmsHPROFILE source, cmsHPROFILE srgb) {
    if (!cmsIsMatrixShaper(source) || cmsIsCLUT(source, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)) {
        return nullptr;
    }
    const std::optional<Matrix> from = primaries(source);
    const std::optional<Matrix> to = primaries(srgb);
    const std::optional<Matrix> toInverse = to ? inverse(*to) : std::nullopt;
    const auto* srgbCurve = static_cast<const cmsToneCurve*>(cmsReadTag(srgb, cmsSigRedTRCTag));
    if (!from || !toInverse || !srgbCurve) return nullptr;

    // The sums stay inside 32 bits, and their encoding table small, for any matrix between real
    // primaries; a profile whose matrix reaches further goes through Little CMS.
    Matrix matrix{};
    qint64 lowest = 0, highest = 0;
    for (std::size_t row = 0; row < 3; ++row) {
        qint64 negative = 0, positive = 0;
        double weight = 0;
        for (std::size_t column = 0; column < 3; ++column) {
            double sum = 0;
            for (std::size_t k = 0; k < 3; ++k) sum += (*toInverse)[row][k] * (*from)[k][column];
            matrix[row][column] = sum;
            weight += std::abs(sum);
            if (!std::isfinite(weight) || weight > kLargestRowWeight) return nullptr;
            (sum < 0 ? negative : positive) += std::lround(sum * kUnit);
        }
        lowest = std::min(lowest, negative);
        highest = std::max(highest, positive + 1);
    }

    // At [3 * output + input]; the rounding of the shift below is added to the red input's.
    std::array<std::array<qint32, 256>, 9> terms{};
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (std::size_t column = 0; column < 3; ++column) {
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(source, curves[column]));
        if (!curve) return nullptr;
        for (int level = 0; level < 256; ++level) {
            const double linear = std::clamp<double>(
                cmsEvalToneCurveFloat(curve, cmsFloat32Number(level / 255.0)), 0.0, 1.0);
            const qint64 fixedLinear = std::lround(linear * kUnit);
            for (std::size_t row = 0; row < 3; ++row) {
                const qint64 factor = std::lround(matrix[row][column] * kUnit);
                terms[3 * row + column][std::size_t(level)] =
                    qint32(factor * fixedLinear + (column == 0 ? kUnit / 2 : 0));
            }
        }
    }

    auto shaper = std::make_unique<ColourConversion::Shaper>();
    for (std::size_t input = 0; input < 3; ++input) {
        std::array<qint64, 2> raise{};
        for (std::size_t output = 0; output < 2; ++output) {
            const auto& row = terms[3 * output + input];
            const qint64 least = *std::min_element(row.begin(), row.end());
            raise[output] = least < 0 ? (-least + kUnit - 1) / kUnit * kUnit : 0;
            shaper->raised[output] += qint32(raise[output] / kUnit);
        }
        for (std::size_t level = 0; level < 256; ++level) {
            shaper->redGreen[input][level] = quint64(terms[input][level] + raise[0]) |
                                             (quint64(terms[3 + input][level] + raise[1]) << 32);
            shaper->blue[input][level] = terms[6 + input][level];
        }
    }
    cmsToneCurve* encoding = cmsReverseToneCurve(srgbCurve);
    if (!encoding) return nullptr;
    // Sums are shifted down to whole linear units, rounding towards minus infinity.
    shaper->lowest = qint32((lowest * kUnit) >> kShift) - 1;
    const qint32 top = qint32((highest * kUnit + kUnit) >> kShift) + 1;
    shaper->encoded.resize(std::size_t(top - shaper->lowest + 1));
    for (qint32 value = shaper->lowest; value <= top; ++value) {
        const double linear = double(std::clamp(value, 0, kUnit)) / kUnit;
        const double level = cmsEvalToneCurveFloat(encoding, cmsFloat32Number(linear)) * 255.0;
        shaper->encoded[std::size_t(value - shaper->lowest)] =
            quint8(std::lround(std::clamp(level, 0.0, 255.0)));
    }
    cmsFreeToneCurve(encoding);
    return shaper;
}

class Cache {
public:
    std::shared_ptr<const ColourConversion> find(const QByteArray& profile, const auto& make) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (const auto found = m_conversions.constFind(profile); found != m_conversions.cend()) {
            return *found;
        }
        // Made while the lock is held, so that pictures of one profile decoded on many threads
        // at once wait for one conversion instead of each making its own.
        std::shared_ptr<const ColourConversion> made = make();
        if (m_order.size() == kCachedProfiles) {
            m_conversions.remove(m_order.front());
            m_order.pop_front();
        }
        m_conversions.insert(profile, made);
        m_order.push_back(profile);
        return made;
    }

private:
    std::mutex m_mutex;
    // Found by the hash of the profile's bytes; pictures whose profiles cannot be read or change
    // nothing are remembered too, as null.
    QHash<QByteArray, std::shared_ptr<const ColourConversion>> m_conversions;
    std::deque<QByteArray> m_order;
};

Cache& cache() {
    static Cache conversions;
    return conversions;
}

}  // namespace

ColourConversion::ColourConversion(Input input, std::unique_ptr<Transform> transform,
                                   std::unique_ptr<Shaper> shaper)
    : m_input(input), m_transform(std::move(transform)), m_shaper(std::move(shaper)) {
    if (m_input != Input::Grey) return;
    std::array<quint8, 256> levels{};
    for (int level = 0; level < 256; ++level) levels[std::size_t(level)] = quint8(level);
    m_greys.fill(kOpaque);
    cmsDoTransform(m_transform->handle, levels.data(), m_greys.data(), 256);
}

ColourConversion::~ColourConversion() = default;

std::shared_ptr<const ColourConversion> ColourConversion::toSrgb(const QByteArray& profile) {
    if (profile.isEmpty() || profile.size() > maximumProfileSize) return nullptr;
    return cache().find(profile, [&]() -> std::shared_ptr<const ColourConversion> {
        const Profile source(
            cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size())));
        if (!source.handle || !describesPictures(source.handle)) return nullptr;
        Input input = Input::Rgb;
        cmsUInt32Number format = TYPE_BGRA_8;
        switch (cmsGetColorSpace(source.handle)) {
            case cmsSigRgbData:
                break;
            case cmsSigGrayData:
                input = Input::Grey;
                format = TYPE_GRAY_8;
                break;
            case cmsSigCmykData:
                input = Input::Cmyk;
                format = TYPE_CMYK_8_REV;
                break;
            default:
                return nullptr;
        }
        const Profile srgb(cmsCreate_sRGBProfile());
        // Without its one-pixel cache a transform may serve several threads at once.
        const cmsHTRANSFORM handle = cmsCreateTransform(
            source.handle, format, srgb.handle, TYPE_BGRA_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
        if (!handle) return nullptr;
        auto transform = std::make_unique<Transform>(handle);
        if (input == Input::Rgb && movesNoColour(handle)) return nullptr;
        std::shared_ptr<const ColourConversion> conversion(new ColourConversion(
            input, std::move(transform),
            input == Input::Rgb ? shaperOf(source.handle, srgb.handle) : nullptr));
        if (input == Input::Grey) {
            bool unchanged = true;
            for (int level = 0; level < 256 && unchanged; ++level) {
                unchanged = withinALevel(conversion->m_greys[std::size_t(level)],
                                         qRgb(level, level, level));
            }
            if (unchanged) return nullptr;
        }
        return conversion;
    });
}

QByteArray ColourConversion::srgbProfile() {
    static const QByteArray bytes = [] {
        const Profile srgb(cmsCreate_sRGBProfile());
        // Version 2 profiles are read by every program that reads profiles at all.
        if (srgb.handle) cmsSetProfileVersion(srgb.handle, 2.1);
        cmsUInt32Number size = 0;
        if (!srgb.handle || !cmsSaveProfileToMem(srgb.handle, nullptr, &size)) return QByteArray();
        QByteArray saved(qsizetype(size), '\0');
        if (!cmsSaveProfileToMem(srgb.handle, saved.data(), &size)) return QByteArray();
        return saved;
    }();
    return bytes;
}

void ColourConversion::convert(quint32* pixels, qsizetype count) const {
    if (m_input == Input::Grey) {
        for (qsizetype i = 0; i < count; ++i) {
            pixels[i] = (pixels[i] & kOpaque) | (m_greys[pixels[i] & 0xFF] & ~kOpaque);
        }
        return;
    }
    if (m_shaper) {
        const Shaper& shaper = *m_shaper;
        const quint8* encoded = shaper.encoded.data() - shaper.lowest;
        const quint8* encodedRed = encoded - shaper.raised[0];
        const quint8* encodedGreen = encoded - shaper.raised[1];
        for (qsizetype i = 0; i < count; ++i) {
            const quint32 pixel = pixels[i];
            const std::size_t red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF,
                              blue = pixel & 0xFF;
            const quint64 redGreen =
                shaper.redGreen[0][red] + shaper.redGreen[1][green] + shaper.redGreen[2][blue];
            const qint32 blueSum =
                shaper.blue[0][red] + shaper.blue[1][green] + shaper.blue[2][blue];
            pixels[i] = (pixel & kOpaque) |
                        (quint32(encodedRed[quint32(redGreen) >> kShift]) << 16) |
                        (quint32(encodedGreen[redGreen >> (32 + kShift)]) << 8) |
                        quint32(encoded[blueSum >> kShift]);
        }
        return;
    }
    // The alpha bytes are left where they are: the transform writes colours only.
    cmsDoTransform(m_transform->handle, pixels, pixels, cmsUInt32Number(count));
}

void ColourConversion::convertInvertedCmyk(quint32* pixels, qsizetype count) const {
    cmsDoTransform(m_transform->handle, pixels, pixels, cmsUInt32Number(count));
    for (qsizetype i = 0; i < count; ++i) pixels[i] |= kOpaque;
}

}  // namespace quillon
