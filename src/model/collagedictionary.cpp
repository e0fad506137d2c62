// The project dictionary of Collage: its writer and its checked reader. Kept apart from
// collage.cpp because the format is a subject of its own.

#include "model/collage.h"

#include "base/programmererror.h"
#include "base/wtjson.h"
#include "base/wtjsonparser.h"
#include "base/wtjsonwriter.h"
#include "model/collagecellentries.h"
#include "model/valuecodecs.h"

#include <QCoreApplication>
#include <QOperatingSystemVersion>
#include <QScopeGuard>

#include <algorithm>
#include <charconv>
#include <functional>
#include <string_view>
#include <typeinfo>
#include <utility>

namespace quillon {

namespace {

// Written as "version" when the application set none (tests, tools).
constexpr const char* kFallbackApplicationVersion = "0.1.0";
constexpr const char* kDescription = "Designed with Quillon, a photo mosaic application.";

QString osVersionText() {
    const QOperatingSystemVersion os = QOperatingSystemVersion::current();
    // Segments the platform does not report come back as -1.
    return QString::asprintf("%d.%d.%d", std::max(0, os.majorVersion()),
                             std::max(0, os.minorVersion()), std::max(0, os.microVersion()));
}

QString applicationVersionText() {
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QString::fromLatin1(kFallbackApplicationVersion) : version;
}

// Everything Collage reads from a dictionary, checked and converted, ready to be applied.
// Absent keys stay none; the apply step decides between "unchanged" and a default.
struct CollageEntries {
    std::optional<QStringList> images;
    std::optional<qint64> height;
    std::optional<qint64> width;
    std::optional<qint64> resolution;
    std::optional<PanZoomPos> mainImagePanZoom;
    std::optional<qint64> backgroundIs;
    std::optional<QString> mainImagePath;
    std::optional<QColor> backgroundColor;
    std::map<qint64, Position> positions;
    std::optional<double> mainImageOverlayLevel;
    std::optional<bool> allowCellMirroring;
    std::optional<bool> useAllPictures;
    std::optional<qint64> duplicateSpacing;
    std::optional<double> colorizationLevel;
    std::map<qint64, ImageRGBInfo> backgroundImageAnalysis;
    std::optional<bool> needsMosaicReGeneration;
    std::optional<qint64> selectedImagePosition;
    std::map<QString, QString> md5ToPaths;
    std::map<QString, QRectF> faceRects;
    std::map<QString, PanZoomPos> imagePanZooms;
};

using CellKeyCheck = std::function<bool(qint64)>;

const JsonValue* member(const JsonObject& dictionary, const char* key) {
    const auto it = dictionary.find(QString::fromLatin1(key));
    return it == dictionary.end() ? nullptr : &it->second;
}

// Reads the value under key with convert when present. False only when it is present and
// convert refuses it.
template <class T, class Convert>
bool readOptional(const JsonObject& dictionary, const char* key, std::optional<T>& out,
                  const Convert& convert) {
    const JsonValue* value = member(dictionary, key);
    if (!value) return true;
    out = convert(*value);
    return out.has_value();
}

auto integerWithin(qint64 lowest, qint64 highest) {
    return [=](const JsonValue& value) -> std::optional<qint64> {
        const std::optional<qint64> n = integerFromJson(value);
        if (!n || *n < lowest || *n > highest) return std::nullopt;
        return n;
    };
}

std::optional<QString> text(const JsonValue& value) {
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

std::optional<PanZoomPos> panZoom(const JsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    return getPanZoomFromJsonDictionary(value.toObject());
}

std::optional<QRectF> rect(const JsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    return getRectFromJsonDictionary(value.toObject());
}

std::optional<QColor> color(const JsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    return getColorFromJsonDictionary(value.toObject());
}

// A dictionary of text keys to values that convert accepts, as a map; none when the value is
// no dictionary or convert refuses one of its members.
template <class T, class Convert>
std::optional<std::map<QString, T>> textKeyedMap(const JsonValue& value, const Convert& convert) {
    if (!value.isObject()) return std::nullopt;
    std::map<QString, T> result;
    for (const auto& [key, entry] : value.toObject()) {
        std::optional<T> converted = convert(entry);
        if (!converted) return std::nullopt;
        result.emplace_hint(result.end(), key, std::move(*converted));
    }
    return result;
}

// A dictionary keyed by cell keys in decimal text; none when a key is not such a text, names no
// cell of the lattice, or convert refuses a member.
template <class T, class Convert>
std::optional<std::map<qint64, T>> cellKeyedMap(const JsonValue& value, const CellKeyCheck& isCell,
                                                const Convert& convert) {
    if (!value.isObject()) return std::nullopt;
    std::map<qint64, T> result;
    for (const auto& [keyText, entry] : value.toObject()) {
        const std::optional<qint64> key = integerFromDecimalText(keyText);
        if (!key || !isCell(*key)) return std::nullopt;
        std::optional<T> converted = convert(entry);
        if (!converted) return std::nullopt;
        result.insert_or_assign(*key, std::move(*converted));
    }
    return result;
}

std::optional<QStringList> textList(const JsonValue& value) {
    if (!value.isArray()) return std::nullopt;
    QStringList list;
    list.reserve(qsizetype(value.toArray().size()));
    for (const JsonValue& entry : value.toArray()) {
        if (!entry.isString()) return std::nullopt;
        list.append(entry.toString());
    }
    return list;
}

// The map that a receiver took while the dictionary was parsed, its keys checked as
// cellKeyedMap checks them; none when one was unreadable or names no cell of the lattice.
template <class T>
std::optional<std::map<qint64, T>> receivedCellMap(CollageCellEntries::Received<T>& received,
                                                   const CellKeyCheck& isCell) {
    if (!received.readable()) return std::nullopt;
    for (const auto& entry : received.entries) {
        if (!isCell(entry.first)) return std::nullopt;
    }
    return std::move(received.entries);
}

std::optional<CollageEntries> readCollageEntries(const JsonObject& d, const CellKeyCheck& isCell,
                                                 const std::function<Position()>& newPosition,
                                                 CollageCellEntries* received) {
    CollageEntries e;
    const auto colorizationLevel = [](const JsonValue& value) -> std::optional<double> {
        const std::optional<double> x = finiteDoubleFromJson(value);
        if (!x || *x < Collage::kMinColorizationLevel || *x > Collage::kMaxColorizationLevel) {
            return std::nullopt;
        }
        return x;
    };
    const auto selection = [&](const JsonValue& value) -> std::optional<qint64> {
        const std::optional<qint64> key = integerFromJson(value);
        if (!key || (*key != -1 && !isCell(*key))) return std::nullopt;
        return key;
    };
    const auto cell = [&](const JsonValue& value) -> std::optional<Position> {
        if (!value.isObject()) return std::nullopt;
        Position position = newPosition();
        if (!position.setMyPropertiesFrom(value.toObject())) return std::nullopt;
        return position;
    };

    const bool ok =
        readOptional(d, "is", e.images, textList) &&
        readOptional(d, "h", e.height, integerWithin(Collage::kMinHeight, Collage::kMaxHeight)) &&
        readOptional(d, "w", e.width, integerWithin(Collage::kMinWidth, Collage::kMaxWidth)) &&
        readOptional(d, "resk", e.resolution,
                     integerWithin(Collage::kMinResolution, Collage::kMaxResolution)) &&
        readOptional(d, "mipanz", e.mainImagePanZoom, panZoom) &&
        readOptional(d, "bgis", e.backgroundIs,
                     integerWithin(Collage::kBackgroundIsColor, Collage::kBackgroundIsNone)) &&
        readOptional(d, "bip", e.mainImagePath, text) &&
        readOptional(d, "bc", e.backgroundColor, color) &&
        readOptional(d, "miol", e.mainImageOverlayLevel, finiteDoubleFromJson) &&
        readOptional(d, "acm", e.allowCellMirroring, boolFromJson) &&
        readOptional(d, "uepao", e.useAllPictures, boolFromJson) &&
        readOptional(d, "dupsp", e.duplicateSpacing,
                     integerWithin(Collage::kMinDuplicateSpacing, Collage::kMaxDuplicateSpacing)) &&
        readOptional(d, "colzl", e.colorizationLevel, colorizationLevel) &&
        readOptional(d, "nmreg", e.needsMosaicReGeneration, boolFromJson) &&
        readOptional(d, "selectedimagepos", e.selectedImagePosition, selection);
    if (!ok) return std::nullopt;

    // A dictionary the parser handed over stands in the parsed one as an empty dictionary.
    if (const JsonValue* value = member(d, "ppdict")) {
        auto positions = value->isObject() && received && received->positions
                             ? receivedCellMap(*received->positions, isCell)
                             : cellKeyedMap<Position>(*value, isCell, cell);
        if (!positions) return std::nullopt;
        e.positions = std::move(*positions);
    }
    if (const JsonValue* value = member(d, "maimgana")) {
        auto analysis = value->isObject() && received && received->statistics
                            ? receivedCellMap(*received->statistics, isCell)
                            : cellKeyedMap<ImageRGBInfo>(*value, isCell, colourStatisticsFromJson);
        if (!analysis) return std::nullopt;
        e.backgroundImageAnalysis = std::move(*analysis);
    }
    if (const JsonValue* value = member(d, "mdpd")) {
        auto paths = textKeyedMap<QString>(*value, text);
        if (!paths) return std::nullopt;
        e.md5ToPaths = std::move(*paths);
    }
    if (const JsonValue* value = member(d, "fcrecdict")) {
        auto faces = textKeyedMap<QRectF>(*value, rect);
        if (!faces) return std::nullopt;
        e.faceRects = std::move(*faces);
    }
    if (const JsonValue* value = member(d, "impanzoodict")) {
        auto crops = textKeyedMap<PanZoomPos>(*value, panZoom);
        if (!crops) return std::nullopt;
        e.imagePanZooms = std::move(*crops);
    }
    return e;
}

// The entries of a per-picture map for the ids of the library only, as a map.
template <class T>
std::map<QString, T> perPictureMap(const QStringList& images, const std::map<QString, T>& map) {
    std::map<QString, T> entries;
    for (const QString& id : images) {
        const auto it = map.find(id);
        if (it != map.end()) entries.insert_or_assign(id, it->second);
    }
    return entries;
}

// The entries of a per-picture map for the ids of the library only.
template <class T, class Encode>
JsonObject perPictureEntries(const QStringList& images, const std::map<QString, T>& map,
                             const Encode& encode) {
    JsonObject entries;
    for (const QString& id : images) {
        const auto it = map.find(id);
        if (it != map.end()) entries.insert_or_assign(id, encode(it->second));
    }
    return entries;
}

Error unwritableValueError() {
    return Error{QStringLiteral("The design could not be saved"),
                 QStringLiteral("A setting of this design holds a value that cannot be "
                                "written to a file.")};
}

// What the reader's parse is charged for the design as it is written, member by member of the
// top-level dictionary (see WTJsonParser): an entry of a cell map that the reader hands to its
// CollageCellEntries is charged in full while it is parsed, then only what the receiver keeps of
// it. The parse fails as soon as its charge passes the budget, so the charge at its most is what
// the budget must hold.
class ReadCharge {
public:
    explicit ReadCharge(const DesignReadLimits& reader) : m_reader(reader) {}

    bool isCounting() const { return m_reader.parseBudget != 0; }
    // The key of a top-level member; its value follows, whole or entry by entry.
    void addKey(const QString& key) {
        m_kept = !m_reader.keepsTopLevelKey || m_reader.keepsTopLevelKey(key);
        m_handedOver = m_kept && CollageCellEntries::receivesKey(key);
        add(WTJsonParser::chargeOfWrittenKey(key, m_kept));
    }
    void addValue(const JsonValue& value) {
        if (m_kept) add(WTJsonParser::chargeOfWritten(value));
    }
    // An entry of a cell map as written, and what the receiver keeps of it.
    void addCell(const QString& keyText, const JsonValue& written, quint64 kept) {
        if (!m_kept) return;
        const quint64 parsed =
            WTJsonParser::chargeOfWrittenKey(keyText) + WTJsonParser::chargeOfWritten(written);
        if (m_handedOver) {
            m_peak = std::max(m_peak, m_charged + parsed);
            m_cells += kept;
            add(kept);
        } else {
            m_cells += parsed;
            add(parsed);
        }
    }
    bool isOverBudget() const { return isCounting() && m_peak > m_reader.parseBudget; }
    // Why the design is too large, as far as it is written: the cells, or the library and the
    // other entries.
    Error overBudgetError() const {
        if (m_charged - m_cells > m_cells)
            return Collage::libraryTooLargeError(m_reader.parseBudget);
        return Collage::designTooLargeError(qint64(m_reader.parseBudget));
    }

private:
    void add(quint64 bytes) {
        m_charged += bytes;
        m_peak = std::max(m_peak, m_charged);
    }

    const DesignReadLimits& m_reader;
    // The top-level dictionary takes its slot.
    quint64 m_charged = WTJsonParser::kValueCost;
    quint64 m_peak = WTJsonParser::kValueCost;
    // What the cell maps were charged, by the end of each entry.
    quint64 m_cells = 0;
    bool m_kept = false;
    bool m_handedOver = false;
};

// Whether the decimal text of a comes before that of b, as the keys of a JsonObject are ordered:
// "10" before "9". Non-negative keys of up to 18 digits, all a lattice has, are compared by
// scaling the shorter to the length of the longer, without making their texts.
bool decimalTextLess(qint64 a, qint64 b) {
    constexpr qint64 kFastLimit = 1'000'000'000'000'000'000;
    if (a >= 0 && b >= 0 && a < kFastLimit && b < kFastLimit) {
        const auto digits = [](qint64 n) {
            int count = 1;
            while (n >= 10) {
                n /= 10;
                ++count;
            }
            return count;
        };
        qint64 scaledA = a;
        qint64 scaledB = b;
        for (int d = digits(a); d < digits(b); ++d) scaledA *= 10;
        for (int d = digits(b); d < digits(a); ++d) scaledB *= 10;
        // Equal after scaling: one text is the start of the other, and the shorter comes first.
        return scaledA != scaledB ? scaledA < scaledB : a < b;
    }
    char textA[24];
    char textB[24];
    const auto endA = std::to_chars(textA, textA + sizeof textA, a).ptr;
    const auto endB = std::to_chars(textB, textB + sizeof textB, b).ptr;
    return std::string_view(textA, std::size_t(endA - textA)) <
           std::string_view(textB, std::size_t(endB - textB));
}

// The entries of a per-cell map in the order of their keys' texts, which is the order the
// dictionary writer writes them in.
template <class T>
std::vector<std::pair<qint64, const T*>> inTextOrder(const CellMap<T>& map) {
    std::vector<std::pair<qint64, const T*>> entries;
    entries.reserve(map.size());
    for (const auto& [key, value] : map) entries.emplace_back(key, &value);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return decimalTextLess(a.first, b.first); });
    return entries;
}

// The UTF-8 bytes of a text written piece by piece: the pieces gather as text and go over as
// bytes now and then, so that the whole is held once, as bytes. Pieces are whole JSON values,
// so no character is ever split.
class DesignText {
public:
    explicit DesignText(qint64 maximumBytes) : m_maximumBytes(maximumBytes) {}

