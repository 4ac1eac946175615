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
                         const std::vector<std::pair<QString, qint64>>& lastActivity) {
    QJsonArray apps;
    for (const char* source : {"claude", "chatgpt", "codex", "gemini", "perplexity"}) {
        const QString name = displayNameOfSource(QLatin1String(source));
        QJsonObject entry{{QStringLiteral("app_name"), name},
                          {QStringLiteral("is_running"), running.contains(name)},
                          {QStringLiteral("consecutive_ax_failures"), 0}};
        for (const auto& [id, at] : lastActivity)
            if (id == QLatin1String(source))
                entry.insert(QStringLiteral("last_capture_at"), isoUtc(at));
        apps.append(entry);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("apps"), apps}})
        .toJson(QJsonDocument::Compact);
}

} // namespace mimora::helper
