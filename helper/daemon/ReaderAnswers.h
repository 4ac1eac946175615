#pragma once

#include "daemon/RequestHandler.h"
#include "store/Store.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace mimora::helper {

class Logger;
class SemanticSearch;

// One reader thread's answers, on its own connection to the database (opened at its first
// question, and again after a failure), which may only read.
class ReaderAnswers {
public:
    ReaderAnswers(QString databasePath, QString backupsFolder, SemanticSearch& semantic, Logger& log)
        : databasePath_(std::move(databasePath)), backupsFolder_(std::move(backupsFolder)), semantic_(semantic),
          log_(log) {}

    QByteArray answer(const QByteArray& line);

private:
    QString databasePath_;
    QString backupsFolder_;
    SemanticSearch& semantic_;
    Logger& log_;
    std::optional<Store> store_;
    std::optional<RequestHandler> handler_;
};

} // namespace mimora::helper
