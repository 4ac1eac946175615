#pragma once

#include <QJsonValue>
#include <QString>

namespace mimora::helper {

class Store;

// What a query needs besides the store.
struct QueryContext {
    Store& store;
    QString backupsFolder;
    qint64 now = 0; // seconds since 1970
};

// The quick status questions, answered the same way over the socket and on the command
// line: `ui <word>` prints the value, the socket command returns it under `resultKey`.
struct QueryDef {
    const char* uiWord;
    const char* socketCommand;
    const char* resultKey;
    QJsonValue (*answer)(QueryContext&);
};

const QueryDef* findUiQuery(const QString& word);
const QueryDef* findSocketQuery(const QString& command);

// The command-line form of an answer: integers in decimal, strings unchanged, arrays as
// compact JSON. No line feed.
QByteArray renderForCommandLine(const QJsonValue& value);

// Sessions count as recent when they saw activity within this many days.
constexpr int kRecentDays = 30;

// Display names of the tracked apps, in their fixed order, by lower-case source id.
QString displayNameOfSource(const QString& sourceId);

} // namespace mimora::helper