    QString& pending() { return m_pending; }
    // False once the bytes are more than the maximum.
    bool flushWhenLarge() {
        if (m_pending.size() >= kPendingCharacters) flush();
        return !isOverMaximum();
    }
    bool isOverMaximum() const { return m_bytes.size() > m_maximumBytes; }
    QByteArray take() {
        flush();
        return std::move(m_bytes);
    }

private:
    static constexpr qsizetype kPendingCharacters = 64 * 1024;

    void flush() {
        m_bytes += m_pending.toUtf8();
        m_pending.truncate(0);
    }

    qint64 m_maximumBytes;
    QByteArray m_bytes;
    QString m_pending;
};

}  // namespace

Error Collage::designTooLargeError(qint64 maximumBytes) {
    return Error{QStringLiteral("The design could not be saved"),
                 QStringLiteral("This mosaic has too many cells to be saved as a project: its "
                                "design would take more than the %1 MB a project can hold. "
                                "Use fewer rows or a pattern of larger cells, then save again.")
                     .arg((maximumBytes + 1024 * 1024 - 1) / (1024 * 1024))};
}

Error Collage::libraryTooLargeError(quint64 parseBudget) {
    return Error{QStringLiteral("The design could not be saved"),
                 QStringLiteral("The picture library is too large to be saved with this mosaic: "
                                "opening the project again would take more than the %1 MB of "
                                "memory a project may use. Remove pictures from the library, "
                                "then save again.")
                     .arg((parseBudget + 1024 * 1024 - 1) / (1024 * 1024))};
}

