#include "document/pictureencoder.h"

#include "base/parallelfor.h"
#include "base/programmererror.h"
#include "document/colourconversion.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QIODevice>
#include <QRgb>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// The C headers of the codecs stay in this file: no type of theirs reaches a header of ours.
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace quillon {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("PictureEncoder", text); }

Error encodingFailure(const QString& detail) {
    return Error{QString(), tr("The picture could not be encoded: %1").arg(detail)};
}

// The formats whose pixels the encoders read as they are; anything else is converted once.
QImage premultipliedPixels(const QImage& image) {
    if (image.format() == QImage::Format_ARGB32_Premultiplied ||
        image.format() == QImage::Format_RGB32) {
        return image;
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Pixels per inch as every format can hold them.
qint64 storableResolution(qint64 resolution) { return std::clamp<qint64>(resolution, 1, 65535); }

const QRgb* rowOf(const QImage& image, int y) {
    return reinterpret_cast<const QRgb*>(image.constScanLine(y));
}

bool rowIsOpaque(const QRgb* pixels, int width) {
    return std::all_of(pixels, pixels + width, [](QRgb p) { return qAlpha(p) == 255; });
}

bool hasTransparency(const QImage& image) {
    if (!image.hasAlphaChannel()) return false;
    for (int y = 0; y < image.height(); ++y) {
        if (!rowIsOpaque(rowOf(image, y), image.width())) return true;
    }
    return false;
}

// One row of premultiplied pixels as straight RGB or RGBA bytes.
void writeStraightRow(const QRgb* pixels, int width, bool withAlpha, uchar* out) {
    for (int x = 0; x < width; ++x) {
        const QRgb p = withAlpha ? qUnpremultiply(pixels[x]) : pixels[x];
        *out++ = uchar(qRed(p));
        *out++ = uchar(qGreen(p));
        *out++ = uchar(qBlue(p));
        if (withAlpha) *out++ = uchar(qAlpha(p));
    }
}

// ---- EXIF segment -------------------------------------------------------------------------

enum TiffType : quint16 { Ascii = 2, Short = 3, Long = 4, Rational = 5, Undefined = 7 };

struct IfdEntry {
    quint16 tag;
    quint16 type;
    quint32 count;
    QByteArray value;  // little-endian, count items of the type
};

void appendLe16(QByteArray& out, quint16 value) {
    const quint16 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), 2);
}

void appendLe32(QByteArray& out, quint32 value) {
    const quint32 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), 4);
}

QByteArray le16(quint16 value) {
    QByteArray out;
    appendLe16(out, value);
    return out;
}

QByteArray le32(quint32 value) {
    QByteArray out;
    appendLe32(out, value);
    return out;
}

QByteArray rational(quint32 numerator, quint32 denominator) {
    return le32(numerator) + le32(denominator);
}

IfdEntry asciiEntry(quint16 tag, const QString& text) {
    const QByteArray value = text.toLatin1() + '\0';
    return {tag, Ascii, quint32(value.size()), value};
}

quint32 ifdSize(const std::vector<IfdEntry>& entries) {
    return 2 + 12 * quint32(entries.size()) + 4;
}

// Writes an IFD at the end of tiff (whose offsets count from its start); values longer than
// four bytes go to data, which will follow at dataOffset.
void appendIfd(QByteArray& tiff, const std::vector<IfdEntry>& entries, quint32 dataOffset,
               QByteArray& data) {
    appendLe16(tiff, quint16(entries.size()));
    for (const IfdEntry& entry : entries) {
        appendLe16(tiff, entry.tag);
        appendLe16(tiff, entry.type);
        appendLe32(tiff, entry.count);
        if (entry.value.size() <= 4) {
            tiff.append(entry.value.leftJustified(4, '\0'));
        } else {
            appendLe32(tiff, dataOffset + quint32(data.size()));
            data.append(entry.value);
            if (data.size() % 2 != 0) data.append('\0');  // values start on word boundaries
        }
    }
    appendLe32(tiff, 0);  // no further IFD
}

