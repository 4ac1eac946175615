#pragma once

#include "backend/HelperSocketClient.h"

#include <QJsonObject>
#include <QString>

namespace mimora {

// One question to the running daemon over its socket, answered or failed; blocks the
// calling thread (never the main one) for at most the client's timeouts.
SocketResult<QJsonObject> askHelper(const HelperSocketClient& client, const QString& command,
                                    const QJsonObject& args);

} // namespace mimora
