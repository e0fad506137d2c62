// libFuzzer target for the bounds of the design reader: any text is read by collageFromJsonData
// under a small parse budget, and by the plain parser and the collage's reader of the whole
// dictionary. The bounded read must stay within its budget,
// and must agree with the whole read: the same collage when both read it, and a refusal only
// where the whole read refuses too or the budget ran out.
#include "base/wtjsonparser.h"
#include "model/collagecellentries.h"
#include "model/valuecodecs.h"
#include "mosaic/collagefactory.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr quint64 kBudget = 1024 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillon;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    quint64 charged = 0;
    const Result<std::unique_ptr<Collage>> bounded = collageFromJsonData(input, kBudget, &charged);
    if (charged > kBudget) std::abort();
    if (!bounded && bounded.error().message != corruptProjectFileError().message) std::abort();

    // Whether the bounded parse ran out of its budget.
    WTJsonParser boundedParser = designParser(kBudget);
    CollageCellEntries cells;
    boundedParser.setMemberReceiver(&cells);
    static_cast<void>(boundedParser.objectWithString(input));
    bool overBudget = false;
    for (const JsonError& error : boundedParser.errorTrace()) {
        overBudget = overBudget || error.code == JsonErrorTooLarge;
    }

    WTJsonParser parser;
    const std::optional<JsonValue> parsed = parser.objectWithString(input);
    std::unique_ptr<Collage> whole;
    if (parsed && parsed->isObject()) {
        if (const JsonValue* type = parsed->find(QStringLiteral("cs")); type && type->isString()) {
            whole = getNewCollageFor(type->toString());
            if (whole && !whole->setMyPropertiesFrom(parsed->toObject())) whole.reset();
        }
    }
    if (bounded) {
        if (!whole) std::abort();
        if (bounded.value()->dictionaryRepresentation(false) !=
            whole->dictionaryRepresentation(false)) {
            std::abort();
        }
    } else if (whole && !overBudget) {
        std::abort();
    }
    return 0;
}
