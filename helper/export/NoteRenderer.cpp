#include "export/NoteRenderer.h"

#include "common/IsoTime.h"
#include "export/NoteHead.h"
#include "export/NoteNames.h"
#include "export/NoteText.h"
#include "store/PlaceholderTitles.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace mimora::helper {

namespace {

constexpr qsizetype kFallbackTitleChars = 80;

// "YYYY-MM-DD HH:MM" in UTC. The index carries one per note, so it stays off
// QDateTime's general-purpose formatter.
QString dateLabel(qint64 unixSeconds) {
    const time_t t = static_cast<time_t>(unixSeconds);
    struct tm parts {};
    if (!::gmtime_r(&t, &parts))
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min);
    return QString::fromLatin1(text);
}

void appendUtf8(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

// A title on one line, without the control characters a chat can carry (a terminal's
// colour codes, a bell).
QString cleanTitle(const QString& title) {
    return withoutControlCharacters(title).simplified();
}

QString firstLine(const QString& text) {
    for (const QString& line : withoutControlCharacters(text).split(QLatin1Char('\n'))) {
        const QString t = line.simplified();
        if (!t.isEmpty())
            return t.size() > kFallbackTitleChars
                       ? t.left(kFallbackTitleChars).trimmed() + QStringLiteral("…")
                       : t;
    }
    return {};
}

QString roleLabel(const QString& role, const QString& app) {
    if (role == QLatin1String("user") || role == QLatin1String("human"))
        return QStringLiteral("You");
    if (role == QLatin1String("assistant"))
        return app;
    return role.isEmpty() ? QStringLiteral("Note") : role.left(1).toUpper() + role.mid(1);
}

// The application recognises a note by substrings of its first bytes. Text of the
// conversation that lands there must not read as another note's marks ("type: pin", a
// different "session_id: ..."), or the note would be taken for a pin or for another
// session: the blank after such a key becomes a no-break space, which reads the same.
void defuseMarks(QByteArray& note, qsizetype from) {
    static const QByteArray kKeys[] = {"mimora_managed: ", "session_id: ", "pin_id: ", "type: "};
    for (const QByteArray& key : kKeys) {
        for (qsizetype at = note.indexOf(key, from); at >= 0 && at < kNoteHeadBytes;
             at = note.indexOf(key, at + 1))
            note.replace(at + key.size() - 1, 1, "\xc2\xa0");
    }
}

// A link's label must not end the link early.
QString linkLabel(const QString& title) {
    QString out = withoutControlCharacters(title);
    for (QChar& c : out)
        if (c == QLatin1Char('|') || c == QLatin1Char('[') || c == QLatin1Char(']'))
            c = QLatin1Char(' ');
    return out.simplified();
}

QByteArray link(const QString& notePath, const QString& title) {
    return "[[" + notePath.toUtf8() + '|' + linkLabel(title).toUtf8() + "]]";
}

// The text without its leading blank lines and trailing white space; the first line
// keeps its indentation, which may make it code.
QString trimmedLines(const QString& text) {
    qsizetype to = text.size();
    while (to > 0 && text[to - 1].isSpace())
        --to;
    qsizetype from = 0;
    for (qsizetype i = 0; i < to && text[i].isSpace(); ++i)
        if (text[i] == QLatin1Char('\n'))
            from = i + 1;
    return text.mid(from, to - from);
}

// The first `chars` UTF-16 units, never half a surrogate pair.
QString leftWhole(const QString& text, qsizetype chars) {
    if (chars < text.size() && chars > 0 && text[chars - 1].isHighSurrogate())
        --chars;
    return text.left(chars);
}

// Speaker headings are level 3; headings inside a message go below them.
constexpr int kSpeakerLevel = 3;

void appendMessage(QByteArray& out, const MessageRecord& m, const QString& app, bool readable) {
    out += "### " + roleLabel(m.role, app).toUtf8();
    if (m.createdAt)
        out += " · " + dateLabel(*m.createdAt).toUtf8();
    out += "\n\n";
    QString text = trimmedLines(withoutControlCharacters(m.text));
    if (readable && text.size() > kReadableMessageChars)
        text = trimmedLines(leftWhole(text, kReadableMessageChars)) + QStringLiteral(" …");
    out += text.isEmpty() ? QByteArray("*(empty)*") : markdownText(text, kSpeakerLevel).toUtf8();
    out += "\n\n";
}

// The messages of a note, the middle left out of a long readable one.
void appendMessages(QByteArray& out, const std::vector<MessageRecord>& messages,
                    const QString& app, TranscriptMode mode) {
    const qsizetype total = static_cast<qsizetype>(messages.size());
    const bool readable = mode == TranscriptMode::Readable;
    const bool cut = readable && total > kReadableHeadMessages + kReadableTailMessages + 1;
    for (qsizetype i = 0; i < total; ++i) {
        if (cut && i == kReadableHeadMessages) {
            const qsizetype skipped = total - kReadableHeadMessages - kReadableTailMessages;
            out += "> *… " + QByteArray::number(skipped) +
                   " messages in between are left out of this readable note …*\n\n";
            i = total - kReadableTailMessages;
        }
        appendMessage(out, messages[static_cast<size_t>(i)], app, readable);
    }
}

} // namespace

QString noteTitle(const SessionRecord& session, const std::optional<QString>& customTitle,
                  const QString& firstUserText) {
    if (customTitle && !cleanTitle(*customTitle).isEmpty())
        return cleanTitle(*customTitle);
    if (!isPlaceholderTitle(session.title) && !cleanTitle(session.title).isEmpty())
        return cleanTitle(session.title);
    const QString line = firstLine(firstUserText);
    if (!line.isEmpty())
        return line;
    return appFolderName(session.sourceApp) + QStringLiteral(" session ") +
           dateLabel(session.startedAt);
}

