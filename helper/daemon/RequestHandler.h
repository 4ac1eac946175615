#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>

namespace mimora::helper {

class SemanticSearch;
class Store;

// The socket's protocol: a request is one compact JSON object {"id", "command", "args"};
// the reply is {"id", "result": {...}} or {"id", "error": "..."}. Whatever arrives, the
// answer is a reply line, never a crash. Besides the quick status questions, the recall
// tools that a person's own search needs ("search", "read_session", "pin") answer here
// with the recall server's arguments and rules, their value under "value".
class RequestHandler {
public:
    // With `semantic`, "search" also ranks by meaning where Local AI can embed the query.
    RequestHandler(Store& store, QString backupsFolder, SemanticSearch* semantic = nullptr);

    QByteArray handle(const QByteArray& line);
    static QByteArray oversized(std::size_t limit);
    // The error reply to a request that could not be answered: `text` says why.
    static QByteArray failed(const QByteArray& line, const QString& text);
    // Whether the request writes to the memory (a pin); the others only read it.
    static bool changesMemory(const QByteArray& line);

private:
    Store& store_;
    QString backupsFolder_;
    SemanticSearch* semantic_;
};

} // namespace mimora::helper
