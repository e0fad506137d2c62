#pragma once

#include <QByteArrayView>
#include <QImage>

namespace quillon {

// The EXIF orientation of a picture: how its stored rows are turned and mirrored from the way it
// is meant to be seen. 1 is upright; 5 to 8 swap width and height.

// The orientation the payload of a JPEG's APP1 segment ("Exif\0\0" and a TIFF block) records in
// its first image directory; 1 when it records none or is not well formed.
[[nodiscard]] int exifOrientation(QByteArrayView app1Payload);
// The same of the TIFF block alone, as a PNG's eXIf chunk holds it.
[[nodiscard]] int tiffOrientation(QByteArrayView tiffBytes);

[[nodiscard]] bool orientationTransposes(int orientation);

// The stored picture turned as its orientation says; any value outside 2..8 leaves it as it is.
[[nodiscard]] QImage turnedUpright(const QImage& stored, int orientation);

}  // namespace quillon
