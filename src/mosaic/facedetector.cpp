#include "mosaic/facedetector.h"

#include <QtGlobal>

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace quillon {

namespace {

// Detection cost grows with the pixel count, and faces that matter for tile placement are large
// enough to be found at this size.
constexpr int kDetectionSize = 400;

// Every face found widens the one rectangle, so a stray hit costs more than a missed face: ask
// for more overlapping hits than usual before taking one as a face.
constexpr int kMinNeighbors = 6;

// A classifier is not safe to share between threads, so each thread loads its own the first time
// it needs one. Null when the model file is missing or unreadable.
cv::CascadeClassifier* classifierForThisThread() {
    thread_local bool tried = false;
    thread_local std::unique_ptr<cv::CascadeClassifier> classifier;
    if (!tried) {
        tried = true;
        try {
            auto loaded = std::make_unique<cv::CascadeClassifier>();
            if (loaded->load(QUILLON_FACE_CASCADE) && !loaded->empty()) {
                classifier = std::move(loaded);
            }
        } catch (const cv::Exception&) {
            classifier.reset();
        }
    }
    return classifier.get();
}

}  // namespace

QRectF FaceDetector::faceRectInImage(const QImage& image) {
    if (image.isNull()) {
        return QRectF();
    }
    cv::CascadeClassifier* classifier = classifierForThisThread();
    if (classifier == nullptr) {
        return QRectF();
    }

    QImage gray = image;
    if (gray.width() > kDetectionSize || gray.height() > kDetectionSize) {
        gray = gray.scaled(kDetectionSize, kDetectionSize, Qt::KeepAspectRatio,
                           Qt::SmoothTransformation);
    }
    gray = gray.convertToFormat(QImage::Format_Grayscale8);
    if (gray.isNull() || gray.width() == 0 || gray.height() == 0) {
        return QRectF();
    }
    const double w = gray.width();
    const double h = gray.height();

    std::vector<cv::Rect> faces;
    try {
        const cv::Mat wrapped(gray.height(), gray.width(), CV_8UC1,
                              const_cast<uchar*>(gray.constBits()),
                              static_cast<std::size_t>(gray.bytesPerLine()));
        classifier->detectMultiScale(wrapped, faces, 1.1, kMinNeighbors);
    } catch (const cv::Exception&) {
        return QRectF();
    }
    if (faces.empty()) {
        return QRectF();
    }

    // Union in pixel rows counted from the top, turned to a bottom-left origin at the end.
    int minX = faces.front().x;
    int minTop = faces.front().y;
    int maxX = faces.front().x + faces.front().width;
    int maxBottom = faces.front().y + faces.front().height;
    for (const cv::Rect& face : faces) {
        minX = std::min(minX, face.x);
        minTop = std::min(minTop, face.y);
        maxX = std::max(maxX, face.x + face.width);
        maxBottom = std::max(maxBottom, face.y + face.height);
    }
    return QRectF(minX / w, 1.0 - maxBottom / h, (maxX - minX) / w, (maxBottom - minTop) / h);
}

}  // namespace quillon
