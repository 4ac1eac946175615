/*
 * Edits Codex's TOML configuration to add, correct or remove the mcp_servers.mimora server while
 * keeping every other byte. readCodexServerEntry decides what the file means and whether Codex
 * could load it, while scanToml only gives the byte spans of tables and entries. editCodexConfig
 * either appends a new table or patches ours in place through correctedTable. removeCodexServer
 * cuts our tables and dotted entries. Both read the result again and fail rather than return text
 * that does not read as intended.
 */
#include "recall/CodexConfig.h"

#include "memory/CodexServerEntry.h"
#include "recall/SetupOutputText.h"
#include "recall/TomlScan.h"

#include <algorithm>
#include <vector>

namespace mimora::helper {

using mimora::CodexServerEntry;
using mimora::readCodexServerEntry;

namespace {

const QStringList kServers = {QStringLiteral("mcp_servers")};
const QStringList kMimora = {QStringLiteral("mcp_servers"), QStringLiteral("mimora")};
// The args value written, and the one a squeezed existing value is compared against.
const QByteArray kArgs = "[\"mcp\"]";

CodexConfigEdit failure(const QString& error) {
    CodexConfigEdit e;
    e.error = error;
    return e;
}

// Example: [mcp_servers, mimora, env] starts with kMimora; [mcp_servers] does not.
bool startsWith(const QStringList& path, const QStringList& prefix) {
    return path.size() >= prefix.size() && path.mid(0, prefix.size()) == prefix;
}

// Drops spaces and tabs and turns single quotes into double ones, so ['mcp'] and [ "mcp" ] both
// equal kArgs.
QByteArray squeezed(QByteArray value) {
    value.replace(' ', "").replace('\t', "").replace('\'', "\"");
    return value;
}

// The literal-string spelling of the path, which Codex reads the same.
bool sameString(const QByteArray& value, const QString& expected) {
    if (value == tomlString(expected))
        return true;
    const QByteArray utf8 = expected.toUtf8();
    // A literal string cannot hold a single quote, so a path containing one matches only the basic
    // spelling.
    return !utf8.contains('\'') && value == '\'' + utf8 + '\'';
}

// Mimora's server defined other than by its own table: a second definition would make
// the file invalid for Codex.
bool definedElsewhere(const TomlScan& scan) {
    // Four forms count: a root-level mcp_servers, or a dotted key at or under mcp_servers.mimora;
    // a mimora key inside the plain [mcp_servers] table; an array of tables at mcp_servers or
    // mcp_servers.mimora; and an array of tables below mcp_servers.mimora.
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

QString invalidText(const CodexServerEntry& entry) {
    // Line, column and problem come from the entry that Codex's parser reported.
    QString where = QStringLiteral("line %1, column %2").arg(entry.line).arg(entry.column);
    if (!entry.problem.isEmpty())
        where += QStringLiteral(": ") + entry.problem;
    where = setupOutputText(where);
    return QStringLiteral("Codex could not load its configuration as it is (%1); it was left "
                          "unchanged")
        .arg(where);
}

// Keys of a server that Codex reaches over the network; with them, the command we set
// would make an entry that Codex refuses.
const QStringList kRemoteKeys = {QStringLiteral("url"), QStringLiteral("bearer_token"),
                                 QStringLiteral("bearer_token_env_var"),
                                 QStringLiteral("http_headers"),
                                 QStringLiteral("env_http_headers")};

// Our table made right in place: the canonical header, our command and arguments,
// enabled, and no keys of a remote server. Everything else stays byte for byte.
QByteArray correctedTable(const QByteArray& text, const TomlTable& ours, const QString& helperPath,
                          const QByteArray& newline) {
    struct Change {
        qsizetype at;
        qsizetype length;
        QByteArray with;
    };
    std::vector<Change> changes;
    const QByteArray canonical = "[mcp_servers.mimora]";
    // Only the bracketed part of the header is replaced, so whatever follows it on the line stays;
    // a spelling such as [ mcp_servers . "mimora" ] becomes the canonical one.
    const qsizetype open = text.indexOf('[', ours.header.begin);
    const qsizetype close = text.indexOf(']', open);
    if (open >= 0 && close > open && close < ours.header.end &&
        text.mid(open, close + 1 - open) != canonical)
        changes.push_back({open, close + 1 - open, canonical});

    const TomlEntry* command = nullptr;
    const TomlEntry* args = nullptr;
    for (const TomlEntry& e : ours.entries) {
        if (e.key == QStringList{QStringLiteral("command")})
            command = &e;
        else if (e.key == QStringList{QStringLiteral("args")})
            args = &e;
        else if (e.key == QStringList{QStringLiteral("enabled")} &&
                 text.mid(e.value.begin, e.value.end - e.value.begin) != "true")
            changes.push_back({e.value.begin, e.value.end - e.value.begin, "true"});
        else if (kRemoteKeys.contains(e.key.first()))
            changes.push_back({e.line.begin, e.line.end - e.line.begin, {}});
    }
    const auto valueOf = [&text](const TomlEntry* e) {
        return text.mid(e->value.begin, e->value.end - e->value.begin);
    };
    QByteArray inserted;
    // A missing command or args is inserted under the header; a present one with a different value
    // has only its value replaced.
    if (!command)
        inserted += "command = " + tomlString(helperPath) + newline;
    else if (!sameString(valueOf(command), helperPath))
        changes.push_back({command->value.begin, command->value.end - command->value.begin,
                           tomlString(helperPath)});
    if (!args)
        inserted += "args = " + kArgs + newline;
    else if (squeezed(valueOf(args)) != kArgs)
        changes.push_back({args->value.begin, args->value.end - args->value.begin, kArgs});
    if (!inserted.isEmpty()) {
        // Right under the header; a header on the file's last line gets its line break.
        if (!text.mid(ours.header.begin, ours.header.end - ours.header.begin).endsWith('\n'))
            inserted.prepend(newline);
        changes.push_back({ours.header.end, 0, inserted});
    }
    // From the back of the text, so that earlier offsets stay valid.
    std::sort(changes.begin(), changes.end(),
              [](const Change& a, const Change& b) {
                  // At one place, what goes is taken out before what comes is put in.
                  return a.at > b.at || (a.at == b.at && a.length > b.length);
              });
    // Example: a value replaced at offset 40 and an insertion at 20 (the header end); 40 is
    // applied first, so 20 still points at the same byte.
    QByteArray out = text;
    for (const Change& c : changes)
        out.replace(c.at, c.length, c.with);
    return out;
}

} // namespace

QByteArray tomlString(const QString& text) {
    QByteArray out = "\"";
    // Iterating code points keeps a surrogate pair together as one character.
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
    // The parser Codex's file is checked with decides what the file says; the scanner
    // only tells where those things lie, so that the edit keeps every other byte.
    const CodexServerEntry before = readCodexServerEntry(text);
    // Codex's own parser is checked first, so a file it rejects is never scanned or edited.
    if (before.state == CodexServerEntry::State::InvalidFile)
        return failure(invalidText(before));
    const TomlScan scan = scanToml(text);
    if (!scan.ok)
        return failure(QStringLiteral("the Codex configuration is not valid TOML (line %1: %2); "
                                      "it was left unchanged")
                           .arg(scan.errorLine)
                           .arg(scan.error));
    if (definedElsewhere(scan))
        return failure(QStringLiteral("the Codex configuration defines mcp_servers.mimora in "
                                      "another form; it was left unchanged"));
    // A file with any CRLF gets CRLF in what is added; otherwise LF is used.
    const QByteArray newline = text.contains("\r\n") ? "\r\n" : "\n";

    const TomlTable* ours = nullptr;
    for (const TomlTable& table : scan.tables)
        if (table.path == kMimora && !table.arrayOfTables)
            ours = &table;

    QByteArray out;
    bool addedBlankLine = false;
    if (!ours) {
        out = text;
        // The new table is set off by one blank line. A missing final line break is added first,
        // then a blank line unless one is already there. Example: "a = 1" becomes "a =
        // 1\n\n[mcp_servers.mimora]…", and an empty file gets the table alone.
        if (!out.isEmpty() && !out.endsWith('\n'))
            out += newline;
        if (!out.isEmpty() && !out.endsWith(newline + newline)) {
            out += newline;
            // Recorded so that a later removal can take the blank line back.
            addedBlankLine = true;
        }
        out += mimoraServerTable(helperPath, newline);
    } else {
        out = correctedTable(text, *ours, helperPath, newline);
    }

    const CodexServerEntry after = readCodexServerEntry(out);
    // The result is read with Codex's parser: the entry must come out connected, with exactly our
    // command and the single argument mcp.
    if (after.state != CodexServerEntry::State::Connected || after.command != helperPath ||
        after.args != QStringList{QStringLiteral("mcp")})
        return failure(QStringLiteral("the Codex configuration's mcp_servers.mimora entry could "
                                      "not be put right (%1); it was left unchanged")
                           .arg(after.state == CodexServerEntry::State::InvalidFile
                                    ? invalidText(after)
                                    : QStringLiteral("its keys are in an unusual form")));
    CodexConfigEdit edit;
    edit.text = out;
    edit.addedBlankLine = addedBlankLine;
    // Added when no table existed, Updated when ours was corrected, Unchanged when the text came
    // out identical.
    edit.result = out == text ? CodexConfigEdit::Result::Unchanged
                  : ours      ? CodexConfigEdit::Result::Updated
                              : CodexConfigEdit::Result::Added;
    return edit;
}

CodexConfigEdit removeCodexServer(const QByteArray& text, bool dropBlankLine) {
    const CodexServerEntry before = readCodexServerEntry(text);
    if (before.state == CodexServerEntry::State::InvalidFile)
        return failure(invalidText(before));
    CodexConfigEdit edit;
    edit.text = text;
    edit.result = CodexConfigEdit::Result::Unchanged;
    // Missing as Codex reads it: nothing to remove, and the text is returned as is.
    if (before.state == CodexServerEntry::State::Missing)
        return edit;
    const TomlScan scan = scanToml(text);
    if (!scan.ok)
        return failure(QStringLiteral("the Codex configuration is not valid TOML (line %1: %2); "
                                      "it was left unchanged")
                           .arg(scan.errorLine)
                           .arg(scan.error));
    std::vector<TomlSpan> cuts;
    for (const TomlTable& table : scan.tables) {
        // Our table and any subtable under it are cut from the header to the end of the body.
        if (!table.path.isEmpty() && startsWith(table.path, kMimora)) {
            qsizetype begin = table.header.begin;
            // Only for the main table, and only when two line breaks come right before its header,
            // half of the pair goes, so the previous line keeps its own ending. Example: "a =
            // 1\n\n[mcp_servers.mimora]…" leaves "a = 1\n".
            if (dropBlankLine && table.path == kMimora) {
                for (const QByteArray& blank : {QByteArray("\r\n\r\n"), QByteArray("\n\n")})
                    if (begin >= blank.size() && text.mid(begin - blank.size(), blank.size()) == blank) {
                        begin -= blank.size() / 2;
                        break;
                    }
            }
            cuts.push_back({begin, table.bodyEnd});
            continue;
        }
        // In other tables, each entry whose full dotted path lies at or under mcp_servers.mimora
        // loses its line, such as mimora.command inside [mcp_servers].
        for (const TomlEntry& e : table.entries) {
            const QStringList full = table.path + e.key;
            if (!table.arrayOfTables && startsWith(full, kMimora))
                cuts.push_back(e.line);
        }
    }
    // Back to front, so that earlier offsets stay valid.
    std::sort(cuts.begin(), cuts.end(),
              [](const TomlSpan& a, const TomlSpan& b) { return a.begin > b.begin; });
    QByteArray out = text;
    for (const TomlSpan& c : cuts)
        out.remove(c.begin, c.end - c.begin);
    // Success means Codex's parser no longer finds the entry at all.
    if (readCodexServerEntry(out).state != CodexServerEntry::State::Missing)
        return failure(QStringLiteral("Mimora's entry in the Codex configuration could not be "
                                      "taken out; it was left unchanged"));
    edit.text = out;
    edit.result = CodexConfigEdit::Result::Updated;
    return edit;
}

} // namespace mimora::helper
