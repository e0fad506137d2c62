#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <cmath>

namespace quillon::testing {

// A small picture of its own: a diagonal blend of two colours picked by seed, so that every seed
// gives different colour statistics.
inline QImage makeTestPicture(int seed, int width = 64, int height = 48) {
    QImage picture(width, height, QImage::Format_RGB32);
    const QColor from =
        QColor::fromHsv((seed * 37) % 360, 60 + (seed * 13) % 190, 50 + (seed * 29) % 200);
    const QColor to =
        QColor::fromHsv((seed * 53 + 120) % 360, 40 + (seed * 7) % 200, 30 + (seed * 17) % 220);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double t = double(x + y) / double(width + height - 2);
            picture.setPixel(x, y,
                             qRgb(int(from.red() * (1 - t) + to.red() * t),
                                  int(from.green() * (1 - t) + to.green() * t),
                                  int(from.blue() * (1 - t) + to.blue() * t)));
        }
    }
    return picture;
}

// Writes count distinct JPEG pictures into folder; answers their paths in name order.
inline QStringList writeTestPictures(const QString& folder, int count, int firstSeed = 0) {
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(folder).filePath(
            QStringLiteral("tile_%1.jpg").arg(firstSeed + i, 4, 10, QLatin1Char('0')));
        makeTestPicture(firstSeed + i).save(path, "JPG", 95);
        paths << path;
    }
    return paths;
}

// A main picture with smooth gradients and a few edges.
inline QString writeMainPicture(const QString& path, int width = 320, int height = 240) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.setPixel(x, y,
                             qRgb((x * 255) / width, (y * 255) / height,
                                  int(127 + 127 * std::sin(x * 0.05 + y * 0.03))));
        }
    }
    QPainter painter(&picture);
    painter.fillRect(width / 4, height / 4, width / 3, height / 3, Qt::white);
    painter.end();
    picture.save(path, "PNG");
    return path;
}

}  // namespace quillon::testing
