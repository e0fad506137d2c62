#pragma once

#include <QString>
#include <QtGlobal>

namespace quillon {

// The markers of a JPEG file: the byte after 0xFF that opens each segment. Only the ones the
// segment container treats apart are named here; jpegMarkerName knows them all.
namespace JpegMarker {
inline constexpr quint8 SOF0 = 0xC0;
inline constexpr quint8 DHT = 0xC4;
inline constexpr quint8 RST0 = 0xD0;
inline constexpr quint8 RST7 = 0xD7;
inline constexpr quint8 SOI = 0xD8;
inline constexpr quint8 EOI = 0xD9;
inline constexpr quint8 SOS = 0xDA;
inline constexpr quint8 DQT = 0xDB;
inline constexpr quint8 APP0 = 0xE0;
inline constexpr quint8 APP1 = 0xE1;
inline constexpr quint8 COM = 0xFE;
// The temporary marker of arithmetic coding; like SOI, EOI and the restart markers it stands alone.
inline constexpr quint8 TEM = 0x01;
}  // namespace JpegMarker

// Whether marker is one the JPEG standard defines (TEM, 0xC0 to 0xFE).
bool isJpegMarker(quint8 marker);
// Whether the marker stands alone, with no length and no content: SOI, EOI, TEM and RST0 to RST7.
bool isStandaloneJpegMarker(quint8 marker);
// The marker's short name ("SOF1", "APP13") and a description ("Encoding (extended
// sequential)"); empty texts for a byte that is no marker.
QString jpegMarkerName(quint8 marker);
QString jpegMarkerDescription(quint8 marker);

}  // namespace quillon
