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

// Reads a JPEG through libjpeg, from a device, for PictureDecoder: the header first, so that the
// decoder can judge the size and the memory before any pixel exists, then the rows at a
// reduction libjpeg makes while decoding (1/2, 1/4 or 1/8), handed one by one to a reducer.
// libjpeg runs under a memory limit and a limit on the number of scans; a warning that the data
// is damaged or stops early ends the read as damaged, instead of letting libjpeg fill the rest
// with grey. Only the first EXIF block is kept, and only to read the orientation, and the chunks
// of an ICC profile. One reader reads one picture on one thread.
class JpegPictureReader {
public:
    explicit JpegPictureReader(QIODevice& device);
    ~JpegPictureReader();
    JpegPictureReader(const JpegPictureReader&) = delete;
    JpegPictureReader& operator=(const JpegPictureReader&) = delete;

    // Reads the markers up to the first scan. A side above libjpeg's 65500 pixels is TooLarge;
    // arithmetic coding is Unsupported, lossless coding Lossless.
    [[nodiscard]] PictureProblem readHeader();
    // After readHeader: the stored size and the EXIF orientation (1 when there is none).
    [[nodiscard]] QSize size() const;
    [[nodiscard]] int orientation() const;
    // After readHeader: whether the pixels are stored as grey levels or as CMYK, and the ICC
    // profile that the picture carries, its chunks joined (empty when it carries none, or not all
    // of it).
    [[nodiscard]] bool isGrey() const;
    [[nodiscard]] bool isCmyk() const;
    [[nodiscard]] QByteArray iccProfile() const;

    // Sets the largest reduction that still gives rows of at least target (stored orientation)
    // and answers the size the rows will have.
    [[nodiscard]] QSize scaleTo(QSize target);
    // What libjpeg will allocate for that decode: the coefficients of the whole picture when it
    // comes in several scans (as progressive JPEGs do, whatever the reduction), and its buffers.
    [[nodiscard]] qint64 memoryNeeded() const;

    // Decodes, giving every row of the scaled size to reducer, which must expect them top down,
    // turned into sRGB by conversion when there is one (it must suit the pixels: Cmyk for a CMYK
    // picture, Rgb or Grey for any other).
    [[nodiscard]] PictureProblem read(BlockReducer& reducer,
                                      const ColourConversion* conversion = nullptr);

    // What libjpeg's callbacks reach; defined with them.
    struct State;

private:
    std::unique_ptr<State> m_state;
};

}  // namespace quillon
