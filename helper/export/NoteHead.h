#pragma once

#include <QByteArray>
#include <QString>

namespace mimora::helper {

// How much of a note the application reads to recognise it; every mark the export
// relies on must lie within it.
constexpr qsizetype kNoteHeadBytes = 2048;

// What the start of a Markdown file says about who wrote it.
struct NoteHead {
    bool managed = false; // front matter with "mimora_managed: true"
    QString type;         // "session", "pin", "index" or empty
    QString id;           // the session id or pin id, unquoted
};

// Reads the front matter at the start of `head` (the first bytes of a file).
NoteHead parseNoteHead(const QByteArray& head);

// Reads the first kNoteHeadBytes of the file at `path`; a file that cannot be read gives
// an unmanaged head, so that it is never touched.
NoteHead readNoteHead(const QString& path);

// The key under which the export remembers a note: "session:<id>", "pin:<id>", "index".
QString noteKey(const QString& type, const QString& id);
QString noteKeyOf(const NoteHead& head);

} // namespace mimora::helper
