#pragma once

#include "base/twodimensionalmutablearray.h"

#include <QImage>
#include <QtGlobal>

namespace quillon {

// Canny-type edge detector working mostly on integer images. Everything is computed by the
// constructor; afterwards the detector is only read. Every Width x Height array is indexed
// [x][y] (rowCount = width, columnCount = height), y counted from the top of the picture.
//
// The arithmetic deliberately mixes precisions (a float kernel, float accumulation in the
// smoothing, which also runs in place so that it reads its own earlier output) because the cell
// importance order of a generation depends on exactly which pixels come out as edges.
class CannyEdgeDetection {
public:
    // kernelSize must be odd and at least 3 and sigma positive; anything else is a mistake of the
    // caller and throws ProgrammerError. The picture's red, green and blue decide the gray value;
    // a null picture gives empty arrays.
    CannyEdgeDetection(const QImage& bitmap, double maxHysteresisThresh, double minHysteresisThresh,
                       qint64 kernelSize, double sigma);

    qint64 width() const { return m_width; }
    qint64 height() const { return m_height; }
    const QImage& obj() const { return m_obj; }

    // 255 at edge pixels, 0 elsewhere.
    const TwoDimensionalIntegerMutableArray& edgeMap() const { return m_edgeMap; }

    // Intermediate results, kept for inspection.
    const TwoDimensionalIntegerMutableArray& greyImage() const { return m_greyImage; }
    // The smoothed gray image; the smoothing runs on the gray image itself.
    const TwoDimensionalIntegerMutableArray& filteredImage() const { return m_greyImage; }
    const TwoDimensionalIntegerMutableArray& gaussianKernel() const { return m_gaussianKernel; }
    qint64 kernelWeight() const { return m_kernelWeight; }
    qint64 kernelSize() const { return m_kernelSize; }
    double sigma() const { return m_sigma; }
    double maxHysteresisThresh() const { return m_maxHysteresisThresh; }
    double minHysteresisThresh() const { return m_minHysteresisThresh; }
    const TwoDimensionalDoubleMutableArray& derivativeX() const { return m_derivativeX; }
    const TwoDimensionalDoubleMutableArray& derivativeY() const { return m_derivativeY; }
    const TwoDimensionalDoubleMutableArray& gradient() const { return m_gradient; }
    const TwoDimensionalDoubleMutableArray& nonMax() const { return m_nonMax; }
    const TwoDimensionalIntegerMutableArray& postHysteresis() const { return m_postHysteresis; }
    // 0 none, 1 strong, 2 weak.
    const TwoDimensionalIntegerMutableArray& edgePoints() const { return m_edgePoints; }
    const TwoDimensionalDoubleMutableArray& gnh() const { return m_gnh; }
    const TwoDimensionalDoubleMutableArray& gnl() const { return m_gnl; }
    const TwoDimensionalIntegerMutableArray& visitedMap() const { return m_visitedMap; }

private:
    void readImage();
    void detectCannyEdges();
    void generateGaussianKernel(qint64 n, double sigma, qint64& weight);
    void gaussianFilter(TwoDimensionalIntegerMutableArray& data);
    TwoDimensionalDoubleMutableArray differentiate(const TwoDimensionalIntegerMutableArray& data,
                                                   const TwoDimensionalIntegerMutableArray& filter);
    void hysterisisThresholding(const TwoDimensionalIntegerMutableArray& edges);
    void traversX(qint64 x, qint64 y);

    qint64 m_width = 0;
    qint64 m_height = 0;
    QImage m_obj;
    TwoDimensionalIntegerMutableArray m_greyImage;
    TwoDimensionalIntegerMutableArray m_gaussianKernel;
    qint64 m_kernelWeight = 0;
    qint64 m_kernelSize = 0;
    double m_sigma = 0.0;
    double m_maxHysteresisThresh = 0.0;
    double m_minHysteresisThresh = 0.0;
    TwoDimensionalDoubleMutableArray m_derivativeX;
    TwoDimensionalDoubleMutableArray m_derivativeY;
    TwoDimensionalDoubleMutableArray m_gradient;
    TwoDimensionalDoubleMutableArray m_nonMax;
    TwoDimensionalIntegerMutableArray m_postHysteresis;
    TwoDimensionalIntegerMutableArray m_edgePoints;
    TwoDimensionalDoubleMutableArray m_gnh;
    TwoDimensionalDoubleMutableArray m_gnl;
    TwoDimensionalIntegerMutableArray m_edgeMap;
    TwoDimensionalIntegerMutableArray m_visitedMap;
};

}  // namespace quillon
