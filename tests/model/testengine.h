#pragma once

#include "model/fixedgridcollage.h"
#include "model/generationtask.h"
#include "model/imagergbinfo.h"
#include "model/panzoompos.h"
#include "model/position.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

namespace quillon {

// The least an engine must be, for the model's own tests: the model's classes are only ever used
// through an engine. No cell is hit, records are plain positions, and nothing is sampled,
// generated or listed.
class TestEngine : public FixedGridCollage {
public:
    qint64 ptLiesIn(const QPointF&, double, double) const override { return -1; }
    Position getBrandNewPosition() const override { return Position(); }
    void autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(bool) override {}
    std::unique_ptr<GenerationTask> makeGenerationTask() const override { return nullptr; }
    QString getCommaSeparatedArrangement() const override { return QString(); }

protected:
    ImageRGBInfo sampleTilePicture(const QImage&, const std::optional<QRectF>&,
                                   const std::optional<PanZoomPos>&) const override {
        return ImageRGBInfo();
    }
    double tileWidthToHeight() const override { return 1.0; }
    qint64 tileOutlineShape() const override { return -1; }
};

}  // namespace quillon
