#pragma once

#include "base/result.h"
#include "base/wtjsonparser.h"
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

// What parsing a design may spend on the parsed values, in bytes as WTJsonParser charges them.
// A design file may be 512 MB, which a parsed tree could take many times over; the designs this
// program writes take a fraction of this at the largest lattice a file of that size can hold.
inline constexpr quint64 kDesignParseBudget = 320ull * 1024 * 1024;

// Whether some reader of a collage reads the top-level key of a design. The values under other
// keys are checked as JSON but never built.
bool isDesignKey(const QString& key);

// A parser set up for a design's JSON text: the budget, and only the design's own keys kept.
// collageFromJsonData adds a receiver for the cell entries and colour statistics.
WTJsonParser designParser(quint64 memoryBudget = kDesignParseBudget);

// How collageFromJsonData reads a design with memoryBudget, for Collage::jsonStringNSData: a
// design written within these limits is never refused for its size.
DesignReadLimits designReadLimits(quint64 memoryBudget = kDesignParseBudget);

// What collageFromJsonData's parse of a design's JSON text takes: the same parse, the collage not
// made, for text that is at hand only as bytes.
struct DesignParseCharge {
    // Whether the parse stays within the budget. Text that fails for any other reason stays
    // within it: that is not a matter of its size.
    bool withinBudget = true;
    // What the cell entries and colour statistics were charged, as far as the parse went.
    quint64 cells = 0;
};
DesignParseCharge designParseCharge(const QByteArray& jsonText,
                                    quint64 memoryBudget = kDesignParseBudget);

// The collage a design's JSON text describes (the payload of the project envelope): parsed by
// designParser, given the engine its "cs" entry names, and filled by setMyPropertiesFrom. Text
// that is not a JSON object or that needs more than memoryBudget, an unknown or missing layout
// type and any entry that cannot be read all give the corrupt-file error. The main picture is
// not loaded and no picture source is set: the window does both. memoryCharged, when given, is
// set to what the parse was charged at its most (see WTJsonParser::memoryCharged).
Result<std::unique_ptr<Collage>> collageFromJsonData(const QByteArray& jsonText,
                                                     quint64 memoryBudget = kDesignParseBudget,
                                                     quint64* memoryCharged = nullptr);

}  // namespace quillon
