#include "daemon/RequestHandler.h"

#include "commands/Queries.h"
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
    QByteArray out = "{";
    if (id.isString())
        out += "\"id\":" + jsonString(id.toString()) + ',';
    return out + '"' + key + "\":" + value + '}';
}

QByteArray error(const QJsonValue& id, const QString& text) {
    return reply(id, "error", jsonString(text));
}

} // namespace

RequestHandler::RequestHandler(Store& store, QString backupsFolder)
    : store_(store), backupsFolder_(std::move(backupsFolder)) {}

QByteArray RequestHandler::handle(const QByteArray& line) {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return error({}, QStringLiteral("invalid JSON: ") + parseError.errorString());
    if (!doc.isObject())
        return error({}, QStringLiteral("request is not a JSON object"));
    const QJsonObject request = doc.object();
    const QJsonValue id = request.value(QStringLiteral("id"));
    const QJsonValue command = request.value(QStringLiteral("command"));
    if (!command.isString())
        return error(id, QStringLiteral("request has no command"));

    const QueryDef* query = findSocketQuery(command.toString());
    if (!query)
        return error(id, QStringLiteral("unknown command: ") + command.toString());
    try {
        QueryContext context{store_, backupsFolder_, nowSeconds()};
        const Answer answer = query->answer(context);
        return reply(id, "result",
                     "{\"" + QByteArray(query->resultKey) + "\":" + answer.toJson() + '}');
    } catch (const SqliteError& e) {
        return error(id, QStringLiteral("database error: ") + QString::fromUtf8(e.what()));
    }
}

QByteArray RequestHandler::oversized(std::size_t limit) {
    return error({}, QStringLiteral("request exceeds %1 bytes").arg(limit));
}

} // namespace mimora::helper
