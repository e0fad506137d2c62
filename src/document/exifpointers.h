#pragma once

#include <libexif/exif-data.h>
#include <libexif/exif-entry.h>
#include <libexif/exif-loader.h>
#include <libexif/exif-log.h>
#include <libexif/exif-mem.h>

#include <memory>

namespace quillon {

// Owning handles of libexif's reference-counted objects: each holds one reference and gives it
// back when it goes.
struct ExifDataRelease {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};
struct ExifLogRelease {
    void operator()(ExifLog* log) const { exif_log_unref(log); }
};
struct ExifLoaderRelease {
    void operator()(ExifLoader* loader) const { exif_loader_unref(loader); }
};
struct ExifEntryRelease {
    void operator()(ExifEntry* entry) const { exif_entry_unref(entry); }
};
struct ExifMemRelease {
    void operator()(ExifMem* mem) const { exif_mem_unref(mem); }
};

using ExifDataPointer = std::unique_ptr<ExifData, ExifDataRelease>;
using ExifLogPointer = std::unique_ptr<ExifLog, ExifLogRelease>;
using ExifLoaderPointer = std::unique_ptr<ExifLoader, ExifLoaderRelease>;
using ExifEntryPointer = std::unique_ptr<ExifEntry, ExifEntryRelease>;
using ExifMemPointer = std::unique_ptr<ExifMem, ExifMemRelease>;

// A further reference to an object another owner holds; null stays null.
inline ExifDataPointer retainExifData(ExifData* data) {
    if (data) exif_data_ref(data);
    return ExifDataPointer(data);
}
inline ExifLogPointer retainExifLog(ExifLog* log) {
    if (log) exif_log_ref(log);
    return ExifLogPointer(log);
}

}  // namespace quillon
