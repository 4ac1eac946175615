/*
 * Defines the status queries answered both by the ui command and by socket command names. A single
 * table pairs each query's ui word and socket command with its answer function. Each function
 * reads the store, a setting or the backups folder through a QueryContext and returns an Answer
 * holding an integer, a text or a ready JSON array. findUiQuery and findSocketQuery scan the same
 * table by their two names. Answer renders its value as JSON, or as plain text when it is text.
 */
#include "commands/Queries.h"

#include "common/IsoTime.h"
#include "common/JsonText.h"
#include "store/Backups.h"
#include "store/Store.h"

namespace mimora::helper {

namespace {

struct TrackedApp {
    const char* sourceId;
    const char* displayName;
};

// apps-with-history lists apps in this order, whatever order the store returns sources in. A
// source missing from this list is never shown.
constexpr TrackedApp kTrackedApps[] = {
    {"claude", "Claude"}, {"chatgpt", "ChatGPT"},       {"codex", "Codex"},
    {"gemini", "Gemini"}, {"perplexity", "Perplexity"},
};

QByteArray jsonArray(const QList<QByteArray>& elements) {
    // Elements must already be JSON text; an empty list gives [].
    return '[' + elements.join(',') + ']';
}

Answer sessionCountTotal(QueryContext& c) {
    return Answer::ofInteger(c.store.sessionCount());
}

Answer sessionCountRecent(QueryContext& c) {
    // Counts sessions updated in the last kRecentDays days; for 7 days the cutoff is now minus
    // 604800 seconds.
    return Answer::ofInteger(
        c.store.sessionCountUpdatedSince(c.now - qint64{kRecentDays} * 24 * 60 * 60));
}

Answer lastIndexed(QueryContext& c) {
    const auto stored = c.store.setting(kLastIndexedKey);
    bool ok = false;
    // A missing or non-numeric setting leaves ok false.
    const qint64 at = stored ? stored->toLongLong(&ok) : 0;
    // Never indexed: an empty label, which the popover shows as a dash.
    return Answer::ofText(ok ? minuteLabel(at) : QString());
}

Answer appsWithHistory(QueryContext& c) {
    const QStringList sources = c.store.sourcesWithHistory();
    QList<QByteArray> apps;
    for (const TrackedApp& app : kTrackedApps)
        if (sources.contains(QLatin1String(app.sourceId)))
            apps << jsonString(QLatin1String(app.displayName));
    return Answer::ofArray(jsonArray(apps));
}

Answer pinsList(QueryContext& c) {
    return Answer::ofArray(c.store.pinsJson());
}

Answer sessionOverrides(QueryContext& c) {
    return Answer::ofArray(c.store.overridesJson());
}

Answer exportMode(QueryContext& c) {
    // An unset mode reports its default, "all" here and "readable" for transcripts.
    return Answer::ofText(c.store.setting(kExportModeKey).value_or(QStringLiteral("all")));
}

Answer transcriptMode(QueryContext& c) {
    return Answer::ofText(c.store.setting(kTranscriptModeKey).value_or(QStringLiteral("readable")));
}

Answer titleUpgradeCount(QueryContext& c) {
    return Answer::ofInteger(c.store.titleUpgradeCount());
}

Answer backups(QueryContext& c) {
    QList<QByteArray> out;
    // Builds one JSON object per backup by hand. Text fields go through jsonString for quoting;
    // sizes and counts are written as bare numbers.
    for (const BackupInfo& b : listBackups(c.backupsFolder))
        out << "{\"filename\":" + jsonString(b.filename) +
                   ",\"size_kb\":" + QByteArray::number(b.sizeKb) +
                   ",\"modified_at\":" + jsonString(b.modifiedAt) +
                   ",\"session_count\":" + QByteArray::number(b.sessionCount) +
                   ",\"oldest_session_at\":" + jsonString(b.oldestSessionAt) +
                   ",\"newest_session_at\":" + jsonString(b.newestSessionAt) +
                   ",\"valid\":" + (b.valid ? "true" : "false") + '}';
    return Answer::ofArray(jsonArray(out));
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

QByteArray Answer::toJson() const {
    // Integers and texts become JSON values. An array is returned as stored, since it is already
    // JSON.
    switch (kind) {
    case Kind::Integer:
        return QByteArray::number(integer);
    case Kind::Text:
        return jsonString(text);
    case Kind::JsonArray:
        return array;
    }
    // Reached only if kind holds a value outside the enum.
    return {};
}

QByteArray Answer::toCommandLine() const {
    // Text prints unquoted, so "ui last-indexed" prints a bare label rather than a JSON string.
    return kind == Kind::Text ? text.toUtf8() : toJson();
}

const QueryDef* findUiQuery(const QString& word) {
    // Returns a pointer into the static table, valid for the whole run, or nullptr when no ui word
    // matches.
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

QString displayNameOfSource(const QString& sourceId) {
    // Gives an empty string for a source not in kTrackedApps.
    for (const TrackedApp& app : kTrackedApps)
        if (sourceId == QLatin1String(app.sourceId))
            return QLatin1String(app.displayName);
    return {};
}

} // namespace mimora::helper
