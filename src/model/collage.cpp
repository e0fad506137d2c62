/*
 * Draws a collage and keeps its settings and picture cache. drawYourselfOnCurrentContext layers
 * the background, the picture pattern, the main picture as an overlay, a multiply by the main
 * picture's alpha and, before generation, the cell grid. Pictures by id go through m_nsImages,
 * which m_nsImagesMutex guards because drawing threads share it. The gray-level searches expect
 * their lists sorted by ascending gray, as the getSorted... methods return them. Size setters call
 * requireMosaicReGeneration when the value changes, while the other setters report through
 * setObserved under the names keysForValuesToObserveForUndo lists.
 */
#include "model/collage.h"

#include "base/programmererror.h"
#include "model/collagepainter.h"
#include "model/pictureplacement.h"
#include "model/renderpicturecache.h"
#include "model/valuecodecs.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillon {

namespace {

// Shared bisection of the two findIndex... operations; grayAt gives the gray level of entry i.
template <class GrayAt>
qint64 bisectClosestToGrayScale(double grayScale, qint64 count, qint64 start, qint64 end,
                                const GrayAt& grayAt) {
    // The range is clamped to 0..count, so an empty or inverted range gives -1 and nothing out of
    // bounds is read.
    start = std::max<qint64>(start, 0);
    end = std::min(end, count);
    if (end <= start) return -1;
    // Keeps a window of at most two entries, with the first gray at or above grayScale inside it.
    // For grays 0.1, 0.3, 0.5, 0.7, 0.9 and grayScale 0.6: middle 2 (0.5) moves start to 2, then
    // middle 3 (0.7) moves end to 4, and 2 is returned.
    while (end - start > 2) {
        const qint64 middle = start + (end - start) / 2;
        if (grayAt(middle) >= grayScale) {
            // The middle stays in the window: it may be the entry that is closest.
            end = middle + 1;
        } else {
            start = middle;
        }
    }
    // Returns the lower entry of the window; the caller gets that index, not whichever of the two
    // is nearer.
    return start;
}

template <class Analysis, class Key>
double grayScaleOf(const Analysis& analysis, const Key& key) {
    // A picture or cell without analysis counts as gray 0.0, so it sorts before every analysed
    // one.
    const auto it = analysis.find(key);
    return it == analysis.end() ? 0.0 : it->second.grayScale();
}

}  // namespace

Collage::Collage() = default;

void Collage::drawCellGrid(QPainter&, double, double, bool) const {}

void Collage::drawYourPicturePatternOnCurrentContext(QPainter&, double, double, double, double,
                                                     bool, qint64, qint64, PVUpdateProgress*,
                                                     RenderPictureCache*) const {}

void Collage::mouseDownAtPictureLayer(const QPointF&, double, double, Qt::KeyboardModifiers, int) {}

void Collage::mouseDraggedAtPictureLayer(const QPointF&, double, double, Qt::KeyboardModifiers) {}

void Collage::mouseUpAtPictureLayer(const QPointF&, double, double, Qt::KeyboardModifiers) {}

void Collage::mouseMovedAtPictureLayer(const QPointF&, double, double, Qt::KeyboardModifiers) {}

void Collage::updateRiersemmsaDiffForCell(qint64) {}

std::optional<CropSheetRequest> Collage::cropSelected() const { return std::nullopt; }

bool Collage::cropSelectedTo(const PanZoomPos&) { return false; }

bool Collage::changeRowCount(qint64) { return false; }

