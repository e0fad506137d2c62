/*
 * Carries out the EXIF actions on libexif data: reading a file with a size cap, building ExifData
 * from a loader's buffer, listing entries as a summary, XML, a tag table or maker-note values,
 * showing one tag, setting or removing a value, saving the thumbnail, and writing EXIF back into a
 * JPEG. The helpers in the anonymous namespace turn entries into text and parse text into each
 * numeric format. Setting a value first finds or creates the entry through
 * actionCreateOrFindEntry, then checks every value on a scratch buffer before the entry is resized
 * and overwritten. Failures come back as an Error with a title and a message, and progress is
 * reported through exif_log.
 */
#include "document/exifactions.h"

#include "base/regularfile.h"
#include "document/jpegdata.h"

#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include <libexif/exif-content.h>
#include <libexif/exif-mnote-data.h>
#include <libexif/exif-utils.h>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace quillon {

namespace {

constexpr const char* kLogDomain = "exif";
// Room for one value as text.
constexpr std::size_t kValueTextSize = 1024;

// The buffer starts zeroed and its length is capped at its size, so a value that fills all 1024
// bytes without a terminator still gives a bounded string.
QString entryValue(ExifEntry* entry) {
    char value[kValueTextSize] = {};
    exif_entry_get_value(entry, value, sizeof value);
    return QString::fromUtf8(value, qsizetype(ExifActions::cappedLength(value, sizeof value)));
}

QString ifdName(ExifIfd ifd) { return ExifActions::textOrEmpty(exif_ifd_get_name(ifd)); }

// A tag the library has no name for in this IFD gets "Tag0x" and four hex digits, e.g. tag 42
// gives "Tag0x002a".
QString tagName(ExifTag tag, ExifIfd ifd) {
    const char* name = exif_tag_get_name_in_ifd(tag, ifd);
    return name ? QString::fromLatin1(name)
                : QStringLiteral("Tag0x%1").arg(unsigned(tag), 4, 16, QLatin1Char('0'));
}

// Falls back to the tag's name, and through it to the hex form, when the library has no title.
QString tagTitle(ExifTag tag, ExifIfd ifd) {
    const char* title = exif_tag_get_title_in_ifd(tag, ifd);
    return title ? QString::fromUtf8(title) : tagName(tag, ifd);
}

// Always four hex digits after "0x", e.g. tag 271 gives "0x010f".
QString tagText(ExifTag tag) {
    return QStringLiteral("0x%1").arg(unsigned(tag), 4, 16, QLatin1Char('0'));
}

Error valueError(const QString& message) {
    return Error{QStringLiteral("The EXIF value could not be set"), message};
}

// Calls visit(ifd, entry) for every entry of every IFD, in IFD order.
template <class Visit>
void forEachEntry(ExifData* exif, const Visit& visit) {
    // With no data nothing is visited; an IFD whose content is null is skipped by the loop
    // condition.
    if (!exif) return;
    for (int i = 0; i < EXIF_IFD_COUNT; ++i) {
        const ExifContent* content = exif->ifd[i];
        for (unsigned int e = 0; content && e < content->count; ++e) {
            visit(ExifIfd(i), content->entries[e]);
        }
    }
}

// Gives the entry room for components values of its format; false (the entry unchanged) when
// there is no memory.
bool resizeEntry(ExifEntry* entry, unsigned long components, std::size_t size) {
    // The entry's block is reallocated with libexif's default allocator. size, data and components
    // change only once the allocation has succeeded.
    ExifMemPointer mem(exif_mem_new_default());
    if (!mem) return false;
    // An empty value still gets a byte, so that a failed allocation is told from no value.
    void* data = exif_mem_realloc(mem.get(), entry->data, ExifLong(std::max<std::size_t>(size, 1)));
    if (!data) return false;
    entry->data = static_cast<unsigned char*>(data);
    // The recorded size is the requested one, even when the block holds the one extra byte for an
    // empty value.
    entry->size = unsigned(size);
    entry->components = components;
    return true;
}

// One number of a numeric format from text, written as the i-th value into data.
bool writeNumber(ExifFormat format, unsigned char* data, ExifByteOrder order, std::size_t i,
                 const QString& text) {
    // The i-th value starts i times the format's width in, e.g. the fourth SHORT (two bytes each)
    // starts at byte 6; the caller's buffer must hold every value.
    unsigned char* at = data + i * exif_format_get_size(format);
    bool ok = false;
    switch (format) {
        case EXIF_FORMAT_BYTE: {
            // Only 0..255 is taken, so "256" or "-1" is refused.
            const uint v = text.toUInt(&ok);
            if (!ok || v > 0xFF) return false;
            *at = uchar(v);
            return true;
        }
        case EXIF_FORMAT_SBYTE: {
            const int v = text.toInt(&ok);
            if (!ok || v < -128 || v > 127) return false;
            *at = uchar(qint8(v));
            return true;
        }
        case EXIF_FORMAT_SHORT: {
            const uint v = text.toUInt(&ok);
            if (!ok || v > 0xFFFF) return false;
            exif_set_short(at, order, ExifShort(v));
            return true;
        }
        case EXIF_FORMAT_SSHORT: {
            const int v = text.toInt(&ok);
            if (!ok || v < -32768 || v > 32767) return false;
            exif_set_sshort(at, order, ExifSShort(v));
            return true;
        }
        case EXIF_FORMAT_LONG: {
            // Parsed as 64-bit so that a value past 32 bits is refused rather than wrapped, e.g.
            // "4294967296".
            const qulonglong v = text.toULongLong(&ok);
            if (!ok || v > 0xFFFFFFFFull) return false;
            exif_set_long(at, order, ExifLong(v));
            return true;
        }
        case EXIF_FORMAT_SLONG: {
            const int v = text.toInt(&ok);
            if (!ok) return false;
            exif_set_slong(at, order, ExifSLong(v));
            return true;
        }
        case EXIF_FORMAT_RATIONAL:
        case EXIF_FORMAT_SRATIONAL: {
            // Takes "n" or "n/d"; a missing denominator means 1, so "72" is stored as 72/1, and
            // "1/2/3" is refused.
            const QStringList parts = text.split(QLatin1Char('/'));
            if (parts.size() > 2) return false;
            bool denominatorOk = true;
            if (format == EXIF_FORMAT_RATIONAL) {
                const qulonglong n = parts[0].toULongLong(&ok);
                const qulonglong d = parts.size() == 2 ? parts[1].toULongLong(&denominatorOk) : 1;
                if (!ok || !denominatorOk || n > 0xFFFFFFFFull || d > 0xFFFFFFFFull) return false;
                exif_set_rational(at, order, ExifRational{ExifLong(n), ExifLong(d)});
            } else {
                const int n = parts[0].toInt(&ok);
                const int d = parts.size() == 2 ? parts[1].toInt(&denominatorOk) : 1;
                if (!ok || !denominatorOk) return false;
                exif_set_srational(at, order, ExifSRational{n, d});
            }
            return true;
        }
        case EXIF_FORMAT_FLOAT: {
            // The float's bits are copied unchanged and stored as one 32-bit word in the data's
            // byte order.
            const float v = text.toFloat(&ok);
            if (!ok) return false;
            ExifLong bits = 0;
            std::memcpy(&bits, &v, sizeof bits);
            exif_set_long(at, order, bits);
            return true;
        }
        case EXIF_FORMAT_DOUBLE: {
            const double v = text.toDouble(&ok);
            if (!ok) return false;
            quint64 bits = 0;
            std::memcpy(&bits, &v, sizeof bits);
            // The double goes out as two 32-bit words: in Motorola order the high word comes
            // first, so the eight bytes are big-endian, and in Intel order the low word comes
            // first, so they are little-endian.
            const bool motorola = order == EXIF_BYTE_ORDER_MOTOROLA;
            exif_set_long(at + (motorola ? 0 : 4), order, ExifLong(bits >> 32));
            exif_set_long(at + (motorola ? 4 : 0), order, ExifLong(bits & 0xFFFFFFFFu));
            return true;
        }
        // ASCII, UNDEFINED and any other format are not numbers here.
        default:
            return false;
    }
}

Status writeFile(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return Error{QStringLiteral("The file could not be written"),
                     QStringLiteral("'%1' could not be written.").arg(path)};
    }
    return {};
}

}  // namespace

