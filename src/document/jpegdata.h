#pragma once

#include "base/result.h"
#include "document/exifpointers.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vector>

namespace quillon {

// A JPEG file as its list of marker segments, for putting EXIF data into a picture without
// decoding it. The EXIF segment (APP1 starting "Exif\0\0") is held parsed; every other segment,
// including any other APP1 (XMP, for one), is kept byte for byte, and everything from the first
// scan on (its entropy-coded data, any further tables and scans of a progressive file, EOI and
// whatever trails) is kept whole as the first scan's image data. Writing the segments back gives
// the same file except where the EXIF data was replaced.
//
// Problems are logged to the attached libexif log (if any) and come back as errors; nothing here
// ends the process. Move-only; one thread at a time.
class JpegData {
public:
    // What a segment's length field allows: 65535 bytes with the two of the field itself.
    static constexpr qsizetype kMaxSegmentContent = 65533;

    struct Section {
        quint8 marker = 0;
        // The bytes after the length field (nothing for a marker that stands alone, and nothing
        // for the EXIF segment, whose data is in exif).
        QByteArray content;
        ExifDataPointer exif;
        // Start of scan only: everything after the scan header.
        QByteArray imageData;
    };

    // An empty container.
    JpegData() = default;
    JpegData(JpegData&&) noexcept = default;
    JpegData& operator=(JpegData&&) noexcept = default;
    JpegData(const JpegData&) = delete;
    JpegData& operator=(const JpegData&) = delete;
    ~JpegData() = default;

    // The segments of a JPEG file's bytes: each marker after any 0xFF fill bytes; SOI, EOI, TEM
    // and the restart markers without a length; loading ends after the first scan or at EOI.
    // Bytes that break these rules are logged as "Data does not follow JPEG specification." and
    // refused.
    static Result<JpegData> loadData(const QByteArray& bytes, ExifLog* log = nullptr);
    // The same for a file, which must be a regular file of a sensible size.
    static Result<JpegData> loadFile(const QString& path, ExifLog* log = nullptr);

    // The file's bytes again. Fails when a segment (the EXIF data, typically) is too large for
    // its length field.
    Result<QByteArray> saveData() const;
    // Writes the file through a temporary one, so that a failed write leaves no part of the new
    // file and whatever path held before untouched.
    Status saveFile(const QString& path) const;

    // The EXIF segment's data (owned by the container), null when there is none.
    ExifData* exifData() const;
    // Replaces the EXIF segment's data with exif (taking a reference); without an EXIF segment
    // one is inserted as the second segment, after SOI. Null changes nothing.
    void setExifData(ExifData* exif);

    // Where problems are logged (a reference is taken); null logs nothing.
    void setLog(ExifLog* log);

    // A description of the segments for a developer: "Dumping JPEG data (n bytes of data)...",
    // then each segment's marker, size and, for the EXIF segment, its tags.
    QString dump() const;

    const std::vector<Section>& sections() const { return m_sections; }

private:
    Error corrupt() const;

    std::vector<Section> m_sections;
    ExifLogPointer m_log;
};

}  // namespace quillon