JsonObject Collage::dictionaryRepresentation(bool actual) const {
    JsonObject dictionary;
    addMyPropertiesTo(dictionary, actual, CellMaps::Written);
    return dictionary;
}

void Collage::addMyPropertiesTo(JsonObject& d, bool actual, CellMaps cellMaps) const {
    const auto set = [&](const char* key, JsonValue value) {
        d.insert_or_assign(QString::fromLatin1(key), std::move(value));
    };

    set("os_version_key", osVersionText());
    set("version", applicationVersionText());
    set("description", QString::fromLatin1(kDescription));
    if (!actual) set("selectedimagepos", m_selectedImagePosition);
    set("cs", m_collageType);

    JsonArray images;
    images.reserve(std::size_t(m_images.size()));
    for (const QString& id : m_images) images.emplace_back(id);
    set("is", std::move(images));

    set("h", m_height);
    set("w", m_width);
    set("resk", m_resolution);
    if (m_mainImagePanZoom) {
        set("mipanz", getJsonDictionaryForPanZoom(*m_mainImagePanZoom));
    } else {
        d.erase(QStringLiteral("mipanz"));
    }
    set("bgis", m_backgroundIs);
    if (!m_mainImagePath.isEmpty()) set("bip", m_mainImagePath);
    set("bc", getJsonDictionaryForColor(m_backgroundColor));

    if (cellMaps == CellMaps::Written) {
        JsonObject cells;
        for (const auto& [key, position] : m_positions) {
            cells.emplace(QString::number(key), position.getJsonDictionary());
        }
        set("ppdict", std::move(cells));
    } else {
        set("ppdict", JsonValue());
    }

    set("miol", m_mainImageOverlayLevel);
    set("acm", m_allowCellMirroring);
    set("uepao", m_useAllPictures);
    set("dupsp", m_duplicateSpacing);
    set("colzl", m_colorizationLevel);

    if (cellMaps == CellMaps::Written) {
        JsonObject analysis;
        for (const auto& [key, info] : m_backgroundImageAnalysis) {
            analysis.emplace(QString::number(key), info.getJsonDictionary());
        }
        set("maimgana", std::move(analysis));
    } else {
        set("maimgana", JsonValue());
    }

    set("nmreg", m_needsMosaicReGeneration);
    set("mdpd", perPictureEntries(m_images, m_md5ToPaths,
                                  [](const QString& path) { return JsonValue(path); }));
    set("fcrecdict", perPictureEntries(m_images, m_faceRects, [](const QRectF& r) {
            return JsonValue(getJsonDictionaryForRect(r));
        }));
    set("impanzoodict", perPictureEntries(m_images, m_imagePanZooms, [](const PanZoomPos& p) {
            return JsonValue(getJsonDictionaryForPanZoom(p));
        }));
}