// The APP1 payload: the resolution and the credit texts in IFD0, the user comment in the EXIF
// IFD.
QByteArray exifSegment(const PictureMetadata& metadata, quint32 resolution) {
    QByteArray comment("ASCII\0\0\0", 8);
    comment.append(metadata.description.toLatin1());
    const std::vector<IfdEntry> exif = {
        {0x9000, Undefined, 4, QByteArray("0230")},  // EXIF version
        {0x9286, Undefined, quint32(comment.size()), comment},
        {0xA001, Short, 1, le16(1)},  // sRGB
    };
    std::vector<IfdEntry> ifd0 = {
        asciiEntry(0x010E, metadata.description),  // ImageDescription
        {0x011A, Rational, 1, rational(resolution, 1)},
        {0x011B, Rational, 1, rational(resolution, 1)},
        {0x0128, Short, 1, le16(2)},            // inches
        asciiEntry(0x0131, metadata.software),  // Software
        {0x8769, Long, 1, QByteArray()},        // where the EXIF IFD lies, set below
    };
    const quint32 ifd0Offset = 8;
    const quint32 exifOffset = ifd0Offset + ifdSize(ifd0);
    const quint32 dataOffset = exifOffset + ifdSize(exif);
    ifd0.back().value = le32(exifOffset);

    QByteArray tiff("II", 2);
    appendLe16(tiff, 42);
    appendLe32(tiff, ifd0Offset);
    QByteArray data;
    appendIfd(tiff, ifd0, dataOffset, data);
    appendIfd(tiff, exif, dataOffset, data);
    QByteArray segment("Exif\0\0", 6);
    segment.append(tiff).append(data);
    return segment;  // libjpeg refuses it when longer than one marker segment holds
}

// ---- JPEG -----------------------------------------------------------------------------------

// On little-endian machines the bytes of an ARGB32 pixel are B, G, R, A; libjpeg-turbo reads
// them as they lie, ignoring the fourth byte.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE kArgb32ColorSpace = JCS_EXT_BGRX;
#else
constexpr J_COLOR_SPACE kArgb32ColorSpace = JCS_EXT_XRGB;
#endif

constexpr std::size_t kJpegOutputChunk = std::size_t(1) << 18;
// Rows of one MCU (minimum coded unit) at 4:2:0, and of one call to jpeg_write_scanlines.
constexpr int kMcuRows = 16;

struct JpegSettings {
    int width = 0;
    int height = 0;  // of the whole picture
    int quality = 0;
    quint16 density = 0;
    QRgb background = 0;
    QByteArray exif;
};

// Everything one compressor holds, outside the function that may be jumped back into.
struct JpegJob {
    explicit JpegJob(int width) : composited(std::size_t(kMcuRows) * std::size_t(width)) {
        std::memset(&cinfo, 0, sizeof cinfo);
        cinfo.err = jpeg_std_error(&errorManager);
        errorManager.error_exit = errorExit;
        errorManager.output_message = [](j_common_ptr) {};  // warnings are of no use here
        cinfo.client_data = this;
    }
    ~JpegJob() { jpeg_destroy_compress(&cinfo); }  // a no-op on a compressor never created
    JpegJob(const JpegJob&) = delete;
    JpegJob& operator=(const JpegJob&) = delete;

    static JpegJob& of(j_common_ptr cinfo) { return *static_cast<JpegJob*>(cinfo->client_data); }
    static JpegJob& of(j_compress_ptr cinfo) { return *static_cast<JpegJob*>(cinfo->client_data); }

    // libjpeg's own error exit ends the process; this one jumps back into compressSegment.
    [[noreturn]] static void errorExit(j_common_ptr cinfo) {
        JpegJob& job = of(cinfo);
        cinfo->err->format_message(cinfo, job.message);
        std::longjmp(job.jump, 1);
    }

