/*
 * Turns the session-overrides answer into a map keyed by session id. Optional fields that are
 * missing or mistyped are tolerated, not treated as reasons to reject the record.
 */
#include "SessionOverride.h"

#include "JsonFields.h"

namespace mimora {

namespace {

// Unlike json::optionalString, a value of the wrong type becomes none instead of a failure.
std::optional<QString> stringOrNone(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

} // namespace

QMap<QString, SessionOverride> decodeSessionOverrides(const QByteArray& data) {
    QMap<QString, SessionOverride> out;
    const auto array = json::parseArray(data);
    if (!array)
        return out;
    // A first pass checks the whole array, so one non-object yields an empty map instead of a
    // partial one.
    for (const QJsonValue& element : *array) {
        if (!element.isObject())
            return {};
    }
    for (const QJsonValue& element : *array) {
        const QJsonObject o = element.toObject();
        const QJsonValue id = o.value(QStringLiteral("session_id"));
        if (!id.isString())
            continue;
        SessionOverride s;
        s.sessionId = id.toString();
        s.customTitle = stringOrNone(o, QStringLiteral("custom_title"));
        const QJsonValue hidden = o.value(QStringLiteral("hidden_from_obsidian"));
        // Only a JSON true hides the session; missing, null or any other type counts as false.
        s.hiddenFromObsidian = hidden.isBool() && hidden.toBool();
        s.titleRegeneratedAt = stringOrNone(o, QStringLiteral("title_regenerated_at"));
        s.updatedAt = stringOrNone(o, QStringLiteral("updated_at"));
        out.insert(s.sessionId, s);
    }
    return out;
}

} // namespace mimora
