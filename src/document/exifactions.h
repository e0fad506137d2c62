#pragma once

#include "base/result.h"
#include "document/exifpointers.h"

#include <QByteArray>
#include <QString>

#include <libexif/exif-ifd.h>
#include <libexif/exif-tag.h>

#include <cstddef>
#include <optional>

namespace quillon {

// Inspecting and editing EXIF data in the manner of a command-line tool: write it into a JPEG
// file, make, set, show and remove tags, save the thumbnail, and describe the data as a tag
// table, a summary, a MakerNote listing or simple XML. Messages go to the libexif log handed in
// (domain "exif"; it may be null) and failures come back as errors. Nothing in the application
// calls these yet. The EXIF data must use libexif's default allocator.
class ExifActions {
public:
    ExifActions() = delete;

    // The most EXIF data one JPEG segment can carry.
    static constexpr int kMaxExifSize = 65533;
    // The largest file readFile reads.
    static constexpr qint64 kMaxFileSize = qint64(1) << 30;

    // Writes exif as the EXIF segment of the JPEG file input into output (which may be input)
    // and logs "Wrote file '%s'.". More EXIF data than a segment holds is logged as "Too much
    // EXIF data (%i bytes). Only %i bytes are allowed." and nothing is written.
    static Status actionSaveExif(ExifData* exif, const QString& input, const QString& output,
                                 ExifLog* log);

    // The entry of tag in ifd, made with libexif's default value when there is none; null (and
    // logged) for a tag libexif does not know in that IFD.
    static ExifEntry* actionCreateOrFindEntry(ExifData* exif, ExifIfd ifd, ExifTag tag,
                                              ExifLog* log);
    // Sets tag in ifd (made when missing) from text: ASCII and UNDEFINED tags take the text
    // itself; numeric tags one number per component, separated by blanks, each within the
    // format's range (rationals as "n/d" or a whole number). A wrong count or value is refused
    // and the entry stays as it was.
    static Status actionSetValue(ExifData* exif, ExifIfd ifd, ExifTag tag, const QString& text,
                                 ExifLog* log);
    // Removes tag from ifd, or from every IFD when none is given. Answers whether one went.
    static bool actionRemoveTag(ExifData* exif, std::optional<ExifIfd> ifd, ExifTag tag,
                                ExifLog* log);

    // The bytes of a regular file of at most kMaxFileSize bytes.
    static Result<QByteArray> readFile(const QString& path);

    // "Title (IFD): value" for tag in ifd, or in every IFD holding it; an error when none does.
    static Result<QString> actionShowTag(ExifData* exif, std::optional<ExifIfd> ifd, ExifTag tag);
    // Saves the thumbnail the EXIF data carries as a file; an error when it carries none.
    static Status actionSaveThumb(ExifData* exif, const QString& path, ExifLog* log);
    // Every tag libexif knows, one line each: its number and name, then per IFD "*" when exif
    // (may be null) holds it there, "-" when it may stand there, blank otherwise.
    static QString actionTagTable(ExifData* exif);
    // The MakerNote's values, one "name: value" line each.
    static QString actionMnote(ExifData* exif);
    // Each tag's title and value, by IFD, and the thumbnail's size when there is one.
    static QString actionShowSummary(ExifData* exif);
    // Every tag as an element named after it holding its value, within "<exif>" ... "</exif>".
    static QString actionTagListXml(ExifData* exif);

    // ---- Text utilities -------------------------------------------------------------------------

    // A tag from decimal text, "0x" hexadecimal text or a tag name; none for anything else.
    static std::optional<ExifTag> tagFromText(const QString& text);
    // An IFD from its name ("0", "1", "EXIF", "GPS", "Interoperability", any case).
    static std::optional<ExifIfd> ifdFromText(const QString& text);
    // The EXIF data a loader has found, parsed as it stands; null when it found none.
    static ExifDataPointer exifDataFromLoader(ExifLoader* loader);
    // The length of text, but no more than limit (text need not end within it).
    static std::size_t cappedLength(const char* text, std::size_t limit);
    // text, or the empty text for none.
    static QString textOrEmpty(const char* text);
};

}  // namespace quillon