    jpeg_compress_struct cinfo;
    jpeg_error_mgr errorManager{};
    jpeg_destination_mgr destination{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    std::vector<JOCTET> chunk = std::vector<JOCTET>(kJpegOutputChunk);
    std::vector<QRgb> composited;  // kMcuRows rows
    QByteArray output;
};

void jpegInitDestination(j_compress_ptr cinfo) {
    JpegJob& job = JpegJob::of(cinfo);
    job.destination.next_output_byte = job.chunk.data();
    job.destination.free_in_buffer = job.chunk.size();
}

// Moves the used part of the chunk to the output; a failed allocation becomes a library error.
void jpegFlushChunk(j_compress_ptr cinfo) {
    JpegJob& job = JpegJob::of(cinfo);
    const std::size_t used = job.chunk.size() - job.destination.free_in_buffer;
    bool appended = true;
    try {
        job.output.append(reinterpret_cast<const char*>(job.chunk.data()), qsizetype(used));
    } catch (const std::bad_alloc&) {
        appended = false;
    }
    if (!appended) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
}

// Called with the chunk full (free_in_buffer is then meaningless and taken as 0).
boolean jpegEmptyDestination(j_compress_ptr cinfo) {
    JpegJob::of(cinfo).destination.free_in_buffer = 0;
    jpegFlushChunk(cinfo);
    jpegInitDestination(cinfo);
    return TRUE;
}

// Lays a row of premultiplied pixels over the opaque background: c + background x (1 - alpha).
void compositeRow(const QRgb* pixels, int width, QRgb background, QRgb* out) {
    for (int x = 0; x < width; ++x) {
        const QRgb p = pixels[x];
        const int cover = 255 - qAlpha(p);
        const auto over = [cover](int colour, int under) {
            return std::min(255, colour + (under * cover + 127) / 255);
        };
        out[x] = qRgb(over(qRed(p), qRed(background)), over(qGreen(p), qGreen(background)),
                      over(qBlue(p), qBlue(background)));
    }
}

// Encodes consecutive rows of the picture as a JPEG of their own, with a restart marker after
// every MCU row; the first segment of the picture carries the JFIF and EXIF headers. Every
// libjpeg call that may end in JpegJob::errorExit runs in here, and nothing in here needs
// destroying when it jumps back: all state lives in job.
bool compressSegment(JpegJob& job, const JpegSettings& settings, const QRgb* const* rows,
                     int rowCount, bool first) {
    if (setjmp(job.jump)) return false;

    jpeg_create_compress(&job.cinfo);
    job.destination.init_destination = jpegInitDestination;
    job.destination.empty_output_buffer = jpegEmptyDestination;
    job.destination.term_destination = jpegFlushChunk;
    job.cinfo.dest = &job.destination;

    job.cinfo.image_width = JDIMENSION(settings.width);
    job.cinfo.image_height = JDIMENSION(rowCount);
    job.cinfo.input_components = 4;
    job.cinfo.in_color_space = kArgb32ColorSpace;
    jpeg_set_defaults(&job.cinfo);  // YCbCr 4:2:0, standard Huffman tables
    jpeg_set_quality(&job.cinfo, settings.quality, TRUE);
    job.cinfo.restart_in_rows = 1;
    job.cinfo.write_JFIF_header = first ? TRUE : FALSE;
    job.cinfo.density_unit = 1;  // dots per inch
    job.cinfo.X_density = settings.density;
    job.cinfo.Y_density = settings.density;
    jpeg_start_compress(&job.cinfo, TRUE);
    if (first) {
        jpeg_write_marker(&job.cinfo, JPEG_APP0 + 1,
                          reinterpret_cast<const JOCTET*>(settings.exif.constData()),
                          unsigned(settings.exif.size()));
    }

    JSAMPROW batch[kMcuRows];
    for (int y = 0; y < rowCount; y += kMcuRows) {
        const int count = std::min(kMcuRows, rowCount - y);
        for (int k = 0; k < count; ++k) {
            const QRgb* pixels = rows[y + k];
            if (rowIsOpaque(pixels, settings.width)) {
                batch[k] = reinterpret_cast<JSAMPROW>(const_cast<QRgb*>(pixels));
            } else {
                QRgb* out = job.composited.data() + std::size_t(k) * std::size_t(settings.width);
                compositeRow(pixels, settings.width, settings.background, out);
                batch[k] = reinterpret_cast<JSAMPROW>(out);
            }
        }
        jpeg_write_scanlines(&job.cinfo, batch, JDIMENSION(count));
    }
    jpeg_finish_compress(&job.cinfo);
    return true;
}

quint16 bigEndian16(const QByteArray& bytes, qsizetype at) {
    return quint16((uchar(bytes[at]) << 8) | uchar(bytes[at + 1]));
}

// Where the entropy-coded data of a segment starts (after its scan header) and where the height
// of its frame header lies.
struct SegmentLayout {
    qsizetype scanData = 0;
    qsizetype frameHeight = 0;
};

SegmentLayout layoutOf(const QByteArray& jpeg) {
    SegmentLayout layout;
    qsizetype at = 2;  // after the start of image
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        const uchar marker = uchar(jpeg[at + 1]);
        const qsizetype next = at + 2 + bigEndian16(jpeg, at + 2);
        if (marker == 0xC0) layout.frameHeight = at + 5;
        if (marker == 0xDA) {
            layout.scanData = next;
            break;
        }
        at = next;
    }
    if (layout.scanData == 0 || layout.frameHeight == 0 || !jpeg.endsWith("\xFF\xD9")) {
        throw ProgrammerError("libjpeg wrote a JPEG of an unexpected layout");
    }
    return layout;
}

