/*
 * Decodes a PNG from a QIODevice through libpng, in two steps: readHeader, then read. readHeader
 * also settles size, alpha, grey, interlacing, ICC profile and EXIF orientation. It sets up
 * transforms so that every row arrives as 32-bit B, G, R, A pixels. read then passes each row
 * through the optional ColourConversion into a BlockReducer, placing the passes of an interlaced
 * file by their Adam7 positions. libpng reports errors through raiseError, which jumps back to the
 * setjmp in runHeader or runRead; those functions answer false, and the caller reports Damaged.
 * size, memoryNeeded and read depend on the values readHeader fills in.
 */
#include "document/pngpicturereader.h"

#include "document/blockreducer.h"
#include "document/colourconversion.h"
#include "document/pictureorientation.h"

#include <QIODevice>

#include <csetjmp>
#include <vector>

#include <png.h>

// On a little-endian machine, the bytes B, G, R, A read as one quint32 equal to 0xAARRGGBB for
// each pixel.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "rows are read as B, G, R, A bytes");

namespace quillon {

namespace {

// libpng holds the current and the previous row at up to eight bytes a pixel, and its inflater.
constexpr qint64 kLibraryBytesPerColumn = 20;
// memoryNeeded never goes below this: a width of 1000 gives 20000, raised to 1 MiB, while a width
// of 100000 gives 2000000.
constexpr qint64 kLibraryBytesAtLeast = qint64(1) * 1024 * 1024;
// The largest side the format allows; the decoder judges the size itself.
constexpr png_uint_32 kLargestSide = 0x7FFFFFFF;

}  // namespace

// Owns the libpng read and info structs and frees them when destroyed. row holds one converted row
// of width pixels.
struct PngPictureReader::State {
    ~State() {
        if (png) png_destroy_read_struct(&png, &info, nullptr);
    }

    png_structp png = nullptr;
    png_infop info = nullptr;
    QIODevice* device = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool hasAlpha = false;
    bool grey = false;
    bool interlaced = false;
    int orientation = 1;
    QByteArray iccProfile;
    std::vector<quint32> row;
};

namespace {

using State = PngPictureReader::State;

// libpng requires its error function never to return, so this jumps to the active setjmp.
void raiseError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void ignoreWarning(png_structp, png_const_charp) {}

// Loops because QIODevice::read may return fewer bytes than asked. An end of data or a read error
// becomes a libpng error, which jumps out.
void readBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<State*>(png_get_io_ptr(png));
    qint64 filled = 0;
    while (filled < qint64(length)) {
        const qint64 count =
            state->device->read(reinterpret_cast<char*>(data) + filled, qint64(length) - filled);
        if (count <= 0) png_error(png, "the file ends early");
        filled += count;
    }
}

// The setjmp lives in this function so that its frame is still live when libpng jumps back. A jump
// returns false.
bool runHeader(State& state) {
    if (setjmp(png_jmpbuf(state.png))) return false;
    // Raises libpng's default limits to the format's largest side, so that the decoder alone
    // judges the picture's size.
    png_set_user_limits(state.png, kLargestSide, kLargestSide);
    png_read_info(state.png, state.info);
    int depth = 0;
    int colourType = 0;
    int interlace = 0;
    png_get_IHDR(state.png, state.info, &state.width, &state.height, &depth, &colourType,
                 &interlace, nullptr, nullptr);
    state.interlaced = interlace != PNG_INTERLACE_NONE;
    const bool transparency = png_get_valid(state.png, state.info, PNG_INFO_tRNS) != 0;
    state.hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
    state.grey = (colourType & PNG_COLOR_MASK_COLOR) == 0;

    png_charp profileName = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    // A profile larger than ColourConversion accepts is ignored, leaving iccProfile empty.
    if (png_get_iCCP(state.png, state.info, &profileName, &compression, &profile, &profileLength) !=
            0 &&
        profileLength <= png_uint_32(ColourConversion::maximumProfileSize)) {
        state.iccProfile =
            QByteArray(reinterpret_cast<const char*>(profile), qsizetype(profileLength));
    }
    png_uint_32 exifLength = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(state.png, state.info, &exifLength, &exif) != 0) {
        state.orientation = tiffOrientation(
            QByteArrayView(reinterpret_cast<const char*>(exif), qsizetype(exifLength)));
    }

