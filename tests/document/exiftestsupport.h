#pragma once

// Pictures and a log catcher for the EXIF helpers' tests.

#include "document/exifpointers.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QStringList>

#include <cstdarg>
#include <cstdio>

namespace quillon::exiftest {

// A picture with some detail, so that its JPEG has real scan data.
inline QImage testPicture(int width = 64, int height = 48) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::darkBlue);
    for (int x = 0; x < width; x += 5) painter.drawLine(x, 0, width - x, height);
    painter.fillRect(width / 4, height / 4, width / 3, height / 3, Qt::red);
    return image;
}

// The picture as Qt's JPEG writer writes it (JFIF, no EXIF).
inline QByteArray qtJpeg(const QImage& image, bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// A libexif log whose messages are collected.
class CapturedLog {
public:
    CapturedLog() : m_log(exif_log_new()) {
        exif_log_set_func(m_log.get(), &CapturedLog::receive, this);
    }
    ExifLog* get() const { return m_log.get(); }
    QStringList messages;
    QStringList domains;

private:
    static void receive(ExifLog*, ExifLogCode, const char* domain, const char* format, va_list args,
                        void* data) {
        char text[1024];
        std::vsnprintf(text, sizeof text, format, args);
        auto* self = static_cast<CapturedLog*>(data);
        self->messages.append(QString::fromUtf8(text));
        self->domains.append(QString::fromUtf8(domain ? domain : ""));
    }
    ExifLogPointer m_log;
};

}  // namespace quillon::exiftest