// Appends a segment's entropy-coded data to the picture's stream. Its restart intervals are one
// MCU row each, so the segment starting at MCU row mcuRow joins the stream behind the restart
// marker that would precede that row in one long encoding, and its own markers, numbered from
// RST0, shift by mcuRow (modulo 8). The first segment brings the headers, its frame height
// replaced by the picture's.
void appendSegment(QByteArray& stream, const QByteArray& segment, int mcuRow, int pictureHeight) {
    const SegmentLayout layout = layoutOf(segment);
    if (mcuRow == 0) {
        const qsizetype header = stream.size();
        stream.append(segment.constData(), layout.scanData);
        stream[header + layout.frameHeight] = char(pictureHeight >> 8);
        stream[header + layout.frameHeight + 1] = char(pictureHeight & 0xFF);
    } else {
        stream.append(char(0xFF)).append(char(0xD0 + (mcuRow - 1) % 8));
    }
    const qsizetype from = stream.size();
    stream.append(segment.constData() + layout.scanData, segment.size() - layout.scanData - 2);
    // Inside entropy-coded data a 0xFF is followed by a stuffed 0x00 or begins a marker.
    char* data = stream.data();
    for (qsizetype i = from; i + 1 < stream.size(); ++i) {
        const uchar next = uchar(data[i + 1]);
        if (uchar(data[i]) == 0xFF && next >= 0xD0 && next <= 0xD7) {
            data[i + 1] = char(0xD0 + (next - 0xD0 + mcuRow) % 8);
            ++i;
        }
    }
}

// Encodes rowCount rows (whole MCU rows, but at the picture's end) starting at picture row top
// (a multiple of the MCU height) as up to threadCount segments at once, appended to stream in
// order. The stream is the same whatever the number of segments.
Status encodeRows(const JpegSettings& settings, const std::vector<const QRgb*>& rows, int rowCount,
                  int top, int threadCount, QByteArray& stream) {
    const int mcuRows = (rowCount + kMcuRows - 1) / kMcuRows;
    const int count = std::clamp(threadCount, 1, mcuRows);
    std::vector<int> starts;
    for (int i = 0; i < count; ++i) starts.push_back(kMcuRows * (mcuRows * i / count));
    starts.push_back(rowCount);

    std::vector<std::unique_ptr<JpegJob>> jobs;
    for (int i = 0; i < count; ++i) jobs.push_back(std::make_unique<JpegJob>(settings.width));
    std::vector<char> done(std::size_t(count), 0);
    parallelFor(std::size_t(count), count, [&](std::size_t k) {
        done[k] = compressSegment(*jobs[k], settings, rows.data() + starts[k],
                                  starts[k + 1] - starts[k], top + starts[k] == 0);
    });

    for (int i = 0; i < count; ++i) {
        const JpegJob& job = *jobs[std::size_t(i)];
        if (!done[std::size_t(i)]) return encodingFailure(QString::fromUtf8(job.message));
        appendSegment(stream, job.output, (top + starts[std::size_t(i)]) / kMcuRows,
                      settings.height);
    }
    return {};
}

