/*
 * Decodes Memory Brief rows from the back-end's JSON: fromJson reads one object with the strict
 * readers, and decodeBriefList applies it to every element of an array.
 */
#include "BriefEntry.h"

#include "JsonFields.h"

namespace mimora {

std::optional<BriefEntry> BriefEntry::fromJson(const QJsonObject& o) {
    bool ok = true;
    BriefEntry e;
    // A fresh random id is given to each row, so decoding the same JSON twice yields entries that
    // compare unequal.
    e.id = QUuid::createUuid();
    e.app = json::requiredString(o, QStringLiteral("app"), ok);
    e.topic = json::requiredString(o, QStringLiteral("topic"), ok);
    e.time = json::requiredString(o, QStringLiteral("time"), ok);
    e.prompt = json::requiredString(o, QStringLiteral("prompt"), ok);
    e.recall_query = json::requiredString(o, QStringLiteral("recall_query"), ok);
    e.session_id = json::optionalString(o, QStringLiteral("session_id"), ok);
    // One check after all reads: a missing or mistyped required field, or a present non-string
    // session_id, drops the row.
    if (!ok)
        return std::nullopt;
    return e;
}

std::optional<std::vector<BriefEntry>> decodeBriefList(const QByteArray& data) {
    return json::decodeList<BriefEntry>(data, &BriefEntry::fromJson);
}

} // namespace mimora
