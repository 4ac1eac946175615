#include "commands/Queries.h"

#include "common/IsoTime.h"
#include "store/Backups.h"
#include "store/Store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <iterator>

namespace mimora::helper {

namespace {

struct TrackedApp {
    const char* sourceId;
    const char* displayName;
};

constexpr TrackedApp kTrackedApps[] = {
    {"claude", "Claude"}, {"chatgpt", "ChatGPT"}, {"codex", "Codex"},
    {"gemini", "Gemini"}, {"perplexity", "Perplexity"},
};

QJsonValue sessionCountTotal(QueryContext& c) {
    return c.store.sessionCount();
}

QJsonValue sessionCountRecent(QueryContext& c) {
    return c.store.sessionCountUpdatedSince(c.now - qint64{kRecentDays} * 24 * 60 * 60);
}

QJsonValue lastIndexed(QueryContext& c) {
    const auto stored = c.store.setting(kLastIndexedKey);
    bool ok = false;
    const qint64 at = stored ? stored->toLongLong(&ok) : 0;
    // Never indexed: an empty label, which the popover shows as a dash.
    return ok ? minuteLabel(at) : QString();
}

QJsonValue appsWithHistory(QueryContext& c) {
    const QStringList sources = c.store.sourcesWithHistory();
    QJsonArray apps;
    for (const TrackedApp& app : kTrackedApps)
        if (sources.contains(QLatin1String(app.sourceId)))
            apps.append(QLatin1String(app.displayName));
    return apps;
}

QJsonValue pinsList(QueryContext& c) {
    QJsonArray out;
    for (const PinRecord& p : c.store.pins()) {
        QJsonObject o{{QStringLiteral("pin_id"), p.pinId},
                      {QStringLiteral("session_id"), p.sessionId},
                      {QStringLiteral("source"), p.source},
                      {QStringLiteral("title"), p.title},
                      {QStringLiteral("summary"), p.summary},
                      {QStringLiteral("tags"), QJsonArray::fromStringList(p.tags)},
                      {QStringLiteral("created_at"), p.createdAt}};
        const auto optional = [&o](const char* key, const std::optional<QString>& v) {
            if (v)
                o.insert(QLatin1String(key), *v);
        };
        optional("scope", p.scope);
        optional("anchor_start_capture_id", p.anchorStartCaptureId);
        optional("anchor_end_capture_id", p.anchorEndCaptureId);
        optional("anchor_start_ts", p.anchorStartTs);
        optional("anchor_end_ts", p.anchorEndTs);
        if (p.anchorCaptureCount)
            o.insert(QStringLiteral("anchor_capture_count"), *p.anchorCaptureCount);
        out.append(o);
    }
    return out;
}

QJsonValue sessionOverrides(QueryContext& c) {
    QJsonArray out;
    for (const OverrideRecord& r : c.store.overrides()) {
        QJsonObject o{{QStringLiteral("session_id"), r.sessionId},
                      {QStringLiteral("hidden_from_obsidian"), r.hiddenFromObsidian}};
        if (r.customTitle)
            o.insert(QStringLiteral("custom_title"), *r.customTitle);
        if (r.titleRegeneratedAt)
            o.insert(QStringLiteral("title_regenerated_at"), *r.titleRegeneratedAt);
        if (r.updatedAt)
            o.insert(QStringLiteral("updated_at"), *r.updatedAt);
        out.append(o);
    }
    return out;
}

QJsonValue exportMode(QueryContext& c) {
    return c.store.setting(kExportModeKey).value_or(QStringLiteral("all"));
}

QJsonValue transcriptMode(QueryContext& c) {
    return c.store.setting(kTranscriptModeKey).value_or(QStringLiteral("readable"));
}

QJsonValue titleUpgradeCount(QueryContext& c) {
    return c.store.titleUpgradeCount();
}

QJsonValue backups(QueryContext& c) {
    QJsonArray out;
    for (const BackupInfo& b : listBackups(c.backupsFolder))
        out.append(QJsonObject{{QStringLiteral("filename"), b.filename},
                               {QStringLiteral("size_kb"), b.sizeKb},
                               {QStringLiteral("modified_at"), b.modifiedAt},
                               {QStringLiteral("session_count"), b.sessionCount},
                               {QStringLiteral("oldest_session_at"), b.oldestSessionAt},
                               {QStringLiteral("newest_session_at"), b.newestSessionAt},
                               {QStringLiteral("valid"), b.valid}});
    return out;
}

constexpr QueryDef kQueries[] = {
    {"session-count-total", "session-count-total", "count", &sessionCountTotal},
    {"session-count", "session-count", "count", &sessionCountRecent},
    {"last-indexed", "last-indexed", "label", &lastIndexed},
    {"apps-with-history", "apps-with-history", "apps", &appsWithHistory},
    // The one name that differs between the two paths.
    {"pins", "pins-list", "pins", &pinsList},
    {"session-overrides", "session-overrides", "overrides", &sessionOverrides},
    {"obsidian-export-mode", "obsidian-export-mode", "mode", &exportMode},
    {"obsidian-transcript-mode", "obsidian-transcript-mode", "mode", &transcriptMode},
    {"obsidian-title-upgrade-count", "obsidian-title-upgrade-count", "count", &titleUpgradeCount},
    {"backups", "backups", "backups", &backups},
};

} // namespace

const QueryDef* findUiQuery(const QString& word) {
    for (const QueryDef& q : kQueries)
        if (word == QLatin1String(q.uiWord))
            return &q;
    return nullptr;
}

const QueryDef* findSocketQuery(const QString& command) {
    for (const QueryDef& q : kQueries)
        if (command == QLatin1String(q.socketCommand))
            return &q;
    return nullptr;
}

QByteArray renderForCommandLine(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Double:
        return QByteArray::number(value.toInteger());
    case QJsonValue::String:
        return value.toString().toUtf8();
    case QJsonValue::Array:
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    case QJsonValue::Object:
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    case QJsonValue::Bool:
        return value.toBool() ? "true" : "false";
    default:
        return {};
    }
}

QString displayNameOfSource(const QString& sourceId) {
    for (const TrackedApp& app : kTrackedApps)
        if (sourceId == QLatin1String(app.sourceId))
            return QLatin1String(app.displayName);
    return {};
}

} // namespace mimora::helper
