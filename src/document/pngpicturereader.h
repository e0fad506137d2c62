#pragma once

#include "document/pictureproblem.h"

#include <QByteArray>
#include <QSize>
#include <QtGlobal>

#include <memory>

class QIODevice;

namespace quillon {

class BlockReducer;
class ColourConversion;

// Reads a PNG through libpng, from a device, for PictureDecoder: the header first, so that the
// decoder can judge the size and the memory before any pixel exists, then row by row into a
// reducer, so that the whole picture is never held. Every colour type and depth arrives as 8-bit
// pixels with straight alpha (16-bit samples scaled, palettes and transparency expanded). The rows
// of an interlaced PNG come pass by pass, each pixel placed where it belongs. One reader reads one
// picture on one thread.
class PngPictureReader {
public:
    explicit PngPictureReader(QIODevice& device);
    ~PngPictureReader();
    PngPictureReader(const PngPictureReader&) = delete;
    PngPictureReader& operator=(const PngPictureReader&) = delete;

    // Reads the chunks up to the image data.
    [[nodiscard]] PictureProblem readHeader();
    // After readHeader.
    [[nodiscard]] QSize size() const;
    [[nodiscard]] bool hasAlpha() const;
    [[nodiscard]] bool interlaced() const;
    // Whether the pixels are stored as grey levels (they arrive with three equal channels).
    [[nodiscard]] bool isGrey() const;
    // The orientation that an eXIf chunk ahead of the pixels records (1 when there is none), and
    // the ICC profile of the iCCP chunk (empty when there is none).
    [[nodiscard]] int orientation() const;
    [[nodiscard]] QByteArray iccProfile() const;
    // What libpng allocates for the rows.
    [[nodiscard]] qint64 memoryNeeded() const;

    // Decodes every pixel into reducer, which must take rows top down for a picture that is not
    // interlaced and in any order for one that is, turned into sRGB by conversion when there is
    // one (Rgb or Grey); then checks the chunks to the end.
    [[nodiscard]] PictureProblem read(BlockReducer& reducer,
                                      const ColourConversion* conversion = nullptr);

    // What libpng's callbacks reach; defined with them.
    struct State;

private:
    std::unique_ptr<State> m_state;
};

}  // namespace quillon