// ---- Rows from bands ----------------------------------------------------------------------

// Hands the rows of the picture from the top to take(first, rows, count), a band at a time, each
// band in a format the encoders read; answers the failure when a band cannot be had or take
// fails (take answers false and leaves its message in failure).
template <class Take>
Status forEachBand(QSize size, const PictureBandSource& bands, Take&& take) {
    int y = 0;
    std::vector<const QRgb*> rows;
    while (y < size.height()) {
        std::vector<QImage> batch = bands(y);
        if (batch.empty()) return encodingFailure(tr("the picture could not be drawn"));
        for (QImage& band : batch) {
            if (band.isNull()) return encodingFailure(tr("the picture could not be drawn"));
            if (band.width() != size.width()) {
                throw ProgrammerError("a picture band has not the picture's width");
            }
            band = premultipliedPixels(band);
            rows.clear();
            for (int r = 0; r < band.height() && y + int(rows.size()) < size.height(); ++r) {
                rows.push_back(rowOf(band, r));
            }
            if (rows.empty()) continue;
            Status taken = take(y, rows.data(), int(rows.size()));
            if (!taken.ok()) return taken;
            y += int(rows.size());
        }
    }
    return {};
}

Error writeFailure(const QIODevice& out) {
    return Error{QString(), tr("The picture could not be written: %1").arg(out.errorString())};
}

// ---- PNG ------------------------------------------------------------------------------------

struct PngJob {
    explicit PngJob(QIODevice& device) : out(device) {}
    ~PngJob() { png_destroy_write_struct(&png, &info); }  // accepts null pointers
    PngJob(const PngJob&) = delete;
    PngJob& operator=(const PngJob&) = delete;

    QIODevice& out;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_byte> row;
    bool withAlpha = false;
    bool writeFailed = false;
    char message[256] = {};
};

[[noreturn]] void pngError(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", message);
    png_longjmp(png, 1);
}

void pngIgnoreWarning(png_structp, png_const_charp) {}

void pngWrite(png_structp png, png_bytep data, size_t length) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (job->out.write(reinterpret_cast<const char*>(data), qint64(length)) != qint64(length)) {
        job->writeFailed = true;
        png_error(png, "write failed");
    }
}

void pngFlush(png_structp) {}