QImage Collage::getNsImage(const QString& id, bool actual) const {
    // An empty id gives a null image and never touches the cache.
    if (id.isEmpty()) return {};

    // The entry is copied out under the lock, so the lock is not held while the picture is used or
    // loaded.
    QImage cached;
    {
        std::lock_guard lock(m_nsImagesMutex);
        const auto it = m_nsImages.find(id);
        if (it != m_nsImages.end()) cached = it->second;
    }

    if (!actual) {
        if (!cached.isNull()) return cached;
        if (!m_pictureSource) return {};
        // Asked without the lock: loading may be slow and other threads keep drawing meanwhile.
        QImage loaded = m_pictureSource->getDrawingSizeImage(id, m_images.size());
        if (loaded.isNull()) return {};
        std::lock_guard lock(m_nsImagesMutex);
        // Another thread may have loaded the same picture meanwhile; everyone gets the first.
        return m_nsImages.try_emplace(id, std::move(loaded)).first->second;
    }

    if (!m_pictureSource) return {};
    // For drawing at full quality, the original file is read only when its path is known and a
    // screen copy exists to check it against. The callback keeps the file's upright size when it
    // matches the screen copy's aspect and gives an empty size otherwise.
    const auto path = m_md5ToPaths.find(id);
    if (path != m_md5ToPaths.end() && !cached.isNull()) {
        const QImage file =
            m_pictureSource->getOriginalImage(path->second, [&cached](QSize upright) {
                return fileMatchesScreenCopy(cached.size(), upright) ? upright : QSize();
            });
        if (!file.isNull()) return file;
    }
    // Reached without a path, without a screen copy, or when the original read gives a null image.
    return m_pictureSource->getCompleteSizeImage(id);
}

bool Collage::fileMatchesScreenCopy(QSize screenCopy, QSize file) {
    // Sizes without area never match, which also keeps the divisions below from dividing by zero.
    if (screenCopy.isEmpty() || file.isEmpty()) return false;
    const double ratio =
        (double(screenCopy.width()) / screenCopy.height()) / (double(file.width()) / file.height());
    // Aspects may differ by under 3%. A 400x300 copy and a 4000x3000 file give 1.0 and match;
    // against a 3000x4000 file the ratio is about 1.78 and they do not.
    return ratio > 0.97 && ratio < 1.03;
}

QImage Collage::cachedNsImage(const QString& id) const {
    std::lock_guard lock(m_nsImagesMutex);
    const auto it = m_nsImages.find(id);
    return it == m_nsImages.end() ? QImage() : it->second;
}

std::map<QString, QImage> Collage::nsImages() const {
    std::lock_guard lock(m_nsImagesMutex);
    return m_nsImages;
}

void Collage::setNsImages(std::map<QString, QImage> images) {
    std::lock_guard lock(m_nsImagesMutex);
    m_nsImages = std::move(images);
}

void Collage::insertNsImage(const QString& id, const QImage& image) {
    std::lock_guard lock(m_nsImagesMutex);
    m_nsImages.insert_or_assign(id, image);
}

void Collage::removeNsImage(const QString& id) {
    std::lock_guard lock(m_nsImagesMutex);
    m_nsImages.erase(id);
}

void Collage::drawYourselfOnCurrentContext(QPainter& painter, double width, double height,
                                           double yFrag, double heightOfFragment, bool actual,
                                           qint64 initialProgress, qint64 taskProgress,
                                           PVUpdateProgress* updater,
                                           RenderPictureCache* pictureCache) const {
    // The hints are set only for final output and are undone by restore, so the caller's painter
    // comes back unchanged.
    painter.save();
    if (actual) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setRenderHint(QPainter::Antialiasing, true);
    }
    drawBackgroundOnCurrentContext(painter, width, height, actual, pictureCache);
    drawYourPicturePatternOnCurrentContext(painter, width, height, yFrag, heightOfFragment, actual,
                                           initialProgress, taskProgress, updater, pictureCache);
    // The DestinationIn multiply has to come after every layer it is meant to cut, and the grid
    // follows it so that the grid is not cut.
    drawBackgroundImage(painter, width, height, m_mainImageOverlayLevel, actual, pictureCache);
    drawMainImageForSimilarTransparency(painter, width, height, actual, pictureCache);
    if (!actual && m_needsMosaicReGeneration) drawCellGrid(painter, width, height, false);
    painter.restore();
}

void Collage::recordExportStages(RenderPictureCache& cache, QSize canvas, int stageRows,
                                 int stageCount, int) const {
    // Watched on a device of one pixel: the engines ask for every tile that meets a band, and a
    // band of a stage meets no tile the stage does not.
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    // Stage index starts at index x stageRows, and the last stage is cut to the rows that are
    // left. With height 1000 and 300 rows a stage, stage 3 covers rows 900 to 999.
    cache.recordStages(stageCount, [&](int index) {
        const int top = index * stageRows;
        QPainter painter(&pixel);
        CollagePainter::setUpBand(painter, canvas.height(), top);
        drawYourselfOnCurrentContext(painter, canvas.width(), canvas.height(), top,
                                     std::min(stageRows, canvas.height() - top), true, 0, 100,
                                     nullptr, &cache);
    });
}

