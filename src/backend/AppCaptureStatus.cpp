/*
 * Converts app capture statuses, and maps of them, to and from a compact JSON cache form, with
 * dates stored as seconds since 1 January 2001 UTC. Each decoder threads one ok flag through the
 * json field readers, so one missing or mistyped field fails the whole record. The map decoders
 * return none on the first bad entry instead of a partial map.
 */
#include "AppCaptureStatus.h"

#include "JsonFields.h"

#include <QJsonDocument>
#include <cmath>

namespace mimora {

namespace {

// Shared by both conversions below, so a date written by one reads back through the other.
constexpr qint64 kReferenceDateUnixSeconds = 978307200; // 2001-01-01T00:00:00Z

// A number that is not finite or exceeds 1e12 seconds (about 31,700 years) clears ok and fails the
// whole status, so no out-of-range date is built.
std::optional<QDateTime> optionalDate(const QJsonObject& o, const QString& key, bool& ok) {
    const std::optional<double> seconds = json::optionalNumber(o, key, ok);
    if (!seconds)
        return std::nullopt;
    if (!std::isfinite(*seconds) || std::fabs(*seconds) > 1e12) {
        ok = false;
        return std::nullopt;
    }
    return dateFromReferenceSeconds(*seconds);
}

} // namespace

double secondsSinceReferenceDate(const QDateTime& date) {
    // Subtracts in milliseconds before dividing, so fractions of a second survive:
    // 2001-01-01T00:00:01.5Z gives 1.5.
    return static_cast<double>(date.toMSecsSinceEpoch() - kReferenceDateUnixSeconds * 1000) / 1000.0;
}

QDateTime dateFromReferenceSeconds(double seconds) {
    // Rounds to the nearest millisecond: 1.5 becomes 1500 ms plus the reference offset; the result
    // is always in UTC.
    const auto ms = static_cast<qint64>(std::llround(seconds * 1000.0)) + kReferenceDateUnixSeconds * 1000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Absent optionals leave their keys out, and fromCacheJson reads a missing key back as absent.
QJsonObject AppCaptureStatus::toCacheJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("appName"), appName);
    o.insert(QStringLiteral("isRunning"), isRunning);
    if (lastCaptureAt)
        o.insert(QStringLiteral("lastCaptureAt"), secondsSinceReferenceDate(*lastCaptureAt));
    if (lastSuccessfulAxAt)
        o.insert(QStringLiteral("lastSuccessfulAxAt"), secondsSinceReferenceDate(*lastSuccessfulAxAt));
    o.insert(QStringLiteral("consecutiveAxFailures"), consecutiveAxFailures);
    if (lastError)
        o.insert(QStringLiteral("lastError"), *lastError);
    return o;
}

// Every field is read even after an earlier failure; ok only accumulates, and any failure discards
// the record.
std::optional<AppCaptureStatus> AppCaptureStatus::fromCacheJson(const QJsonObject& o) {
    bool ok = true;
    AppCaptureStatus s;
    s.appName = json::requiredString(o, QStringLiteral("appName"), ok);
    s.isRunning = json::requiredBool(o, QStringLiteral("isRunning"), ok);
    s.lastCaptureAt = optionalDate(o, QStringLiteral("lastCaptureAt"), ok);
    s.lastSuccessfulAxAt = optionalDate(o, QStringLiteral("lastSuccessfulAxAt"), ok);
    s.consecutiveAxFailures = json::requiredInt(o, QStringLiteral("consecutiveAxFailures"), ok);
    s.lastError = json::optionalString(o, QStringLiteral("lastError"), ok);
    if (!ok)
        return std::nullopt;
    return s;
}

QByteArray encodeStatusDetails(const QMap<QString, AppCaptureStatus>& details) {
    QJsonObject o;
    for (auto it = details.begin(); it != details.end(); ++it)
        o.insert(it.key(), it.value().toCacheJson());
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Each value must be an object that decodes as a full status; one bad entry makes the whole result
// none.
std::optional<QMap<QString, AppCaptureStatus>> decodeStatusDetails(const QByteArray& data) {
    const auto object = json::parseObject(data);
    if (!object)
        return std::nullopt;
    QMap<QString, AppCaptureStatus> out;
    for (auto it = object->begin(); it != object->end(); ++it) {
        if (!it.value().isObject())
            return std::nullopt;
        auto status = AppCaptureStatus::fromCacheJson(it.value().toObject());
        if (!status)
            return std::nullopt;
        out.insert(it.key(), *status);
    }
    return out;
}

QByteArray encodeRunningMap(const QMap<QString, bool>& running) {
    QJsonObject o;
    for (auto it = running.begin(); it != running.end(); ++it)
        o.insert(it.key(), it.value());
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Values must be JSON booleans; an entry such as 1 or "true" fails the whole map.
std::optional<QMap<QString, bool>> decodeRunningMap(const QByteArray& data) {
    const auto object = json::parseObject(data);
    if (!object)
        return std::nullopt;
    QMap<QString, bool> out;
    for (auto it = object->begin(); it != object->end(); ++it) {
        if (!it.value().isBool())
            return std::nullopt;
        out.insert(it.key(), it.value().toBool());
    }
    return out;
}

} // namespace mimora
