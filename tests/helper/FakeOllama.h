#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mimora::test {

// A small model server on loopback for the helper's Local AI: answers /api/tags,
// /api/embed and /api/generate as Ollama does (embeddings chunked, like Ollama's larger
// replies), one request per connection, and records what it was asked.
class FakeOllama {
public:
    using Embedder = std::function<std::vector<float>(const QString& input)>;

    FakeOllama();
    ~FakeOllama();
    FakeOllama(const FakeOllama&) = delete;
    FakeOllama& operator=(const FakeOllama&) = delete;

    QString url() const;

    // Configuration; set before the helper runs.
    QStringList models{QStringLiteral("nomic-embed-text:latest")};
    Embedder embedder;
    QString generated; // the /api/generate answer
    int failEmbedRequest = 0; // the n-th embed request (from 1) gets a 500; 0: none

    struct Request {
        QByteArray path;
        QByteArray body;
    };
    std::vector<Request> requests() const;
    // The inputs of each embed request that was answered with vectors.
    std::vector<QStringList> embeddedBatches() const;

private:
    void serve();
    QByteArray answer(const QByteArray& path, const QByteArray& body);

    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::vector<QStringList> batches_;
    int embedRequests_ = 0;
    std::thread thread_;
};

// A port on loopback where nothing listens.
quint16 closedLoopbackPort();

} // namespace mimora::test
