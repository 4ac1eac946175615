#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <optional>

namespace mimora {

// The capture health of one AI app.
struct AppCaptureStatus {
    enum class ChipState { connecting, capturing, open, recovering, stalled, idle };

    QString appName;
    bool isRunning = false;
    std::optional<QDateTime> lastCaptureAt;
    std::optional<QDateTime> lastSuccessfulAxAt;
    qint64 consecutiveAxFailures = 0;
    std::optional<QString> lastError;

    bool operator==(const AppCaptureStatus&) const = default;

    // The cache form: the field names as keys, absent optionals left out, dates as
    // seconds since 1 January 2001 UTC.
    QJsonObject toCacheJson() const;
    static std::optional<AppCaptureStatus> fromCacheJson(const QJsonObject& o);
};

// Seconds since 1 January 2001 00:00 UTC, the reference date of cached dates.
double secondsSinceReferenceDate(const QDateTime& date);
QDateTime dateFromReferenceSeconds(double seconds);

// The cached maps; none when the data does not decode (one bad entry fails the map).
QByteArray encodeStatusDetails(const QMap<QString, AppCaptureStatus>& details);
std::optional<QMap<QString, AppCaptureStatus>> decodeStatusDetails(const QByteArray& data);
QByteArray encodeRunningMap(const QMap<QString, bool>& running);
std::optional<QMap<QString, bool>> decodeRunningMap(const QByteArray& data);

} // namespace mimora