void Collage::drawBackgroundOnCurrentContext(QPainter& painter, double width, double height,
                                             bool actual, RenderPictureCache* pictureCache) const {
    // With kBackgroundIsNone nothing is drawn here, and the pattern lands on whatever the device
    // already holds.
    if (m_backgroundIs == kBackgroundIsColor) {
        painter.save();
        // A fill copies the colour, alpha included: a half-transparent background stays half
        // transparent whatever was below.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRectF(0.0, 0.0, width, height), m_backgroundColor);
        painter.restore();
    } else if (m_backgroundIs == kBackgroundIsMainImage && !m_mainImage.isNull()) {
        drawBackgroundImage(painter, width, height, 1.0, actual, pictureCache);
    }
    // Before generation the canvas shows the main picture whatever the background mode.
    if (!actual && m_needsMosaicReGeneration && !m_mainImage.isNull()) {
        drawBackgroundImage(painter, width, height, 1.0, false, pictureCache);
    }
}

void Collage::drawBackgroundImage(QPainter& painter, double width, double height, double alpha,
                                  bool, RenderPictureCache* pictureCache) const {
    // Drawing at no opacity changes nothing; the usual overlay level 0 costs nothing then.
    if (!(alpha > 0.0)) return;
    // With a cache, the picture comes reduced to the target size, and otherwise the full main
    // picture is drawn.
    const QImage picture =
        pictureCache ? pictureCache->mainImage(QSizeF(width, height)) : m_mainImage;
    PicturePlacement::drawNSImage1(painter, picture, QRectF(0.0, 0.0, width, height),
                                   m_mainImagePanZoom, alpha);
}

void Collage::drawMainImageForSimilarTransparency(QPainter& painter, double width, double height,
                                                  bool, RenderPictureCache* pictureCache) const {
    const QImage picture =
        pictureCache ? pictureCache->mainImage(QSizeF(width, height)) : m_mainImage;
    // Multiplying by an opaque picture's alpha changes nothing.
    if (picture.isNull() || !picture.hasAlphaChannel()) return;
    const QRectF target(0.0, 0.0, width, height);
    std::optional<PanZoomPos> panZoom = m_mainImagePanZoom;
    // Uses the same crop as the overlay, so the alpha mask lines up with the picture it cuts.
    const QRectF source = getImageInsetRect(picture, target, panZoom ? &panZoom.value() : nullptr);
    CollagePainter::drawImage(painter, picture, target, source, 1.0,
                              QPainter::CompositionMode_DestinationIn);
}

QImage Collage::getCroppedMainImage() const {
    // The bitmap's long side is 1000 pixels in the collage's proportions. For a 3000 x 2000
    // collage it is 1000 x trunc(666.67) = 666, and max(1, ...) keeps a very thin collage at least
    // one pixel wide.
    if (m_width <= 0 || m_height <= 0) return {};
    constexpr double kLongSide = 1000.0;
    const double w = double(m_width);
    const double h = double(m_height);
    const int bitmapWidth = std::max(1, int(w <= h ? std::trunc(kLongSide * w / h) : kLongSide));
    const int bitmapHeight = std::max(1, int(w <= h ? kLongSide : std::trunc(kLongSide * h / w)));
    QImage bitmap(bitmapWidth, bitmapHeight, QImage::Format_RGBA8888_Premultiplied);
    bitmap.fill(Qt::transparent);
    // Without a main picture the result is a fully transparent bitmap of that size, not a null
    // image.
    if (m_mainImage.isNull()) return bitmap;

    // The cache reduces a large picture by area averaging first, which the edge analysis
    // needs: a direct scaled draw samples sparsely and turns fine texture into edges.
    RenderPictureCache cache(*this);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    CollagePainter::setUpBand(painter, bitmapHeight, 0.0);
    drawBackgroundImage(painter, bitmapWidth, bitmapHeight, 1.0, false, &cache);
    painter.end();
    return bitmap;
}

QRectF Collage::getImageInsetRect(const QImage& picture, const QRectF& targetRect,
                                  PanZoomPos* panZoom) {
    return PicturePlacement::getImageInsetRect(picture, targetRect, panZoom);
}

