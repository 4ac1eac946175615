#pragma once

#include "capture/LiveCapture.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace mimora::helper {

// {"last_ping": "<UTC date-time with milliseconds>"}
QByteArray heartbeatJson(qint64 nowMillis);

// {"apps": [...]}: one entry per tracked app, in the tracked apps' order. `running`
// holds display names; `lastActivity` pairs a source id with the newest activity stored
// for it; `captures` says how live capture of an app's session files fares. Chat
// windows are not read on Linux, so an app without such an entry never claims a
// successful read.
QByteArray appStatusJson(const QStringList& running,
                         const std::vector<std::pair<QString, qint64>>& lastActivity,
                         const std::vector<capture::AppCapture>& captures = {});

} // namespace mimora::helper
