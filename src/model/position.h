#pragma once

#include "base/jsonvalue.h"
#include "base/result.h"
#include "model/panzoompos.h"

#include <QString>

#include <array>
#include <cstddef>
#include <optional>

namespace quillon {

// One cell of a mosaic: the tile picture it shows, the crop of that picture, whether it is
// drawn mirrored and the colour distances between the tile and the main picture under the
// cell. The record knows neither its key nor its geometry: the engine does.
class Position {
public:
    // Entries of the distance list: the whole region, four quadrants and nine areas.
    static constexpr std::size_t kDistanceCount = 14;
    // Held in place, not as a list of its own: a mosaic holds millions of them.
    using Distances = std::array<double, kDistanceCount>;

    Position() = default;
    explicit Position(const QString& picture) : m_picture(picture) {}

    // Picture id of the tile; a null or empty text is an empty cell.
    const QString& picture() const { return m_picture; }
    void setPicture(const QString& picture) { m_picture = picture; }

    // Crop of the tile in this cell; none means the face-aware centred fill.
    const std::optional<PanZoomPos>& panZoomValue() const { return m_panZoomValue; }
    void setPanZoomValue(const std::optional<PanZoomPos>& panZoom) { m_panZoomValue = panZoom; }

    bool mirror() const { return m_mirror; }
    void setMirror(bool mirror) { m_mirror = mirror; }

    // The 14 redmean distances between the cell's and the tile's colour statistics, as
    // generation left them; none until computed.
    const std::optional<Distances>& imageRiersemmaDiffWithCell() const {
        return m_imageRiersemmaDiffWithCell;
    }
    void setImageRiersemmaDiffWithCell(const std::optional<Distances>& diff) {
        m_imageRiersemmaDiffWithCell = diff;
    }

    bool isEmpty() const { return m_picture.isEmpty(); }

    // The cell's entry of the project dictionary.
    JsonObject getJsonDictionary() const;
    // Writes "pppath" (when not empty), "panz" (removing a stale one when there is no crop),
    // "cepmi", "cepoirdwc" (when computed) and the marker "psipk".
    void addMyPropertiesTo(JsonObject& dictionary) const;
    // Reads a cell entry: a missing "pppath" or "panz" clears the picture or the crop, a missing
    // "cepmi" or "cepoirdwc" keeps the mirror flag or the distances. Every present value is
    // checked first (a text, a valid crop window, a boolean, exactly kDistanceCount finite
    // numbers); when one is wrong the record stays as it was and the corrupt-file error comes
    // back.
    Status setMyPropertiesFrom(const JsonObject& dictionary);

    bool operator==(const Position&) const = default;

private:
    QString m_picture;
    std::optional<PanZoomPos> m_panZoomValue;
    bool m_mirror = false;
    std::optional<Distances> m_imageRiersemmaDiffWithCell;
};

}  // namespace quillon
