/*
 * Turns a design's layout type name into a new collage engine, and a design's JSON text into a
 * filled collage. designParser sets up a parser with a memory budget and a filter on top-level
 * keys. While the text is parsed, a CollageCellEntries receiver takes in the cell entries. The
 * engine named by "cs" then fills itself from the parsed object and those entries.
 * designParseCharge runs the same parse without making a collage and only adds up the cells'
 * charges, while undoSnapshotOf uses the same factory to copy a collage directly.
 */
#include "mosaic/collagefactory.h"

#include "model/collagecellentries.h"
#include "model/valuecodecs.h"
#include "mosaic/gridcollage.h"
#include "mosaic/hexagoncollage.h"

#include <QSet>

#include <algorithm>
#include <typeinfo>

namespace quillon {

std::unique_ptr<Collage> getNewCollageFor(const QString& collageType) {
    if (collageType == QLatin1String("grid")) return std::make_unique<GridCollage>();
    if (collageType == QLatin1String("hexagon")) return std::make_unique<HexagonCollage>();
    return nullptr;
}

std::unique_ptr<Collage> undoSnapshotOf(const Collage& collage) {
    std::unique_ptr<Collage> snapshot = getNewCollageFor(collage.collageType());
    // The typeid check refuses a collage whose exact class differs from the one its type name
    // makes, such as a subclass that reports "grid", so setMyPropertiesFromCollage only ever
    // copies between objects of one class.
    if (!snapshot || typeid(*snapshot) != typeid(collage)) return nullptr;
    snapshot->setMyPropertiesFromCollage(collage);
    return snapshot;
}

// The set is built once, on the first call. A key left out of it is dropped by the parser's
// top-level filter, so any reader of that key would find nothing.
bool isDesignKey(const QString& key) {
    // Collage, FixedGridCollage, GridCollage and HexagonCollage, and "cs" for the factory.
    static const QSet<QString> keys = {
        QStringLiteral("cs"),       QStringLiteral("is"),        QStringLiteral("h"),
        QStringLiteral("w"),        QStringLiteral("resk"),      QStringLiteral("mipanz"),
        QStringLiteral("bgis"),     QStringLiteral("bip"),       QStringLiteral("bc"),
        QStringLiteral("ppdict"),   QStringLiteral("miol"),      QStringLiteral("acm"),
        QStringLiteral("uepao"),    QStringLiteral("dupsp"),     QStringLiteral("colzl"),
        QStringLiteral("maimgana"), QStringLiteral("nmreg"),     QStringLiteral("selectedimagepos"),
        QStringLiteral("mdpd"),     QStringLiteral("fcrecdict"), QStringLiteral("impanzoodict"),
        QStringLiteral("grc"),      QStringLiteral("gcc"),       QStringLiteral("cllspa"),
        QStringLiteral("cwbh"),     QStringLiteral("hxexsh"),    QStringLiteral("hexcirc"),
    };
    return keys.contains(key);
}

WTJsonParser designParser(quint64 memoryBudget) {
    WTJsonParser parser;
    parser.setMemoryBudget(memoryBudget);
    parser.setTopLevelKeyFilter(isDesignKey);
    return parser;
}

DesignReadLimits designReadLimits(quint64 memoryBudget) {
    return DesignReadLimits{memoryBudget, isDesignKey};
}

namespace {

// Takes the cell maps as collageFromJsonData does, and adds up what it charges for them.
class CountedCellEntries : public JsonMemberReceiver {
public:
    // The wrapper forwards this question, so it accepts exactly the keys that CollageCellEntries
    // accepts.
    bool receivesMembersOf(const QString& topLevelKey) override {
        return m_cells.receivesMembersOf(topLevelKey);
    }
    quint64 receiveMember(const QString& topLevelKey, QString key, JsonValue value) override {
        // The charge is both returned to the parser, where it counts against the budget, and added
        // to the running total here.
        const quint64 charge = m_cells.receiveMember(topLevelKey, std::move(key), std::move(value));
        m_charged += charge;
        return charge;
    }
    quint64 charged() const { return m_charged; }

private:
    CollageCellEntries m_cells;
    quint64 m_charged = 0;
};

}  // namespace

DesignParseCharge designParseCharge(const QByteArray& jsonText, quint64 memoryBudget) {
    WTJsonParser parser = designParser(memoryBudget);
    CountedCellEntries cells;
    parser.setMemberReceiver(&cells);
    const bool parsed = parser.objectWithString(jsonText).has_value();
    const std::vector<JsonError>& trace = parser.errorTrace();
    // A size failure counts only when the parse failed and some error in the trace is
    // JsonErrorTooLarge; a syntax error, for example, still counts as within the budget.
    const bool overBudget =
        !parsed && std::any_of(trace.cbegin(), trace.cend(),
                               [](const JsonError& e) { return e.code == JsonErrorTooLarge; });
    return DesignParseCharge{!overBudget, cells.charged()};
}

Result<std::unique_ptr<Collage>> collageFromJsonData(const QByteArray& jsonText,
                                                     quint64 memoryBudget, quint64* memoryCharged) {
    WTJsonParser parser = designParser(memoryBudget);
    CollageCellEntries cells;
    parser.setMemberReceiver(&cells);
    std::optional<JsonValue> parsed = parser.objectWithString(jsonText);
    // The charge is reported before any check below, so the caller gets it even when the text is
    // refused as corrupt.
    if (memoryCharged) *memoryCharged = parser.memoryCharged();
    if (!parsed || !parsed->isObject()) return corruptProjectFileError();
    const JsonObject& dictionary = parsed->toObject();

    const JsonValue* type = parsed->find(QStringLiteral("cs"));
    if (!type || !type->isString()) return corruptProjectFileError();
    std::unique_ptr<Collage> collage = getNewCollageFor(type->toString());
    if (!collage) return corruptProjectFileError();

    // The cell receiver was filled during the parse above, so it has to stay alive until the
    // engine reads it here.
    if (Status read = collage->setMyPropertiesFromParsed(dictionary, cells); !read) {
        return read.error();
    }
    return collage;
}

}  // namespace quillon