// Every libpng call that may jump back runs in one of the three functions below, each with its
// own setjmp and nothing to destroy in between: all state lives in job.
bool startPng(PngJob& job, QSize size, png_uint_32 pixelsPerMetre, const QByteArray& software) {
    if (setjmp(png_jmpbuf(job.png))) return false;

    png_set_write_fn(job.png, &job, pngWrite, pngFlush);
    png_set_IHDR(job.png, job.info, png_uint_32(size.width()), png_uint_32(size.height()), 8,
                 job.withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(job.png, job.info, pixelsPerMetre, pixelsPerMetre, PNG_RESOLUTION_METER);
    // The colours are sRGB; the gAMA and cHRM chunks say as much to readers that know no sRGB.
    png_set_sRGB_gAMA_and_cHRM(job.png, job.info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_text text{};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<png_charp>("Software");
    text.text = const_cast<png_charp>(software.constData());
    text.text_length = std::size_t(software.size());
    png_set_text(job.png, job.info, &text, 1);
    // A mosaic is mostly photographs, which deflate barely better at the default level 6 with
    // every filter tried on every row (about 4 % smaller) but three times slower: 6 s for
    // 6400 x 4800 pixels.
    png_set_compression_level(job.png, 3);
    png_set_filter(job.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(job.png, job.info);
    return true;
}

bool writePngRows(PngJob& job, int width, const QRgb* const* rows, int count) {
    if (setjmp(png_jmpbuf(job.png))) return false;
    for (int r = 0; r < count; ++r) {
        writeStraightRow(rows[r], width, job.withAlpha, job.row.data());
        png_write_row(job.png, job.row.data());
    }
    return true;
}

bool finishPng(PngJob& job) {
    if (setjmp(png_jmpbuf(job.png))) return false;
    png_write_end(job.png, job.info);
    return true;
}

Error pngFailure(const PngJob& job) {
    return job.writeFailed ? writeFailure(job.out)
                           : encodingFailure(QString::fromUtf8(job.message));
}

// ---- TIFF -----------------------------------------------------------------------------------

// A seekable device for libtiff, which keeps the first error it reports.
struct TiffJob {
    explicit TiffJob(QIODevice& device) : out(device) {}
    ~TiffJob() { close(); }
    TiffJob(const TiffJob&) = delete;
    TiffJob& operator=(const TiffJob&) = delete;

    // Frees libtiff's state, which writes whatever is still pending.
    void close() {
        if (tiff) TIFFCleanup(tiff);
        tiff = nullptr;
    }

    QIODevice& out;
    const qint64 start = out.pos();
    TIFF* tiff = nullptr;
    bool writeFailed = false;
    char message[512] = {};
};

TiffJob& tiffJobOf(thandle_t handle) { return *static_cast<TiffJob*>(handle); }

int tiffError(TIFF*, void* user, const char* module, const char* format, va_list arguments) {
    auto* job = static_cast<TiffJob*>(user);
    if (job->message[0] == '\0') {
        char text[384];
        std::vsnprintf(text, sizeof text, format, arguments);
        std::snprintf(job->message, sizeof job->message, "%.100s: %s", module ? module : "TIFF",
                      text);
    }
    return 1;  // handled: libtiff's process-wide handler stays silent
}

int tiffIgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

tmsize_t tiffRead(thandle_t handle, void* buffer, tmsize_t size) {
    TiffJob& job = tiffJobOf(handle);
    if (!job.out.isReadable()) return 0;
    return tmsize_t(job.out.read(static_cast<char*>(buffer), qint64(size)));
}

tmsize_t tiffWrite(thandle_t handle, void* buffer, tmsize_t size) {
    TiffJob& job = tiffJobOf(handle);
    const qint64 written = job.out.write(static_cast<const char*>(buffer), qint64(size));
    if (written != qint64(size)) {
        job.writeFailed = true;
        return 0;  // a short write: libtiff reports it
    }
    return size;
}

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
    TiffJob& job = tiffJobOf(handle);
    const qint64 base = whence == SEEK_CUR   ? job.out.pos()
                        : whence == SEEK_END ? job.out.size()
                                             : job.start;
    if (!job.out.seek(base + qint64(offset))) return toff_t(-1);
    return toff_t(job.out.pos() - job.start);
}

int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t handle) {
    TiffJob& job = tiffJobOf(handle);
    return toff_t(job.out.size() - job.start);
}
int tiffMap(thandle_t, void**, toff_t*) { return 0; }
void tiffUnmap(thandle_t, void*, toff_t) {}

bool startTiff(TiffJob& job, QSize size, bool withAlpha, const PictureMetadata& metadata,
               unsigned compressionCode) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return false;
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffError, &job);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffIgnoreWarning, &job);
    job.tiff = TIFFClientOpenExt("picture", "w", &job, tiffRead, tiffWrite, tiffSeek, tiffClose,
                                 tiffSize, tiffMap, tiffUnmap, options);
    TIFFOpenOptionsFree(options);
    if (!job.tiff) return false;

    TIFF* tiff = job.tiff;
    const quint16 samples = withAlpha ? 4 : 3;
    const quint16 extraSample = EXTRASAMPLE_UNASSALPHA;
    const QByteArray software = metadata.software.toLatin1();
    const QByteArray description = metadata.description.toLatin1();
    const qint64 resolution = storableResolution(metadata.resolution);
    // TIFF has no word for sRGB but its profile.
    const QByteArray profile = ColourConversion::srgbProfile();
    const std::size_t rowBytes = std::size_t(size.width()) * samples;
    // Strips of about 256 KiB.
    const quint32 rowsPerStrip =
        quint32(std::max<std::size_t>(1, (std::size_t(1) << 18) / rowBytes));
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, quint32(size.width())) &&
              TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, quint32(size.height())) &&
              TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) &&
              TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples) &&
              TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(tiff, TIFFTAG_COMPRESSION, compressionCode) &&
              TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) &&
              TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(resolution)) &&
              TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(resolution)) &&
              TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
              TIFFSetField(tiff, TIFFTAG_SOFTWARE, software.constData()) &&
              TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, description.constData()) &&
              TIFFSetField(tiff, TIFFTAG_ICCPROFILE, quint32(profile.size()), profile.constData());
    if (ok && withAlpha) ok = TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extraSample);
    // Differencing neighbours first makes LZW shrink photographs about twice as well.
    if (ok && compressionCode == COMPRESSION_LZW) {
        ok = TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    }
    return ok;
}

