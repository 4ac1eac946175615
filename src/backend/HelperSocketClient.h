#pragma once

#include <QJsonObject>
#include <QString>
#include <variant>

namespace mimora {

// Why a socket exchange with the back-end failed. The texts are diagnostic only.
struct SocketError {
    enum class Kind { unavailable, invalidResponse, helperError, timeout, lost };

    Kind kind;
    QString message; // empty for timeout and lost

    bool operator==(const SocketError&) const = default;
};

template <typename T>
using SocketResult = std::variant<T, SocketError>;

// Asks the running back-end short questions over its Unix-domain socket: one JSON line
// out, one JSON line back, one connection per question. Keeps no per-connection state,
// so calls from several threads need no lock. Every call blocks for at most the I/O
// timeout per send and per reply.
class HelperSocketClient {
public:
    static constexpr int ioTimeoutMs = 2000;
    static constexpr int maxResponseBytes = 262144;
    // The profile says how long a socket path may be on this system.
    HelperSocketClient(QString socketPath, int maxPathBytes)
        : socketPath_(std::move(socketPath)), maxPathBytes_(maxPathBytes) {}

    const QString& socketPath() const { return socketPath_; }
    int maxPathBytes() const { return maxPathBytes_; }

    // An open, connected descriptor; the caller closes it.
    SocketResult<int> connect() const;
    // Writes one request line; the map's keys become "args" only when it is not empty.
    std::optional<SocketError> sendRequest(int fd, const QString& command, const QJsonObject& args = {}) const;
    // Reads one reply line and returns its "result" object.
    SocketResult<QJsonObject> readResponse(int fd) const;
    // One whole question: connect, send, read the answer, close. Blocks the calling thread
    // (never the main one) for at most the timeouts above.
    SocketResult<QJsonObject> ask(const QString& command, const QJsonObject& args = {}) const;

    // The request line as sent, without its line feed.
    static QByteArray encodeRequest(const QString& command, const QJsonObject& args);
    // The rules for one reply line (without its line feed).
    static SocketResult<QJsonObject> decodeResponse(const QByteArray& line);

private:
    QString socketPath_;
    int maxPathBytes_;
};

} // namespace mimora
