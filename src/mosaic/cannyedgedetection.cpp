#include "mosaic/cannyedgedetection.h"

#include "base/programmererror.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quillon {

namespace {

// Neighbours visited by the tracing step, in the order they are examined.
constexpr int kTraceOffsets[8][2] = {{1, 0},  {1, -1}, {0, -1}, {-1, -1},
                                     {-1, 0}, {-1, 1}, {0, 1},  {1, 1}};

// Which pair of neighbours the suppression compares, by the gradient angle t = atan(dy / dx) in
// degrees, with dx of 0 counting as 90 degrees.
enum class Sector {
    AlongY,        // -22.5 < t <= 22.5
    Diagonal,      // 22.5 < t <= 67.5
    AntiDiagonal,  // -67.5 < t <= -22.5
    AlongX,        // the rest, 90 included
};

// Away from the sector limits the ratio alone decides, which spares an arctangent per pixel; near
// a limit the arctangent itself does, so the outcome is always the arctangent's.
Sector gradientSector(double dy, double dx) {
    if (dx == 0.0) {
        return Sector::AlongX;
    }
    const double ratio = dy / dx;
    constexpr double kTan22 = 0.41421356237309503;  // tan 22.5 degrees
    constexpr double kTan67 = 2.414213562373095;    // tan 67.5 degrees
    constexpr double kMargin = 1e-9;
    const double magnitude = std::abs(ratio);
    if (std::abs(magnitude - kTan22) > kMargin && std::abs(magnitude - kTan67) > kMargin) {
        if (magnitude < kTan22) {
            return Sector::AlongY;
        }
        if (magnitude > kTan67) {
            return Sector::AlongX;
        }
        return ratio > 0.0 ? Sector::Diagonal : Sector::AntiDiagonal;
    }
    const double t = std::atan(ratio) * 57.29577951308232;
    if (t > -22.5 && t <= 22.5) {
        return Sector::AlongY;
    }
    if (t > 22.5 && t <= 67.5) {
        return Sector::Diagonal;
    }
    if (t > -67.5 && t <= -22.5) {
        return Sector::AntiDiagonal;
    }
    return Sector::AlongX;
}

}  // namespace

CannyEdgeDetection::CannyEdgeDetection(const QImage& bitmap, double maxHysteresisThresh,
                                       double minHysteresisThresh, qint64 kernelSize, double sigma)
    : m_width(bitmap.width()),
      m_height(bitmap.height()),
      m_obj(bitmap),
      m_kernelSize(kernelSize),
      m_sigma(sigma),
      m_maxHysteresisThresh(maxHysteresisThresh),
      m_minHysteresisThresh(minHysteresisThresh) {
    // The kernel and every neighbour read rely on an odd kernel of at least 3 and on a positive
    // sigma; other values would read outside the arrays or divide by zero.
    if (kernelSize < 3 || kernelSize % 2 == 0) {
        throw ProgrammerError("edge detection kernel size must be odd and at least 3, not " +
                              std::to_string(kernelSize));
    }
    if (!(sigma > 0.0)) {
        throw ProgrammerError("edge detection sigma must be positive, not " +
                              std::to_string(sigma));
    }
    m_edgeMap = TwoDimensionalIntegerMutableArray(m_width, m_height);
    m_visitedMap = TwoDimensionalIntegerMutableArray(m_width, m_height);
    readImage();
    detectCannyEdges();
}

void CannyEdgeDetection::readImage() {
    m_greyImage = TwoDimensionalIntegerMutableArray(m_width, m_height);
    if (m_width <= 0 || m_height <= 0) {
        return;
    }
    // Straight (not premultiplied) components, as a colour read from the pixel reports them.
    const QImage rgba = m_obj.convertToFormat(QImage::Format_RGBA8888);
    qint64* grey = m_greyImage.data();
    for (qint64 y = 0; y < m_height; ++y) {
        const uchar* line = rgba.constScanLine(static_cast<int>(y));
        for (qint64 x = 0; x < m_width; ++x) {
            const uchar* px = line + 4 * x;
            const double r = px[0] / 255.0;
            const double g = px[1] / 255.0;
            const double b = px[2] / 255.0;
            const double v = ((r * 0.3 + g * 0.59) + b * 0.11) * 256.0;
            qint64 value = static_cast<qint64>(v);
            if (value >= 256) {
                value = 255;
            }
            grey[x * m_height + y] = value;
        }
    }
}

