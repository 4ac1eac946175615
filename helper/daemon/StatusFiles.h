#pragma once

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
// for it. No Accessibility reads happen on Linux, so no success time and no failure is
// ever claimed for them.
QByteArray appStatusJson(const QStringList& running,
                         const std::vector<std::pair<QString, qint64>>& lastActivity);

} // namespace mimora::helper