QRectF Collage::getImageInsetRectWithPanZoomSpecified(const QImage& picture, QSizeF targetSize,
                                                      PanZoomPos* panZoom) {
    return PicturePlacement::getImageInsetRectWithPanZoomSpecified(picture, targetSize, panZoom);
}

QRectF Collage::getImageInsetRectWithPanZoomSpecifiedImageSize(QSizeF imageSize, QSizeF targetSize,
                                                               PanZoomPos* panZoom) {
    return PicturePlacement::getImageInsetRectWithPanZoomSpecifiedImageSize(imageSize, targetSize,
                                                                            panZoom);
}

QImage Collage::getPictureForDrawing(const QString& id, bool actual, QSizeF cellSize,
                                     RenderPictureCache* pictureCache) const {
    // The render cache's sized picture is used when there is one, and otherwise the shared per-id
    // cache.
    return pictureCache ? pictureCache->picture(id, actual, cellSize) : getNsImage(id, actual);
}

QStringList Collage::allPicturesInUse() const {
    QStringList pictures = m_images;
    if (!m_mainImagePath.isEmpty()) pictures.append(m_mainImagePath);
    return pictures;
}

namespace {

// value clamped into lowest..highest; NaN gives fallback.
double boundedOr(double value, double lowest, double highest, double fallback) {
    // std::clamp keeps the value in range; NaN is handled first and gives the fallback.
    return std::isnan(value) ? fallback : std::clamp(value, lowest, highest);
}

}  // namespace

void Collage::setWidth(qint64 width) {
    const qint64 bounded = std::clamp(width, kMinWidth, kMaxWidth);
    // Setting the present size (after clamping) leaves the generated mosaic and selections alone.
    if (bounded == m_width) return;
    m_width = bounded;
    requireMosaicReGeneration();
}

void Collage::setHeight(qint64 height) {
    const qint64 bounded = std::clamp(height, kMinHeight, kMaxHeight);
    if (bounded == m_height) return;
    m_height = bounded;
    requireMosaicReGeneration();
}

void Collage::setResolution(qint64 resolution) {
    // Resolution is only clamped: it neither calls for regeneration nor reports through
    // setObserved.
    m_resolution = std::clamp(resolution, kMinResolution, kMaxResolution);
}

bool Collage::setMainImagePanZoom(const std::optional<PanZoomPos>& panZoom) {
    // std::nullopt is accepted and clears the crop; a crop isReadableCrop rejects leaves the old
    // one and gives false.
    if (panZoom && !isReadableCrop(*panZoom)) return false;
    m_mainImagePanZoom = panZoom;
    return true;
}

bool Collage::setBackgroundIs(qint64 mode) {
    // A mode outside kBackgroundIsColor..kBackgroundIsNone is rejected, and the old mode stays.
    if (mode < kBackgroundIsColor || mode > kBackgroundIsNone) return false;
    m_backgroundIs = mode;
    return true;
}

void Collage::setBackgroundColor(const QColor& color) {
    // The key here and in each setObserved call below is one of the names
    // keysForValuesToObserveForUndo returns.
    setObserved(m_backgroundColor, color, "backgroundColor");
}

void Collage::setMainImageOverlayLevel(double level) {
    setObserved(m_mainImageOverlayLevel,
                boundedOr(level, kMinMainImageOverlayLevel, kMaxMainImageOverlayLevel,
                          kDefaultMainImageOverlayLevel),
                "mainImageOverlayLevel");
}

void Collage::setAllowCellMirroring(bool allow) {
    setObserved(m_allowCellMirroring, allow, "allowCellMirroring");
}

void Collage::setDuplicateSpacing(qint64 spacing) {
    setObserved(m_duplicateSpacing, std::clamp(spacing, kMinDuplicateSpacing, kMaxDuplicateSpacing),
                "duplicateSpacing");
}

void Collage::setColorizationLevel(double level) {
    setObserved(
        m_colorizationLevel,
        boundedOr(level, kMinColorizationLevel, kMaxColorizationLevel, kDefaultColorizationLevel),
        "colorizationLevel");
}

void Collage::setUseAllPictures(bool useAll) {
    setObserved(m_useAllPictures, useAll, "useAllPictures");
}

