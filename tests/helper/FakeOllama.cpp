/*
 * A fake model server that runs on the loopback interface in its own thread. The constructor binds
 * a port the kernel picks and starts serve(). serve() accepts one connection at a time, reads a
 * whole request, passes its path and body to answer(), writes the reply and closes the connection.
 * answer() runs under mutex_, records each request and builds replies from the public
 * configuration fields; requests() and embeddedBatches() copy those records under the same mutex.
 * The destructor sets stop_, which serve() checks after every accepted connection and after each
 * poll timeout of up to 50 ms.
 */
#include "FakeOllama.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mimora::test {

namespace {

int listenOnLoopback(quint16* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Value-initialised, so sin_port is 0 and bind lets the kernel choose a free loopback port,
    // which getsockname then writes back into *port.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd, 16);
    socklen_t length = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    *port = ntohs(addr.sin_port);
    return fd;
}

// Builds a complete HTTP/1.1 response with Connection: close; any status other than 200 gets the
// reason text " Error".
QByteArray reply(int status, const QByteArray& body, bool chunked) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) +
                     (status == 200 ? " OK" : " Error") +
                     "\r\nContent-Type: application/json; charset=utf-8\r\nConnection: close\r\n";
    if (!chunked)
        return out + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    out += "Transfer-Encoding: chunked\r\n\r\n";
    // Chunked bodies are cut into 1000-byte pieces, each preceded by its size in hex: a 2500-byte
    // body gives chunks of 3e8, 3e8 and 1f4, then the terminating zero-size chunk.
    for (qsizetype at = 0; at < body.size(); at += 1000) {
        const QByteArray piece = body.mid(at, 1000);
        out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

} // namespace

// Lets the kernel pick a free loopback port, then closes the listener so nothing is left listening
// there.
quint16 closedLoopbackPort() {
    quint16 port = 0;
    ::close(listenOnLoopback(&port));
    return port;
}

FakeOllama::FakeOllama() {
    listener_ = listenOnLoopback(&port_);
    // Started only after listener_ and port_ are set, because serve() polls listener_ immediately.
    thread_ = std::thread([this] { serve(); });
}

FakeOllama::~FakeOllama() {
    stop_ = true;
    // The listener is closed after the join so serve() never polls a closed descriptor.
    thread_.join();
    ::close(listener_);
}

QString FakeOllama::url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

std::vector<FakeOllama::Request> FakeOllama::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<QStringList> FakeOllama::embeddedBatches() const {
    std::lock_guard lock(mutex_);
    return batches_;
}

void FakeOllama::serve() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        // The 50 ms timeout bounds how long the destructor waits before serve() sees stop_.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        QByteArray data;
        char buffer[65536];
        for (;;) {
            // Reads until the headers are complete and the body has Content-Length bytes. The
            // lowercased header is searched, and 15 is the length of "content-length:": with
            // "Content-Length: 12" the read stops once 12 bytes follow the blank line. Without
            // that header the length is 0, so reading stops right after the headers.
            const qsizetype headEnd = data.indexOf("\r\n\r\n");
            if (headEnd >= 0) {
                const QByteArray head = data.left(headEnd).toLower();
                const qsizetype at = head.indexOf("content-length:");
                const qsizetype length =
                    at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                if (data.size() - headEnd - 4 >= length)
                    break;
            }
            // A closed or failed connection ends reading with whatever has arrived.
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            data.append(buffer, n);
        }
        const qsizetype headEnd = data.indexOf("\r\n\r\n");
        // The second space-separated token of the request line: "POST /api/embed HTTP/1.1" gives
        // "/api/embed", and a malformed line gives an empty path.
        const QByteArray path = data.left(data.indexOf("\r\n")).split(' ').value(1);
        const QByteArray out = answer(path, headEnd < 0 ? QByteArray() : data.mid(headEnd + 4));
        for (qsizetype sent = 0; sent < out.size();) {
            // MSG_NOSIGNAL turns a client that has already hung up into an error return instead of
            // SIGPIPE, and the loop resumes partial sends.
            const ssize_t n = ::send(fd, out.constData() + sent, size_t(out.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        ::close(fd);
    }
}

QByteArray FakeOllama::answer(const QByteArray& path, const QByteArray& body) {
    std::lock_guard lock(mutex_);
    // Recorded before any check, so rejected and failed requests also appear in requests().
    requests_.push_back({path, body});
    const QJsonObject request = QJsonDocument::fromJson(body).object();
    if (path == "/api/tags") {
        QJsonArray list;
        for (const QString& m : models)
            list.append(QJsonObject{{QStringLiteral("name"), m}});
        return reply(200, QJsonDocument(QJsonObject{{QStringLiteral("models"), list}}).toJson(), false);
    }
    const QString model = request.value(QStringLiteral("model")).toString();
    // A request matches a listed model exactly or as the name before its tag: "nomic-embed-text"
    // matches "nomic-embed-text:latest".
    const bool known = std::any_of(models.begin(), models.end(), [&](const QString& m) {
        return m == model || m.startsWith(model + QLatin1Char(':'));
    });
    if (!known)
        return reply(404, "{\"error\":\"model \\\"" + model.toUtf8() + "\\\" not found, try pulling it first\"}",
                     false);
    if (path == "/api/embed") {
        // Only embed requests for a known model are counted, starting from 1, so a
        // failEmbedRequest of 0 never matches. The failing request is not added to batches_.
        if (++embedRequests_ == failEmbedRequest)
            return reply(500, "{\"error\":\"llama runner process has terminated\"}", false);
        QJsonArray vectors;
        QStringList inputs;
        for (const QJsonValue& input : request.value(QStringLiteral("input")).toArray()) {
            inputs << input.toString();
            QJsonArray v;
            // Each input string is passed separately to embedder, and its floats are written as
            // JSON numbers.
            for (const float x : embedder(input.toString()))
                v.append(double(x));
            vectors.append(v);
        }
        batches_.push_back(inputs);
        // Embeddings are sent compact and chunked; the other replies carry a Content-Length.
        return reply(200, QJsonDocument(QJsonObject{{QStringLiteral("embeddings"), vectors}}).toJson(QJsonDocument::Compact),
                     true);
    }
    // Returns the configured generated text with done set to true, whatever the prompt.
    if (path == "/api/generate")
        return reply(200, QJsonDocument(QJsonObject{{QStringLiteral("response"), generated},
                                                    {QStringLiteral("done"), true}})
                              .toJson(QJsonDocument::Compact),
                     false);
    // Any other path for a known model gets a plain-text 404.
    return reply(404, "404 page not found", false);
}

} // namespace mimora::test
