// The editing operations of Collage: size and orientation, settings copied between layouts,
// the picture library, the main picture, deleting the selection, mouse routing and the drop of
// a library picture. Kept apart from collage.cpp, which holds the state and drawing.

#include "model/collage.h"

#include "model/pvcollagesize.h"

#include <algorithm>
#include <set>
#include <utility>

namespace quillon {

// Orientation 1 makes the collage taller than wide and 0 wider than tall. The sides are swapped
// only when the current shape disagrees, so 800x600 with orientation 1 becomes 600x800. A square,
// a shape that already matches, or any other value keeps its size, though selections are still
// cleared.
void Collage::setOrientation(qint64 orientation) {
    removeAllSelections();
    if ((orientation == 1 && m_height < m_width) || (orientation == 0 && m_height > m_width)) {
        std::swap(m_width, m_height);
    }
}

bool Collage::setCollageSizeTo(const PVCollageSize& size) {
    // A size outside the custom limits is refused before any state changes, so selections survive
    // too.
    if (!size.isWithinCustomLimits()) return false;
    removeAllSelections();
    if (size.orientationMatters()) {
        m_width = size.pixelWidth();
        m_height = size.pixelHeight();
    } else {
        // When orientation does not matter, the size is fitted to the current shape: a wide or
        // square collage takes the long side as width, a tall one as height. For example, a
        // 1000x2000 size applied to an 800x600 collage gives 2000x1000.
        const qint64 longSide = std::max(size.pixelWidth(), size.pixelHeight());
        const qint64 shortSide = std::min(size.pixelWidth(), size.pixelHeight());
        if (m_height <= m_width) {
            m_width = longSide;
            m_height = shortSide;
        } else {
            m_height = longSide;
            m_width = shortSide;
        }
    }
    m_resolution = size.resolution();
    return true;
}

void Collage::copyCommonSettings(const Collage& other) {
    // Settings with setters go through them; the fields assigned directly in between skip any
    // setter logic.
    setBackgroundColor(other.m_backgroundColor);
    m_mainImagePath = other.m_mainImagePath;
    m_mainImage = other.m_mainImage;
    m_mainImagePanZoom = other.m_mainImagePanZoom;
    m_backgroundIs = other.m_backgroundIs;
    m_height = other.m_height;
    m_width = other.m_width;
    m_resolution = other.m_resolution;
    m_textPositions = other.m_textPositions;
    // The copied text items are registered with this collage's observer so that their later edits
    // are reported here.
    for (TextPosition& item : m_textPositions) item.startObservingProperties(m_observer);
    setMainImageOverlayLevel(other.m_mainImageOverlayLevel);
    setAllowCellMirroring(other.m_allowCellMirroring);
    setUseAllPictures(other.m_useAllPictures);
    setDuplicateSpacing(other.m_duplicateSpacing);
    setColorizationLevel(other.m_colorizationLevel);
}

void Collage::addPictures(const QStringList& ids, const std::map<QString, QImage>& images,
                          const std::map<QString, QString>& paths,
                          const std::map<QString, QRectF>& faceRects,
                          const std::optional<std::map<QString, PanZoomPos>>& panZooms) {
    // Paths and crops are merged even when ids is empty, and an existing entry for the same id is
    // overwritten.
    for (const auto& [id, path] : paths) m_md5ToPaths.insert_or_assign(id, path);
    if (panZooms) {
        for (const auto& [id, crop] : *panZooms) m_imagePanZooms.insert_or_assign(id, crop);
    }
    if (ids.isEmpty()) return;
    // Each id is appended to the library, repeats included. Its image is stored only when given
    // and not null, and its face rectangle only when given.
    for (const QString& id : ids) {
        m_images.append(id);
        const auto image = images.find(id);
        if (image != images.end() && !image->second.isNull()) insertNsImage(id, image->second);
        const auto face = faceRects.find(id);
        if (face != faceRects.end()) m_faceRects.insert_or_assign(id, face->second);
    }
    requireMosaicReGeneration();
}

void Collage::removePictures(const std::vector<qint64>& indexes) {
    // Out-of-range and repeated indexes are dropped first; with none left nothing happens, not
    // even clearing selections.
    const std::vector<qint64> valid = libraryIndexes(indexes);
    if (valid.empty()) return;

    removeAllSelections();
    const std::set<QString> removed = libraryIds(valid);
    // Regeneration is requested only when some non-empty cell shows a removed picture; this method
    // leaves the cells themselves untouched.
    const bool shown = std::any_of(m_positions.begin(), m_positions.end(), [&](const auto& cell) {
        return !cell.second.isEmpty() && removed.count(cell.second.picture()) > 0;
    });
    if (shown) requireMosaicReGeneration();
    removeLibraryEntries(valid, removed);
}

void Collage::removeMissingPictures(const std::vector<qint64>& indexes) {
    const std::vector<qint64> valid = libraryIndexes(indexes);
    if (valid.empty()) return;

    removeAllSelections();
    const std::set<QString> removed = libraryIds(valid);
    std::vector<qint64> emptied;
    // Unlike removePictures, cells showing a removed picture are emptied in place rather than by
    // regenerating the mosaic. Keys are gathered first so the map is not changed while it is
    // iterated.
    for (const auto& [key, cell] : m_positions) {
        if (!cell.isEmpty() && removed.count(cell.picture()) > 0) emptied.push_back(key);
    }
    for (const qint64 key : emptied) m_positions.insert_or_assign(key, getBrandNewPosition());
    removeLibraryEntries(valid, removed);
}

// Keeps the indexes inside the library, sorted ascending and unique: {3, -1, 1, 3, 9} with five
// images gives {1, 3}. removeLibraryEntries relies on this order.
std::vector<qint64> Collage::libraryIndexes(const std::vector<qint64>& indexes) const {
    std::vector<qint64> valid;
    for (qint64 i : indexes) {
        if (i >= 0 && i < m_images.size()) valid.push_back(i);
    }
    std::sort(valid.begin(), valid.end());
    valid.erase(std::unique(valid.begin(), valid.end()), valid.end());
    return valid;
}

// Every index must be in range because at() is used. It must run before removeLibraryEntries,
// while the ids are still in the list.
std::set<QString> Collage::libraryIds(const std::vector<qint64>& libraryIndexes) const {
    std::set<QString> ids;
    for (qint64 i : libraryIndexes) ids.insert(m_images.at(i));
    return ids;
}

void Collage::removeLibraryEntries(const std::vector<qint64>& libraryIndexes,
                                   const std::set<QString>& removed) {
    // One pass over the list: removing entries one at a time would shift the rest each time.
    QStringList kept;
    // The reserved count is exact because the indexes are unique and in range.
    kept.reserve(m_images.size() - qsizetype(libraryIndexes.size()));
    auto next = libraryIndexes.begin();
    for (qsizetype i = 0; i < m_images.size(); ++i) {
        // Since the indexes are sorted and unique, comparing with the next pending one is enough;
        // indexes {1, 3} over five entries keep 0, 2 and 4.
        if (next != libraryIndexes.end() && *next == i) {
            ++next;
        } else {
            kept.append(m_images.at(i));
        }
    }
    m_images = std::move(kept);
    // Each removed id's stored image is dropped once, as the set holds each id once.
    for (const QString& id : removed) removeNsImage(id);
}

Status Collage::setBackgroundImageByPath(const QString& path) {
    // Without a picture source an error is returned and nothing changes.
    if (!m_pictureSource) {
        return Error{QStringLiteral("The picture could not be added"),
                     QStringLiteral("This collage is not connected to a document that can store "
                                    "pictures.")};
    }
    // The source is given the collage size and the current library count. On failure its error is
    // passed back and the main picture stays as it was.
    Result<QString> stored =
        m_pictureSource->addImageFromPath(path, m_width, m_height, m_images.size(), true);
    if (!stored) return stored.error();
    setBackgroundImageByMd5(stored.value());
    return {};
}

void Collage::setBackgroundImageByMd5(const QString& id) {
    m_mainImagePath = id;
    // With no picture source the id is still recorded, but the image becomes a null QImage.
    m_mainImage = m_pictureSource ? m_pictureSource->getCompleteSizeImage(id) : QImage();
}

bool Collage::cropMainPhotoToPanZoom(const std::optional<PanZoomPos>& crop) {
    // When setMainImagePanZoom returns false, the mosaic is not marked for regeneration.
    if (!setMainImagePanZoom(crop)) return false;
    requireMosaicReGeneration();
    return true;
}

bool Collage::removeSelectedTextOrPicture() {
    // Both always run, as Delete acts on whatever is selected in either layer.
    const bool removedText = removeSelectedText();
    const bool removedPicture = removeSelectedPicture();
    return removedText || removedPicture;
}

bool Collage::removeSelectedPicture() {
    const auto cell = m_positions.find(m_selectedImagePosition);
    // A negative key, a key with no cell or an empty cell leaves nothing to delete. After a
    // deletion the selection still points at the now empty cell.
    if (m_selectedImagePosition < 0 || cell == m_positions.end() || cell->second.isEmpty()) {
        return false;
    }
    m_positions.insert_or_assign(m_selectedImagePosition, getBrandNewPosition());
    return true;
}

void Collage::mouseDownAt(const QPointF& pt, double width, double height,
                          Qt::KeyboardModifiers modifiers, int clickCount) {
    // Setting all three locations to pt makes a following drag measure from the press point.
    m_initialLocation = pt;
    m_previousLocation = pt;
    m_currentLocation = pt;
    const auto textLayer = [&] { mouseDownAtTextLayer(pt, width, height, modifiers, clickCount); };
    const auto pictureLayer = [&] {
        mouseDownAtPictureLayer(pt, width, height, modifiers, clickCount);
    };
    // With both layers unlocked the text layer gets the first chance, and the picture layer is
    // tried only if no text ended up selected. With both locked, the click is recorded but reaches
    // no layer.
    if (!m_lockPictures && !m_lockText) {
        textLayer();
        if (m_selectedTextPosition != -1) return;
        pictureLayer();
    } else if (m_lockPictures && !m_lockText) {
        textLayer();
    } else if (m_lockText && !m_lockPictures) {
        pictureLayer();
    }
}

namespace {

// The shared order of drag and release: the picture layer first while it alone holds a
// selection, else the text layer first; the second runs only when the first let go.
template <class TextLayer, class PictureLayer>
void routeToLayers(Collage& c, const TextLayer& textLayer, const PictureLayer& pictureLayer) {
    if (!c.lockPictures() && !c.lockText()) {
        // An existing picture selection keeps priority; text is tried only once the picture layer
        // has cleared it.
        if (c.selectedTextPosition() == -1 && c.selectedImagePosition() != -1) {
            pictureLayer();
            if (c.selectedImagePosition() != -1) return;
            textLayer();
        } else {
            textLayer();
            if (c.selectedTextPosition() != -1) return;
            pictureLayer();
        }
    } else if (c.lockPictures() && !c.lockText()) {
        textLayer();
    } else if (c.lockText() && !c.lockPictures()) {
        pictureLayer();
    }
}

}  // namespace

void Collage::mouseDraggedAt(const QPointF& pt, double width, double height,
                             Qt::KeyboardModifiers modifiers) {
    // Previous takes the last current location, so each drag step can work from the difference
    // between the two.
    m_previousLocation = m_currentLocation;
    m_currentLocation = pt;
    routeToLayers(
        *this, [&] { mouseDraggedAtTextLayer(pt, width, height, modifiers); },
        [&] { mouseDraggedAtPictureLayer(pt, width, height, modifiers); });
}

void Collage::mouseUpAt(const QPointF& pt, double width, double height,
                        Qt::KeyboardModifiers modifiers) {
    // Updated the same way as during a drag, so the release step sees its last movement.
    m_previousLocation = m_currentLocation;
    m_currentLocation = pt;
    routeToLayers(
        *this, [&] { mouseUpAtTextLayer(pt, width, height, modifiers); },
        [&] { mouseUpAtPictureLayer(pt, width, height, modifiers); });
}

void Collage::mouseMovedAt(const QPointF& pt, double width, double height,
                           Qt::KeyboardModifiers modifiers) {
    // Hover reaches the picture layer only inside the view, edges included: with width 400, x =
    // 400 counts but 400.5 does not. Locks are not checked.
    if (pt.x() >= 0 && pt.x() <= width && pt.y() >= 0 && pt.y() <= height) {
        mouseMovedAtPictureLayer(pt, width, height, modifiers);
    }
}

bool Collage::imageDraggedFromImagesCollectionViewAt(const QPointF& pt, double width, double height,
                                                     qint64 index) {
    // Refused while a regeneration is pending, so the drop is not lost to it, and also for an
    // index outside the library.
    if (m_needsMosaicReGeneration || index < 0 || index >= m_images.size()) return false;
    const qint64 key = ptLiesIn(pt, width, height);
    // A negative key means pt lies in no cell.
    if (key < 0) return false;
    removeAllPictureSelections();
    // The cell is replaced by a fresh position holding the dragged picture, whatever it held
    // before, and then becomes the only selected picture.
    Position position = getBrandNewPosition();
    position.setPicture(m_images.at(index));
    m_positions.insert_or_assign(key, std::move(position));
    updateRiersemmsaDiffForCell(key);
    m_selectedImagePosition = key;
    return true;
}

}  // namespace quillon
