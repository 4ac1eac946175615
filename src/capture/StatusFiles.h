#pragma once

#include "backend/AppCaptureStatus.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

namespace mimora {

// An internet date-time (date, "T", time, optional fraction, "Z" or an offset); none
// for anything else.
std::optional<QDateTime> parseInternetDateTime(const QString& text);

// The helper's status file: one record per named entry, its running flag taken from
// `running` when that knows the app. None when the file is not an object with an
// "apps" array of objects.
std::optional<QMap<QString, AppCaptureStatus>> parseAppStatusFile(const QByteArray& data,
                                                                   const QMap<QString, bool>& running);

// The status file's records, or, when it cannot be used, one plain record per known
// app carrying only its running flag.
QMap<QString, AppCaptureStatus> readAppCaptureStatuses(const QString& statusFile, const QMap<QString, bool>& running);

// The heartbeat's "last_ping", if the file holds a usable one.
std::optional<QDateTime> parseHeartbeat(const QByteArray& data);
std::optional<QDateTime> readHeartbeat(const QString& heartbeatFile);

// The `ui apps-with-history` answer: a JSON array of names; anything else is empty.
QSet<QString> parseAppsWithHistory(const QString& output);

} // namespace mimora