bool Collage::canReadMyPropertiesFrom(const JsonObject&) const { return true; }

bool Collage::isReadableCellKey(qint64, const JsonObject&) const { return true; }

Status Collage::setMyPropertiesFromParsed(const JsonObject& dictionary,
                                          CollageCellEntries& received) {
    m_receivedCellEntries = &received;
    const auto forget = qScopeGuard([this] { m_receivedCellEntries = nullptr; });
    return setMyPropertiesFrom(dictionary);
}

Status Collage::setMyPropertiesFrom(const JsonObject& dictionary) {
    std::optional<CollageEntries> read = readCollageEntries(
        dictionary, [&](qint64 key) { return isReadableCellKey(key, dictionary); },
        [this] { return getBrandNewPosition(); }, std::exchange(m_receivedCellEntries, nullptr));
    if (!read || !canReadMyPropertiesFrom(dictionary)) return corruptProjectFileError();
    CollageEntries& e = *read;

    // Applied in the reading order of the format; nothing below can fail.
    m_images = e.images.value_or(QStringList());
    if (e.height) m_height = *e.height;
    if (e.width) m_width = *e.width;
    m_resolution = e.resolution.value_or(kDefaultResolution);
    m_mainImagePanZoom = e.mainImagePanZoom;
    if (e.backgroundIs) m_backgroundIs = *e.backgroundIs;
    if (e.mainImagePath) m_mainImagePath = *e.mainImagePath;
    if (e.backgroundColor) m_backgroundColor = *e.backgroundColor;
    // Projects carry no text items: whatever the collage held goes, with its selection.
    m_textPositions.clear();
    m_selectedTextPosition = -1;
    m_positions = std::move(e.positions);
    if (e.mainImageOverlayLevel) {
        m_mainImageOverlayLevel = std::clamp(*e.mainImageOverlayLevel, kMinMainImageOverlayLevel,
                                             kMaxMainImageOverlayLevel);
    }
    if (e.allowCellMirroring) m_allowCellMirroring = *e.allowCellMirroring;
    m_useAllPictures = e.useAllPictures.value_or(false);
    if (e.duplicateSpacing) m_duplicateSpacing = *e.duplicateSpacing;
    if (e.colorizationLevel) m_colorizationLevel = *e.colorizationLevel;
    m_backgroundImageAnalysis = std::move(e.backgroundImageAnalysis);
    if (e.needsMosaicReGeneration) m_needsMosaicReGeneration = *e.needsMosaicReGeneration;
    m_selectedImagePosition = e.selectedImagePosition.value_or(-1);
    m_md5ToPaths = std::move(e.md5ToPaths);
    m_faceRects = std::move(e.faceRects);
    m_imagePanZooms = std::move(e.imagePanZooms);
    return {};
}

