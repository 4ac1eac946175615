#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace mimora::helper {

// An HTTP endpoint on this machine. Conversations go to the local model server and
// nowhere else, so only loopback addresses are accepted.
struct LoopbackEndpoint {
    QString address; // numeric: 127.x.x.x or ::1
    quint16 port = 0;
};

// "http://127.0.0.1:11434", "http://localhost:8080/", "http://[::1]:11434": the endpoint,
// or none for anything that is not plain HTTP to a loopback address (another host, a
// name other than localhost, HTTPS, user info, a path).
std::optional<LoopbackEndpoint> parseLoopbackUrl(const QString& url);

struct HttpReply {
    int status = 0;
    QByteArray body;
};

// One HTTP/1.1 request on a fresh connection, answered whole (plain or chunked body).
// Blocking, bounded by `timeoutMs` for the whole exchange. None on any failure, with the
// reason in `error` ("connection refused", "timed out", ...).
std::optional<HttpReply> httpRequest(const LoopbackEndpoint& endpoint, const char* method,
                                     const QByteArray& path, const QByteArray& jsonBody,
                                     int timeoutMs, QString* error);

// Decodes a chunked transfer-coded body; none when it is malformed or cut short.
std::optional<QByteArray> decodeChunked(const QByteArray& data);

} // namespace mimora::helper
