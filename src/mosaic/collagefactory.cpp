#include "mosaic/collagefactory.h"

#include "base/wtjson.h"
#include "model/valuecodecs.h"
#include "mosaic/gridcollage.h"
#include "mosaic/hexagoncollage.h"

#include <typeinfo>

namespace quillon {

std::unique_ptr<Collage> getNewCollageFor(const QString& collageType) {
    if (collageType == QLatin1String("grid")) return std::make_unique<GridCollage>();
    if (collageType == QLatin1String("hexagon")) return std::make_unique<HexagonCollage>();
    return nullptr;
}

std::unique_ptr<Collage> undoSnapshotOf(const Collage& collage) {
    std::unique_ptr<Collage> snapshot = getNewCollageFor(collage.collageType());
    if (!snapshot || typeid(*snapshot) != typeid(collage)) return nullptr;
    snapshot->setMyPropertiesFromCollage(collage);
    return snapshot;
}

Result<std::unique_ptr<Collage>> collageFromJsonData(const QByteArray& jsonText) {
    WTJSON json;
    const std::optional<JsonValue> parsed = json.objectWithString(jsonText);
    if (!parsed || !parsed->isObject()) return corruptProjectFileError();
    const JsonObject& dictionary = parsed->toObject();

    const JsonValue* type = parsed->find(QStringLiteral("cs"));
    if (!type || !type->isString()) return corruptProjectFileError();
    std::unique_ptr<Collage> collage = getNewCollageFor(type->toString());
    if (!collage) return corruptProjectFileError();

    if (Status read = collage->setMyPropertiesFrom(dictionary); !read) return read.error();
    return collage;
}

}  // namespace quillon
