#pragma once

#include "base/jsonvalue.h"
#include "base/wtjsonbase.h"

#include <QString>

#include <optional>
#include <vector>

namespace quillon {

// One-call JSON conversions, each with a fresh writer or parser. A failure answers none and
// writes one line to the system log (stderr): "-JSONRepresentation failed. Error trace is: ...",
// and likewise for the other three, with the error trace. Nothing in the application calls them
// yet; WTJSON is the codec's front for everything else.

// A dictionary or list as compact JSON text.
std::optional<QString> jsonRepresentation(const JsonValue& value);
// Any value as compact JSON text.
std::optional<QString> jsonFragment(const JsonValue& value);
// JSON text of a dictionary or list as a value.
std::optional<JsonValue> jsonValue(const QString& text);
// JSON text of any value as a value.
std::optional<JsonValue> jsonFragmentValue(const QString& text);

// A trace as one line: "(code 3 \"Unrecognised leading character\", ...)".
QString describeErrorTrace(const std::vector<JsonError>& trace);

}  // namespace quillon
