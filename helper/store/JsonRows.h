#pragma once

#include <QByteArray>
#include <span>

namespace mimora::helper {

class Query;

// How a column goes into JSON: text as a string, text that already is JSON as it is,
// or a number or a truth value.
enum class JsonColumn { Text, Json, Integer, Boolean };

struct JsonField {
    const char* key;
    JsonColumn kind;
};

// Every remaining row of `q` as one object of a compact JSON array, column i under
// fields[i].key; NULL columns are left out of their object.
QByteArray rowsAsJsonArray(Query& q, std::span<const JsonField> fields);

} // namespace mimora::helper
