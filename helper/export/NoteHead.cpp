/*
 * Recognises notes the export wrote by reading the YAML front matter at the start of a file.
 * `readNoteHead` reads at most `kNoteHeadBytes` and hands them to `parseNoteHead`. That function
 * scans the lines between the opening "---" and the next one for four fields, unquoting values
 * with `scalarValue`. `noteKeyOf` turns a managed head into the key `noteKey` builds, or an empty
 * key when the head cannot be one.
 */
#include "export/NoteHead.h"

#include <QFile>
#include <QList>

namespace mimora::helper {

namespace {

// A YAML scalar as the renderer writes it: bare, or double-quoted with backslash
// escapes, or single-quoted with '' for a quote.
QString scalarValue(const QByteArray& raw) {
    // Trimming drops the blank that follows the colon.
    const QByteArray v = raw.trimmed();
    if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')) {
        // The escapes yamlQuoted writes: \x, \u and \U name a character, not a byte.
        QString out;
        const QByteArray inner = v.mid(1, v.size() - 2);
        for (qsizetype i = 0; i < inner.size(); ++i) {
            // A run of plain bytes is copied in one go. `i` is then set one before the run's end
            // because the loop adds one.
            qsizetype plain = i;
            while (plain < inner.size() && inner[plain] != '\\')
                ++plain;
            if (plain > i) {
                out += QString::fromUtf8(inner.mid(i, plain - i));
                i = plain - 1;
                continue;
            }
            // A backslash with nothing after it is kept as a literal backslash.
            if (i + 1 == inner.size()) {
                out += QLatin1Char('\\');
                break;
            }
            const char next = inner[++i];
            // The number of hex digits each escape takes: \x41 reads two digits and gives 'A'.
            const int digits = next == 'x' ? 2 : next == 'u' ? 4 : next == 'U' ? 8 : 0;
            // An escape with too few digits left falls through to the else branch. The letter is
            // written as itself, and the digits are read as plain text.
            if (digits > 0 && i + digits < inner.size()) {
                bool ok = false;
                const char32_t c = inner.mid(i + 1, digits).toUInt(&ok, 16);
                // A digit run that does not parse as hex is skipped and adds nothing.
                if (ok)
                    out += QString::fromUcs4(&c, 1);
                i += digits;
            } else {
                // Any other escaped byte, such as a quote or a backslash, stands for itself.
                out += QLatin1Char(next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next);
            }
        }
        return out;
    }
    // In single quotes the only escape is a doubled quote: 'it''s' reads as it's.
    if (v.size() >= 2 && v.startsWith('\'') && v.endsWith('\''))
        return QString::fromUtf8(v.mid(1, v.size() - 2))
            .replace(QLatin1String("''"), QLatin1String("'"));
    return QString::fromUtf8(v);
}

} // namespace

NoteHead parseNoteHead(const QByteArray& head) {
    NoteHead out;
    // Only this window is examined, so fields after `kNoteHeadBytes` are not seen, even when the
    // caller passed more bytes.
    const QByteArray window = head.left(kNoteHeadBytes);
    if (!window.startsWith("---"))
        return out;
    const QList<QByteArray> lines = window.split('\n');
    QString sessionId;
    QString pinId;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Lines ending in CRLF compare the same as LF ones.
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        if (line == "---")
            break;
        const qsizetype colon = line.indexOf(':');
        // Lines with no colon, or with an empty name before it, are skipped.
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1);
        // Only a bare true counts; a quoted "true" leaves the note unmanaged.
        if (name == "mimora_managed")
            out.managed = value.trimmed() == "true";
        else if (name == "type")
            out.type = scalarValue(value);
        else if (name == "session_id")
            sessionId = scalarValue(value);
        else if (name == "pin_id")
            pinId = scalarValue(value);
    }
    // A head with a session id but no type is taken as a session note.
    if (out.type.isEmpty() && !sessionId.isEmpty())
        out.type = QStringLiteral("session");
    // Pin notes take `pin_id`; every other type, index included, takes `session_id`.
    out.id = out.type == QLatin1String("pin") ? pinId : sessionId;
    return out;
}

NoteHead readNoteHead(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseNoteHead(file.read(kNoteHeadBytes));
}

QString noteKey(const QString& type, const QString& id) {
    // An index note has a single key with no id, while ("pin", "42") gives "pin:42".
    return type == QLatin1String("index") ? type : type + QLatin1Char(':') + id;
}

QString noteKeyOf(const NoteHead& head) {
    // Unmanaged or untyped notes get an empty key, so the export does not claim them.
    if (!head.managed || head.type.isEmpty())
        return {};
    // Any type except the index needs an id to form a key.
    if (head.type != QLatin1String("index") && head.id.isEmpty())
        return {};
    return noteKey(head.type, head.id);
}

} // namespace mimora::helper
