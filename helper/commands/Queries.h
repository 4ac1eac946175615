#pragma once

#include <QByteArray>
#include <QString>

namespace mimora::helper {

class Store;

// What a query needs besides the store.
struct QueryContext {
    Store& store;
    QString backupsFolder;
    qint64 now = 0; // seconds since 1970
};

// One answer: a whole number, a text, or a list already in compact JSON.
struct Answer {
    enum class Kind { Integer, Text, JsonArray };

    Kind kind = Kind::Integer;
    qint64 integer = 0;
    QString text;
    QByteArray array;

    static Answer ofInteger(qint64 value) { return {Kind::Integer, value, {}, {}}; }
    static Answer ofText(QString value) { return {Kind::Text, 0, std::move(value), {}}; }
    static Answer ofArray(QByteArray json) { return {Kind::JsonArray, 0, {}, std::move(json)}; }

    // The value as JSON, for the socket's reply.
    QByteArray toJson() const;
    // What the command line prints (without the line feed): integers in decimal, texts
    // unchanged, lists as compact JSON.
    QByteArray toCommandLine() const;
};

// The quick status questions, answered by one implementation on both paths: `ui <word>`
// prints the answer, the socket command returns it under `resultKey`.
struct QueryDef {
    const char* uiWord;
    const char* socketCommand;
    const char* resultKey;
    Answer (*answer)(QueryContext&);
};

const QueryDef* findUiQuery(const QString& word);
const QueryDef* findSocketQuery(const QString& command);

// Sessions count as recent when they saw activity within this many days.
constexpr int kRecentDays = 30;

// Display name of a tracked app by its lower-case source id; empty for an unknown id.
QString displayNameOfSource(const QString& sourceId);

} // namespace mimora::helper