Error tiffFailure(const TiffJob& job) {
    if (job.writeFailed) return writeFailure(job.out);
    return encodingFailure(job.message[0] ? QString::fromUtf8(job.message) : tr("out of memory"));
}

// A single picture as one band.
PictureBandSource wholePicture(const QImage& pixels) {
    return
        [&pixels](int y) { return y == 0 ? std::vector<QImage>{pixels} : std::vector<QImage>(); };
}

// Writes into a buffer, which answers the bytes.
template <class Write>
Result<QByteArray> inMemory(Write&& write) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    Status written = write(static_cast<QIODevice&>(buffer));
    buffer.close();
    if (!written.ok()) return written.error();
    return bytes;
}

}  // namespace

int PictureEncoder::jpegQualityPercent(double quality) {
    const double percent = quality * 100.0;
    if (!(percent > 0.0)) return 0;
    if (percent >= 100.0) return 100;
    return int(percent);
}

Status PictureEncoder::writeJpeg(QIODevice& out, QSize size, const PictureBandSource& bands,
                                 int qualityPercent, const QColor& background,
                                 const PictureMetadata& metadata, int threadCount) {
    if (size.isEmpty() || size.width() > JPEG_MAX_DIMENSION || size.height() > JPEG_MAX_DIMENSION) {
        return encodingFailure(
            tr("a JPEG picture cannot be %1 x %2 pixels").arg(size.width()).arg(size.height()));
    }
    JpegSettings settings;
    settings.width = size.width();
    settings.height = size.height();
    settings.quality = std::clamp(qualityPercent, 0, 100);
    settings.density = quint16(storableResolution(metadata.resolution));
    settings.background = background.toRgb().rgb();  // alpha taken as 1
    settings.exif = exifSegment(metadata, settings.density);

    // What is encoded goes out at once; the stream holds only the last batch's bytes.
    QByteArray stream;
    const auto flush = [&]() -> Status {
        if (out.write(stream) != stream.size()) return writeFailure(out);
        stream.clear();
        return {};
    };
    // The rows of an MCU row that the last bands began but did not finish, copied.
    QImage carried;
    int fetched = 0;
    int encoded = 0;
    while (encoded < settings.height) {
        std::vector<QImage> batch = bands(fetched);
        std::vector<const QRgb*> rows;
        for (int y = 0; y < carried.height(); ++y) rows.push_back(rowOf(carried, y));
        if (batch.empty()) return encodingFailure(tr("the picture could not be drawn"));
        for (QImage& band : batch) {
            if (band.isNull()) return encodingFailure(tr("the picture could not be drawn"));
            if (band.width() != settings.width) {
                throw ProgrammerError("a picture band has not the picture's width");
            }
            band = premultipliedPixels(band);
            for (int y = 0; y < band.height() && fetched < settings.height; ++y, ++fetched) {
                rows.push_back(rowOf(band, y));
            }
        }
        const int rowCount = int(rows.size());
        const int ready = fetched == settings.height ? rowCount : rowCount / kMcuRows * kMcuRows;
        if (ready > 0) {
            const Status written = encodeRows(settings, rows, ready, encoded, threadCount, stream);
            if (!written.ok()) return written.error();
            if (Status sent = flush(); !sent.ok()) return sent;
        }
        QImage rest(settings.width, rowCount - ready, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < rest.height(); ++y) {
            std::memcpy(rest.scanLine(y), rows[std::size_t(ready + y)],
                        std::size_t(settings.width) * sizeof(QRgb));
        }
        carried = rest;
        encoded += ready;
    }
    stream.append("\xFF\xD9", 2);  // end of image
    return flush();
}

