#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <sys/types.h>

namespace mimora::test {

// A small MCP client: `mimora-helper mcp` as a child process with pipes on its standard
// input and output, one JSON message a line.
class McpClient {
public:
    explicit McpClient(const QString& home);
    ~McpClient();
    McpClient(const McpClient&) = delete;
    McpClient& operator=(const McpClient&) = delete;

    // Writes raw bytes to the server.
    void send(const QByteArray& bytes);
    // The next line the server writes (without its line feed), or none when it writes
    // nothing within a few seconds or has ended.
    std::optional<QByteArray> readLine(int timeoutMs = 5000);

    // Sends a request with the next id and returns the response object.
    QJsonObject request(const QString& method, const QJsonObject& params = {});
    // tools/call; the tool's text content parsed as JSON, or the response when it is an
    // error of any kind.
    QJsonObject callTool(const QString& name, const QJsonObject& arguments);

    // Closes the server's input and returns its exit status.
    int finish();

private:
    pid_t pid_ = -1;
    int toServer_ = -1;
    int fromServer_ = -1;
    QByteArray pending_;
    int nextId_ = 1;
};

} // namespace mimora::test
