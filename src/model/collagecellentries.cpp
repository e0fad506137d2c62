/*
 * Turns the members of the "ppdict" and "maimgana" dictionaries, handed over one at a time, into
 * per-cell maps and returns a memory charge for each entry. receivesMembersOf must come first for
 * a key, because it creates the map that receiveMember fills. receive parses each key as a decimal
 * cell number and converts the value. When several key texts name one cell, it compares the texts
 * to pick the entry that stays. Failed entries are remembered by key text, so the whole map can
 * later be judged unreadable.
 */
#include "model/collagecellentries.h"

#include "model/valuecodecs.h"

namespace quillon {

namespace {

const QString kCellsKey = QStringLiteral("ppdict");
const QString kStatisticsKey = QStringLiteral("maimgana");

// A tree node beside the key and the value.
constexpr quint64 kNodeCost = 48;

// What a converted entry holds beside itself.
quint64 extraCost(const ImageRGBInfo&) { return 0; }

quint64 extraCost(const Position& position) {
    // A non-empty picture text costs 32 plus two bytes per character: 10 characters give 52.
    return position.picture().isEmpty() ? 0 : 32 + 2 * quint64(position.picture().size());
}

template <class T>
quint64 keptCost(const T& entry) {
    return kNodeCost + sizeof(T) + extraCost(entry);
}

template <class T, class Convert>
quint64 receive(CollageCellEntries::Received<T>& received, const QString& key,
                const JsonValue& value, const Convert& convert) {
    const std::optional<qint64> cell = integerFromDecimalText(key);
    std::optional<T> converted = cell ? convert(value) : std::nullopt;
    if (!converted) {
        received.unreadableKeyTexts.insert(key);
        // A refused entry is charged only for its node and key text: key "x1" costs 48 + 32 + 4 =
        // 84.
        return kNodeCost + 32 + 2 * quint64(key.size());
    }
    // A readable entry read later under the same text clears that text's earlier failure.
    received.unreadableKeyTexts.erase(key);
    const QString plain = QString::number(*cell);
    // With cell 1 already kept under "1", a new key "01" sorts before it and is dropped at no
    // charge.
    if (received.entries.count(*cell)) {
        const auto unusual = received.unusualKeyTexts.find(*cell);
        const QString& present =
            unusual == received.unusualKeyTexts.end() ? plain : unusual->second;
        // A parsed dictionary keeps its members in text order, and the last one read wins.
        if (key < present) return 0;
    }
    quint64 cost = keptCost(*converted);
    if (key == plain) {
        received.unusualKeyTexts.erase(*cell);
    } else {
        // Cell 1 under "01" adds 48 + 32 + 4 = 84 to the entry's own cost.
        received.unusualKeyTexts.insert_or_assign(*cell, key);
        cost += kNodeCost + 32 + 2 * quint64(key.size());
    }
    received.entries.insert_or_assign(*cell, std::move(*converted));
    return cost;
}

}  // namespace

bool CollageCellEntries::receivesKey(const QString& topLevelKey) {
    return topLevelKey == kCellsKey || topLevelKey == kStatisticsKey;
}

quint64 CollageCellEntries::chargeOf(const Position& entry) { return keptCost(entry); }

quint64 CollageCellEntries::chargeOf(const ImageRGBInfo& entry) { return keptCost(entry); }

bool CollageCellEntries::receivesMembersOf(const QString& topLevelKey) {
    if (topLevelKey == kCellsKey) {
        positions.emplace();
        return true;
    }
    if (topLevelKey == kStatisticsKey) {
        statistics.emplace();
        return true;
    }
    return false;
}

quint64 CollageCellEntries::receiveMember(const QString& topLevelKey, QString key,
                                          JsonValue value) {
    // Without a prior receivesMembersOf for this key, the member is neither kept nor charged.
    if (topLevelKey == kCellsKey && positions) {
        return receive(*positions, key, value,
                       [](const JsonValue& entry) -> std::optional<Position> {
                           if (!entry.isObject()) return std::nullopt;
                           Position position;
                           if (!position.setMyPropertiesFrom(entry.toObject())) return std::nullopt;
                           return position;
                       });
    }
    if (topLevelKey == kStatisticsKey && statistics) {
        return receive(*statistics, key, value, colourStatisticsFromJson);
    }
    return 0;
}

std::optional<ImageRGBInfo> colourStatisticsFromJson(const JsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const JsonObject& dictionary = value.toObject();
    // Built once from a default ImageRGBInfo, its keys are the only ones whose values are checked
    // here for finiteness.
    static const JsonObject fields = ImageRGBInfo().getJsonDictionary();
    // Both are sorted by key: walked side by side, each key is compared a few times, not looked up.
    auto field = fields.begin();
    for (const auto& [key, entry] : dictionary) {
        while (field != fields.end() && field->first < key) ++field;
        // Past the last known field, no further dictionary key can match one.
        if (field == fields.end()) break;
        if (field->first == key && !finiteDoubleFromJson(entry)) return std::nullopt;
    }
    return ImageRGBInfo::createUsingJsonDictionary(dictionary);
}

}  // namespace quillon