void Collage::setMyPropertiesFromCollage(const Collage& other) {
    if (typeid(*this) != typeid(other)) {
        throw ProgrammerError("setMyPropertiesFromCollage between collages of different classes");
    }
    if (&other == this) return;
    // Entry by entry what the writer writes and the reader applies, in the reader's order.
    m_images = other.m_images;
    m_height = other.m_height;
    m_width = other.m_width;
    m_resolution = other.m_resolution;
    m_mainImagePanZoom = other.m_mainImagePanZoom;
    m_backgroundIs = other.m_backgroundIs;
    if (!other.m_mainImagePath.isEmpty()) m_mainImagePath = other.m_mainImagePath;
    // The colour as its entry gives it back: 16-bit RGB, whatever form it was set in.
    if (const auto colour =
            getColorFromJsonDictionary(getJsonDictionaryForColor(other.m_backgroundColor))) {
        m_backgroundColor = *colour;
    }
    m_textPositions.clear();
    m_selectedTextPosition = -1;
    m_positions = other.m_positions;
    m_mainImageOverlayLevel = std::clamp(other.m_mainImageOverlayLevel, kMinMainImageOverlayLevel,
                                         kMaxMainImageOverlayLevel);
    m_allowCellMirroring = other.m_allowCellMirroring;
    m_useAllPictures = other.m_useAllPictures;
    m_duplicateSpacing = other.m_duplicateSpacing;
    m_colorizationLevel = other.m_colorizationLevel;
    m_backgroundImageAnalysis = other.m_backgroundImageAnalysis;
    m_needsMosaicReGeneration = other.m_needsMosaicReGeneration;
    m_selectedImagePosition = other.m_selectedImagePosition;
    m_md5ToPaths = perPictureMap(m_images, other.m_md5ToPaths);
    m_faceRects = perPictureMap(m_images, other.m_faceRects);
    m_imagePanZooms = perPictureMap(m_images, other.m_imagePanZooms);
}