// The JPEG is loaded before anything else, so a missing or bad input fails before the EXIF is
// measured. The EXIF is serialised only to learn its size, the bytes are freed at once, and an
// oversized block is refused before the JPEG is touched. input and output may name different
// files.
Status ExifActions::actionSaveExif(ExifData* exif, const QString& input, const QString& output,
                                   ExifLog* log) {
    if (!exif) {
        return Error{QStringLiteral("The EXIF data could not be written"),
                     QStringLiteral("There is no EXIF data to write.")};
    }
    Result<JpegData> jpeg = JpegData::loadFile(input, log);
    if (!jpeg) return jpeg.error();

    unsigned char* bytes = nullptr;
    unsigned int size = 0;
    exif_data_save_data(exif, &bytes, &size);
    std::free(bytes);
    if (size > unsigned(kMaxExifSize)) {
        exif_log(log, EXIF_LOG_CODE_CORRUPT_DATA, kLogDomain,
                 "Too much EXIF data (%i bytes). Only %i bytes are allowed.", int(size),
                 kMaxExifSize);
        return Error{QStringLiteral("The EXIF data could not be written"),
                     QStringLiteral("Too much EXIF data (%1 bytes). Only %2 bytes are allowed.")
                         .arg(size)
                         .arg(kMaxExifSize)};
    }
    // Only once the size has passed is the EXIF put into the JPEG and the whole file written to
    // output.
    jpeg.value().setExifData(exif);
    const Status saved = jpeg.value().saveFile(output);
    if (!saved) return saved;
    exif_log(log, EXIF_LOG_CODE_NONE, kLogDomain, "Wrote file '%s'.",
             output.toLocal8Bit().constData());
    return {};
}

