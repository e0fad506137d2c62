#pragma once

#include <QImage>
#include <QRectF>

namespace quillon {

// Finds the faces in a picture so that a tile cut to its cell keeps them in view.
class FaceDetector {
public:
    // The rectangle covering every face found, in unit coordinates of the picture (0..1 on both
    // axes) with the origin at the bottom left; the zero rectangle when there is no face, the
    // picture is null or the face model cannot be loaded. Safe to call from several threads at
    // once: each thread loads its own model on first use.
    static QRectF faceRectInImage(const QImage& image);
};

}  // namespace quillon
