/*
 * Adds or removes the "mimora" member of "mcpServers" in an agent's JSON configuration by splicing
 * bytes at spans found by the JsonSpans helpers, not by writing the parsed document back out, so
 * the rest of the file keeps its layout. Each edit is checked before it is returned. The new text
 * is parsed again and must hold (or lack) our entry, and everything else, compared through
 * withoutOurs, must equal the parse of the original. If not, the edit fails and the caller keeps
 * the old text.
 */
#include "recall/McpServersJson.h"

#include "recall/JsonSpans.h"
#include "recall/SetupOutputText.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace mimora::helper {

namespace {

const QString kServers = QStringLiteral("mcpServers");
const QString kMimora = QStringLiteral("mimora");

// A failed edit carries no text; its reason is passed through setupOutputText before it is stored.
McpJsonEdit failed(QString why) {
    McpJsonEdit e;
    e.error = setupOutputText(why);
    return e;
}

// The result is Unchanged exactly when the bytes are equal, so an entry already in place comes
// back as the same text.
McpJsonEdit result(const QByteArray& before, const QByteArray& after) {
    McpJsonEdit e;
    e.result = before == after ? McpJsonEdit::Result::Unchanged : McpJsonEdit::Result::Changed;
    e.text = after;
    return e;
}

const QString kUnchanged = QStringLiteral("; it was left unchanged");
const QString kUnfollowable = QStringLiteral("the configuration is laid out in a way this edit "
                                             "cannot follow; it was left unchanged");

// Everything but our own server, to check that an edit touched nothing else.
QJsonObject withoutOurs(QJsonObject root) {
    // A missing or non-object mcpServers reads as an empty object here, and an empty one is
    // dropped from the root. An edit that creates {"mcpServers": {"mimora": …}} therefore still
    // compares equal to a file that had no mcpServers at all.
    QJsonObject servers = root.value(kServers).toObject();
    servers.remove(kMimora);
    if (servers.isEmpty())
        root.remove(kServers);
    else
        root.insert(kServers, servers);
    return root;
}

} // namespace

QJsonObject claudeServerEntry(const QString& helperPath) {
    return {{QStringLiteral("type"), QStringLiteral("stdio")},
            {QStringLiteral("command"), helperPath},
            {QStringLiteral("args"), QJsonArray{QStringLiteral("mcp")}},
            {QStringLiteral("env"), QJsonObject{}}};
}

QJsonObject geminiServerEntry(const QString& helperPath) {
    return {{QStringLiteral("command"), helperPath}, {QStringLiteral("args"), QJsonArray{QStringLiteral("mcp")}}};
}

bool hasMcpServer(const QByteArray& text) {
    const auto root = jsonRootObject(text);
    if (!root)
        return false;
    const QJsonObject ours = root->value(kServers).toObject().value(kMimora).toObject();
    const QString type = ours.value(QStringLiteral("type")).toString(QStringLiteral("stdio"));
    return type == QLatin1String("stdio") && !ours.value(QStringLiteral("command")).toString().isEmpty();
}

McpJsonEdit addMcpServer(const QByteArray& text, const QJsonObject& entry) {
    // Blank or whitespace-only text has nothing to keep, so a whole document is written, indented.
    // madeServers lets a later removal drop the servers object again.
    if (text.trimmed().isEmpty()) {
        McpJsonEdit e = result(text, QJsonDocument(QJsonObject{{kServers, QJsonObject{{kMimora, entry}}}})
                                         .toJson(QJsonDocument::Indented));
        e.madeServers = true;
        return e;
    }
    QString why;
    const auto before = jsonRootObject(text, &why);
    if (!before)
        return failed(why + kUnchanged);
    const QJsonValue servers = before->value(kServers);
    // An mcpServers that is an array, string, number or null cannot take a member, so the text is
    // refused rather than rewritten.
    if (!servers.isUndefined() && !servers.isObject())
        return failed(QStringLiteral("its mcpServers is not an object; it was left unchanged"));

    const JsonContainer root = jsonRoot(text);
    QByteArray out;
    if (servers.isUndefined()) {
        // With no mcpServers, a new last member of the root object holds it along with our entry.
        out = jsonAppend(text, root, "\"mcpServers\": {\"mimora\": " + jsonCompact(entry) + "}");
    } else if (servers.toObject().value(kMimora) == QJsonValue(entry)) {
        return result(text, text);
    } else {
        // Only the value span of our member is replaced, so its key and the spacing around it stay
        // as the user had them.
        const JsonContainer list = jsonContainerAt(text, jsonMember(root, kServers)->valueBegin);
        if (const JsonEntry* ours = jsonMember(list, kMimora))
            out = text.left(ours->valueBegin) + jsonCompact(entry) + text.mid(ours->valueEnd);
        else
            out = jsonAppend(text, list, "\"mimora\": " + jsonCompact(entry));
    }
    const auto after = jsonRootObject(out);
    if (!after || after->value(kServers).toObject().value(kMimora) != QJsonValue(entry) ||
        withoutOurs(*after) != withoutOurs(*before))
        return failed(kUnfollowable);
    McpJsonEdit e = result(text, out);
    // madeServers is true only when this edit created the servers object; correcting an existing
    // entry leaves it false.
    e.madeServers = servers.isUndefined();
    return e;
}

McpJsonEdit removeMcpServer(const QByteArray& text, bool dropEmptyServers) {
    QString why;
    const auto before = jsonRootObject(text, &why);
    if (!before)
        return failed(why + kUnchanged);
    // A file without our entry is returned as it was, with Unchanged.
    if (!before->value(kServers).toObject().contains(kMimora))
        return result(text, text);
    QByteArray out = text;
    // A repeated key is taken out every time: parsers differ in which one they keep.
    for (;;) {
        // The spans are found again on each pass because every removal shifts the offsets of what
        // follows.
        const JsonContainer list = jsonContainerAt(out, jsonMember(jsonRoot(out), kServers)->valueBegin);
        const JsonEntry* ours = jsonMember(list, kMimora);
        if (!ours)
            break;
        // The index of our entry within list.entries comes from the pointer difference.
        out = jsonRemove(out, list, static_cast<size_t>(ours - list.entries.data()));
    }
    auto after = jsonRootObject(out);
    // For example, {"mcpServers": {"mimora": {…}}} first becomes {"mcpServers": {}}, and with
    // dropEmptyServers the empty object is removed as well.
    if (after && dropEmptyServers && after->value(kServers) == QJsonValue(QJsonObject{})) {
        const JsonContainer root = jsonRoot(out);
        out = jsonRemove(out, root, static_cast<size_t>(jsonMember(root, kServers) - root.entries.data()));
        after = jsonRootObject(out);
    }
    // The same check as in addMcpServer: our entry must be gone and nothing else may differ.
    if (!after || after->value(kServers).toObject().contains(kMimora) ||
        withoutOurs(*after) != withoutOurs(*before))
        return failed(kUnfollowable);
    return result(text, out);
}

} // namespace mimora::helper
