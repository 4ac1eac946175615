/*
 * Stores the pins of sessions in the pins table, keyed by pin_id. Each pin holds a source, title,
 * summary, tags, a creation time and an optional anchor range of captures. Tags are written as a
 * compact JSON array string and decoded back into a list by pins(), while pinsJson passes them
 * through as an array. Both readers share one query that lists pins newest first, with pin_id
 * breaking ties.
 */
#include "store/JsonRows.h"
#include "store/Store.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace mimora::helper {

namespace {

// pins() reads these columns by index, and kFields in pinsJson names them in this order; all three
// must change together.
constexpr const char* kPinsInOrder =
    "SELECT pin_id, session_id, source, title, summary, tags, created_at, scope,"
    " anchor_start_capture_id, anchor_end_capture_id, anchor_start_ts, anchor_end_ts,"
    " anchor_capture_count FROM pins ORDER BY created_at DESC, pin_id";

// Tags a and b become ["a","b"], and an empty list becomes [].
QString encodeTags(const QStringList& tags) {
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(tags)).toJson(QJsonDocument::Compact));
}

// Text that is not a JSON array yields an empty list, and elements that are not strings are
// skipped, so a damaged tags column never fails a read.
QStringList decodeTags(const QString& text) {
    QStringList out;
    for (const QJsonValue& v : QJsonDocument::fromJson(text.toUtf8()).array())
        if (v.isString())
            out << v.toString();
    return out;
}

} // namespace

// Same pin_id replaces the whole row, so every column, anchors included, comes from p.
void Store::putPin(const PinRecord& p) {
    db_.query("INSERT OR REPLACE INTO pins (pin_id, session_id, source, title, summary, tags,"
              " created_at, scope, anchor_start_capture_id, anchor_end_capture_id,"
              " anchor_start_ts, anchor_end_ts, anchor_capture_count)"
              " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)")
        .bind(1, p.pinId)
        .bind(2, p.sessionId)
        .bind(3, p.source)
        .bind(4, p.title)
        .bind(5, p.summary)
        .bind(6, encodeTags(p.tags))
        .bind(7, p.createdAt)
        .bind(8, p.scope)
        .bind(9, p.anchorStartCaptureId)
        .bind(10, p.anchorEndCaptureId)
        .bind(11, p.anchorStartTs)
        .bind(12, p.anchorEndTs)
        .bind(13, p.anchorCaptureCount)
        .run();
}

bool Store::removePin(const QString& pinId) {
    db_.query("DELETE FROM pins WHERE pin_id = ?1").bind(1, pinId).run();
    // changes() counts the rows touched by the last statement, so it must be read right after the
    // delete; it gives false when no pin had that id.
    return db_.changes() > 0;
}

std::vector<PinRecord> Store::pins() {
    std::vector<PinRecord> out;
    Query q = db_.query(kPinsInOrder);
    while (q.next()) {
        PinRecord p;
        p.pinId = q.text(0);
        p.sessionId = q.text(1);
        p.source = q.text(2);
        p.title = q.text(3);
        p.summary = q.text(4);
        p.tags = decodeTags(q.text(5));
        p.createdAt = q.text(6);
        // The scope and every anchor column may be absent, so they are read as optional values,
        // unlike the required columns above.
        p.scope = q.optionalText(7);
        p.anchorStartCaptureId = q.optionalText(8);
        p.anchorEndCaptureId = q.optionalText(9);
        p.anchorStartTs = q.optionalText(10);
        p.anchorEndTs = q.optionalText(11);
        p.anchorCaptureCount = q.optionalInteger(12);
        out.push_back(std::move(p));
    }
    return out;
}

QByteArray Store::pinsJson() {
    static constexpr JsonField kFields[] = {
        {"pin_id", JsonColumn::Text},
        {"session_id", JsonColumn::Text},
        {"source", JsonColumn::Text},
        {"title", JsonColumn::Text},
        {"summary", JsonColumn::Text},
        {"tags", JsonColumn::JsonArray}, // stored as the JSON array it is written from
        {"created_at", JsonColumn::Text},
        {"scope", JsonColumn::Text},
        {"anchor_start_capture_id", JsonColumn::Text},
        {"anchor_end_capture_id", JsonColumn::Text},
        {"anchor_start_ts", JsonColumn::Text},
        {"anchor_end_ts", JsonColumn::Text},
        {"anchor_capture_count", JsonColumn::Integer},
    };
    Query q = db_.query(kPinsInOrder);
    return rowsAsJsonArray(q, kFields);
}

} // namespace mimora::helper
