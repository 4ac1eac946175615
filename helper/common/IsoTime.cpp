/*
 * Turns Unix times into the fixed text forms the helper writes: UTC date-times with or without
 * milliseconds, local date-times with their offset, log-line stamps, minute labels and file-name
 * stamps. Every formatter splits the time into calendar fields with the reentrant gmtime_r or
 * localtime_r and prints them with snprintf at fixed widths. The millisecond forms first split the
 * value with floor division, so that the millisecond part is never negative.
 */
#include "common/IsoTime.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace mimora::helper {

namespace {

std::tm utc(qint64 seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm out{};
    gmtime_r(&t, &out);
    return out;
}

std::tm local(qint64 seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

// Floor division, so that times before 1970 still split into a second and a positive
// millisecond part.
qint64 floorSeconds(qint64 millis) {
    // Example: -1500 ms gives -((1500 + 999) / 1000) = -2 s, leaving -1500 - (-2000) = 500 ms.
    // Plain division would give -1 s and -500 ms.
    return millis >= 0 ? millis / 1000 : -((-millis + 999) / 1000);
}

} // namespace

qint64 nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

qint64 nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

QString isoUtc(qint64 unixSeconds) {
    const std::tm t = utc(unixSeconds);
    char buf[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return QString::fromLatin1(buf);
}

QString isoUtcMillis(qint64 unixMillis) {
    const qint64 seconds = floorSeconds(unixMillis);
    const std::tm t = utc(seconds);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  static_cast<int>(unixMillis - seconds * 1000));
    return QString::fromLatin1(buf);
}

QString isoLocal(qint64 unixSeconds) {
    const std::tm t = local(unixSeconds);
    // tm_gmtoff is seconds east of UTC. Example: -16200 s gives -270 minutes, printed as "-04:30".
    const long offsetMinutes = t.tm_gmtoff / 60;
    const long absMinutes = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  offsetMinutes < 0 ? '-' : '+', absMinutes / 60, absMinutes % 60);
    return QString::fromLatin1(buf);
}

QString logTimestamp(qint64 unixSeconds) {
    const std::tm t = local(unixSeconds);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return QString::fromLatin1(buf);
}

QString minuteLabel(qint64 unixSeconds) {
    // The first 16 characters are "YYYY-MM-DD HH:MM".
    return logTimestamp(unixSeconds).left(16);
}

QString fileStamp(qint64 unixMillis) {
    const qint64 seconds = floorSeconds(unixMillis);
    const std::tm t = utc(seconds);
    char buf[64];
    // Fixed widths with the largest field first make text order match time order for four-digit
    // years.
    std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d-%03d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  static_cast<int>(unixMillis - seconds * 1000));
    return QString::fromLatin1(buf);
}

} // namespace mimora::helper