// An entry the IFD already holds is returned as it is; only a new one is checked against the tag
// table and given the library's default format and value. The IFD's content keeps the new entry
// after the local pointer goes, so the returned pointer is valid while the entry stays in its IFD.
ExifEntry* ExifActions::actionCreateOrFindEntry(ExifData* exif, ExifIfd ifd, ExifTag tag,
                                                ExifLog* log) {
    if (!exif || ifd < 0 || ifd >= EXIF_IFD_COUNT) return nullptr;
    if (ExifEntry* existing = exif_content_get_entry(exif->ifd[ifd], tag)) return existing;
    if (!exif_tag_get_name_in_ifd(tag, ifd)) {
        exif_log(log, EXIF_LOG_CODE_DEBUG, kLogDomain, "Tag 0x%04x cannot be made in IFD '%s'.",
                 unsigned(tag), exif_ifd_get_name(ifd));
        return nullptr;
    }
    ExifEntryPointer entry(exif_entry_new());
    if (!entry) {
        exif_log(log, EXIF_LOG_CODE_NO_MEMORY, kLogDomain, "Could not allocate a new entry.");
        return nullptr;
    }
    // The add reports no result, so the count is compared: a count that did not grow means the
    // entry could not be added.
    const unsigned int before = exif->ifd[ifd]->count;
    exif_content_add_entry(exif->ifd[ifd], entry.get());
    if (exif->ifd[ifd]->count != before + 1) {
        exif_log(log, EXIF_LOG_CODE_NO_MEMORY, kLogDomain, "Could not add a new entry.");
        return nullptr;
    }
    exif_entry_initialize(entry.get(), tag);
    // Format 0 means the library gave this tag no default; null data with a nonzero size means its
    // value could not be allocated. Either way the entry is taken out again.
    if (entry->format == 0 || (!entry->data && entry->size > 0)) {
        exif_content_remove_entry(exif->ifd[ifd], entry.get());
        exif_log(log, EXIF_LOG_CODE_DEBUG, kLogDomain, "Tag 0x%04x cannot be made in IFD '%s'.",
                 unsigned(tag), exif_ifd_get_name(ifd));
        return nullptr;
    }
    return entry.get();
}

