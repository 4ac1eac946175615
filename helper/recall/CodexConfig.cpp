#include "recall/CodexConfig.h"

#include "recall/TomlScan.h"

#include <algorithm>
#include <vector>

namespace mimora::helper {

namespace {

const QStringList kServers = {QStringLiteral("mcp_servers")};
const QStringList kMimora = {QStringLiteral("mcp_servers"), QStringLiteral("mimora")};
const QByteArray kArgs = "[\"mcp\"]";

CodexConfigEdit failure(const QString& error) {
    CodexConfigEdit e;
    e.error = error;
    return e;
}

bool startsWith(const QStringList& path, const QStringList& prefix) {
    return path.size() >= prefix.size() && path.mid(0, prefix.size()) == prefix;
}

QByteArray squeezed(QByteArray value) {
    value.replace(' ', "").replace('\t', "").replace('\'', "\"");
    return value;
}

// The literal-string spelling of the path, which Codex reads the same.
bool sameString(const QByteArray& value, const QString& expected) {
    if (value == tomlString(expected))
        return true;
    const QByteArray utf8 = expected.toUtf8();
    return !utf8.contains('\'') && value == '\'' + utf8 + '\'';
}

// Mimora's server defined other than by its own table: a second definition would make
// the file invalid for Codex.
bool definedElsewhere(const TomlScan& scan) {
    for (const TomlTable& table : scan.tables) {
        if (table.path.isEmpty()) {
            for (const TomlEntry& e : table.entries)
                if (e.key == kServers || startsWith(e.key, kMimora))
                    return true;
        } else if (table.path == kServers && !table.arrayOfTables) {
            for (const TomlEntry& e : table.entries)
                if (e.key.first() == QLatin1String("mimora"))
                    return true;
        } else if (table.arrayOfTables && startsWith(kMimora, table.path)) {
            return true;
        } else if (table.arrayOfTables && startsWith(table.path, kMimora)) {
            return true;
        }
    }
    return false;
}

} // namespace

QByteArray tomlString(const QString& text) {
    QByteArray out = "\"";
    for (const char32_t c : QStringView(text).toUcs4()) {
        if (c == '"')
            out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else if (c < 0x20 || c == 0x7f)
            out += QStringLiteral("\\u%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toLatin1();
        else
            out += QString::fromUcs4(&c, 1).toUtf8();
    }
    return out + '"';
}

QByteArray mimoraServerTable(const QString& helperPath, const QByteArray& newline) {
    return "[mcp_servers.mimora]" + newline + "command = " + tomlString(helperPath) + newline +
           "args = " + kArgs + newline;
}

CodexConfigEdit editCodexConfig(const QByteArray& text, const QString& helperPath) {
    const TomlScan scan = scanToml(text);
    if (!scan.ok)
        return failure(QStringLiteral("the Codex configuration is not valid TOML (line %1: %2); "
                                      "it was left unchanged")
                           .arg(scan.errorLine)
                           .arg(scan.error));
    if (definedElsewhere(scan))
        return failure(QStringLiteral("the Codex configuration defines mcp_servers.mimora in "
                                      "another form; it was left unchanged"));
    const QByteArray newline = text.contains("\r\n") ? "\r\n" : "\n";

    const TomlTable* ours = nullptr;
    for (const TomlTable& table : scan.tables)
        if (table.path == kMimora && !table.arrayOfTables)
            ours = &table;

    CodexConfigEdit edit;
    if (!ours) {
        QByteArray out = text;
        if (!out.isEmpty() && !out.endsWith('\n'))
            out += newline;
        if (!out.isEmpty() && !out.endsWith(newline + newline))
            out += newline;
        out += mimoraServerTable(helperPath, newline);
        edit.result = CodexConfigEdit::Result::Added;
        edit.text = out;
        return edit;
    }

    const TomlEntry* command = nullptr;
    const TomlEntry* args = nullptr;
    for (const TomlEntry& e : ours->entries) {
        if (e.key == QStringList{QStringLiteral("command")})
            command = &e;
        else if (e.key == QStringList{QStringLiteral("args")})
            args = &e;
    }
    const auto valueOf = [&text](const TomlEntry* e) {
        return text.mid(e->value.begin, e->value.end - e->value.begin);
    };
    const bool commandRight = command && sameString(valueOf(command), helperPath);
    const bool argsRight = args && squeezed(valueOf(args)) == kArgs;
    if (commandRight && argsRight) {
        edit.result = CodexConfigEdit::Result::Unchanged;
        edit.text = text;
        return edit;
    }

    // Replacements from the back of the text, so earlier offsets stay valid.
    struct Change {
        qsizetype at;
        qsizetype length;
        QByteArray with;
    };
    std::vector<Change> changes;
    QByteArray inserted;
    if (!command)
        inserted += "command = " + tomlString(helperPath) + newline;
    else if (!commandRight)
        changes.push_back({command->value.begin, command->value.end - command->value.begin,
                           tomlString(helperPath)});
    if (!args)
        inserted += "args = " + kArgs + newline;
    else if (!argsRight)
        changes.push_back({args->value.begin, args->value.end - args->value.begin, kArgs});
    QByteArray out = text;
    std::sort(changes.begin(), changes.end(),
              [](const Change& a, const Change& b) { return a.at > b.at; });
    for (const Change& c : changes)
        out.replace(c.at, c.length, c.with);
    if (!inserted.isEmpty()) {
        // Right under the header; a header on the file's last line gets its line break.
        qsizetype at = ours->header.end;
        if (!text.mid(ours->header.begin, at - ours->header.begin).endsWith('\n')) {
            inserted.prepend(newline);
        }
        out.insert(at, inserted);
    }
    edit.result = CodexConfigEdit::Result::Updated;
    edit.text = out;
    return edit;
}

} // namespace mimora::helper
