#include "document/colourconversion.h"

#include <QHash>
#include <QRgb>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <mutex>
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

ColourConversion::ColourConversion(Input input, std::unique_ptr<Transform> transform)
    : m_input(input), m_transform(std::move(transform)) {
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
        std::shared_ptr<const ColourConversion> conversion(
            new ColourConversion(input, std::move(transform)));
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
    // The alpha bytes are left where they are: the transform writes colours only.
    cmsDoTransform(m_transform->handle, pixels, pixels, cmsUInt32Number(count));
}

void ColourConversion::convertInvertedCmyk(quint32* pixels, qsizetype count) const {
    cmsDoTransform(m_transform->handle, pixels, pixels, cmsUInt32Number(count));
    for (qsizetype i = 0; i < count; ++i) pixels[i] |= kOpaque;
}

}  // namespace quillon