// Returns an empty Status on success.
Status ExifActions::actionSetValue(ExifData* exif, ExifIfd ifd, ExifTag tag, const QString& text,
                                   ExifLog* log) {
    ExifEntry* entry = actionCreateOrFindEntry(exif, ifd, tag, log);
    if (!entry) {
        return valueError(QStringLiteral("The tag %1 cannot be set in IFD '%2'.")
                              .arg(tagText(tag), ifdName(ifd)));
    }
    const QString name = tagName(tag, ifd);
    // Text formats take the UTF-8 bytes as they are, one component per byte. ASCII also gets a
    // terminating zero, so "Canon" becomes 6 bytes and 6 components, while UNDEFINED gets none.
    // Empty UNDEFINED text still gets a one-byte block, and nothing is copied into it.
    if (entry->format == EXIF_FORMAT_ASCII || entry->format == EXIF_FORMAT_UNDEFINED) {
        QByteArray bytes = text.toUtf8();
        if (entry->format == EXIF_FORMAT_ASCII) bytes.append('\0');
        if (!resizeEntry(entry, unsigned(bytes.size()), std::size_t(bytes.size()))) {
            return valueError(QStringLiteral("There is not enough memory for the value."));
        }
        if (!bytes.isEmpty())
            std::memcpy(entry->data, bytes.constData(), std::size_t(bytes.size()));
        return {};
    }

    // Numeric values are separated by any run of whitespace, so " 1  2 3 " gives three values.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList values = text.split(blanks, Qt::SkipEmptyParts);
    // An entry with a fixed number of components must get exactly that many values; 0 components
    // means any count is taken.
    if (entry->components > 0 && std::size_t(values.size()) != entry->components) {
        return valueError(QStringLiteral("The tag %1 takes %2 value(s), not %3.")
                              .arg(name)
                              .arg(entry->components)
                              .arg(values.size()));
    }
    if (values.isEmpty()) return valueError(QStringLiteral("The tag %1 needs a value.").arg(name));
    // Values are checked on a copy, so that a bad one leaves the entry as it was.
    const std::size_t unit = exif_format_get_size(entry->format);
    const std::size_t size = unit * std::size_t(values.size());
    QByteArray buffer(qsizetype(size), '\0');
    // Values are written in the byte order of the whole EXIF data.
    const ExifByteOrder order = exif_data_get_byte_order(exif);
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (unit == 0 || !writeNumber(entry->format, reinterpret_cast<uchar*>(buffer.data()), order,
                                      std::size_t(i), values[i])) {
            return valueError(
                QStringLiteral("'%1' is not a valid value for the tag %2.").arg(values[i], name));
        }
    }
    // The entry is resized and overwritten only after every value has parsed.
    if (!resizeEntry(entry, (unsigned long)values.size(), size)) {
        return valueError(QStringLiteral("There is not enough memory for the value."));
    }
    std::memcpy(entry->data, buffer.constData(), size);
    return {};
}

// With no IFD given, the tag is removed from every IFD that holds it. Returns true when at least
// one entry went.
bool ExifActions::actionRemoveTag(ExifData* exif, std::optional<ExifIfd> ifd, ExifTag tag,
                                  ExifLog* log) {
    if (!exif) return false;
    bool removed = false;
    for (int i = 0; i < EXIF_IFD_COUNT; ++i) {
        if (ifd && *ifd != i) continue;
        if (ExifEntry* entry = exif_content_get_entry(exif->ifd[i], tag)) {
            exif_content_remove_entry(exif->ifd[i], entry);
            removed = true;
        }
    }
    if (!removed) {
        exif_log(log, EXIF_LOG_CODE_DEBUG, kLogDomain, "Tag 0x%04x is not set.", unsigned(tag));
    }
    return removed;
}

// Symbolic links are followed, and files over kMaxFileSize are refused. A file that is too large
// gets its own message; every other failure is told as "could not be opened".
Result<QByteArray> ExifActions::readFile(const QString& path) {
    RegularFile::Contents contents =
        RegularFile::read(path, kMaxFileSize, RegularFile::Links::Follow);
    if (auto* bytes = std::get_if<QByteArray>(&contents)) return std::move(*bytes);
    return Error{QStringLiteral("The file could not be read"),
                 std::get<RegularFile::Failure>(contents) == RegularFile::Failure::TooLarge
                     ? QStringLiteral("'%1' is too large.").arg(path)
                     : QStringLiteral("'%1' could not be opened.").arg(path)};
}

