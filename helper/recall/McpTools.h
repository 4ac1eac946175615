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

// Who reads a tool's answer: an AI through the recall server, which also gets each
// snippet with its matches marked in the text, or the search window through the daemon's
// socket, which draws the matches from their places.
enum class ToolReader { agent, window };

// Runs one tool. Throws SqliteError when the database fails. With `semantic`, search
// also ranks by meaning where it can.
ToolOutcome callTool(Store& store, const QString& name, const QJsonObject& arguments,
                     qint64 nowMillis, SemanticSearch* semantic = nullptr,
                     ToolReader reader = ToolReader::agent);

} // namespace mimora::helper
