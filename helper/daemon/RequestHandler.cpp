#include "daemon/RequestHandler.h"

#include "commands/Queries.h"
#include "recall/McpTools.h"
#include "common/IsoTime.h"
#include "common/JsonText.h"
#include "store/Database.h"
#include "store/Store.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace mimora::helper {

namespace {

// {"id":...,"<key>":<value>}, the id echoed when the request had a string one.
QByteArray reply(const QJsonValue& id, const char* key, const QByteArray& value) {
    // Only a string id is echoed; a numeric or missing one is left out. With id "7", key result
    // and value {"value":1}, the reply is {"id":"7","result":{"value":1}}.
    QByteArray out = "{";
    if (id.isString())
        out += "\"id\":" + jsonString(id.toString()) + ',';
    // key and value go in unescaped, so value must already be JSON text.
    return out + '"' + key + "\":" + value + '}';
}

QByteArray error(const QJsonValue& id, const QString& text) {
    return reply(id, "error", jsonString(text));
}

// The recall tools a search window uses; the others stay with the recall server.
bool isSocketRecallTool(const QString& command) {
    return command == QLatin1String("search") || command == QLatin1String("read_session") ||
           command == QLatin1String("pin");
}

// QJsonDocument wraps only objects and arrays, hence the two branches; the compact form keeps the
// reply on one line, as the socket's line framing needs.
QByteArray compact(const QJsonValue& value) {
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return jsonString(value.toString());
}

} // namespace

RequestHandler::RequestHandler(Store& store, QString backupsFolder, SemanticSearch* semantic)
    : store_(store), backupsFolder_(std::move(backupsFolder)), semantic_(semantic) {}

QByteArray RequestHandler::handle(const QByteArray& line) {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
    // Nothing could be parsed, so no id can be echoed.
    if (parseError.error != QJsonParseError::NoError)
        return error({}, QStringLiteral("invalid JSON: ") + parseError.errorString());
    if (!doc.isObject())
        return error({}, QStringLiteral("request is not a JSON object"));
    const QJsonObject request = doc.object();
    const QJsonValue id = request.value(QStringLiteral("id"));
    const QJsonValue command = request.value(QStringLiteral("command"));
    // The id is read first, so even this error echoes it.
    if (!command.isString())
        return error(id, QStringLiteral("request has no command"));

    if (isSocketRecallTool(command.toString())) {
        const QJsonValue args = request.value(QStringLiteral("args"));
        // Missing args are allowed; toObject then gives an empty object.
        if (!args.isUndefined() && !args.isObject())
            return error(id, QStringLiteral("args must be an object"));
        try {
            // Tools take milliseconds, so 12 seconds becomes 12000.
            const ToolOutcome outcome =
                callTool(store_, command.toString(), args.toObject(), nowSeconds() * 1000, semantic_,
                         ToolReader::window);
            // A protocol error wins over a tool error; both become error replies, never results.
            if (outcome.protocolError)
                return error(id, *outcome.protocolError);
            if (outcome.isError)
                return error(id, outcome.message);
            return reply(id, "result", "{\"value\":" + compact(outcome.value) + '}');
        } catch (const SqliteError& e) {
            return error(id, QStringLiteral("database error: ") + QString::fromUtf8(e.what()));
        }
    }
    // Anything that is not one of the three recall tools is looked up among the socket queries.
    const QueryDef* query = findSocketQuery(command.toString());
    if (!query)
        return error(id, QStringLiteral("unknown command: ") + command.toString());
    try {
        // Queries take the time in whole seconds, unlike the tools.
        QueryContext context{store_, backupsFolder_, nowSeconds()};
        const Answer answer = query->answer(context);
        return reply(id, "result",
                     "{\"" + QByteArray(query->resultKey) + "\":" + answer.toJson() + '}');
    } catch (const SqliteError& e) {
        return error(id, QStringLiteral("database error: ") + QString::fromUtf8(e.what()));
    }
}

QByteArray RequestHandler::failed(const QByteArray& line, const QString& text) {
    // The line is parsed again only to recover its id; an unparseable line gives no id.
    return error(QJsonDocument::fromJson(line).object().value(QStringLiteral("id")), text);
}

bool RequestHandler::changesMemory(const QByteArray& line) {
    // Unparseable lines, or lines without a command, count as reads.
    return QJsonDocument::fromJson(line).object().value(QStringLiteral("command")).toString() ==
           QLatin1String("pin");
}

QByteArray RequestHandler::oversized(std::size_t limit) {
    // No id is echoed, since the over-long line was never parsed.
    return error({}, QStringLiteral("request exceeds %1 bytes").arg(limit));
}

} // namespace mimora::helper