    // Whatever is stored, rows arrive as B, G, R, A bytes.
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(state.png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(state.png);
    if (transparency) png_set_tRNS_to_alpha(state.png);
    // 16-bit samples are scaled down to 8 bits, so that every pixel ends up 4 bytes wide.
    if (depth == 16) png_set_scale_16(state.png);
    // Grey samples, including grey with alpha from tRNS, are copied into all three colour
    // channels.
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(state.png);
    png_set_bgr(state.png);
    // Pictures without alpha get an opaque 0xFF after B, G, R, which fills the fourth byte.
    if (!state.hasAlpha) png_set_filler(state.png, 0xFF, PNG_FILLER_AFTER);
    return true;
}

bool runRead(State& state, BlockReducer& reducer, const ColourConversion* conversion) {
    if (setjmp(png_jmpbuf(state.png))) return false;
    png_read_update_info(state.png, state.info);
    // The row buffer holds width 32-bit pixels, so any other layout would overrun it.
    if (png_get_rowbytes(state.png, state.info) != png_size_t(state.width) * 4) {
        png_error(state.png, "unexpected row layout");
    }
    auto* row = reinterpret_cast<png_bytep>(state.row.data());
    if (!state.interlaced) {
        for (png_uint_32 y = 0; y < state.height; ++y) {
            png_read_row(state.png, row, nullptr);
            if (conversion) conversion->convert(state.row.data(), qsizetype(state.width));
            reducer.addRow(state.row.data());
        }
    } else {
        // Without libpng's interlace handling each pass comes as a small picture of its own.
        for (int pass = 0; pass < 7; ++pass) {
            const png_uint_32 columns = PNG_PASS_COLS(state.width, pass);
            const png_uint_32 rows = PNG_PASS_ROWS(state.height, pass);
            if (columns == 0 || rows == 0) continue;
            for (png_uint_32 passRow = 0; passRow < rows; ++passRow) {
                png_read_row(state.png, row, nullptr);
                if (conversion) conversion->convert(state.row.data(), qsizetype(columns));
                reducer.addPixels(int(PNG_ROW_FROM_PASS_ROW(passRow, pass)), state.row.data(),
                                  int(columns), int(PNG_COL_FROM_PASS_COL(0, pass)),
                                  1 << PNG_PASS_COL_SHIFT(pass));
            }
        }
    }
    // A file cut after its pixels still lacks its end.
    png_read_end(state.png, nullptr);
    return true;
}

}  // namespace

// If a libpng struct cannot be created, png or info stays null, and readHeader reports
// NeedsTooMuchMemory. The state lives behind a pointer, so the address given to readBytes stays
// valid.
PngPictureReader::PngPictureReader(QIODevice& device) : m_state(std::make_unique<State>()) {
    State& state = *m_state;
    state.device = &device;
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, raiseError, ignoreWarning);
    if (state.png) state.info = png_create_info_struct(state.png);
    if (state.png) png_set_read_fn(state.png, &state, readBytes);
}

PngPictureReader::~PngPictureReader() = default;

PictureProblem PngPictureReader::readHeader() {
    if (!m_state->png || !m_state->info) return PictureProblem::NeedsTooMuchMemory;
    return runHeader(*m_state) ? PictureProblem::None : PictureProblem::Damaged;
}

// The sides are clamped to kLargestSide, the largest int, so the conversion to int cannot
// overflow.
QSize PngPictureReader::size() const {
    return QSize(int(std::min<png_uint_32>(m_state->width, kLargestSide)),
                 int(std::min<png_uint_32>(m_state->height, kLargestSide)));
}

bool PngPictureReader::hasAlpha() const { return m_state->hasAlpha; }

bool PngPictureReader::interlaced() const { return m_state->interlaced; }

bool PngPictureReader::isGrey() const { return m_state->grey; }

int PngPictureReader::orientation() const { return m_state->orientation; }

QByteArray PngPictureReader::iccProfile() const { return m_state->iccProfile; }

// The estimate is linear in the width only, because libpng keeps just two rows at a time.
qint64 PngPictureReader::memoryNeeded() const {
    return std::max(kLibraryBytesAtLeast, qint64(m_state->width) * kLibraryBytesPerColumn);
}

// The row buffer is sized from the width that readHeader found, so readHeader must succeed first.
PictureProblem PngPictureReader::read(BlockReducer& reducer, const ColourConversion* conversion) {
    m_state->row.assign(m_state->width, 0);
    return runRead(*m_state, reducer, conversion) ? PictureProblem::None : PictureProblem::Damaged;
}

}  // namespace quillon
