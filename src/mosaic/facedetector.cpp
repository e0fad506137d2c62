#include "mosaic/facedetector.h"

#include <QtGlobal>

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace quillon {

namespace {

// Detection cost grows with the pixel count, and faces that matter for tile placement are large
// enough to be found at this size.
constexpr int kDetectionSize = 400;

// Every face found widens the one rectangle, so a stray hit costs more than a missed face: ask
// for more overlapping hits than usual before taking one as a face.
constexpr int kMinNeighbors = 4;

// Steps of 20 % between the searched face sizes halve the work of the usual 10 % and still meet
// every face a tile crop cares about.
constexpr double kScaleStep = 1.2;

// A face smaller than this share of the picture's shorter side hardly shows in a mosaic tile and
// barely moves its crop; not searching for such faces saves most of the detection time.
constexpr int kSmallestFaceShare = 10;
constexpr int kSmallestFaceSide = 24;

// A classifier is not safe to share between threads, so each thread loads its own the first time
// it needs one. Null when the model file is missing or unreadable.
cv::CascadeClassifier* classifierForThisThread() {
    thread_local bool tried = false;
    thread_local std::unique_ptr<cv::CascadeClassifier> classifier;
    if (!tried) {
        tried = true;
        // The callers already run one detection per core; the library's own worker threads
        // would only compete with them.
        static std::once_flag serialOnce;
        std::call_once(serialOnce, [] { cv::setNumThreads(0); });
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
        const int smallest =
            std::max(kSmallestFaceSide, std::min(gray.width(), gray.height()) / kSmallestFaceShare);
        classifier->detectMultiScale(wrapped, faces, kScaleStep, kMinNeighbors, 0,
                                     cv::Size(smallest, smallest));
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
