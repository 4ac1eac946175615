/*
 * Measures where the entries of an already-parsed JSON text lie, so one member can be added or
 * removed while every other byte stays as written. jsonContainerAt walks a container once,
 * recording for each entry its start, value start and value end; stringEnd and valueEnd skip
 * strings by their escapes and containers by bracket depth. jsonAppend and jsonRemove splice text
 * using those offsets and copy neighbouring indentation. Nothing here validates syntax, so callers
 * must pass text a JSON parser accepted; jsonRootObject is that parse, with errors given as line
 * and column.
 */
#include "recall/JsonSpans.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace mimora::helper {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

qsizetype skipSpace(const QByteArray& t, qsizetype i) {
    while (i < t.size() && isSpace(t[i]))
        ++i;
    return i;
}

// A backslash skips the byte after it, so an escaped quote never ends the string; the result is
// one past the closing quote, or the text's size if none is found.
qsizetype stringEnd(const QByteArray& t, qsizetype i) { // i at the opening quote
    for (++i; i < t.size(); ++i) {
        if (t[i] == '\\')
            ++i;
        else if (t[i] == '"')
            return i + 1;
    }
    return i;
}

// Scalars such as numbers, true or null end at the first comma, closing bracket or whitespace,
// e.g. "12, ..." ends before the comma.
qsizetype valueEnd(const QByteArray& t, qsizetype i) {
    if (t[i] == '"')
        return stringEnd(t, i);
    if (t[i] == '{' || t[i] == '[') {
        int depth = 0;
        for (; i < t.size(); ++i) {
            const char c = t[i];
            if (c == '"') {
                // Set one before the string's end because the loop's ++i steps past it; brackets
                // inside strings thus never change depth.
                i = stringEnd(t, i) - 1;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0)
                    return i + 1;
            }
        }
        return i;
    }
    while (i < t.size() && t[i] != ',' && t[i] != '}' && t[i] != ']' && !isSpace(t[i]))
        ++i;
    return i;
}

// The indentation of the line `at` lies on, to lay new entries out like their neighbours.
QByteArray indentAt(const QByteArray& t, qsizetype at) {
    // With no earlier line feed lastIndexOf gives -1, so the line starts at byte 0.
    const qsizetype lineStart = t.lastIndexOf('\n', at) + 1;
    qsizetype i = lineStart;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t'))
        ++i;
    return t.mid(lineStart, i - lineStart);
}

bool spansLines(const QByteArray& t, const JsonContainer& c) {
    return t.mid(c.open, c.close - c.open).contains('\n');
}

} // namespace

JsonContainer jsonContainerAt(const QByteArray& t, qsizetype open) {
    JsonContainer c;
    c.open = open;
    const bool object = t[open] == '{';
    const char closing = object ? '}' : ']';
    qsizetype i = skipSpace(t, open + 1);
    while (i < t.size() && t[i] != closing) {
        JsonEntry e;
        e.begin = i;
        if (object) {
            const qsizetype keyEnd = stringEnd(t, i);
            e.key = QJsonDocument::fromJson("[" + t.mid(i, keyEnd - i) + "]").array().at(0).toString();
            // Steps past spaces, then the colon, then the spaces before the value.
            i = skipSpace(t, skipSpace(t, keyEnd) + 1); // past the colon
        }
        e.valueBegin = i;
        e.valueEnd = valueEnd(t, i);
        c.entries.push_back(e);
        i = skipSpace(t, e.valueEnd);
        if (i < t.size() && t[i] == ',')
            i = skipSpace(t, i + 1);
    }
    // close is the closing bracket's offset, so an empty container has no entries and close just
    // past the spaces after open.
    c.close = i;
    return c;
}

JsonContainer jsonRoot(const QByteArray& text) {
    return jsonContainerAt(text, skipSpace(text, 0));
}

// The loop does not stop at the first match, so of duplicate keys the last is returned.
const JsonEntry* jsonMember(const JsonContainer& object, const QString& key) {
    const JsonEntry* found = nullptr;
    for (const JsonEntry& e : object.entries)
        if (e.key == key)
            found = &e;
    return found;
}

QByteArray jsonAppend(const QByteArray& t, const JsonContainer& c, const QByteArray& entry) {
    // A new file's root object gets its members on lines of their own; an empty object
    // or list inside keeps to its one line, so that emptied again it reads as it did.
    const bool root = c.open == skipSpace(t, 0);
    // An empty root object "{}" becomes "{\n  entry\n}", while an empty inner "[]" becomes
    // "[entry]".
    const bool multiline = spansLines(t, c) || (c.entries.empty() && root);
    const QByteArray closeIndent = indentAt(t, c.open);
    if (c.entries.empty()) {
        const QByteArray body =
            multiline ? "\n" + closeIndent + "  " + entry + "\n" + closeIndent : entry;
        return t.left(c.open + 1) + body + t.mid(c.close);
    }
    // New entries copy the indentation of the line the last entry starts on, and go right after
    // its value.
    const QByteArray indent = indentAt(t, c.entries.back().begin);
    const qsizetype after = c.entries.back().valueEnd;
    const QByteArray sep = multiline ? ",\n" + indent : QByteArray(", ");
    return t.left(after) + sep + entry + t.mid(after);
}

QByteArray jsonRemove(const QByteArray& t, const JsonContainer& c, size_t index) {
    const JsonEntry& e = c.entries[index];
    qsizetype from = e.begin;
    qsizetype to = e.valueEnd;
    // An entry with a follower is removed up to the follower's start (taking its own comma); the
    // last of several is removed from the previous value's end (taking the comma before it); a
    // sole entry empties the brackets.
    if (index + 1 < c.entries.size()) {
        to = c.entries[index + 1].begin; // its comma and the space after it
    } else if (index > 0) {
        from = c.entries[index - 1].valueEnd; // the comma before it
    } else {
        from = c.open + 1;
        to = c.close;
        // Example: "{\n  \"a\": 1\n}" becomes "{\n}", keeping the line break before the closing
        // bracket.
        return t.left(from) + (spansLines(t, c) ? "\n" + indentAt(t, c.open) : QByteArray()) + t.mid(to);
    }
    return t.left(from) + t.mid(to);
}

QByteArray jsonCompact(const QJsonValue& v) {
    if (v.isObject())
        return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    if (v.isArray())
        return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    // QJsonDocument holds only objects and arrays, so a scalar is written inside an array and the
    // brackets cut off, e.g. "[5]" gives "5".
    const QByteArray wrapped = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

std::optional<QJsonObject> jsonRootObject(const QByteArray& text, QString* error) {
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parse);
    if (parse.error == QJsonParseError::NoError && doc.isObject())
        return doc.object();
    if (error) {
        // Valid JSON whose top level is not an object, such as an array, gets its own message.
        if (parse.error == QJsonParseError::NoError) {
            *error = QStringLiteral("the configuration is not a JSON object");
        } else {
            // Qt reports where it stopped as a byte offset; people find a line and a column.
            const QByteArray before = text.left(parse.offset);
            const qsizetype lineStart = before.lastIndexOf('\n') + 1;
            // The column counts decoded characters, not bytes, so multibyte UTF-8 text before the
            // error does not push it right; line and column are both counted from 1.
            const int column = QString::fromUtf8(before.mid(lineStart)).size() + 1;
            *error = QStringLiteral("the configuration is not valid JSON (line %1, column %2: %3)")
                         .arg(before.count('\n') + 1)
                         .arg(column)
                         .arg(parse.errorString());
        }
    }
    return std::nullopt;
}

} // namespace mimora::helper
