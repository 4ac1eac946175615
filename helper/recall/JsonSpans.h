#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

namespace mimora::helper {

// Where the parts of a JSON text lie, so that an agent's configuration can be edited in
// place: one member or element changed, every other byte (order, layout, spelling of
// numbers and escapes) kept. Only text a JSON parser has accepted is measured.

// One member of an object (key set) or one element of an array (key empty).
struct JsonEntry {
    QString key;
    qsizetype begin = 0;      // the key's opening quote, or the element's first byte
    qsizetype valueBegin = 0; // the value's first byte
    qsizetype valueEnd = 0;   // just after the value
};

// An object or an array: its brackets and its entries in text order.
struct JsonContainer {
    qsizetype open = 0;  // the '{' or '['
    qsizetype close = 0; // the '}' or ']'
    std::vector<JsonEntry> entries;
};

// The container whose opening bracket is at `open`.
JsonContainer jsonContainerAt(const QByteArray& text, qsizetype open);
// The top-level container.
JsonContainer jsonRoot(const QByteArray& text);

// The last member named `key` (the one parsers keep), or null.
const JsonEntry* jsonMember(const JsonContainer& object, const QString& key);

// `entry` ("\"key\": value", or an element's text) added after the container's last
// entry, laid out like its neighbours (or on a line of its own in an empty container
// that spans lines, and in an empty root object).
QByteArray jsonAppend(const QByteArray& text, const JsonContainer& container, const QByteArray& entry);

// The entry at `index` taken out with its comma; an emptied container keeps its brackets
// (and the line break before the closing one, where it spanned lines).
QByteArray jsonRemove(const QByteArray& text, const JsonContainer& container, size_t index);

// A value in compact JSON.
QByteArray jsonCompact(const QJsonValue& value);

// The text's top-level object; none, with `error` saying why and where (line and column),
// for anything else.
std::optional<QJsonObject> jsonRootObject(const QByteArray& text, QString* error = nullptr);

} // namespace mimora::helper
