#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace mimora::helper {

// A byte range of the scanned text.
struct TomlSpan {
    qsizetype begin = 0;
    qsizetype end = 0;
};

// One `key = value` line: its key path (quotes removed) and where its line and its
// value lie.
struct TomlEntry {
    QStringList key;
    TomlSpan line;  // from the line's start to just after its line break (or the end)
    TomlSpan value; // the value's own bytes
};

// One table: the root (empty path, no header) or a [header] / [[header]] with the lines
// up to the next header.
struct TomlTable {
    QStringList path;
    bool arrayOfTables = false;
    TomlSpan header; // the header line, line break included; empty for the root
    qsizetype bodyEnd = 0;
    std::vector<TomlEntry> entries;
};

struct TomlScan {
    bool ok = false;
    QString error; // what is wrong, when not ok
    int errorLine = 0;
    std::vector<TomlTable> tables; // the root first, then in file order
};

// Scans a TOML document far enough to tell whether it is well formed (the syntax of
// TOML 1.0: comments, tables, keys, strings, numbers, dates, arrays and inline tables,
// duplicate keys and tables) and where its tables and entries are. Values are checked,
// not decoded.
TomlScan scanToml(const QByteArray& text);

} // namespace mimora::helper