void CannyEdgeDetection::generateGaussianKernel(qint64 n, double sigma, qint64& weight) {
    const qint64 half = n / 2;
    const float s = static_cast<float>(sigma);
    const float d2 = (s + s) * s;
    const float p = (6.2831855f * s) * s;
    const float q = 1.0f / p;
    // The Gaussian ends up multiplied by about 2 pi sigma squared rather than divided by it;
    // only the ratios matter once the kernel is normalised by its weight.
    const double scale = 1.0 / static_cast<double>(q);

    std::vector<double> kernel(static_cast<std::size_t>(n * n));
    float minimum = 1000.0f;
    for (qint64 i = -half; i <= half; ++i) {
        for (qint64 j = -half; j <= half; ++j) {
            const double e = std::exp(-static_cast<double>(j * j + i * i) / d2);
            const double k = static_cast<double>(static_cast<float>(e)) * scale;
            kernel[static_cast<std::size_t>((i + half) * n + (j + half))] = k;
            if (k < static_cast<double>(minimum)) {
                minimum = static_cast<float>(k);
            }
        }
    }

    m_gaussianKernel = TwoDimensionalIntegerMutableArray(n, n);
    qint64* out = m_gaussianKernel.data();
    const bool lift = minimum > 0.0f && minimum < 1.0f;
    // A wide kernel with a small sigma has corner entries so tiny that the factor leaves the
    // 32-bit range; it saturates there instead of overflowing.
    const float factor = lift ? 1.0f / minimum : 1.0f;
    const qint32 multiplier =
        factor >= 2147483648.0f ? std::numeric_limits<qint32>::max() : static_cast<qint32>(factor);
    weight = 0;
    for (std::size_t index = 0; index < kernel.size(); ++index) {
        const double k = lift ? kernel[index] * multiplier : kernel[index];
        out[index] = static_cast<qint64>(std::round(k));
        weight += out[index];
    }
}

void CannyEdgeDetection::gaussianFilter(TwoDimensionalIntegerMutableArray& data) {
    generateGaussianKernel(m_kernelSize, m_sigma, m_kernelWeight);
    const qint64 n = m_kernelSize;
    const qint64 half = n / 2;
    const qint64 w = m_width;
    const qint64 h = m_height;
    if (w < 2 * half + 1 || h < 2 * half + 1) {
        return;
    }
    // Float copies of the kernel and of the image spare the integer-to-float conversion in the
    // inner loop; the products and sums are the same float operations in the same order.
    const std::vector<float> kernel(m_gaussianKernel.data(), m_gaussianKernel.data() + n * n);
    qint64* grey = data.data();
    std::vector<float> greyF(grey, grey + w * h);
    const float weight = static_cast<float>(m_kernelWeight);
    // In place on purpose: a window reads the already smoothed pixels earlier in the scan.
    for (qint64 x = half; x <= w - 1 - half; ++x) {
        for (qint64 y = half; y <= h - 1 - half; ++y) {
            float sum = 0.0f;
            for (qint64 i = -half; i <= half; ++i) {
                const float* kernelRow = kernel.data() + (i + half) * n;
                const float* column = greyF.data() + (x + i) * h + (y - half);
                for (qint64 k = 0; k <= 2 * half; ++k) {
                    sum += kernelRow[k] * column[k];
                }
            }
            const qint64 smoothed = static_cast<qint64>(std::round(sum / weight));
            grey[x * h + y] = smoothed;
            greyF[static_cast<std::size_t>(x * h + y)] = static_cast<float>(smoothed);
        }
    }
}

TwoDimensionalDoubleMutableArray CannyEdgeDetection::differentiate(
    const TwoDimensionalIntegerMutableArray& data,
    const TwoDimensionalIntegerMutableArray& filter) {
    TwoDimensionalDoubleMutableArray result(m_width, m_height);
    const qint64 rows = filter.rowCount();
    const qint64 columns = filter.columnCount();
    const qint64 hr = rows / 2;
    const qint64 hq = columns / 2;
    const qint64 h = m_height;
    const qint64* f = filter.data();
    const qint64* in = data.data();
    double* out = result.data();
    for (qint64 x = hr; x <= m_width - 1 - hr; ++x) {
        for (qint64 y = hq; y <= h - 1 - hq; ++y) {
            double sum = 0.0;
            for (qint64 i = -hr; i <= hr; ++i) {
                const qint64* filterRow = f + (hr + i) * columns + hq;
                const qint64* column = in + (x + i) * h + y;
                for (qint64 j = -hq; j <= hq; ++j) {
                    sum += static_cast<double>(filterRow[j] * column[j]);
                }
            }
            out[x * h + y] = sum;
        }
    }
    return result;
}