QByteArray yamlQuoted(const QString& text) {
    QByteArray out = "\"";
    out.reserve(text.size() + 2);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = QChar::ReplacementCharacter; // half a pair is no character
        }
        switch (c) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case '\r':
            out += "\\r";
            continue;
        default:
            break;
        }
        // YAML takes only printable characters as they are; NEL and the two Unicode
        // separators would be read as line breaks, a BOM as the start of a stream.
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
            out += "\\x" + QByteArray::number(static_cast<uint>(c), 16).rightJustified(2, '0');
        else if (c == 0x2028 || c == 0x2029 || c == 0xfeff || c == 0xfffe || c == 0xffff)
            out += "\\u" + QByteArray::number(static_cast<uint>(c), 16).rightJustified(4, '0');
        else
            appendUtf8(out, c);
    }
    return out + '"';
}

QByteArray renderSessionNote(const SessionNote& note) {
    const SessionRecord& s = note.session;
    const QString app = appFolderName(s.sourceApp);
    // The marks the application searches for come first, well inside its window.
    QByteArray out =
        "---\nmimora_managed: true\ntype: session\nsession_id: " + yamlQuoted(s.id) + '\n';
    const qsizetype free = out.size();
    out += "title: " + yamlQuoted(propertyText(note.title)) + '\n';
    out += "app: " + yamlQuoted(app) + '\n';
    out += "started: " + isoUtc(s.startedAt).toUtf8() + '\n';
    out += "updated: " + isoUtc(s.updatedAt).toUtf8() + '\n';
    out += "messages: " + QByteArray::number(static_cast<qint64>(note.messages.size())) + '\n';
    out += "detail: " + QByteArray(note.mode == TranscriptMode::Full ? "full" : "readable") + '\n';
    out += "---\n\n# " + inlineText(note.title).toUtf8() + "\n\n";
    out += app.toUtf8() + " · started " + dateLabel(s.startedAt).toUtf8() + " UTC · updated " +
           dateLabel(s.updatedAt).toUtf8() + " UTC\n\n";

    if (note.messages.empty())
        out += "*No messages captured yet.*\n";
    appendMessages(out, note.messages, app, note.mode);
    defuseMarks(out, free);
    return out;
}

QString pinNoteTitle(const PinRecord& pin) {
    const QString title = cleanTitle(pin.title);
    return title.isEmpty() ? QStringLiteral("Pinned section") : title;
}

QByteArray renderPinNote(const PinRecord& pin, const QString& sessionNote,
                         const std::vector<MessageRecord>& section, TranscriptMode mode) {
    QByteArray out = "---\nmimora_managed: true\ntype: pin\npin_id: " + yamlQuoted(pin.pinId) +
                     "\nsession_id: " + yamlQuoted(pin.sessionId) + '\n';
    const qsizetype free = out.size();
    const QString app = appFolderName(pin.source);
    const QString title = pinNoteTitle(pin);
    out += "title: " + yamlQuoted(propertyText(title)) + '\n';
    out += "app: " + yamlQuoted(app) + '\n';
    out += "pinned: " + yamlQuoted(pin.createdAt) + '\n';
    if (!pin.tags.isEmpty()) {
        out += "tags:\n";
        for (const QString& tag : pin.tags)
            out += "  - " + yamlQuoted(tag) + '\n';
    }
    out += "---\n\n# " + inlineText(title).toUtf8() + "\n\n";
    const QString summary = trimmedLines(withoutControlCharacters(pin.summary));
    if (!summary.isEmpty())
        out += markdownText(summary, kSpeakerLevel).toUtf8() + "\n\n";
    if (!sessionNote.isEmpty())
        out += "From " + link(sessionNote, QStringLiteral("the session")) + ".\n\n";
    if (!section.empty()) {
        out += "## Pinned section\n\n";
        appendMessages(out, section, app, mode);
    }
    defuseMarks(out, free);
    return out;
}

QByteArray renderIndexNote(const std::vector<IndexEntry>& sessions,
                           const std::vector<IndexEntry>& pins) {
    QByteArray out = "---\nmimora_managed: true\ntype: index\n---\n\n# Mimora\n\n";
    const qsizetype free = out.size();
    out += "Your AI conversations, one note per session, written by Mimora. Notes that Mimora "
           "manages (see their front matter) are rewritten on every sync; copy a note elsewhere "
           "to keep your own edits.\n\n";
    auto section = [&out](const char* heading, std::vector<IndexEntry> entries) {
        if (entries.empty())
            return;
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return a.app != b.app ? a.app < b.app : a.updatedAt > b.updatedAt;
        });
        out += "## " + QByteArray(heading) + "\n";
        QString app;
        for (const IndexEntry& e : entries) {
            if (e.app != app) {
                app = e.app;
                out += "\n### " + app.toUtf8() + "\n\n";
            }
            out += "- " + link(e.notePath, e.title);
            if (e.updatedAt > 0)
                out += " · " + dateLabel(e.updatedAt).left(10).toUtf8();
            out += '\n';
        }
        out += '\n';
    };
    section("Pinned", pins);
    section("Sessions", sessions);
    if (sessions.empty() && pins.empty())
        out += "*Nothing to show yet.*\n";
    // Titles quoting a session id must not make the index pass for that session's note.
    defuseMarks(out, free);
    return out;
}

} // namespace mimora::helper