Result<QByteArray> PictureEncoder::encodeJpeg(QSize size, const PictureBandSource& bands,
                                              int qualityPercent, const QColor& background,
                                              const PictureMetadata& metadata, int threadCount) {
    return inMemory([&](QIODevice& out) {
        return writeJpeg(out, size, bands, qualityPercent, background, metadata, threadCount);
    });
}

Result<QByteArray> PictureEncoder::encodeJpeg(const QImage& image, int qualityPercent,
                                              const QColor& background,
                                              const PictureMetadata& metadata, int threadCount) {
    const QImage pixels = premultipliedPixels(image);
    return encodeJpeg(pixels.size(), wholePicture(pixels), qualityPercent, background, metadata,
                      threadCount);
}

Status PictureEncoder::writePng(QIODevice& out, QSize size, const PictureBandSource& bands,
                                bool withAlpha, const PictureMetadata& metadata) {
    if (size.isEmpty()) return encodingFailure(tr("the picture is empty"));
    const QByteArray software = metadata.software.toLatin1();
    const auto pixelsPerMetre =
        png_uint_32(std::llround(double(storableResolution(metadata.resolution)) / 0.0254));

    PngJob job(out);
    job.withAlpha = withAlpha;
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, pngError, pngIgnoreWarning);
    if (job.png) job.info = png_create_info_struct(job.png);
    if (!job.info) return encodingFailure(tr("out of memory"));
    job.row.resize(std::size_t(size.width()) * (withAlpha ? 4 : 3));
    if (!startPng(job, size, pixelsPerMetre, software)) return pngFailure(job);
    const Status rows = forEachBand(size, bands, [&](int, const QRgb* const* band, int count) {
        return writePngRows(job, size.width(), band, count) ? Status() : Status(pngFailure(job));
    });
    if (!rows.ok()) return rows;
    if (!finishPng(job)) return pngFailure(job);
    return {};
}

Result<QByteArray> PictureEncoder::encodePng(const QImage& image, const PictureMetadata& metadata) {
    if (image.isNull()) return encodingFailure(tr("the picture is empty"));
    const QImage pixels = premultipliedPixels(image);
    return inMemory([&](QIODevice& out) {
        return writePng(out, pixels.size(), wholePicture(pixels), hasTransparency(pixels),
                        metadata);
    });
}

Status PictureEncoder::writeTiff(QIODevice& out, QSize size, const PictureBandSource& bands,
                                 bool withAlpha, const PictureMetadata& metadata,
                                 unsigned compressionCode) {
    if (size.isEmpty()) return encodingFailure(tr("the picture is empty"));
    if (compressionCode > 0xFFFF || !TIFFIsCODECConfigured(quint16(compressionCode))) {
        return encodingFailure(tr("TIFF compression %1 is not available").arg(compressionCode));
    }
    TiffJob job(out);
    if (!startTiff(job, size, withAlpha, metadata, compressionCode)) return tiffFailure(job);
    std::vector<uchar> row(std::size_t(size.width()) * (withAlpha ? 4 : 3));
    const Status rows =
        forEachBand(size, bands, [&](int first, const QRgb* const* band, int count) {
            for (int r = 0; r < count; ++r) {
                writeStraightRow(band[r], size.width(), withAlpha, row.data());
                if (TIFFWriteScanline(job.tiff, row.data(), quint32(first + r), 0) != 1) {
                    return Status(tiffFailure(job));
                }
            }
            return Status();
        });
    if (!rows.ok()) return rows;
    // Writes the last strip and the directory.
    if (TIFFFlush(job.tiff) != 1) return tiffFailure(job);
    job.close();
    if (job.writeFailed) return writeFailure(out);
    return {};
}

Result<QByteArray> PictureEncoder::encodeTiff(const QImage& image, const PictureMetadata& metadata,
                                              unsigned compressionCode) {
    if (image.isNull()) return encodingFailure(tr("the picture is empty"));
    const QImage pixels = premultipliedPixels(image);
    return inMemory([&](QIODevice& out) {
        return writeTiff(out, pixels.size(), wholePicture(pixels), hasTransparency(pixels),
                         metadata, compressionCode);
    });
}

}  // namespace quillon
