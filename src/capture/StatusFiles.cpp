/*
 * Turns what the capture helper writes into Qt values: the per-app status file and the heartbeat.
 * It also parses the back-end's list of apps with history. Both file readers go through
 * readSmallFile, which refuses a file it cannot open or one over 4 MiB. Every timestamp passes
 * through parseInternetDateTime and comes back in UTC. readAppCaptureStatuses falls back to plain
 * records built from the running map whenever the file is unreadable or has the wrong shape, so
 * callers get a map either way.
 */
#include "StatusFiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QVariant>

namespace mimora {

namespace {

// Status files are small; anything larger is not one of ours.
constexpr qint64 kMaxStatusFileBytes = 4 * 1024 * 1024;

QByteArray readSmallFile(const QString& path, bool& ok) {
    QFile file(path);
    // The size limit is checked after opening; `ok` reports both conditions, and the data is empty
    // when either fails.
    ok = file.open(QIODevice::ReadOnly) && file.size() <= kMaxStatusFileBytes;
    return ok ? file.readAll() : QByteArray();
}

std::optional<QDateTime> dateField(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    return v.isString() ? parseInternetDateTime(v.toString()) : std::nullopt;
}

} // namespace

std::optional<QDateTime> parseInternetDateTime(const QString& text) {
    // The pattern demands a full date, time and zone before Qt's parser is asked. The
    // case-insensitive option lets "t" and "z" through; toUpper then turns them into the capitals
    // Qt expects.
    static const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$)"),
        QRegularExpression::CaseInsensitiveOption);
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(text.toUpper(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    // Normalised to UTC so values with different offsets compare directly.
    return parsed.toUTC();
}

std::optional<QMap<QString, AppCaptureStatus>> parseAppStatusFile(const QByteArray& data,
                                                                   const QMap<QString, bool>& running) {
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonValue apps = doc.object().value(QStringLiteral("apps"));
    if (!apps.isArray())
        return std::nullopt;
    // One non-object entry rejects the whole file. An object without a string "app_name" is only
    // skipped below.
    for (const QJsonValue& entry : apps.toArray()) {
        if (!entry.isObject())
            return std::nullopt;
    }
    QMap<QString, AppCaptureStatus> out;
    for (const QJsonValue& entry : apps.toArray()) {
        const QJsonObject o = entry.toObject();
        const QJsonValue name = o.value(QStringLiteral("app_name"));
        if (!name.isString())
            continue;
        AppCaptureStatus s;
        s.appName = name.toString();
        const QJsonValue isRunning = o.value(QStringLiteral("is_running"));
        // The running-application list knows better than a file that may be seconds old,
        // except of a chat site's page open in a browser, which only the helper sees.
        const bool pageOpen = o.value(QStringLiteral("page_open")).toBool();
        // Example: if the running map says false for "Claude" but "page_open" is true, the app
        // counts as running. An app absent from the map takes the file's "is_running"; a
        // non-boolean value there means false.
        s.isRunning = pageOpen || (running.contains(s.appName) ? running.value(s.appName)
                                                               : isRunning.isBool() && isRunning.toBool());
        s.lastCaptureAt = dateField(o, QStringLiteral("last_capture_at"));
        s.lastSuccessfulAxAt = dateField(o, QStringLiteral("last_successful_ax_at"));
        const QJsonValue failures = o.value(QStringLiteral("consecutive_ax_failures"));
        // Only a number that QJsonValue holds as an integer counts. A fraction such as 2.5, or any
        // non-number, gives 0.
        s.consecutiveAxFailures =
            failures.isDouble() && failures.toVariant().typeId() == QMetaType::LongLong ? failures.toInteger() : 0;
        const QJsonValue error = o.value(QStringLiteral("last_error"));
        if (error.isString())
            s.lastError = error.toString();
        // A later entry with the same name replaces an earlier one.
        out.insert(s.appName, s);
    }
    return out;
}

QMap<QString, AppCaptureStatus> readAppCaptureStatuses(const QString& statusFile,
                                                       const QMap<QString, bool>& running) {
    bool ok = false;
    const QByteArray data = readSmallFile(statusFile, ok);
    // A file that cannot be read and one that cannot be parsed both fall through to the fallback.
    if (ok) {
        if (auto parsed = parseAppStatusFile(data, running))
            return *parsed;
    }
    QMap<QString, AppCaptureStatus> fallback;
    // Fallback records carry no dates, failures or error text.
    for (auto it = running.begin(); it != running.end(); ++it) {
        AppCaptureStatus s;
        s.appName = it.key();
        s.isRunning = it.value();
        fallback.insert(it.key(), s);
    }
    return fallback;
}

std::optional<QDateTime> parseHeartbeat(const QByteArray& data) {
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonValue ping = doc.object().value(QStringLiteral("last_ping"));
    return ping.isString() ? parseInternetDateTime(ping.toString()) : std::nullopt;
}

std::optional<QDateTime> readHeartbeat(const QString& heartbeatFile) {
    bool ok = false;
    const QByteArray data = readSmallFile(heartbeatFile, ok);
    return ok ? parseHeartbeat(data) : std::nullopt;
}

QSet<QString> parseAppsWithHistory(const QString& output) {
    // Trimming lets the command's trailing newline or spaces pass.
    const QJsonDocument doc = QJsonDocument::fromJson(output.trimmed().toUtf8());
    if (!doc.isArray())
        return {};
    QSet<QString> names;
    for (const QJsonValue& v : doc.array()) {
        // One non-string element empties the whole answer; duplicate names collapse into one.
        if (!v.isString())
            return {};
        names.insert(v.toString());
    }
    return names;
}

} // namespace mimora
