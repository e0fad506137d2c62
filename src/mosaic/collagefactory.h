#pragma once

#include "base/result.h"
#include "model/collage.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace quillon {

// A new collage of the layout engine named by a project's "cs" entry: "grid" gives a
// GridCollage, "hexagon" a HexagonCollage, any other name none.
std::unique_ptr<Collage> getNewCollageFor(const QString& collageType);

// The window's undo snapshot of a collage: a new collage of its engine set from it by
// setMyPropertiesFromCollage, so that it holds what reading the collage's
// dictionaryRepresentation(false) into a new collage of that engine would give, at a fraction of
// the cost. No picture source, screen images or main picture, as with the dictionary. None for a
// collage of no known engine.
std::unique_ptr<Collage> undoSnapshotOf(const Collage& collage);

// The collage a design's JSON text describes (the payload of the project envelope): parsed,
// given the engine its "cs" entry names, and filled by setMyPropertiesFrom. Text that is not a
// JSON object, an unknown or missing layout type and any entry that cannot be read all give the
// corrupt-file error. The main picture is not loaded and no picture source is set: the window
// does both.
Result<std::unique_ptr<Collage>> collageFromJsonData(const QByteArray& jsonText);

}  // namespace quillon
