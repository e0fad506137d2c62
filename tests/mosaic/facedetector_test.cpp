/*
 * Checks FaceDetector::faceRectInImage, which gives the area holding the faces of a picture as a
 * rectangle in unit coordinates with the origin at the bottom left. The test portrait's known face
 * centre must lie inside a rectangle of plausible size, and the answer must not depend on the
 * picture's pixel size. Two faces give one rectangle covering both. Pictures without a face and
 * the null image give the zero QRectF, and concurrent calls must all match a single call.
 */
#include "mosaic/facedetector.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quillon {
namespace {

// The portrait's face centre, in unit coordinates with the origin at the bottom left.
constexpr double kFaceCentreX = 0.44;
constexpr double kFaceCentreY = 0.78;

QImage portrait() {
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // returning void; a missing file still fails the test here and yields a null image.
    QImage image(QStringLiteral(QUILLON_TEST_DATA "/face_portrait.jpg"));
    EXPECT_FALSE(image.isNull());
    return image;
}

TEST(FaceDetector, FindsTheFaceOfAPortraitWithTheOriginAtTheBottomLeft) {
    const QRectF face = FaceDetector::faceRectInImage(portrait());
    EXPECT_TRUE(face.contains(QPointF(kFaceCentreX, kFaceCentreY)));
    EXPECT_GT(face.width(), 0.12);
    EXPECT_LT(face.width(), 0.4);
    EXPECT_GT(face.height(), 0.12);
    EXPECT_LT(face.height(), 0.4);
}

TEST(FaceDetector, LargePictureGivesTheSameUnitRectangle) {
    const QImage small = portrait();
    const QImage large = small.scaled(1600, 1600, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QRectF a = FaceDetector::faceRectInImage(small);
    const QRectF b = FaceDetector::faceRectInImage(large);
    EXPECT_NEAR(a.center().x(), b.center().x(), 0.03);
    EXPECT_NEAR(a.center().y(), b.center().y(), 0.03);
    EXPECT_NEAR(a.width(), b.width(), 0.05);
}

TEST(FaceDetector, TwoFacesGiveOneRectangleSpanningBoth) {
    const QImage one = portrait();
    // Side by side at twice the width, each face's x is halved: the left centre lies at 0.22, the
    // right at 0.5 + 0.22 = 0.72, and y stays 0.78.
    QImage two(one.width() * 2, one.height(), QImage::Format_RGB32);
    QPainter painter(&two);
    painter.drawImage(0, 0, one);
    painter.drawImage(one.width(), 0, one);
    painter.end();
    const QRectF faces = FaceDetector::faceRectInImage(two);
    EXPECT_TRUE(faces.contains(QPointF(kFaceCentreX / 2, kFaceCentreY)));
    EXPECT_TRUE(faces.contains(QPointF(0.5 + kFaceCentreX / 2, kFaceCentreY)));
    EXPECT_LT(faces.width(), 0.8);
}

TEST(FaceDetector, PicturesWithoutFacesGiveTheZeroRectangle) {
    QImage plain(300, 200, QImage::Format_RGB32);
    plain.fill(QColor(120, 160, 200));
    QImage gradient(300, 200, QImage::Format_RGB32);
    for (int x = 0; x < 300; ++x) {
        for (int y = 0; y < 200; ++y) {
            gradient.setPixelColor(x, y, QColor(x * 255 / 299, y * 255 / 199, 128));
        }
    }
    for (const QImage& image : {plain, gradient, QImage()}) {
        EXPECT_EQ(FaceDetector::faceRectInImage(image), QRectF());
    }
}

TEST(FaceDetector, RunsOnSeveralThreadsAtOnce) {
    const QImage image = portrait();
    const QRectF expected = FaceDetector::faceRectInImage(image);
    ASSERT_FALSE(expected.isEmpty());
    // Each thread writes only its own slots t * 3 + round, for example thread 2 in round 1 writes
    // slot 7, so no two threads share an element.
    std::vector<QRectF> results(4 * 3);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&image, &results, t] {
            for (int round = 0; round < 3; ++round) {
                results[static_cast<std::size_t>(t * 3 + round)] =
                    FaceDetector::faceRectInImage(image);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const QRectF& result : results) {
        EXPECT_EQ(result, expected);
    }
}

}  // namespace
}  // namespace quillon
