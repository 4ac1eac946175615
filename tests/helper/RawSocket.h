#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace mimora::test {

// A connected Unix-domain stream socket, or -1.
int connectUnix(const QString& path);

// Writes all of `data`; false when the peer went away first.
bool sendAll(int fd, const QByteArray& data);

// Reads up to the first line feed, for at most `timeoutMs` in all. Returns the line
// without its line feed; none on timeout or when the stream ends before a line feed.
std::optional<QByteArray> readLine(int fd, int timeoutMs);

// One whole exchange: connect, send `request` and a line feed, read the reply line.
std::optional<QByteArray> exchangeLine(const QString& path, const QByteArray& request,
                                       int timeoutMs = 5000);

// Waits up to `timeoutMs` for the peer to close the connection.
bool waitForClose(int fd, int timeoutMs);

} // namespace mimora::test