void CannyEdgeDetection::detectCannyEdges() {
    const qint64 w = m_width;
    const qint64 h = m_height;
    m_gradient = TwoDimensionalDoubleMutableArray(w, h);
    m_postHysteresis = TwoDimensionalIntegerMutableArray(w, h);

    gaussianFilter(m_greyImage);

    TwoDimensionalIntegerMutableArray columnDifference(3, 3);
    TwoDimensionalIntegerMutableArray rowDifference(3, 3);
    for (qint64 r = 0; r < 3; ++r) {
        for (qint64 c = 0; c < 3; ++c) {
            columnDifference.setValue(1 - c, r, c);
            rowDifference.setValue(1 - r, r, c);
        }
    }
    m_derivativeX = differentiate(m_greyImage, columnDifference);
    m_derivativeY = differentiate(m_greyImage, rowDifference);

    const qint64 count = w > 0 && h > 0 ? w * h : 0;
    const double* dx = m_derivativeX.data();
    const double* dy = m_derivativeY.data();
    double* gradient = m_gradient.data();
    for (qint64 index = 0; index < count; ++index) {
        gradient[index] = std::sqrt(dx[index] * dx[index] + dy[index] * dy[index]);
    }
    m_nonMax = m_gradient;

    const qint64 half = m_kernelSize / 2;
    double* nonMax = m_nonMax.data();
    for (qint64 x = half; x <= w - 1 - half; ++x) {
        for (qint64 y = half; y <= h - 1 - half; ++y) {
            const qint64 at = x * h + y;
            if (gradient[at] == 0.0) {
                // Already zero whatever the neighbours hold; spares the arctangent in flat areas.
                continue;
            }
            qint64 first;
            qint64 second;
            switch (gradientSector(dy[at], dx[at])) {
                case Sector::AlongY:
                    first = at + 1;
                    second = at - 1;
                    break;
                case Sector::Diagonal:
                    first = at + h + 1;
                    second = at - h - 1;
                    break;
                case Sector::AntiDiagonal:
                    first = at + h - 1;
                    second = at - h + 1;
                    break;
                case Sector::AlongX:
                default:
                    first = at + h;
                    second = at - h;
                    break;
            }
            if (gradient[first] > gradient[at] || gradient[second] > gradient[at]) {
                nonMax[at] = 0.0;
            }
        }
    }

    qint64* post = m_postHysteresis.data();
    for (qint64 x = half; x <= w - 1 - half; ++x) {
        for (qint64 y = half; y <= h - 1 - half; ++y) {
            post[x * h + y] = static_cast<qint64>(nonMax[x * h + y]);
        }
    }

    m_gnh = TwoDimensionalDoubleMutableArray(w, h);
    m_gnl = TwoDimensionalDoubleMutableArray(w, h);
    m_edgePoints = TwoDimensionalIntegerMutableArray(w, h);
    double* gnh = m_gnh.data();
    double* gnl = m_gnl.data();
    qint64* edgePoints = m_edgePoints.data();
    for (qint64 x = half; x <= w - 1 - half; ++x) {
        for (qint64 y = half; y <= h - 1 - half; ++y) {
            const qint64 at = x * h + y;
            const double value = static_cast<double>(post[at]);
            if (value >= m_maxHysteresisThresh) {
                edgePoints[at] = 1;
                gnh[at] = 255.0;
            } else if (value >= m_minHysteresisThresh) {
                edgePoints[at] = 2;
                gnl[at] = 255.0;
            }
        }
    }

    hysterisisThresholding(m_edgePoints);

    qint64* edgeMap = m_edgeMap.data();
    for (qint64 index = 0; index < count; ++index) {
        edgeMap[index] *= 255;
    }
}

void CannyEdgeDetection::hysterisisThresholding(const TwoDimensionalIntegerMutableArray& edges) {
    const qint64 w = m_width;
    const qint64 h = m_height;
    const qint64 half = m_kernelSize / 2;
    const qint64* points = edges.data();
    qint64* edgeMap = m_edgeMap.data();
    qint64* visited = m_visitedMap.data();
    for (qint64 x = half; x <= w - 1 - half; ++x) {
        for (qint64 y = half; y <= h - 1 - half; ++y) {
            if (points[x * h + y] == 1) {
                edgeMap[x * h + y] = 1;
            }
        }
    }
    for (qint64 x = half; x <= w - 1 - half; ++x) {
        for (qint64 y = half; y <= h - 1 - half; ++y) {
            if (points[x * h + y] == 1) {
                edgeMap[x * h + y] = 1;
                traversX(x, y);
                visited[x * h + y] = 1;
            }
        }
    }
}

void CannyEdgeDetection::traversX(qint64 x, qint64 y) {
    const qint64 h = m_height;
    qint64* visited = m_visitedMap.data();
    if (visited[x * h + y] == 1) {
        return;
    }
    const qint64* points = m_edgePoints.data();
    qint64* edgeMap = m_edgeMap.data();
    for (const auto& offset : kTraceOffsets) {
        const qint64 at = (x + offset[0]) * h + (y + offset[1]);
        if (points[at] == 2) {
            // The weak pixel is marked visited before anything could trace on from it, so the
            // trace stops here: a strong pixel brings in at most its first weak neighbour. The
            // generation's cell order was tuned with this reach, so it is kept.
            edgeMap[at] = 1;
            visited[at] = 1;
            return;
        }
    }
}

}  // namespace quillon