// Gives one line for each matching entry, so a tag held in several IFDs gives several lines. Since
// every line carries the title and IFD name, an empty result can only mean that no entry matched.
Result<QString> ExifActions::actionShowTag(ExifData* exif, std::optional<ExifIfd> ifd,
                                           ExifTag tag) {
    QString text;
    forEachEntry(exif, [&](ExifIfd in, ExifEntry* entry) {
        if (entry->tag != tag || (ifd && *ifd != in)) return;
        text +=
            QStringLiteral("%1 (%2): %3\n").arg(tagTitle(tag, in), ifdName(in), entryValue(entry));
    });
    if (text.isEmpty()) {
        return Error{QStringLiteral("Tag not found"),
                     QStringLiteral("The EXIF data has no tag %1%2.")
                         .arg(tagText(tag),
                              ifd ? QStringLiteral(" in IFD '%1'").arg(ifdName(*ifd)) : QString())};
    }
    return text;
}

// exif->data and exif->size hold the thumbnail's bytes, which are written unchanged.
Status ExifActions::actionSaveThumb(ExifData* exif, const QString& path, ExifLog* log) {
    if (!exif || !exif->data || exif->size == 0) {
        return Error{QStringLiteral("No thumbnail"),
                     QStringLiteral("The EXIF data contains no thumbnail.")};
    }
    const Status written = writeFile(
        path, QByteArray(reinterpret_cast<const char*>(exif->data), qsizetype(exif->size)));
    // Logged only when the file was written.
    if (written) {
        exif_log(log, EXIF_LOG_CODE_NONE, kLogDomain, "Wrote file '%s'.",
                 path.toLocal8Bit().constData());
    }
    return written;
}

// The columns are left-aligned by negative field widths: 6 for the tag, 36 for the name, and each
// IFD column as wide as its IFD's name. In a column, '*' means the data holds the tag in that IFD,
// '-' means the tag is named there with a support level other than not recorded, and a blank means
// neither. With no data, only '-' and blanks appear.
QString ExifActions::actionTagTable(ExifData* exif) {
    QString text =
        QStringLiteral("%1 %2").arg(QStringLiteral("Tag"), -6).arg(QStringLiteral("Name"), -36);
    for (int i = 0; i < EXIF_IFD_COUNT; ++i) text += QStringLiteral(" %1").arg(ifdName(ExifIfd(i)));
    text += QLatin1Char('\n');
    for (unsigned int n = 0; n < exif_tag_table_count(); ++n) {
        const char* name = exif_tag_table_get_name(n);
        // Table rows without a name are left out.
        if (!name) continue;
        const ExifTag tag = exif_tag_table_get_tag(n);
        text += QStringLiteral("%1 %2").arg(tagText(tag), -6).arg(QString::fromLatin1(name), -36);
        for (int i = 0; i < EXIF_IFD_COUNT; ++i) {
            const ExifIfd ifd = ExifIfd(i);
            QChar mark = QLatin1Char(' ');
            if (exif && exif_content_get_entry(exif->ifd[i], tag)) {
                mark = QLatin1Char('*');
            } else if (exif_tag_get_name_in_ifd(tag, ifd) &&
                       exif_tag_get_support_level_in_ifd(tag, ifd, EXIF_DATA_TYPE_COUNT) !=
                           EXIF_SUPPORT_LEVEL_NOT_RECORDED) {
                mark = QLatin1Char('-');
            }
            text += QStringLiteral(" %1").arg(QString(mark), -int(ifdName(ifd).size()));
        }
        text += QLatin1Char('\n');
    }
    return text;
}

// The title is preferred over the name, and a value the library could not give is shown empty.
QString ExifActions::actionMnote(ExifData* exif) {
    ExifMnoteData* note = exif ? exif_data_get_mnote_data(exif) : nullptr;
    if (!note) return QStringLiteral("The EXIF data contains no MakerNote of a known kind.\n");
    const unsigned int count = exif_mnote_data_count(note);
    QString text = QStringLiteral("MakerNote contains %1 values:\n").arg(count);
    for (unsigned int i = 0; i < count; ++i) {
        // The same bounded, zeroed buffer as in entryValue.
        char value[kValueTextSize] = {};
        const char* got = exif_mnote_data_get_value(note, i, value, sizeof value);
        const char* name = exif_mnote_data_get_title(note, i);
        if (!name) name = exif_mnote_data_get_name(note, i);
        text +=
            QStringLiteral("%1: %2\n")
                .arg(textOrEmpty(name),
                     got ? QString::fromUtf8(value, qsizetype(cappedLength(value, sizeof value)))
                         : QString());
    }
    return text;
}

