/*
 * Serves Mimora's recall tools over newline-delimited JSON-RPC 2.0. serveMcp reads the input
 * descriptor in chunks, cuts it into lines, replaces any line over kMaxMessageBytes with one error
 * reply, and hands the rest to McpServer::handle, writing each non-empty reply as one line. handle
 * checks the envelope, answers initialize, ping and tools/list itself, and passes tools/call to
 * call, which forwards to callTool with the store, the current time from the clock and the
 * optional semantic search. An empty reply means nothing is written, which is how notifications,
 * responses and blank lines are handled.
 */
#include "recall/McpServer.h"

#include "common/WriteAll.h"
#include "recall/McpTools.h"
#include "store/Database.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cerrno>
#include <unistd.h>

namespace mimora::helper {

namespace {

// The standard JSON-RPC 2.0 error codes, sent as the error object's code.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;

// Newest first; the answer to initialize echoes the client's version when we speak it.
const char* const kProtocolVersions[] = {"2025-06-18", "2025-03-26", "2024-11-05"};

// How the user's chat commands map to the tools. Both prefixes, "mimo:" and "recall:", are
// the same command in any capitals.
constexpr const char* kInstructions =
    "Mimora is the user's private, local memory of their AI conversations (all apps: Claude, "
    "ChatGPT, Codex, Gemini, Perplexity). The user addresses it with chat commands that start "
    "with \"mimo:\" or \"recall:\" (any capitals, the same meaning):\n"
    "- \"mimo: read pin ID\": call read_pin with pin_id ID.\n"
    "- \"mimo: read session ID\": call read_session with session_id ID; follow next_offset "
    "for the rest of a long conversation.\n"
    "- \"mimo: search within pinned session 'TITLE' for QUESTION\" (the title may be in "
    "double quotes): call search with the question's key words as query and, when the "
    "prompt's context gives a Session ID, that id as session_id.\n"
    "- \"mimo: pin this\": call pin (no session_id: the newest conversation of this app; give "
    "a short title and summary). Pinning again returns the same pin.\n"
    "- any other \"mimo: TEXT\": call search with TEXT's key words; use recent_sessions for "
    "\"what did we talk about lately\".\n"
    "When a prompt carries a \"Mimora context\" block, use its Pin ID or Session ID. "
    "Search matches whole words, the last word also as a prefix, and \"quoted phrases\".";

QByteArray encode(const QJsonObject& message) {
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

QByteArray errorReply(const QJsonValue& id, int code, const QString& message) {
    return encode(QJsonObject{
        {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
        {QStringLiteral("id"), id},
        {QStringLiteral("error"),
         QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}});
}

QByteArray resultReply(const QJsonValue& id, const QJsonObject& result) {
    return encode(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                              {QStringLiteral("id"), id},
                              {QStringLiteral("result"), result}});
}

// A requested version in the list is echoed, e.g. "2025-03-26"; anything else, including a missing
// one, gets the newest, "2025-06-18".
QJsonObject initializeResult(const QJsonObject& params) {
    QString version = QLatin1String(kProtocolVersions[0]);
    const QString asked = params.value(QStringLiteral("protocolVersion")).toString();
    for (const char* v : kProtocolVersions)
        if (asked == QLatin1String(v))
            version = asked;
    return QJsonObject{
        {QStringLiteral("protocolVersion"), version},
        {QStringLiteral("capabilities"),
         QJsonObject{{QStringLiteral("tools"),
                      QJsonObject{{QStringLiteral("listChanged"), false}}}}},
        {QStringLiteral("serverInfo"), QJsonObject{{QStringLiteral("name"), QStringLiteral("mimora")},
                                                   {QStringLiteral("version"),
                                                    QStringLiteral(MIMORA_HELPER_VERSION)}}},
        {QStringLiteral("instructions"), QString::fromUtf8(kInstructions)}};
}

// Each message is one line; false when writeAll fails, which makes serveMcp stop with 1.
bool writeLine(int fd, const QByteArray& line) {
    const QByteArray bytes = line + '\n';
    return writeAll(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

McpServer::McpServer(Store& store, Clock nowMillis, SemanticSearch* semantic)
    : store_(store), nowMillis_(std::move(nowMillis)), semantic_(semantic) {}

// The id is null because the line was never parsed, so its id is unknown.
QByteArray McpServer::oversized() {
    return errorReply(QJsonValue::Null, kInvalidRequest,
                      QStringLiteral("message too large (more than %1 bytes)").arg(kMaxMessageBytes));
}

QByteArray McpServer::handle(const QByteArray& line) {
    if (line.trimmed().isEmpty())
        return {};
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return errorReply(QJsonValue::Null, kParseError, QStringLiteral("parse error"));
    if (!doc.isObject())
        return errorReply(QJsonValue::Null, kInvalidRequest,
                          QStringLiteral("a message must be one JSON object"));
    const QJsonObject message = doc.object();
    const bool hasId = message.contains(QStringLiteral("id"));
    const QJsonValue id = message.value(QStringLiteral("id"));
    const QJsonValue method = message.value(QStringLiteral("method"));
    if (!method.isString()) {
        // A response to something we never ask, or garbage; only a request is answered.
        if (message.contains(QStringLiteral("result")) || message.contains(QStringLiteral("error")))
            return {};
        // The id is echoed only when it is a string or a number; any other id is replaced by null.
        return errorReply(id.isString() || id.isDouble() ? id : QJsonValue(QJsonValue::Null),
                          kInvalidRequest, QStringLiteral("no method"));
    }
    // Requests must carry jsonrpc "2.0" and, if they have an id, a string or numeric one; either
    // failure is an invalid request.
    if (message.value(QStringLiteral("jsonrpc")) != QStringLiteral("2.0") ||
        (hasId && !id.isString() && !id.isDouble()))
        return errorReply(id.isString() || id.isDouble() ? id : QJsonValue(QJsonValue::Null),
                          kInvalidRequest, QStringLiteral("not a JSON-RPC 2.0 request"));
    if (!hasId)
        return {}; // notifications (initialized, cancelled) need nothing from us

    const QJsonValue paramsValue = message.value(QStringLiteral("params"));
    // A missing params is allowed and treated as an empty object; any other non-object is
    // rejected.
    if (!paramsValue.isUndefined() && !paramsValue.isObject())
        return errorReply(id, kInvalidParams, QStringLiteral("params must be an object"));
    const QJsonObject params = paramsValue.toObject();
    const QString name = method.toString();
    if (name == QLatin1String("initialize"))
        return resultReply(id, initializeResult(params));
    if (name == QLatin1String("ping"))
        return resultReply(id, QJsonObject{});
    if (name == QLatin1String("tools/list"))
        return resultReply(id, QJsonObject{{QStringLiteral("tools"), toolDefinitions()}});
    if (name == QLatin1String("tools/call")) {
        QJsonObject error;
        QJsonObject result;
        // Only SqliteError is turned into a reply here; any other exception leaves handle.
        try {
            result = call(params, error);
        } catch (const SqliteError&) {
            // The database's own message can quote stored text; it stays out of the reply.
            return errorReply(id, kInternalError, QStringLiteral("the memory database failed"));
        }
        // call reports protocol failures by filling `error` rather than returning a result, and
        // they become a JSON-RPC error with its code and message.
        if (!error.isEmpty())
            return errorReply(id, error.value(QStringLiteral("code")).toInt(),
                              error.value(QStringLiteral("message")).toString());
        return resultReply(id, result);
    }
    return errorReply(id, kMethodNotFound, QStringLiteral("method not found: ") + name);
}

QJsonObject McpServer::call(const QJsonObject& params, QJsonObject& error) {
    const QJsonValue nameValue = params.value(QStringLiteral("name"));
    const QJsonValue argsValue = params.value(QStringLiteral("arguments"));
    // arguments may be absent or null, both read as an empty object; any other non-object, or a
    // non-string name, is invalid params.
    if (!nameValue.isString() || (!argsValue.isUndefined() && !argsValue.isNull() && !argsValue.isObject())) {
        error = {{QStringLiteral("code"), kInvalidParams},
                 {QStringLiteral("message"), QStringLiteral("tools/call needs a name and object arguments")}};
        return {};
    }
    const ToolOutcome outcome =
        callTool(store_, nameValue.toString(), argsValue.toObject(), nowMillis_(), semantic_);
    // A protocol error from the tool becomes a JSON-RPC error, while an isError outcome is still a
    // result whose text is the tool's message and whose isError flag is set.
    if (outcome.protocolError) {
        error = {{QStringLiteral("code"), kInvalidParams},
                 {QStringLiteral("message"), *outcome.protocolError}};
        return {};
    }
    QString text = outcome.message;
    if (!outcome.isError) {
        // A successful value is sent as compact JSON text inside one text content item; anything
        // that is not an array is written as an object.
        const QJsonDocument doc = outcome.value.isArray() ? QJsonDocument(outcome.value.toArray())
                                                          : QJsonDocument(outcome.value.toObject());
        text = QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
    }
    return QJsonObject{
        {QStringLiteral("content"),
         QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                {QStringLiteral("text"), text}}}},
        {QStringLiteral("isError"), outcome.isError}};
}

// Returns 1 when a reply cannot be written and 0 when input ends or a read fails, after handling
// any last unterminated line.
int serveMcp(McpServer& server, int inFd, int outFd) {
    QByteArray buffer;
    bool dropping = false; // inside an oversized line, reading on to its end
    // Input is read in 64 KiB pieces; a line may span several reads and is gathered in buffer.
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(inFd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        qsizetype start = 0;
        for (qsizetype i = 0; i < n; ++i) {
            if (chunk[i] != '\n')
                continue;
            // The line feed that ends an oversized line only ends the dropping; its error was
            // already sent, so no second reply is written.
            if (dropping) {
                dropping = false;
            } else {
                buffer.append(chunk + start, i - start);
                // A line that crosses the cap only once its final piece arrives is answered here
                // with the same error instead of being parsed.
                const QByteArray reply = buffer.size() > kMaxMessageBytes ? McpServer::oversized()
                                                                          : server.handle(buffer);
                if (!reply.isEmpty() && !writeLine(outFd, reply))
                    return 1;
            }
            buffer.clear();
            start = i + 1;
        }
        // The unterminated rest of the chunk waits in buffer for the next read.
        if (!dropping)
            buffer.append(chunk + start, n - start);
        // A partial line already over the cap is answered at once and its remaining bytes are
        // skipped up to its line feed, so each oversized line gets exactly one error.
        if (!dropping && buffer.size() > kMaxMessageBytes) {
            buffer.clear();
            dropping = true;
            if (!writeLine(outFd, McpServer::oversized()))
                return 1;
        }
    }
    // A last message without its line feed still counts.
    if (!dropping && !buffer.trimmed().isEmpty()) {
        const QByteArray reply = server.handle(buffer);
        if (!reply.isEmpty() && !writeLine(outFd, reply))
            return 1;
    }
    return 0;
}

} // namespace mimora::helper
