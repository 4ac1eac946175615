/*
 * Connects to the daemon, sends one request, reads its reply and closes the descriptor on every
 * path after a successful connect, returning either the reply or the first error met.
 */
#include "HelperAsk.h"

#include <unistd.h>

namespace mimora {

SocketResult<QJsonObject> askHelper(const HelperSocketClient& client, const QString& command,
                                    const QJsonObject& args) {
    const SocketResult<int> connected = client.connect();
    if (const SocketError* e = std::get_if<SocketError>(&connected))
        return *e;
    const int fd = std::get<int>(connected);
    // This placeholder error never survives: one of the two branches below always overwrites it.
    SocketResult<QJsonObject> answer = SocketError{SocketError::Kind::lost, {}};
    if (const std::optional<SocketError> sent = client.sendRequest(fd, command, args))
        answer = *sent;
    else
        answer = client.readResponse(fd);
    ::close(fd);
    return answer;
}

} // namespace mimora
