#include "store/JsonRows.h"

#include "common/JsonText.h"
#include "store/Database.h"

#include <QJsonDocument>

namespace mimora::helper {

namespace {

// Stored text goes into a reply only as the array it should be: anything else (empty,
// damaged, another JSON type) would break the whole reply for every row. Compacted, so a
// line feed inside it cannot end the socket's reply line.
void appendJsonArray(QByteArray& out, const QByteArray& stored) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(stored, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        out.append("[]");
        return;
    }
    out.append(doc.toJson(QJsonDocument::Compact));
}

} // namespace

QByteArray rowsAsJsonArray(Query& q, std::span<const JsonField> fields) {
    QByteArray out("[");
    while (q.next()) {
        if (out.size() > 1)
            out.append(',');
        out.append('{');
        bool first = true;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const int column = static_cast<int>(i);
            if (q.isNull(column))
                continue;
            if (!first)
                out.append(',');
            first = false;
            out.append('"').append(fields[i].key).append("\":");
            switch (fields[i].kind) {
            case JsonColumn::Text:
                appendJsonString(out, q.bytes(column));
                break;
            case JsonColumn::JsonArray:
                appendJsonArray(out, q.bytes(column));
                break;
            case JsonColumn::Integer:
                out.append(QByteArray::number(q.integer(column)));
                break;
            case JsonColumn::Boolean:
                out.append(q.integer(column) != 0 ? "true" : "false");
                break;
            }
        }
        out.append('}');
    }
    return out.append(']');
}

} // namespace mimora::helper
