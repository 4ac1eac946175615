/*
 * Parses a Codex configuration text as TOML and classifies Mimora's mcp_servers entry. A parse
 * failure, a non-table mcp_servers or any other server with a bad shape makes the whole file
 * InvalidFile, with a position and a reason for the user. Mimora's own entry is then judged in
 * order: absent, has a url, has a shape fault, then the enabled flag. serverProblem holds the one
 * shape rule applied both to every other server and to Mimora's own.
 */
#include "memory/CodexServerEntry.h"

#include <toml++/toml.h>

namespace mimora {

namespace {

// Builds an InvalidFile result; command and args stay empty.
CodexServerEntry invalid(int line, int column, const QString& problem) {
    CodexServerEntry e;
    e.state = CodexServerEntry::State::InvalidFile;
    e.line = line;
    e.column = column;
    e.problem = problem;
    return e;
}

bool isStringArray(const toml::node* node) {
    // A missing node or a non-array gives false; an empty array passes, having no item to fail.
    // isStringTable below follows the same rule for tables.
    const toml::array* array = node ? node->as_array() : nullptr;
    if (!array)
        return false;
    for (const toml::node& item : *array)
        if (!item.is_string())
            return false;
    return true;
}

bool isStringTable(const toml::node* node) {
    const toml::table* table = node ? node->as_table() : nullptr;
    if (!table)
        return false;
    for (const auto& [key, value] : *table)
        if (!value.is_string())
            return false;
    return true;
}

// The shape Codex insists on for every server before it loads the file at all: a table
// that starts a program (`command`) or names an address (`url`), never both.
QString serverProblem(const toml::node& server) {
    // The first failing check names the problem; a table with both command and url and bad args
    // reports only "has both command and url".
    const toml::table* t = server.as_table();
    if (!t)
        return QStringLiteral("is not a table");
    const toml::node* command = t->get("command");
    const toml::node* url = t->get("url");
    if (command && url)
        return QStringLiteral("has both command and url");
    if (command && !command->is_string())
        return QStringLiteral("has a command that is not a string");
    if (url && !url->is_string())
        return QStringLiteral("has a url that is not a string");
    if (!command && !url)
        return QStringLiteral("has neither command nor url");
    // args, env and enabled are optional and are checked only when present.
    if (const toml::node* args = t->get("args"); args && !isStringArray(args))
        return QStringLiteral("has args that are not a list of strings");
    if (const toml::node* env = t->get("env"); env && !isStringTable(env))
        return QStringLiteral("has an env that is not a table of strings");
    if (const toml::node* enabled = t->get("enabled"); enabled && !enabled->is_boolean())
        return QStringLiteral("has an enabled value that is not true or false");
    return {};
}

} // namespace

CodexServerEntry readCodexServerEntry(const QByteArray& text) {
    toml::table root;
    try {
        root = toml::parse(std::string_view(text.constData(), static_cast<size_t>(text.size())));
    } catch (const toml::parse_error& e) {
        // The parser's own description is not passed on: problem stays empty and only the position
        // is reported.
        return invalid(static_cast<int>(e.source().begin.line),
                       static_cast<int>(e.source().begin.column), QString());
    }
    const toml::node* servers = root.get("mcp_servers");
    // An absent mcp_servers is allowed and ends as Missing below; only a present non-table is a
    // fault.
    if (servers && !servers->is_table())
        return invalid(static_cast<int>(servers->source().begin.line),
                       static_cast<int>(servers->source().begin.column),
                       QStringLiteral("mcp_servers is not a table"));

    CodexServerEntry entry;
    const toml::node* ours = nullptr;
    if (servers) {
        for (const auto& [key, server] : *servers->as_table()) {
            const QString problem = serverProblem(server);
            const bool mine = key.str() == "mimora";
            if (mine)
                ours = &server;
            // Our own entry's faults are for setup to put right; anyone else's make the
            // whole file one that Codex refuses.
            if (!problem.isEmpty() && !mine)
                return invalid(static_cast<int>(server.source().begin.line),
                               static_cast<int>(server.source().begin.column),
                               QStringLiteral("the server %1 %2")
                                   .arg(QString::fromUtf8(key.str().data(),
                                                          static_cast<qsizetype>(key.str().size())),
                                        problem));
        }
    }
    if (!ours) {
        entry.state = CodexServerEntry::State::Missing;
        return entry;
    }
    const toml::table* t = ours->as_table();
    // A url wins over shape faults: an entry with both command and url is Remote, while a mimora
    // value that is not a table falls through to Incomplete.
    if (t && t->get("url")) {
        entry.state = CodexServerEntry::State::Remote;
        return entry;
    }
    if (!serverProblem(*ours).isEmpty()) {
        entry.state = CodexServerEntry::State::Incomplete;
        return entry;
    }
    // serverProblem passing means t is a table with a string command and no url, and any args hold
    // only strings, so these pointers are non-null.
    entry.command = QString::fromStdString(t->get("command")->as_string()->get());
    if (const toml::array* args = t->get("args") ? t->get("args")->as_array() : nullptr)
        for (const toml::node& a : *args)
            entry.args << QString::fromStdString(a.as_string()->get());
    const toml::node* enabled = t->get("enabled");
    // Only an explicit enabled = false disables; a missing flag counts as enabled.
    entry.state = enabled && !enabled->as_boolean()->get() ? CodexServerEntry::State::Disabled
                                                           : CodexServerEntry::State::Connected;
    return entry;
}

} // namespace mimora
