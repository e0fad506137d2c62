#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <array>
#include <memory>
#include <vector>

namespace quillon {

// Turns the pixels of a picture that carries an ICC colour profile into sRGB, what the rest of
// Quillon takes every pixel to be, through Little CMS with the perceptual intent. A conversion is
// made once for each distinct profile in the process and shared: a library whose pictures all
// come from one camera builds it once, whatever the number of pictures or threads. Safe on any
// thread.
class ColourConversion {
public:
    // The pixels a profile describes.
    enum class Input { Rgb, Grey, Cmyk };

    // A profile larger than this is not read (the picture is then taken as sRGB): a JPEG can
    // hold about 16 MB of profile, while the print profiles of the trade stay far below 8.
    static constexpr qsizetype maximumProfileSize = qsizetype(8) * 1024 * 1024;

    // The conversion of the pictures that profile describes into sRGB; null when there is
    // nothing to convert: no profile, one that Little CMS cannot read or that describes no RGB,
    // grey or CMYK picture, or an sRGB profile (whose conversion would move no colour by more
    // than a level).
    [[nodiscard]] static std::shared_ptr<const ColourConversion> toSrgb(const QByteArray& profile);

    // An sRGB profile, for pictures that state their colours so.
    [[nodiscard]] static QByteArray srgbProfile();

    ~ColourConversion();
    ColourConversion(const ColourConversion&) = delete;
    ColourConversion& operator=(const ColourConversion&) = delete;

    [[nodiscard]] Input input() const { return m_input; }

    // For Rgb and Grey: count pixels 0xAARRGGBB with straight alpha, turned into sRGB in place,
    // their alpha kept. A grey conversion reads the blue channel (grey pixels have three equal
    // channels).
    void convert(quint32* pixels, qsizetype count) const;
    // For Cmyk: count pixels of four bytes C, M, Y, K stored inverted as Adobe's programs write
    // them (255 is no ink), turned into opaque 0xFFRRGGBB pixels in place.
    void convertInvertedCmyk(quint32* pixels, qsizetype count) const;

    // Defined with Little CMS.
    struct Transform;
    // A profile of tone curves and primaries ("matrix/TRC", as cameras, phones and editors
    // write them) is converted as Little CMS converts it, through linear light in fixed point,
    // in one tight loop of table look-ups, several times faster than through Little CMS's own
    // pixel loop.
    struct Shaper {
        // What each level of input channel k adds to an output channel in linear light: the
        // level through its tone curve times the matrix from the profile's primaries to sRGB's,
        // in fixed point. The red and green terms share one 64-bit word (red in the low half),
        // each raised by a whole number of units so that neither half is ever negative or
        // carries into the other: one addition sums both.
        std::array<std::array<quint64, 256>, 3> redGreen{};
        std::array<std::array<qint32, 256>, 3> blue{};
        // The units by which the red and the green sums are raised.
        std::array<qint32, 2> raised{};
        // The sRGB level of each linear value from lowest on, those outside 0..1 clipped: so
        // that a sum needs no clipping of its own.
        std::vector<quint8> encoded;
        qint32 lowest = 0;
    };

private:
    ColourConversion(Input input, std::unique_ptr<Transform> transform,
                     std::unique_ptr<Shaper> shaper);

    Input m_input;
    std::unique_ptr<Transform> m_transform;
    std::unique_ptr<Shaper> m_shaper;
    // A grey profile has 256 colours; they are converted once.
    std::array<quint32, 256> m_greys{};
};

}  // namespace quillon