// One line per entry: the title padded to 20 characters, '|', then the value. A line on the
// thumbnail's size follows when there is one.
QString ExifActions::actionShowSummary(ExifData* exif) {
    QString text;
    forEachEntry(exif, [&](ExifIfd ifd, ExifEntry* entry) {
        text +=
            QStringLiteral("%1|%2\n").arg(tagTitle(entry->tag, ifd), -20).arg(entryValue(entry));
    });
    if (exif && exif->data && exif->size > 0) {
        text += QStringLiteral("EXIF data contains a thumbnail (%1 bytes).\n").arg(exif->size);
    }
    return text;
}

// Each entry becomes an element named by tagName, so a tag the library cannot name becomes an
// element such as Tag0x002a. Values are HTML-escaped.
QString ExifActions::actionTagListXml(ExifData* exif) {
    QString text = QStringLiteral("<exif>\n");
    forEachEntry(exif, [&](ExifIfd ifd, ExifEntry* entry) {
        const QString name = tagName(entry->tag, ifd);
        text += QStringLiteral("\t<%1>%2</%1>\n").arg(name, entryValue(entry).toHtmlEscaped());
    });
    return text + QStringLiteral("</exif>\n");
}

// "0x" (in any case) reads hex, a leading digit reads decimal, and anything else is looked up as a
// tag name. Numbers above 0xFFFF are refused, so "271" and "0x10F" give the same tag and "0x10000"
// gives none.
std::optional<ExifTag> ExifActions::tagFromText(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    uint number = 0;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        number = t.mid(2).toUInt(&ok, 16);
    } else if (t.front().isDigit()) {
        number = t.toUInt(&ok, 10);
    } else {
        const QByteArray name = t.toLatin1();
        const ExifTag tag = exif_tag_from_name(name.constData());
        // Tag 0 is both GPSVersionID and "no such name".
        const char* zero = exif_tag_get_name_in_ifd(ExifTag(0), EXIF_IFD_GPS);
        if (tag == 0 && !(zero && name == zero)) return std::nullopt;
        return tag;
    }
    if (!ok || number > 0xFFFF) return std::nullopt;
    return ExifTag(number);
}

// The text is trimmed and compared without case with each IFD's name, in IFD order; no match gives
// nothing.
std::optional<ExifIfd> ExifActions::ifdFromText(const QString& text) {
    for (int i = 0; i < EXIF_IFD_COUNT; ++i) {
        if (text.trimmed().compare(ifdName(ExifIfd(i)), Qt::CaseInsensitive) == 0) {
            return ExifIfd(i);
        }
    }
    return std::nullopt;
}

// Null when there is no loader, its buffer is empty, or no data can be made. The result of loading
// is not checked, so data that parses poorly is still returned.
ExifDataPointer ExifActions::exifDataFromLoader(ExifLoader* loader) {
    if (!loader) return nullptr;
    const unsigned char* bytes = nullptr;
    unsigned int size = 0;
    exif_loader_get_buf(loader, &bytes, &size);
    if (!bytes || size == 0) return nullptr;
    ExifDataPointer exif(exif_data_new());
    if (!exif) return nullptr;
    // The option is turned off so that loading keeps the entries as found, rather than adjusting
    // them to fit the EXIF specification.
    exif_data_unset_option(exif.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(exif.get(), bytes, size);
    return exif;
}

// A null text counts as length 0, and no length is ever above limit.
std::size_t ExifActions::cappedLength(const char* text, std::size_t limit) {
    return text ? ::strnlen(text, limit) : 0;
}

// A null text gives an empty string rather than a failure.
QString ExifActions::textOrEmpty(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

}  // namespace quillon
