#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <functional>

namespace mimora::helper {

class Store;
class SemanticSearch;

// The recall server's protocol: JSON-RPC 2.0 messages of the Model Context Protocol
// (initialize, ping, tools/list, tools/call), one message a line. Every request gets an
// answer, a malformed one a JSON-RPC error; notifications and responses get none.
class McpServer {
public:
    using Clock = std::function<qint64()>; // milliseconds since 1970

    McpServer(Store& store, Clock nowMillis, SemanticSearch* semantic = nullptr);

    // The reply line (without its line feed) to one message line, or empty for none.
    QByteArray handle(const QByteArray& line);

    // The reply to a message that was longer than kMaxMessageBytes and was dropped.
    static QByteArray oversized();

private:
    QJsonObject call(const QJsonObject& params, QJsonObject& error);

    Store& store_;
    Clock nowMillis_;
    SemanticSearch* semantic_;
};

// Longest message line read; anything longer is dropped unread and answered with an
// error. The largest legitimate request (a pin with its title and summary) is far below.
constexpr qsizetype kMaxMessageBytes = 1024 * 1024;

// Serves `server` over two descriptors until the input ends; returns the exit status
// (0 at the end of input, 1 when the output is gone).
int serveMcp(McpServer& server, int inFd, int outFd);

} // namespace mimora::helper
