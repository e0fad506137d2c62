#pragma once

#include "base/wtjsonparser.h"
#include "model/imagergbinfo.h"
#include "model/position.h"

#include <QString>

#include <map>
#include <optional>
#include <set>

namespace quillon {

// The cell entries ("ppdict") and colour statistics ("maimgana") of a design, taken from the
// parser one entry at a time and converted at once, so that the two largest maps of a design are
// never held as parsed values. Collage::setMyPropertiesFromParsed reads them in place of the
// parsed dictionary's own and checks their keys against the lattice as it would its own.
class CollageCellEntries : public JsonMemberReceiver {
public:
    bool receivesMembersOf(const QString& topLevelKey) override;
    quint64 receiveMember(const QString& topLevelKey, QString key, JsonValue value) override;

    // Whether the members under a top-level key come here.
    static bool receivesKey(const QString& topLevelKey);
    // What receiveMember answers for an entry that reads back as this one, under its cell's
    // plain decimal key and the first under it.
    static quint64 chargeOf(const Position& entry);
    static quint64 chargeOf(const ImageRGBInfo& entry);

    // A map by cell key, as a parsed dictionary of the same members would give it: of entries
    // whose key texts name the same cell ("1", "01") the one with the greatest text stays, of
    // entries under the same text the last; the map is readable only when every text that
    // stays names a cell and holds an entry that can be read.
    template <class T>
    struct Received {
        std::map<qint64, T> entries;
        // Texts of the entries that stand under a text other than the cell's plain decimal one.
        std::map<qint64, QString> unusualKeyTexts;
        // Texts whose last entry could not be read.
        std::set<QString> unreadableKeyTexts;
        [[nodiscard]] bool readable() const { return unreadableKeyTexts.empty(); }
    };
    // None when the dictionary did not come through here.
    std::optional<Received<Position>> positions;
    std::optional<Received<ImageRGBInfo>> statistics;
};

// A colour-statistics entry: each of its fields, when present, a finite number. None otherwise.
std::optional<ImageRGBInfo> colourStatisticsFromJson(const JsonValue& value);

}  // namespace quillon
