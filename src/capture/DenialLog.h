#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace mimora {

// Phrases with which the helper reports that it may not read other apps.
const QStringList& accessibilityDenialPatterns();

// True when a line starts a new log event: "YYYY-MM-DD HH:MM:SS".
bool startsWithLogTimestamp(const QString& line);

// Whether the tail of the error log ends in a denial: the last line naming one is not
// followed by any newer event.
bool logTailShowsDenial(const QByteArray& tail);

// The same for the log file, which counts only when written in the last 600 seconds;
// only its last 16 KiB are read.
bool captureLogShowsAccessibilityDenied(const QString& errorLog, const QDateTime& now);

} // namespace mimora
