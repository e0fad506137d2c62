/*
 * Gives names and descriptions for JPEG marker bytes, and tells which bytes are markers and which
 * stand alone without a length field. One table covers 0xC0 to 0xFE in order. find maps a byte to
 * its table entry, and also to a separate entry for TEM, the only marker outside that range.
 * isJpegMarker, jpegMarkerName and jpegMarkerDescription all go through find, so a byte find does
 * not know is no marker and has empty texts. isStandaloneJpegMarker decides by value alone.
 */
#include "document/jpegmarker.h"

#include <array>

namespace quillon {

namespace {

// Points to string literals, so the texts stay valid for the whole run of the program.
struct MarkerText {
    const char* name;
    const char* description;
};

// Indexed by marker - 0xC0.
constexpr std::array<MarkerText, 0x3F> kMarkers = {{
    {"SOF0", "Encoding (baseline)"},
    {"SOF1", "Encoding (extended sequential)"},
    {"SOF2", "Encoding (progressive)"},
    {"SOF3", "Encoding (lossless)"},
    {"DHT", "Define Huffman table"},
    {"SOF5", "Encoding (differential sequential)"},
    {"SOF6", "Encoding (differential progressive)"},
    {"SOF7", "Encoding (differential lossless)"},
    {"JPG", "Reserved for JPEG extensions"},
    {"SOF9", "Encoding (extended sequential, arithmetic)"},
    {"SOF10", "Encoding (progressive, arithmetic)"},
    {"SOF11", "Encoding (lossless, arithmetic)"},
    {"DAC", "Define arithmetic coding conditioning"},
    {"SOF13", "Encoding (differential sequential, arithmetic)"},
    {"SOF14", "Encoding (differential progressive, arithmetic)"},
    {"SOF15", "Encoding (differential lossless, arithmetic)"},
    {"RST0", "Restart 0"},
    {"RST1", "Restart 1"},
    {"RST2", "Restart 2"},
    {"RST3", "Restart 3"},
    {"RST4", "Restart 4"},
    {"RST5", "Restart 5"},
    {"RST6", "Restart 6"},
    {"RST7", "Restart 7"},
    {"SOI", "Start of image"},
    {"EOI", "End of image"},
    {"SOS", "Start of scan"},
    {"DQT", "Define quantization table"},
    {"DNL", "Define number of lines"},
    {"DRI", "Define restart interval"},
    {"DHP", "Define hierarchical progression"},
    {"EXP", "Expand reference component"},
    {"APP0", "Application segment 0"},
    {"APP1", "Application segment 1"},
    {"APP2", "Application segment 2"},
    {"APP3", "Application segment 3"},
    {"APP4", "Application segment 4"},
    {"APP5", "Application segment 5"},
    {"APP6", "Application segment 6"},
    {"APP7", "Application segment 7"},
    {"APP8", "Application segment 8"},
    {"APP9", "Application segment 9"},
    {"APP10", "Application segment 10"},
    {"APP11", "Application segment 11"},
    {"APP12", "Application segment 12"},
    {"APP13", "Application segment 13"},
    {"APP14", "Application segment 14"},
    {"APP15", "Application segment 15"},
    {"JPG0", "Reserved for JPEG extension 0"},
    {"JPG1", "Reserved for JPEG extension 1"},
    {"JPG2", "Reserved for JPEG extension 2"},
    {"JPG3", "Reserved for JPEG extension 3"},
    {"JPG4", "Reserved for JPEG extension 4"},
    {"JPG5", "Reserved for JPEG extension 5"},
    {"JPG6", "Reserved for JPEG extension 6"},
    {"JPG7", "Reserved for JPEG extension 7"},
    {"JPG8", "Reserved for JPEG extension 8"},
    {"JPG9", "Reserved for JPEG extension 9"},
    {"JPG10", "Reserved for JPEG extension 10"},
    {"JPG11", "Reserved for JPEG extension 11"},
    {"JPG12", "Reserved for JPEG extension 12"},
    {"JPG13", "Reserved for JPEG extension 13"},
    {"COM", "Comment"},
}};

// Answers a pointer into static storage, or null. Callers never own what it returns.
const MarkerText* find(quint8 marker) {
    if (marker == JpegMarker::TEM) {
        // Kept apart from the table, since 0x01 lies far below the table's range.
        static constexpr MarkerText tem = {"TEM", "Temporary use in arithmetic coding"};
        return &tem;
    }
    // 0xFF falls outside the range: in a file it is the fill byte before a marker, and the loader
    // skips it.
    if (marker < 0xC0 || marker > 0xFE) return nullptr;
    // Example: APP1, 0xE1, gives index 0x21, the 34th entry. The 63 entries (0x3F) end exactly at
    // 0xFE, index 0x3E.
    return &kMarkers[std::size_t(marker - 0xC0)];
}

}  // namespace

bool isJpegMarker(quint8 marker) { return find(marker) != nullptr; }

// Decided by value, apart from the table: RST0 to RST7 are 0xD0 to 0xD7. The segment loader and
// saver both rely on this answer to know when no length field follows.
bool isStandaloneJpegMarker(quint8 marker) {
    return marker == JpegMarker::SOI || marker == JpegMarker::EOI || marker == JpegMarker::TEM ||
           (marker >= JpegMarker::RST0 && marker <= JpegMarker::RST7);
}

// A byte that is no marker gives a null QString, which is also empty, so it can be printed
// directly.
QString jpegMarkerName(quint8 marker) {
    const MarkerText* text = find(marker);
    return text ? QString::fromLatin1(text->name) : QString();
}

QString jpegMarkerDescription(quint8 marker) {
    const MarkerText* text = find(marker);
    return text ? QString::fromLatin1(text->description) : QString();
}

}  // namespace quillon
