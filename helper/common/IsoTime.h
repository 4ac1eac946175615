#pragma once

#include <QString>
#include <QtGlobal>

namespace mimora::helper {

// Wall-clock now, in whole seconds and in milliseconds since 1970.
qint64 nowSeconds();
qint64 nowMillis();

// Internet date-times in UTC: 2025-03-01T14:22:05Z, and with milliseconds for the
// heartbeat, whose freshness the application judges to the second.
QString isoUtc(qint64 unixSeconds);
QString isoUtcMillis(qint64 unixMillis);

// Local time with its offset: 2025-03-01T15:22:05+01:00. For times a person reads, whose
// first 16 characters must already show the local date and minute.
QString isoLocal(qint64 unixSeconds);

// Local time "YYYY-MM-DD HH:MM:SS": the form that starts every log line, which the
// application relies on to tell a new event from a continuation line.
QString logTimestamp(qint64 unixSeconds);

// Local time "YYYY-MM-DD HH:MM", short enough for the popover's last-indexed label.
QString minuteLabel(qint64 unixSeconds);

// A UTC stamp that sorts like time itself, for file names: 20250301-142205-123.
QString fileStamp(qint64 unixMillis);

} // namespace mimora::helper
