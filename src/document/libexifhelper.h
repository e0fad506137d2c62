#pragma once

#include "base/result.h"

#include <QString>
#include <QtGlobal>

typedef struct _ExifLog ExifLog;
typedef struct _ExifMem ExifMem;

namespace quillon {

// Puts a mosaic's EXIF details into a JPEG file: its pixel size, sRGB colour space, resolution
// in pixels per inch and a credit in the user comment. Exports take their details from the
// encoders instead; nothing in the application calls this yet.
class LibExifHelper {
public:
    LibExifHelper() = delete;

    // The credit written into the user comment.
    static QString creditText();

    // Reads the JPEG file source, gives it an EXIF segment holding pixel X and Y dimension
    // (LONG), colour space 1 (sRGB) and resolution unit 2 (inches) (SHORT), X and Y resolution
    // resolution/1 (RATIONAL) and the user comment ("ASCII" and three zero bytes, then the
    // credit), replacing any EXIF segment it had, and writes the result to destination (which
    // may be source). Sizes must be 1 to 4294967295. Fails, leaving destination as it was, when
    // the source is no JPEG, memory runs out or the file cannot be written; problems are logged
    // to log (may be null). mem is the allocator libexif uses (null: its default); it must hand
    // out memory of the C library's allocator, but may fail at will.
    static Status addExifDataTo(const QString& source, const QString& destination, qint64 width,
                                qint64 height, qint64 resolution, ExifLog* log = nullptr,
                                ExifMem* mem = nullptr);
};

}  // namespace quillon
