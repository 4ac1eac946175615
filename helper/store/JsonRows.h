#pragma once

#include <QByteArray>
#include <span>

namespace mimora::helper {

class Query;

// How a column goes into JSON: text as a string, stored JSON text that must be an array
// (checked, and compacted; anything else becomes []), or a number or a truth value.
enum class JsonColumn { Text, JsonArray, Integer, Boolean };

struct JsonField {
    const char* key;
    JsonColumn kind;
};

// Every remaining row of `q` as one object of a compact JSON array, column i under
// fields[i].key; NULL columns are left out of their object.
QByteArray rowsAsJsonArray(Query& q, std::span<const JsonField> fields);

} // namespace mimora::helper
