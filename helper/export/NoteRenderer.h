#pragma once

#include "store/Records.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace mimora::helper {

enum class TranscriptMode { Readable, Full };

// In readable notes: the first and the latest messages kept, and how long each may be.
constexpr int kReadableHeadMessages = 3;
constexpr int kReadableTailMessages = 3;
constexpr qsizetype kReadableMessageChars = 1500;

// Bumped whenever a change here alters what a note looks like, so that the next export
// rewrites the notes of an earlier version even though the store did not change.
constexpr int kNoteFormatVersion = 3;

// The title a session's note carries: the user's own, else the session's, else (for a
// placeholder such as "New chat") the first line of the first thing the user wrote, else
// the app and the start date.
QString noteTitle(const SessionRecord& session, const std::optional<QString>& customTitle,
                  const QString& firstUserText);

struct SessionNote {
    SessionRecord session;
    QString title;
    std::vector<MessageRecord> messages; // in order
    TranscriptMode mode = TranscriptMode::Readable;
};
QByteArray renderSessionNote(const SessionNote& note);

// A pin's note title: the pin's own, or a stand-in for a pin without one.
QString pinNoteTitle(const PinRecord& pin);

// `sessionNote` is the vault-relative path of the session's note without ".md", empty
// when the session has no note (left out of the vault, or unknown). `section` holds the
// pinned messages, so that the note says what was pinned without its session's note.
QByteArray renderPinNote(const PinRecord& pin, const QString& sessionNote,
                         const std::vector<MessageRecord>& section = {},
                         TranscriptMode mode = TranscriptMode::Readable);

struct IndexEntry {
    QString notePath; // vault-relative, without ".md"
    QString title;
    QString app; // folder name, e.g. "Claude"
    qint64 updatedAt = 0;
};
QByteArray renderIndexNote(const std::vector<IndexEntry>& sessions,
                           const std::vector<IndexEntry>& pins);

// YAML's double-quoted form of `text`, character by character (not by UTF-16 unit), with
// what YAML would not read back as written escaped.
QByteArray yamlQuoted(const QString& text);

} // namespace mimora::helper
