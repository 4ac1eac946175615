/*
 * Builds the two compact JSON status payloads: a heartbeat stamped with the given time, and one
 * entry per tracked app. For each source id in a fixed list, the entry starts from defaults and
 * the `running` list. It then takes the newest stored activity for that id. Capture records
 * matched by display name can then raise the last-capture time and override the defaults.
 */
#include "daemon/StatusFiles.h"

#include "commands/Queries.h"
#include "common/IsoTime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace mimora::helper {

QByteArray heartbeatJson(qint64 nowMillis) {
    return QJsonDocument(QJsonObject{{QStringLiteral("last_ping"), isoUtcMillis(nowMillis)}})
        .toJson(QJsonDocument::Compact);
}

QByteArray appStatusJson(const QStringList& running,
                         const std::vector<std::pair<QString, qint64>>& lastActivity,
                         const std::vector<capture::AppCapture>& captures) {
    QJsonArray apps;
    // The order of these ids is the order of the "apps" array.
    for (const char* source : {"claude", "chatgpt", "codex", "gemini", "perplexity"}) {
        const QString name = displayNameOfSource(QLatin1String(source));
        // Both defaults are overwritten below by a capture record with the same display name.
        QJsonObject entry{{QStringLiteral("app_name"), name},
                          {QStringLiteral("is_running"), running.contains(name)},
                          {QStringLiteral("consecutive_ax_failures"), 0}};
        std::optional<qint64> lastCapture;
        // Every matching pair is assigned in turn, so with duplicate ids the last one in the
        // vector wins.
        for (const auto& [id, at] : lastActivity)
            if (id == QLatin1String(source))
                lastCapture = at;
        for (const capture::AppCapture& c : captures) {
            if (c.appName != name)
                continue;
            // The newer time wins: stored 1000 and capture 1500 give 1500; a capture without a
            // time leaves the stored one.
            if (c.lastCaptureAt && (!lastCapture || *c.lastCaptureAt > *lastCapture))
                lastCapture = c.lastCaptureAt;
            if (c.lastReadAt)
                entry.insert(QStringLiteral("last_successful_ax_at"), isoUtcMillis(*c.lastReadAt));
            entry.insert(QStringLiteral("consecutive_ax_failures"), c.consecutiveFailures);
            // An open page marks the app running even when its name is missing from `running`.
            if (c.pageOpen) {
                entry.insert(QStringLiteral("is_running"), true);
                entry.insert(QStringLiteral("page_open"), true);
            }
            if (!c.lastError.isEmpty())
                entry.insert(QStringLiteral("last_error"), c.lastError);
            if (c.secretsRemoved > 0)
                entry.insert(QStringLiteral("secrets_removed"), c.secretsRemoved);
        }
        // With neither a stored nor a captured time, the key is left out rather than written
        // empty.
        if (lastCapture)
            entry.insert(QStringLiteral("last_capture_at"), isoUtc(*lastCapture));
        apps.append(entry);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("apps"), apps}})
        .toJson(QJsonDocument::Compact);
}

} // namespace mimora::helper
