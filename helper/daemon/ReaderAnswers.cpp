/*
 * Answers requests on this reader's own Store. The Store is opened on the first request and set to
 * query_only, so a pin fails here. On any SqliteError, the Store and handler are dropped, so the
 * next request reopens them.
 */
#include "daemon/ReaderAnswers.h"

#include "common/Logger.h"
#include "store/Database.h"

namespace mimora::helper {

QByteArray ReaderAnswers::answer(const QByteArray& line) {
    try {
        if (!handler_) {
            store_.emplace(databasePath_);
            store_->db().exec("PRAGMA query_only = ON");
            handler_.emplace(*store_, backupsFolder_, &semantic_);
        }
        return handler_->handle(line);
    } catch (const SqliteError& e) {
        const QString why = QString::fromUtf8(e.what());
        log_.error(QStringLiteral("cannot open a reader of the memory database: ") + why);
        // The handler goes first because it holds a reference into the store.
        handler_.reset();
        store_.reset();
        return RequestHandler::failed(line, QStringLiteral("database error: ") + why);
    }
}

} // namespace mimora::helper