void Collage::requireMosaicReGeneration() {
    // Positions, both analyses and selections refer to the old layout, so they are dropped along
    // with the flag.
    m_needsMosaicReGeneration = true;
    removeAllSelections();
    m_positions.clear();
    m_backgroundImageAnalysis.clear();
    if (m_imageAnalysis) m_imageAnalysis->clear();
}

qint64 Collage::findIndexWithClosestToGrayScale(double grayScale, const QStringList& sortedImages,
                                                qint64 startIndex, qint64 endIndex) const {
    return bisectClosestToGrayScale(grayScale, sortedImages.size(), startIndex, endIndex,
                                    [&](qint64 i) {
                                        if (!m_imageAnalysis) return 0.0;
                                        return grayScaleOf(*m_imageAnalysis, sortedImages[i]);
                                    });
}

qint64 Collage::findCellIndexWithClosestToGrayScale(double grayScale,
                                                    const std::vector<qint64>& sortedCells,
                                                    qint64 startIndex, qint64 endIndex) const {
    return bisectClosestToGrayScale(
        grayScale, static_cast<qint64>(sortedCells.size()), startIndex, endIndex, [&](qint64 i) {
            return grayScaleOf(m_backgroundImageAnalysis, sortedCells[std::size_t(i)]);
        });
}

QStringList Collage::getSortedImagesFromLowToHighGrayscale() const {
    std::vector<std::pair<double, QString>> keyed;
    keyed.reserve(std::size_t(m_images.size()));
    for (const QString& id : m_images) {
        keyed.emplace_back(m_imageAnalysis ? grayScaleOf(*m_imageAnalysis, id) : 0.0, id);
    }
    // A stable sort keeps m_images' order among equal grays, including every unanalysed picture at
    // 0.0.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    QStringList sorted;
    sorted.reserve(m_images.size());
    for (auto& entry : keyed) sorted.append(std::move(entry.second));
    return sorted;
}

std::vector<qint64> Collage::getSortedCellsFromLowToHighGrayscale(
    const std::vector<qint64>& cells) const {
    std::vector<std::pair<double, qint64>> keyed;
    keyed.reserve(cells.size());
    for (qint64 key : cells) keyed.emplace_back(grayScaleOf(m_backgroundImageAnalysis, key), key);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<qint64> sorted;
    sorted.reserve(cells.size());
    for (const auto& entry : keyed) sorted.push_back(entry.second);
    return sorted;
}

void Collage::removeAllSelections() {
    m_selectedImagePosition = -1;
    m_selectedTextPosition = -1;
}

qint64 Collage::indexOfOrientation() const {
    // Landscape gives 0, portrait 1 and square -1.
    if (m_height < m_width) return 0;
    if (m_height > m_width) return 1;
    return -1;
}

qint64 Collage::indexOfSelectedBackgroundIs() const {
    // kBackgroundIsColor and any other value give 0.
    switch (m_backgroundIs) {
        case kBackgroundIsMainImage:
            return 1;
        case kBackgroundIsNone:
            return 2;
        default:
            return 0;
    }
}

bool Collage::enableCropImageButton() const {
    // Cropping is offered only for the grid and hexagon types, and only while an image position is
    // selected.
    return (m_collageType == QLatin1String("grid") || m_collageType == QLatin1String("hexagon")) &&
           m_selectedImagePosition >= 0;
}

QStringList Collage::keysForValuesToObserveForUndo() const {
    return {"backgroundColor", "mainImageOverlayLevel", "allowCellMirroring",
            "useAllPictures",  "colorizationLevel",     "duplicateSpacing"};
}

void Collage::startObservingProperties(CollageObserver* observer) {
    // Only the first observer is kept, and a later one does not replace it. Text positions are
    // still handed whichever observer this call got.
    if (observer && !m_observer) m_observer = observer;
    for (TextPosition& item : m_textPositions) item.startObservingProperties(observer);
}

void Collage::stopObservingProperties(CollageObserver* observer) {
    // A null observer leaves m_observer in place but is still passed on to the text positions.
    if (observer && m_observer) {
        if (observer != m_observer) {
            // Stopping an observer other than the one held throws, before any text position is
            // changed.
            throw ProgrammerError(
                "stopObservingProperties with an observer that was never started");
        }
        m_observer = nullptr;
    }
    for (TextPosition& item : m_textPositions) item.stopObservingProperties(observer);
}

}  // namespace quillon
