/*
 * Converts one mosaic cell to its entry in the project file and back. getJsonDictionary starts
 * from an empty object and lets addMyPropertiesTo fill it; addMyPropertiesTo can also write over
 * an entry that already holds keys. setMyPropertiesFrom first parses every key that is present
 * into local values, and assigns the members only after all of them have passed.
 */
#include "model/position.h"

#include "model/valuecodecs.h"

namespace quillon {

JsonObject Position::getJsonDictionary() const {
    JsonObject dictionary;
    addMyPropertiesTo(dictionary);
    return dictionary;
}

void Position::addMyPropertiesTo(JsonObject& dictionary) const {
    // An empty picture writes nothing and leaves any "pppath" already in the dictionary where it
    // is; only the crop below is actively erased.
    if (!isEmpty()) dictionary.insert_or_assign(QStringLiteral("pppath"), m_picture);
    if (m_panZoomValue) {
        dictionary.insert_or_assign(QStringLiteral("panz"),
                                    getJsonDictionaryForPanZoom(*m_panZoomValue));
    } else {
        dictionary.erase(QStringLiteral("panz"));
    }
    dictionary.insert_or_assign(QStringLiteral("cepmi"), m_mirror);
    if (m_imageRiersemmaDiffWithCell) {
        JsonArray distances;
        distances.reserve(m_imageRiersemmaDiffWithCell->size());
        // Distances go out in array order, so the reader can put entry i back at index i.
        for (double d : *m_imageRiersemmaDiffWithCell) distances.emplace_back(d);
        dictionary.insert_or_assign(QStringLiteral("cepoirdwc"), std::move(distances));
    }
    dictionary.insert_or_assign(QStringLiteral("psipk"), QStringLiteral("psipkv"));
}

Status Position::setMyPropertiesFrom(const JsonObject& dictionary) {
    // Answers a pointer into the dictionary for a key, or null when the key is absent; the pointer
    // stays valid because the dictionary is const here.
    const auto find = [&](const char* key) -> const JsonValue* {
        const auto it = dictionary.find(QString::fromLatin1(key));
        return it == dictionary.end() ? nullptr : &it->second;
    };

    QString picture;
    if (const JsonValue* value = find("pppath")) {
        if (!value->isString()) return corruptProjectFileError();
        picture = value->toString();
    }

    std::optional<PanZoomPos> panZoom;
    if (const JsonValue* value = find("panz")) {
        if (!value->isObject()) return corruptProjectFileError();
        panZoom = getPanZoomFromJsonDictionary(value->toObject());
        if (!panZoom) return corruptProjectFileError();
    }

    std::optional<bool> mirror;
    if (const JsonValue* value = find("cepmi")) {
        mirror = boolFromJson(*value);
        if (!mirror) return corruptProjectFileError();
    }

    std::optional<Distances> distances;
    if (const JsonValue* value = find("cepoirdwc")) {
        const JsonArray& list = value->toArray();
        // The length must match exactly: a list of 13 or 15 numbers is rejected, neither truncated
        // nor padded.
        if (!value->isArray() || list.size() != kDistanceCount) return corruptProjectFileError();
        distances.emplace();
        for (std::size_t i = 0; i < kDistanceCount; ++i) {
            const std::optional<double> d = finiteDoubleFromJson(list[i]);
            if (!d) return corruptProjectFileError();
            (*distances)[i] = *d;
        }
    }

    // No member changes before this line, because every failure above returns first.
    m_picture = picture;
    m_panZoomValue = panZoom;
    if (mirror) m_mirror = *mirror;
    if (distances) m_imageRiersemmaDiffWithCell = distances;
    return {};
}

}  // namespace quillon
