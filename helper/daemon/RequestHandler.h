#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>

namespace mimora::helper {

class Store;

// The socket's protocol: a request is one compact JSON object {"id", "command", "args"};
// the reply is {"id", "result": {...}} or {"id", "error": "..."}. Whatever arrives, the
// answer is a reply line, never a crash.
class RequestHandler {
public:
    RequestHandler(Store& store, QString backupsFolder);

    QByteArray handle(const QByteArray& line);
    static QByteArray oversized(std::size_t limit);

private:
    Store& store_;
    QString backupsFolder_;
};

} // namespace mimora::helper
