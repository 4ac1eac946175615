#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace mimora::helper {

class Store;
class SemanticSearch;

// What one tool call gave: a value, or a failure the AI should read (isError), or
// arguments so wrong that the call is a protocol error.
struct ToolOutcome {
    QJsonValue value;
    bool isError = false;
    QString message;
    std::optional<QString> protocolError;
};

// The recall tools with their input schemas, as tools/list reports them.
QJsonArray toolDefinitions();

// Runs one tool. Throws SqliteError when the database fails. With `semantic`, search
// also ranks by meaning where it can.
ToolOutcome callTool(Store& store, const QString& name, const QJsonObject& arguments,
                     qint64 nowMillis, SemanticSearch* semantic = nullptr);

} // namespace mimora::helper
