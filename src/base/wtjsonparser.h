#pragma once

#include "base/jsonvalue.h"
#include "base/wtjsonbase.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>

namespace quillon {

// Takes the members of chosen top-level dictionaries from a parser one at a time, as each is
// scanned, so that a large dictionary is never held as parsed values.
class JsonMemberReceiver {
public:
    virtual ~JsonMemberReceiver() = default;
    // Asked for each member of the top-level object, before its value is scanned: whether the
    // members of the dictionary under this key come here. The parsed object then holds an empty
    // dictionary under the key. A key met again starts over, as its later value replaces the
    // earlier one.
    virtual bool receivesMembersOf(const QString& topLevelKey) = 0;
    // One member of that dictionary. Answers the bytes of memory kept for it, which the parser
    // charges to its budget.
    virtual quint64 receiveMember(const QString& topLevelKey, QString key, JsonValue value) = 0;
};

// Strict recursive-descent JSON parser over zero-terminated UTF-8 bytes.
// - A zero byte ends the input wherever it stands, so "[1]\0x" reads as "[1]".
// - Integer text that fits 64 bits becomes an Integer, every other number a Double ("-0" too, to
//   keep its sign); a number beyond the double range fails with code 2, one too small for it
//   reads as zero.
// - Bytes that are not valid UTF-8 inside strings become U+FFFD.
// - A later duplicate key replaces the earlier value; inside arrays and objects a missing comma
//   between two members is tolerated.
// - Nesting stops at maxDepth (512 unless set), and at kDepthCeiling when maxDepth is 0.
// - With a memory budget, a text whose values would take more than that many bytes fails with
//   code 13 before they are made: every value, list slot, dictionary member and text is charged
//   what it takes in memory, as it is made.
// - With a top-level key filter, members of the top-level object whose key it refuses are checked
//   as strictly as any other, but nothing of them is kept or charged.
class WTJsonParser : public WTJsonBase {
public:
    // Bytes that one list slot or the top-level value takes.
    static constexpr quint64 kValueCost = sizeof(JsonValue);
    // Bytes that one dictionary member takes beside its key's characters: the tree node with its
    // key and value.
    static constexpr quint64 kMemberCost = 32 + sizeof(JsonObject::value_type);
    // Bytes that one text takes beside its characters (its shared header, rounded up).
    static constexpr quint64 kTextCost = 32;

    // What a parse charges for the compact text WTJsonWriter writes, so that a writer can tell
    // before it writes whether a parse within a budget reads the text back. For a value, its list
    // slot or dictionary member apart:
    static quint64 chargeOfWritten(const JsonValue& value);
    // for the key of a dictionary member, its value apart: kept, or only scanned, as the key of a
    // top-level member that the key filter refuses is;
    static quint64 chargeOfWrittenKey(const QString& key, bool kept = true);
    // for the slots of a list of count elements.
    static quint64 chargeOfSlots(std::size_t count);

    // 0, as at first, means no limit.
    void setMemoryBudget(quint64 bytes) { m_budget = bytes; }
    quint64 memoryBudget() const { return m_budget; }
    // What the values of the last parse were charged at their most, in bytes, what a receiver
    // kept included: about what they took in memory. Never more than the budget.
    quint64 memoryCharged() const { return m_peakCharged; }
    // An empty filter keeps every member.
    void setTopLevelKeyFilter(std::function<bool(const QString&)> keep) {
        m_keepTopLevelKey = std::move(keep);
    }
    // Null, as at first, keeps every dictionary whole. The receiver must outlive the parses.
    void setMemberReceiver(JsonMemberReceiver* receiver) { m_receiver = receiver; }

    // Objects and arrays only at the top level (code 4 otherwise). A null pointer, QByteArray or
    // QString counts as no input at all (code 12).
    std::optional<JsonValue> objectWithString(const char* utf8);
    std::optional<JsonValue> objectWithString(const QByteArray& utf8);
    std::optional<JsonValue> objectWithString(const QString& text);
    // Any value at the top level.
    std::optional<JsonValue> fragmentWithString(const char* utf8);
    std::optional<JsonValue> fragmentWithString(const QByteArray& utf8);
    std::optional<JsonValue> fragmentWithString(const QString& text);

private:
    std::optional<JsonValue> parse(const char* utf8);
    std::optional<JsonValue> requireContainer(std::optional<JsonValue> value);
    bool scanValue(JsonValue& out);
    bool scanRestOfDictionary(JsonValue& out);
    bool scanRestOfArray(JsonValue& out);
    // Out of line, so that the recursive scanners keep no temporaries in their frames.
    static JsonArray& startArray(JsonValue& out);
    static JsonObject& startDictionary(JsonValue& out);
    // The slot of the next element, charged; null when the budget refuses it.
    JsonValue* nextSlot(JsonArray& array);
    // What a full list grows to.
    static std::size_t grownCapacity(std::size_t capacity) {
        return std::max<std::size_t>(4, capacity * 2);
    }
    // What the characters of a text the writer wrote are charged, its quotes apart.
    static quint64 chargeOfWrittenCharacters(const QString& text);
    JsonObject::value_type* scanMemberKey(JsonObject& object);
    bool failForValueOf(const QString& key);
    bool scanRestOfString(QString& out);
    bool scanStringValue(JsonValue& out);
    bool scanUnicodeChar(QString& out);
    bool scanHexQuad(char16_t& out);
    bool scanNumber(JsonValue& out);
    bool scanRestOfTrue(JsonValue& out);
    bool scanRestOfFalse(JsonValue& out);
    bool scanRestOfNull(JsonValue& out);
    bool scanIsAtEnd();
    bool scanLiteral(const char* rest, const char* message);
    void skipWhitespace();
    // Counts bytes against the budget; false, with code 13 in the trace, beyond it.
    bool charge(quint64 bytes);
    bool keepsMember(const QString& key) const;
    void endDiscardedMember(JsonObject& object);
    bool handOver(JsonObject& object, const QString& key, quint64 chargedBefore);

    const char* m_c = nullptr;
    quint64 m_budget = 0;
    quint64 m_charged = 0;
    quint64 m_peakCharged = 0;
    // While the value of a top-level member that is not kept is scanned: nothing is kept, every
    // list and dictionary under it holds at most the one element being scanned.
    bool m_discarding = false;
    JsonObject m_scratch;
    JsonMemberReceiver* m_receiver = nullptr;
    // The top-level key whose dictionary goes to m_receiver, set from its key until the
    // dictionary starts; empty when none.
    QString m_receivedKey;
    bool m_receivePending = false;
    std::function<bool(const QString&)> m_keepTopLevelKey;
};

}  // namespace quillon