Result<QString> Collage::jsonStringRepresentation() const {
    WTJSON json;
    std::optional<QString> text = json.stringWithObject(dictionaryRepresentation(true));
    if (!text) return unwritableValueError();
    return std::move(*text);
}

Result<QByteArray> Collage::jsonStringNSData(qint64 maximumBytes) const {
    return jsonStringNSData(maximumBytes, DesignReadLimits{});
}

Result<QByteArray> Collage::jsonStringNSData(qint64 maximumBytes,
                                             const DesignReadLimits& reader) const {
    JsonObject dictionary;
    addMyPropertiesTo(dictionary, true, CellMaps::Placeholders);

    DesignText text(maximumBytes);
    ReadCharge charge(reader);
    QString& out = text.pending();
    WTJsonWriter writer;
    const auto cellMap = [&](const auto& map) {
        out += QLatin1Char('{');
        bool first = true;
        for (const auto& [key, entry] : inTextOrder(map)) {
            if (!first) out += QLatin1Char(',');
            first = false;
            const QString keyText = QString::number(key);
            const JsonValue written(entry->getJsonDictionary());
            WTJsonWriter::appendCompactKey(keyText, out);
            if (!writer.appendFragment(written, out)) return false;
            if (charge.isCounting()) {
                charge.addCell(keyText, written, CollageCellEntries::chargeOf(*entry));
                if (charge.isOverBudget()) return false;
            }
            if (!text.flushWhenLarge()) return false;
        }
        out += QLatin1Char('}');
        return true;
    };

    out += QLatin1Char('{');
    bool first = true;
    for (const auto& [key, value] : dictionary) {
        if (!first) out += QLatin1Char(',');
        first = false;
        WTJsonWriter::appendCompactKey(key, out);
        if (charge.isCounting()) charge.addKey(key);
        bool written = true;
        if (key == QLatin1String("ppdict")) {
            written = cellMap(m_positions);
        } else if (key == QLatin1String("maimgana")) {
            written = cellMap(m_backgroundImageAnalysis);
        } else {
            if (charge.isCounting()) charge.addValue(value);
            written = !charge.isOverBudget() && writer.appendFragment(value, out);
        }
        if (!written || charge.isOverBudget() || !text.flushWhenLarge()) {
            if (text.isOverMaximum()) return designTooLargeError(maximumBytes);
            if (charge.isOverBudget()) return charge.overBudgetError();
            return unwritableValueError();
        }
    }
    out += QLatin1Char('}');
    QByteArray bytes = text.take();
    if (bytes.size() > maximumBytes) return designTooLargeError(maximumBytes);
    return bytes;
}

}  // namespace quillon
