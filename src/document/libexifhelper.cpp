/*
 * Builds a fresh EXIF block with libexif and puts it into a JPEG that JpegData loads and saves.
 * The file's own arguments are checked before it is read. One allocator serves every entry. The
 * helpers make entries, each reporting through the log when memory fails, and the lambdas in
 * addExifDataTo write their values in the block's byte order. The user comment is only added once
 * every other value is in place.
 */
#include "document/libexifhelper.h"

#include "document/exifpointers.h"
#include "document/jpegdata.h"

#include <libexif/exif-content.h>
#include <libexif/exif-utils.h>

#include <cstring>
#include <limits>

namespace quillon {

namespace {

constexpr const char* kWebAddress = "https://quillon.app";
constexpr const char* kLogDomain = "LibExifHelper";
// The character-code prefix of a user comment in plain ASCII.
constexpr char kAsciiCommentPrefix[8] = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
constexpr ExifByteOrder kByteOrder = EXIF_BYTE_ORDER_INTEL;

Error outOfMemory() {
    return Error{QStringLiteral("The picture details could not be added"),
                 QStringLiteral("There is not enough memory to add the picture details.")};
}

// Adds entry to content; false when libexif could not make room for it (and so holds no
// reference to it).
bool addEntry(ExifContent* content, ExifEntry* entry) {
    // exif_content_add_entry returns nothing, so a count that grew by exactly one is the only sign
    // that it took the entry.
    const unsigned int before = content->count;
    exif_content_add_entry(content, entry);
    return content->count == before + 1;
}

// A new entry for tag in ifd with room for components values of format, added to exif; null
// (and logged) when libexif cannot allocate it.
ExifEntry* create_tag(ExifData* exif, ExifMem* mem, ExifIfd ifd, ExifTag tag, ExifFormat format,
                      unsigned long components, ExifLog* log) {
    // For example, a LONG with one component takes 4 bytes, and the user comment takes 1 byte per
    // component, so its size is 8 plus the credit's length.
    const std::size_t size = exif_format_get_size(format) * components;
    ExifEntryPointer entry(exif_entry_new_mem(mem));
    if (!entry) {
        exif_log(log, EXIF_LOG_CODE_NO_MEMORY, kLogDomain, "create_tag: no memory for the entry");
        return nullptr;
    }
    void* data = exif_mem_alloc(mem, ExifLong(size));
    if (!data) {
        exif_log(log, EXIF_LOG_CODE_NO_MEMORY, kLogDomain,
                 "create_tag: no memory for the entry's %lu bytes", (unsigned long)size);
        return nullptr;
    }
    entry->data = static_cast<unsigned char*>(data);
    entry->size = unsigned(size);
    entry->tag = tag;
    entry->format = format;
    entry->components = components;
    if (!addEntry(exif->ifd[ifd], entry.get())) {
        exif_log(log, EXIF_LOG_CODE_NO_MEMORY, kLogDomain,
                 "create_tag: no memory to add the entry");
        return nullptr;
    }
    // The content holds its own reference now.
    return entry.get();
}

// The entry for tag in ifd with libexif's default value for it, made when there is none; null
// (and logged) when libexif cannot allocate it.
ExifEntry* init_tag(ExifData* exif, ExifMem* mem, ExifIfd ifd, ExifTag tag, ExifLog* log) {
    // An entry already present is returned as it is, so calling this twice for the same tag adds
    // nothing.
    if (ExifEntry* existing = exif_content_get_entry(exif->ifd[ifd], tag)) return existing;
    ExifEntryPointer entry(exif_entry_new_mem(mem));
    if (!entry) {
        exif_log(log, EXIF_LOG_CODE_NO_MEMORY, kLogDomain, "init_tag: no memory for the entry");
        return nullptr;
    }
    // The entry is added before it is initialized, since libexif takes the byte order for the
    // default value from the data that holds the entry.
    if (!addEntry(exif->ifd[ifd], entry.get())) {
        exif_log(log, EXIF_LOG_CODE_NO_MEMORY, kLogDomain, "init_tag: no memory to add the entry");
        return nullptr;
    }
    exif_entry_initialize(entry.get(), tag);
    // A null value means libexif could not allocate the default, so the empty entry is taken back
    // out of its content.
    if (!entry->data) {
        exif_log(log, EXIF_LOG_CODE_NO_MEMORY, kLogDomain, "init_tag: no memory for the value");
        exif_content_remove_entry(exif->ifd[ifd], entry.get());
        return nullptr;
    }
    return entry.get();
}

// Each value ends up in a LONG or in a rational's numerator, so it must fit 32 unsigned bits. For
// example, 4294967296 is refused.
bool validSize(qint64 value) {
    return value >= 1 && value <= qint64(std::numeric_limits<ExifLong>::max());
}

}  // namespace

QString LibExifHelper::creditText() {
    return QStringLiteral("Mosaic created using Quillon software from ") +
           QString::fromLatin1(kWebAddress);
}

Status LibExifHelper::addExifDataTo(const QString& source, const QString& destination, qint64 width,
                                    qint64 height, qint64 resolution, ExifLog* log, ExifMem* mem) {
    if (!validSize(width) || !validSize(height) || !validSize(resolution)) {
        return Error{QStringLiteral("The picture details could not be added"),
                     QStringLiteral("The picture's size or resolution is out of range.")};
    }
    Result<JpegData> jpeg = JpegData::loadFile(source, log);
    if (!jpeg) return jpeg.error();

    // The default allocator is made only when the caller gives none. It is declared before exif,
    // so exif is destroyed first and never outlives the allocator it uses.
    ExifMemPointer ownMem;
    if (!mem) {
        ownMem.reset(exif_mem_new_default());
        mem = ownMem.get();
    }
    ExifDataPointer exif(mem ? exif_data_new_mem(mem) : nullptr);
    if (!exif) return outOfMemory();
    if (log) exif_data_log(exif.get(), log);
    // Without this option libexif would drop tags it does not know.
    exif_data_set_option(exif.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
    exif_data_set_data_type(exif.get(), EXIF_DATA_TYPE_COMPRESSED);
    // Every value below is written with kByteOrder, so it must be the order the block is saved in.
    exif_data_set_byte_order(exif.get(), kByteOrder);

    // PixelXDimension and PixelYDimension are always made as new LONG entries rather than taking
    // libexif's defaults.
    const auto setLong = [&](ExifIfd ifd, ExifTag tag, qint64 value) {
        ExifEntry* entry = create_tag(exif.get(), mem, ifd, tag, EXIF_FORMAT_LONG, 1, log);
        if (entry) exif_set_long(entry->data, kByteOrder, ExifLong(value));
        return entry != nullptr;
    };
    const auto setShort = [&](ExifIfd ifd, ExifTag tag, ExifShort value) {
        ExifEntry* entry = init_tag(exif.get(), mem, ifd, tag, log);
        // If the default entry has another format or too little room, its default value stays, and
        // the call still counts as success. Only a failed allocation is a failure.
        if (entry && entry->format == EXIF_FORMAT_SHORT && entry->size >= 2) {
            exif_set_short(entry->data, kByteOrder, value);
        }
        return entry != nullptr;
    };
    const auto setRational = [&](ExifIfd ifd, ExifTag tag, qint64 value) {
        ExifEntry* entry = init_tag(exif.get(), mem, ifd, tag, log);
        if (entry && entry->format == EXIF_FORMAT_RATIONAL && entry->size >= 8) {
            // A resolution of 300 is written as 300/1.
            exif_set_rational(entry->data, kByteOrder, ExifRational{ExifLong(value), 1});
        }
        return entry != nullptr;
    };

    const QByteArray credit = creditText().toLatin1();
    // The && chain stops at the first failed allocation, so later tags are not attempted.
    bool made = setLong(EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION, width) &&
                setLong(EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION, height) &&
                setShort(EXIF_IFD_EXIF, EXIF_TAG_COLOR_SPACE, 1) &&
                setShort(EXIF_IFD_0, EXIF_TAG_RESOLUTION_UNIT, 2) &&
                setRational(EXIF_IFD_0, EXIF_TAG_X_RESOLUTION, resolution) &&
                setRational(EXIF_IFD_0, EXIF_TAG_Y_RESOLUTION, resolution);
    if (made) {
        // The comment needs 8 bytes of prefix plus the credit's Latin-1 bytes, one component each.
        ExifEntry* comment =
            create_tag(exif.get(), mem, EXIF_IFD_EXIF, EXIF_TAG_USER_COMMENT, EXIF_FORMAT_UNDEFINED,
                       sizeof kAsciiCommentPrefix + std::size_t(credit.size()), log);
        if (comment) {
            std::memcpy(comment->data, kAsciiCommentPrefix, sizeof kAsciiCommentPrefix);
            std::memcpy(comment->data + sizeof kAsciiCommentPrefix, credit.constData(),
                        std::size_t(credit.size()));
        }
        made = comment != nullptr;
    }
    if (!made) return outOfMemory();

    // The new block replaces whatever EXIF the loaded JPEG carried. The source file is left
    // untouched unless destination names it.
    jpeg.value().setExifData(exif.get());
    return jpeg.value().saveFile(destination);
}

}  // namespace quillon
