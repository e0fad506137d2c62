#include "document/jpegpicturereader.h"

#include "document/blockreducer.h"
#include "document/colourconversion.h"
#include "document/picturedecoder.h"
#include "document/pictureorientation.h"

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <vector>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "rows are read as B, G, R, X bytes");

namespace quillon {

namespace {

// Rows asked of libjpeg at a time.
constexpr int kRowsPerRead = 16;
// libjpeg's own buffers beside the coefficients, per pixel of width and component, and at least.
constexpr qint64 kBufferBytesPerColumn = 160;
constexpr qint64 kBufferBytesAtLeast = qint64(4) * 1024 * 1024;
constexpr qint64 kLibraryMemorySlack = qint64(16) * 1024 * 1024;

}  // namespace

// Everything libjpeg's callbacks reach lives here, on the heap, so that a longjmp out of libjpeg
// skips no object of ours that needs destroying.
struct JpegPictureReader::State {
    ~State() {
        if (created) jpeg_destroy_decompress(&decompress);
    }

    jpeg_decompress_struct decompress{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    bool created = false;
    PictureProblem problem = PictureProblem::None;
    QIODevice* device = nullptr;
    std::array<JOCTET, 64 * 1024> buffer{};
    QByteArray exif;
    bool exifFound = false;
    // The chunks of an ICC profile, in their order; a profile is read whole or not at all.
    std::vector<QByteArray> iccChunks;
    qint64 iccBytes = 0;
    bool iccBroken = false;
    std::vector<JSAMPLE> rows;
};

namespace {

using State = JpegPictureReader::State;

State& stateOf(j_common_ptr info) { return *static_cast<State*>(info->client_data); }
State& stateOf(j_decompress_ptr info) { return *static_cast<State*>(info->client_data); }

[[noreturn]] void fail(State& state, PictureProblem problem) {
    if (state.problem == PictureProblem::None) state.problem = problem;
    std::longjmp(state.jump, 1);
}

void errorExit(j_common_ptr info) {
    switch (info->err->msg_code) {
        case JERR_IMAGE_TOO_BIG:
            fail(stateOf(info), PictureProblem::TooLarge);
        case JERR_NO_BACKING_STORE:
        case JERR_OUT_OF_MEMORY:
            fail(stateOf(info), PictureProblem::NeedsTooMuchMemory);
        case JERR_SOF_UNSUPPORTED:
            // Lossless coding: SOF3, and its differential and arithmetic-coded kinds.
            if ((info->err->msg_parm.i[0] & 0xF3) == 0xC3) {
                fail(stateOf(info), PictureProblem::Lossless);
            }
            fail(stateOf(info), PictureProblem::Damaged);
        default:
            fail(stateOf(info), PictureProblem::Damaged);
    }
}

// Warnings (level -1) that mean the pixels are not all there: the data stops early (whatever
// marker follows), or is damaged. Bytes between the last scan and the end marker, which some
// cameras write, damage nothing.
bool damages(const jpeg_error_mgr& errors) {
    switch (errors.msg_code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_MUST_RESYNC:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
            return true;
        case JWRN_EXTRANEOUS_DATA:
            return errors.msg_parm.i[1] != JPEG_EOI;
        default:
            return false;
    }
}

void emitMessage(j_common_ptr info, int level) {
    if (level < 0 && damages(*info->err)) fail(stateOf(info), PictureProblem::Damaged);
}

void outputMessage(j_common_ptr) {}

void watchScans(j_common_ptr info) {
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number >
                                     PictureDecoder::maximumJpegScans) {
        fail(stateOf(info), PictureProblem::Damaged);
    }
}

void initSource(j_decompress_ptr) {}

boolean fillInputBuffer(j_decompress_ptr info) {
    State& state = stateOf(info);
    qint64 count = state.device->read(reinterpret_cast<char*>(state.buffer.data()),
                                      qint64(state.buffer.size()));
    if (count <= 0) {
        // Ends the read as damaged (emitMessage); the end marker below only keeps libjpeg's
        // promise should that ever change.
        WARNMS(info, JWRN_JPEG_EOF);
        state.buffer[0] = 0xFF;
        state.buffer[1] = JPEG_EOI;
        count = 2;
    }
    state.source.next_input_byte = state.buffer.data();
    state.source.bytes_in_buffer = std::size_t(count);
    return TRUE;
}

void skipInputData(j_decompress_ptr info, long count) {
    State& state = stateOf(info);
    while (count > 0) {
        if (state.source.bytes_in_buffer == 0) fillInputBuffer(info);
        const auto step = std::min<std::size_t>(std::size_t(count), state.source.bytes_in_buffer);
        state.source.next_input_byte += step;
        state.source.bytes_in_buffer -= step;
        count -= long(step);
    }
}

void termSource(j_decompress_ptr) {}

JOCTET nextByte(j_decompress_ptr info) {
    State& state = stateOf(info);
    if (state.source.bytes_in_buffer == 0) fillInputBuffer(info);
    --state.source.bytes_in_buffer;
    return *state.source.next_input_byte++;
}

// The length of the content of the segment whose marker was just read.
long segmentLength(j_decompress_ptr info) {
    long length = long(nextByte(info)) << 8;
    length |= long(nextByte(info));
    if (length < 2) ERREXIT(info, JERR_BAD_LENGTH);
    return length - 2;
}

// APP1 segments: the first that holds EXIF data is kept for its orientation; the rest, and any
// other APP1 (XMP), are skipped, so that a file of many large segments costs no memory.
boolean readApp1(j_decompress_ptr info) {
    State& state = stateOf(info);
    const long length = segmentLength(info);
    if (state.exifFound) {
        skipInputData(info, length);
        return TRUE;
    }
    state.exif.clear();
    state.exif.reserve(length);
    for (long i = 0; i < length; ++i) state.exif.append(char(nextByte(info)));
    state.exifFound = state.exif.startsWith(QByteArrayView("Exif\0\0", 6));
    if (!state.exifFound) state.exif.clear();
    return TRUE;
}

constexpr QByteArrayView kIccTag("ICC_PROFILE\0", 12);

// APP2 segments: the chunks of an ICC profile ("ICC_PROFILE\0", the chunk's number from 1, the
// number of chunks, the data), kept up to the profile size the conversion reads. Chunks that
// disagree on their number, come twice or leave a gap spoil the profile; other APP2 segments
// (FlashPix) are skipped.
boolean readApp2(j_decompress_ptr info) {
    State& state = stateOf(info);
    long length = segmentLength(info);
    constexpr long kHeader = 14;
    if (state.iccBroken || length < kHeader) {
        skipInputData(info, length);
        return TRUE;
    }
    QByteArray header;
    for (long i = 0; i < kHeader; ++i) header.append(char(nextByte(info)));
    length -= kHeader;
    if (!header.startsWith(kIccTag)) {
        skipInputData(info, length);
        return TRUE;
    }
    const int number = quint8(header[12]);
    const int count = quint8(header[13]);
    if (state.iccChunks.empty()) state.iccChunks.resize(std::size_t(count));
    state.iccBytes += length;
    if (number < 1 || number > count || std::size_t(count) != state.iccChunks.size() ||
        !state.iccChunks[std::size_t(number - 1)].isNull() ||
        state.iccBytes > ColourConversion::maximumProfileSize) {
        state.iccBroken = true;
        state.iccChunks.clear();
        skipInputData(info, length);
        return TRUE;
    }
    QByteArray& chunk = state.iccChunks[std::size_t(number - 1)];
    chunk = QByteArray(length, Qt::Uninitialized);
    for (long i = 0; i < length; ++i) chunk[qsizetype(i)] = char(nextByte(info));
    return TRUE;
}

bool runHeader(State& state) {
    if (setjmp(state.jump)) return false;
    jpeg_create_decompress(&state.decompress);
    state.created = true;
    state.decompress.src = &state.source;
    state.decompress.progress = &state.progress;
    jpeg_set_marker_processor(&state.decompress, JPEG_APP0 + 1, readApp1);
    jpeg_set_marker_processor(&state.decompress, JPEG_APP0 + 2, readApp2);
    // The header allocates tables only; the limit for the decode is set once its size is known.
    state.decompress.mem->max_memory_to_use = 16L * 1024 * 1024;
    // Tables without an image are no picture.
    if (jpeg_read_header(&state.decompress, TRUE) != JPEG_HEADER_OK) {
        fail(state, PictureProblem::Damaged);
    }
    // Arithmetic coding, which hardly any program writes or reads, lets a few bytes stand for
    // hundreds of megapixels that each cost the decoder dearly, and its decoder meets the end
    // of the data without a warning, filling the rest with zeros.
    if (state.decompress.arith_code) fail(state, PictureProblem::Unsupported);
    return true;
}

bool runScale(State& state, unsigned denominator) {
    if (setjmp(state.jump)) return false;
    state.decompress.scale_num = 1;
    state.decompress.scale_denom = denominator;
    state.decompress.out_color_space = state.decompress.jpeg_color_space == JCS_CMYK ||
                                               state.decompress.jpeg_color_space == JCS_YCCK
                                           ? JCS_CMYK
                                           : JCS_EXT_BGRX;
    jpeg_calc_output_dimensions(&state.decompress);
    return true;
}

// Adobe's CMYK, stored inverted, as the pictures that carry it expect to be read, when no
// profile tells its colours.
void cmykToRgb(JSAMPLE* row, JDIMENSION width) {
    auto* pixels = reinterpret_cast<quint32*>(row);
    for (JDIMENSION x = 0; x < width; ++x) {
        const JSAMPLE* cmyk = row + 4 * x;
        const int k = cmyk[3];
        pixels[x] = qRgb(cmyk[0] * k / 255, cmyk[1] * k / 255, cmyk[2] * k / 255);
    }
}

bool runRead(State& state, BlockReducer& reducer, const ColourConversion* conversion) {
    if (setjmp(state.jump)) return false;
    jpeg_decompress_struct& decompress = state.decompress;
    jpeg_start_decompress(&decompress);
    const JDIMENSION width = decompress.output_width;
    if (decompress.output_components != 4) fail(state, PictureProblem::Damaged);
    JSAMPROW rows[kRowsPerRead];
    for (int i = 0; i < kRowsPerRead; ++i) rows[i] = state.rows.data() + std::size_t(i) * width * 4;
    while (decompress.output_scanline < decompress.output_height) {
        const JDIMENSION count = jpeg_read_scanlines(&decompress, rows, kRowsPerRead);
        if (count == 0) fail(state, PictureProblem::Damaged);
        for (JDIMENSION i = 0; i < count; ++i) {
            auto* pixels = reinterpret_cast<quint32*>(rows[i]);
            if (decompress.out_color_space == JCS_CMYK) {
                if (conversion) {
                    conversion->convertInvertedCmyk(pixels, width);
                } else {
                    cmykToRgb(rows[i], width);
                }
            } else if (conversion) {
                conversion->convert(pixels, width);
            }
            reducer.addRow(pixels);
        }
    }
    jpeg_finish_decompress(&decompress);
    return true;
}

}  // namespace

JpegPictureReader::JpegPictureReader(QIODevice& device) : m_state(std::make_unique<State>()) {
    State& state = *m_state;
    state.device = &device;
    state.decompress.err = jpeg_std_error(&state.errors);
    state.errors.error_exit = errorExit;
    state.errors.emit_message = emitMessage;
    state.errors.output_message = outputMessage;
    state.decompress.client_data = &state;
    state.source.init_source = initSource;
    state.source.fill_input_buffer = fillInputBuffer;
    state.source.skip_input_data = skipInputData;
    state.source.resync_to_restart = jpeg_resync_to_restart;
    state.source.term_source = termSource;
    state.progress.progress_monitor = watchScans;
}

JpegPictureReader::~JpegPictureReader() = default;

PictureProblem JpegPictureReader::readHeader() {
    return runHeader(*m_state) ? PictureProblem::None : m_state->problem;
}

QSize JpegPictureReader::size() const {
    return QSize(int(m_state->decompress.image_width), int(m_state->decompress.image_height));
}

int JpegPictureReader::orientation() const { return exifOrientation(m_state->exif); }

bool JpegPictureReader::isGrey() const {
    return m_state->decompress.jpeg_color_space == JCS_GRAYSCALE;
}

bool JpegPictureReader::isCmyk() const {
    return m_state->decompress.jpeg_color_space == JCS_CMYK ||
           m_state->decompress.jpeg_color_space == JCS_YCCK;
}

QByteArray JpegPictureReader::iccProfile() const {
    QByteArray profile;
    for (const QByteArray& chunk : m_state->iccChunks) {
        if (chunk.isNull()) return QByteArray();
        profile += chunk;
    }
    return profile;
}

QSize JpegPictureReader::scaleTo(QSize target) {
    const QSize full = size();
    unsigned denominator = 8;
    // libjpeg rounds reduced sides up.
    const auto reduced = [&](int side, unsigned by) { return (qint64(side) + by - 1) / by; };
    while (denominator > 1 && (reduced(full.width(), denominator) < target.width() ||
                               reduced(full.height(), denominator) < target.height())) {
        denominator /= 2;
    }
    if (!runScale(*m_state, denominator)) return QSize();
    const jpeg_decompress_struct& decompress = m_state->decompress;
    // What the decoder reserved for this decode, with room for libjpeg's small tables: a
    // picture that needs more than its header promised fails instead of allocating it.
    decompress.mem->max_memory_to_use = long(memoryNeeded() + kLibraryMemorySlack);
    return QSize(int(decompress.output_width), int(decompress.output_height));
}

qint64 JpegPictureReader::memoryNeeded() const {
    const jpeg_decompress_struct& decompress = m_state->decompress;
    qint64 bytes =
        std::max(kBufferBytesAtLeast, qint64(decompress.image_width) * decompress.num_components *
                                          kBufferBytesPerColumn);
    bytes += qint64(decompress.output_width) * 4 * kRowsPerRead;
    if (jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&decompress))) {
        for (int c = 0; c < decompress.num_components; ++c) {
            const jpeg_component_info& component = decompress.comp_info[c];
            const auto roundUp = [](qint64 value, qint64 step) {
                return (value + step - 1) / step * step;
            };
            bytes += roundUp(component.width_in_blocks, component.h_samp_factor) *
                     roundUp(component.height_in_blocks, component.v_samp_factor) *
                     qint64(sizeof(JBLOCK));
        }
    }
    return bytes;
}

PictureProblem JpegPictureReader::read(BlockReducer& reducer, const ColourConversion* conversion) {
    m_state->rows.assign(std::size_t(m_state->decompress.output_width) * 4 * kRowsPerRead, 0);
    return runRead(*m_state, reducer, conversion) ? PictureProblem::None : m_state->problem;
}

}  // namespace quillon
