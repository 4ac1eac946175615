#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace mimora::helper {

// The outcome of putting Mimora's recall server into a Codex configuration text.
struct CodexConfigEdit {
    enum class Result { Added, Updated, Unchanged, Failed };
    Result result = Result::Failed;
    QByteArray text;  // the new text (Added, Updated)
    QString error;    // why not (Failed); never contains the letters "ok" in a row
    bool addedBlankLine = false; // a blank line was put before the new table
};

// The table that starts Mimora's recall server: `command` is the helper, `args` ["mcp"].
QByteArray mimoraServerTable(const QString& helperPath, const QByteArray& newline = "\n");

// Adds or corrects the table [mcp_servers.mimora] in a Codex configuration text, keeping
// every other byte: a missing table is appended at the end; an existing one gets its
// `command` and `args` values replaced (or added after its header) and keeps its other
// keys and comments. Text that is not TOML, or that defines mcp_servers.mimora in another
// form (inline or dotted keys, which a second table would contradict), fails unchanged.
CodexConfigEdit editCodexConfig(const QByteArray& text, const QString& helperPath);

// Takes Mimora's server out of a Codex configuration text: its table with any sub-tables
// (however the header is spelled), or its entry where it is written in another form.
// Everything else keeps its bytes. Unchanged when there is none; Failed when the text is
// not one Codex can load. With `dropBlankLine` (setup put one before the table), a blank
// line right before the table's header goes with it.
CodexConfigEdit removeCodexServer(const QByteArray& text, bool dropBlankLine = false);

// A TOML basic string (quotes included) holding `text`.
QByteArray tomlString(const QString& text);

} // namespace mimora::helper
