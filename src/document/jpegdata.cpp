/*
 * Splits a JPEG file's bytes into its marker segments and writes them back, holding each APP1
 * segment that opens with the EXIF header as libexif data so that it can be read or replaced
 * without decoding the picture. loadData walks markers and length fields from the start until EOI
 * or the first scan, which takes the rest of the file. saveData reverses the walk, serializing the
 * EXIF data again and rebuilding each length field; saveFile writes that result through QSaveFile.
 * exifData and setExifData work on the first EXIF segment, and dump describes the segments.
 * Failures come back as errors, and corrupt input is also sent to the attached libexif log.
 */
#include "document/jpegdata.h"

#include "base/regularfile.h"
#include "document/jpegmarker.h"

#include <QSaveFile>

#include <libexif/exif-content.h>
#include <libexif/exif-ifd.h>
#include <libexif/exif-tag.h>

#include <cstdlib>

namespace quillon {

namespace {

// The largest JPEG file read whole into memory.
constexpr qint64 kMaxFileSize = qint64(1) << 30;
// Six bytes with its two NUL bytes. kExifHeaderSize is given apart because sizeof the literal also
// counts its terminator and would give 7.
constexpr char kExifHeader[] = "Exif\0\0";
constexpr qsizetype kExifHeaderSize = 6;
// The domain under which this file's own messages reach the libexif log.
constexpr const char* kLogDomain = "JpegData";

// Pairs a fixed headline with the detail, so that all load failures share a headline, as write
// failures do through writeError.
Error readError(const QString& message) {
    return Error{QStringLiteral("The JPEG file could not be read"), message};
}

Error writeError(const QString& message) {
    return Error{QStringLiteral("The JPEG file could not be written"), message};
}

// The EXIF data as its segment content ("Exif\0\0" and the TIFF structure); empty when libexif
// could not make it.
QByteArray serializedExif(ExifData* exif) {
    unsigned char* bytes = nullptr;
    unsigned int size = 0;
    // libexif hands back a buffer it allocated and the buffer's size; a null buffer means nothing
    // was made.
    exif_data_save_data(exif, &bytes, &size);
    if (!bytes) return {};
    QByteArray result(reinterpret_cast<const char*>(bytes), qsizetype(size));
    // libexif allocates with the default allocator, which is malloc's.
    std::free(bytes);
    return result;
}

}  // namespace

// Logs the fixed message through m_log (passed as an argument to "%s", not as the format) and
// returns it as a read error, so every broken rule in loadData is a single return.
Error JpegData::corrupt() const {
    static const char* const message = "Data does not follow JPEG specification.";
    exif_log(m_log.get(), EXIF_LOG_CODE_CORRUPT_DATA, kLogDomain, "%s", message);
    return readError(QString::fromLatin1(message));
}

Result<JpegData> JpegData::loadData(const QByteArray& bytes, ExifLog* log) {
    JpegData data;
    data.setLog(log);
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    // Empty input has no SOI, and it is refused rather than giving an empty container.
    if (size == 0) return data.corrupt();

    qsizetype pos = 0;
    while (pos < size) {
        // Each segment must begin at a 0xFF. No stray bytes are allowed between segments, which
        // holds because the scan's compressed data is taken whole below.
        if (p[pos] != 0xFF) return data.corrupt();
        while (pos < size && p[pos] == 0xFF) ++pos;  // fill bytes
        // 0xFF fill bytes that run to the end leave no marker byte.
        if (pos >= size) return data.corrupt();
        Section section;
        section.marker = p[pos++];
        // A byte outside TEM and 0xC0 to 0xFE, such as 0x00, is refused here.
        if (!isJpegMarker(section.marker)) return data.corrupt();

        if (isStandaloneJpegMarker(section.marker)) {
            data.m_sections.push_back(std::move(section));
            // Loading stops at EOI, so any bytes after it are dropped.
            if (data.m_sections.back().marker == JpegMarker::EOI) break;
            continue;
        }
        // Two bytes must remain for the length field.
        if (size - pos < 2) return data.corrupt();
        // Example: the bytes 0x00 0x10 give length 16. The content is the 14 bytes after the
        // field, and pos moves past all 16. The length counts its own two bytes, so anything under
        // 2 is impossible, and anything longer than what remains runs off the end.
        const qsizetype length = (qsizetype(p[pos]) << 8) | p[pos + 1];
        if (length < 2 || length > size - pos) return data.corrupt();
        const QByteArray content = bytes.mid(pos + 2, length - 2);
        pos += length;

        if (section.marker == JpegMarker::APP1 &&
            content.startsWith(QByteArray(kExifHeader, kExifHeaderSize))) {
            ExifDataPointer exif(exif_data_new());
            // A failed allocation is reported as a lack of memory, not as corrupt data.
            if (!exif) {
                exif_log(data.m_log.get(), EXIF_LOG_CODE_NO_MEMORY, kLogDomain,
                         "Could not allocate the EXIF data.");
                return readError(QStringLiteral("There is not enough memory to read the file."));
            }
            // Only a given log is attached, so libexif's messages from parsing reach the same
            // place as this file's.
            if (log) exif_data_log(exif.get(), log);
            // Kept as the file has it: no tags added or dropped on the way through.
            exif_data_unset_option(exif.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
            exif_data_unset_option(exif.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
            exif_data_load_data(exif.get(), reinterpret_cast<const uchar*>(content.constData()),
                                unsigned(content.size()));
            // The raw content is not kept. saveData writes this segment from the EXIF data, so
            // tags changed through exifData appear in the saved file.
            section.exif = std::move(exif);
        } else {
            section.content = content;
        }
        if (section.marker == JpegMarker::SOS) {
            // Everything after the scan header is taken as image data, including later tables,
            // scans and EOI, and the walk ends. This way, bytes inside the compressed data are
            // never read as segments.
            section.imageData = bytes.mid(pos);
            pos = size;
        }
        data.m_sections.push_back(std::move(section));
    }
    return data;
}

Result<JpegData> JpegData::loadFile(const QString& path, ExifLog* log) {
    const RegularFile::Contents contents =
        RegularFile::read(path, kMaxFileSize, RegularFile::Links::Follow);
    if (const auto* failure = std::get_if<RegularFile::Failure>(&contents)) {
        // Every failure other than the two named here reads as a file that could not be opened.
        switch (*failure) {
            case RegularFile::Failure::TooLarge:
                return readError(QStringLiteral("The file is too large."));
            case RegularFile::Failure::NotARegularFile:
                return readError(QStringLiteral("This is not a file."));
            default:
                return readError(QStringLiteral("The file could not be opened."));
        }
    }
    return loadData(std::get<QByteArray>(contents), log);
}

Result<QByteArray> JpegData::saveData() const {
    QByteArray out;
    for (const Section& section : m_sections) {
        // Each marker is written after a single 0xFF, so fill bytes that loadData skipped are not
        // restored.
        out.append(char(0xFF));
        out.append(char(section.marker));
        if (isStandaloneJpegMarker(section.marker)) continue;
        const QByteArray content =
            section.exif ? serializedExif(section.exif.get()) : section.content;
        // An EXIF segment that libexif could not serialize fails the save, rather than being
        // written as an empty segment.
        if (section.exif && content.isEmpty()) {
            return writeError(QStringLiteral("The picture details could not be written."));
        }
        // Example: 65533 bytes of content give length 65535, written as 0xFF 0xFF; one more byte
        // would not fit the two-byte field.
        if (content.size() > kMaxSegmentContent) {
            return writeError(
                QStringLiteral("A %1 segment of %2 bytes does not fit in a JPEG file (at most %3).")
                    .arg(jpegMarkerName(section.marker))
                    .arg(content.size())
                    .arg(kMaxSegmentContent));
        }
        const qsizetype length = content.size() + 2;
        out.append(char(length >> 8));
        out.append(char(length & 0xFF));
        out.append(content);
        // The first scan's image data follows its header as loaded, and carries the rest of the
        // file.
        if (section.marker == JpegMarker::SOS) out.append(section.imageData);
    }
    return out;
}

Status JpegData::saveFile(const QString& path) const {
    Result<QByteArray> bytes = saveData();
    if (!bytes) return bytes.error();
    // QSaveFile writes to a temporary file and puts it at path only on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return writeError(QStringLiteral("'%1' could not be opened for writing.").arg(path));
    }
    if (file.write(bytes.value()) != bytes.value().size()) {
        // Drops the temporary file, so a short write leaves path as it was.
        file.cancelWriting();
        return writeError(QStringLiteral("Not all of '%1' could be written.").arg(path));
    }
    if (!file.commit()) {
        return writeError(QStringLiteral("'%1' could not be written.").arg(path));
    }
    return {};
}

// The first segment holding EXIF data answers, so any later EXIF segment is never returned.
ExifData* JpegData::exifData() const {
    for (const Section& section : m_sections) {
        if (section.exif) return section.exif.get();
    }
    return nullptr;
}

void JpegData::setExifData(ExifData* exif) {
    if (!exif) return;
    for (Section& section : m_sections) {
        if (section.exif) {
            // Only the first EXIF segment is replaced, which is the same one that exifData
            // returns.
            section.exif = retainExifData(exif);
            return;
        }
    }
    Section section;
    section.marker = JpegMarker::APP1;
    section.exif = retainExifData(exif);
    // The new segment goes after SOI when there is at least one segment; in an empty container it
    // becomes the first segment.
    const auto at = m_sections.begin() + std::min<std::ptrdiff_t>(1, std::ssize(m_sections));
    m_sections.insert(at, std::move(section));
}

void JpegData::setLog(ExifLog* log) { m_log = retainExifLog(log); }

QString JpegData::dump() const {
    // The byte count shown is what saveData would write now, or 0 when that fails, not the size
    // that was loaded.
    const Result<QByteArray> bytes = saveData();
    QString text = QString::asprintf("Dumping JPEG data (%i bytes of data)...\n",
                                     bytes ? int(bytes.value().size()) : 0);
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        const Section& section = m_sections[i];
        text += QStringLiteral("%1: %2 (0x%3), %4\n")
                    .arg(i)
                    .arg(jpegMarkerName(section.marker))
                    .arg(section.marker, 2, 16, QLatin1Char('0'))
                    .arg(jpegMarkerDescription(section.marker));
        if (section.exif) {
            for (int ifd = 0; ifd < EXIF_IFD_COUNT; ++ifd) {
                const ExifContent* content = section.exif->ifd[ifd];
                for (unsigned int e = 0; content && e < content->count; ++e) {
                    ExifEntry* entry = content->entries[e];
                    // Zeroed so that a value libexif leaves unwritten prints as empty text; 256
                    // bytes bound each value's text.
                    char value[256] = {};
                    exif_entry_get_value(entry, value, sizeof value);
                    // Tag names are looked up in the entry's own IFD, and a tag with no name there
                    // prints as "?".
                    const char* name = exif_tag_get_name_in_ifd(entry->tag, ExifIfd(ifd));
                    text += QStringLiteral("  %1 %2 (0x%3): %4\n")
                                .arg(QString::fromLatin1(exif_ifd_get_name(ExifIfd(ifd))),
                                     QString::fromLatin1(name ? name : "?"))
                                .arg(entry->tag, 4, 16, QLatin1Char('0'))
                                .arg(QString::fromUtf8(value));
                }
            }
        } else if (!isStandaloneJpegMarker(section.marker)) {
            text += QStringLiteral("  %1 bytes\n").arg(section.content.size());
        }
        if (section.marker == JpegMarker::SOS) {
            text += QStringLiteral("  %1 bytes of image data\n").arg(section.imageData.size());
        }
    }
    return text;
}

}  // namespace quillon
