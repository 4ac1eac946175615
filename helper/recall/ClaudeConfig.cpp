/*
 * Edits the JSON text of a Claude configuration to add or remove the mcpServers.mimora entry by
 * splicing bytes, so every other byte stays as it was. QJsonDocument decides whether the text is
 * valid and what it means. Spans then finds the byte positions of members in the text the parser
 * has already accepted, and insertMember or direct slicing makes the change. Each edit is parsed
 * again and compared with the original, minus our server, and the function returns Failed rather
 * than text that drifted. hasClaudeServer only parses.
 */
#include "recall/ClaudeConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>
#include <vector>

namespace mimora::helper {

namespace {

const QString kServers = QStringLiteral("mcpServers");
const QString kMimora = QStringLiteral("mimora");

// One member of a JSON object as it lies in the text.
struct Member {
    QString key;
    qsizetype keyBegin = 0;   // the key's opening quote
    qsizetype valueBegin = 0; // the value's first byte
    qsizetype valueEnd = 0;   // just after the value
};

// Positions of one object and its members in order, as Spans::object finds them; close is where
// the scan stopped, which is the '}' in well formed text.
struct ObjectSpans {
    qsizetype open = 0;  // the '{'
    qsizetype close = 0; // the '}'
    std::vector<Member> members;
};

// Finds the members of the object at `open` in text that a JSON parser has already
// accepted, so that only positions are left to find.
class Spans {
public:
    // Holds a reference, so the text must outlive the Spans.
    explicit Spans(const QByteArray& t) : t_(t) {}

    qsizetype skipSpace(qsizetype i) const {
        while (i < t_.size() && (t_[i] == ' ' || t_[i] == '\t' || t_[i] == '\n' || t_[i] == '\r'))
            ++i;
        return i;
    }

    // Skips the character after each backslash, so an escaped quote does not end the string;
    // returns one past the closing quote, or the text's size if there is none.
    qsizetype stringEnd(qsizetype i) const { // i at the opening quote
        for (++i; i < t_.size(); ++i) {
            if (t_[i] == '\\')
                ++i;
            else if (t_[i] == '"')
                return i + 1;
        }
        return i;
    }

    // Three cases. A string ends at its closing quote. A bracketed container is tracked by depth,
    // with strings skipped whole so that brackets inside them do not count. A bare literal such as
    // a number, true or null runs to the next delimiter or whitespace.
    qsizetype valueEnd(qsizetype i) const {
        if (t_[i] == '"')
            return stringEnd(i);
        if (t_[i] == '{' || t_[i] == '[') {
            // The opening bracket at i itself raises depth to 1. Example: {"a":[1]} reaches depth
            // 2 at '[', then drops back to 0 at the final '}', which is where the value ends.
            int depth = 0;
            for (; i < t_.size(); ++i) {
                const char c = t_[i];
                if (c == '"') {
                    // stringEnd returns one past the quote, and the loop's ++i advances once more,
                    // hence the minus one.
                    i = stringEnd(i) - 1;
                } else if (c == '{' || c == '[') {
                    ++depth;
                } else if (c == '}' || c == ']') {
                    if (--depth == 0)
                        return i + 1;
                }
            }
            return i;
        }
        while (i < t_.size() && t_[i] != ',' && t_[i] != '}' && t_[i] != ']' && t_[i] != ' ' &&
               t_[i] != '\n' && t_[i] != '\r' && t_[i] != '\t')
            ++i;
        return i;
    }

    ObjectSpans object(qsizetype open) const {
        ObjectSpans o;
        o.open = open;
        qsizetype i = skipSpace(open + 1);
        while (i < t_.size() && t_[i] != '}') {
            Member m;
            m.keyBegin = i;
            const qsizetype keyEnd = stringEnd(i);
            // The JSON parser decodes the key, wrapped in an array so that a bare string is
            // accepted, so a key written with escapes compares as its decoded text.
            m.key = QJsonDocument::fromJson("[" + t_.mid(i, keyEnd - i) + "]").array().at(0).toString();
            // Skips space up to the colon, steps over the colon, then skips space up to the value.
            i = skipSpace(skipSpace(keyEnd) + 1); // past the colon
            m.valueBegin = i;
            m.valueEnd = valueEnd(i);
            o.members.push_back(m);
            i = skipSpace(m.valueEnd);
            if (i < t_.size() && t_[i] == ',')
                i = skipSpace(i + 1);
        }
        // For an empty object this is the first non-space byte after '{'.
        o.close = i;
        return o;
    }

private:
    const QByteArray& t_;
};

// Returns null when no member has the key; the callers below use it only where the parse has shown
// that the key exists.
const Member* find(const ObjectSpans& o, const QString& key) {
    const Member* found = nullptr;
    for (const Member& m : o.members)
        if (m.key == key)
            found = &m; // the last one wins, as in the parsers that read these files
    return found;
}

// The indentation of the line `at` lies on, to lay new members out like their neighbours.
QByteArray indentAt(const QByteArray& t, qsizetype at) {
    // lastIndexOf gives -1 on the first line, so the +1 makes lineStart 0.
    const qsizetype lineStart = t.lastIndexOf('\n', at) + 1;
    qsizetype i = lineStart;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t'))
        ++i;
    return t.mid(lineStart, i - lineStart);
}

// The exact value that addClaudeServer writes and then expects to read back.
QJsonObject serverObject(const QString& helperPath) {
    return {{QStringLiteral("type"), QStringLiteral("stdio")},
            {QStringLiteral("command"), helperPath},
            {QStringLiteral("args"), QJsonArray{QStringLiteral("mcp")}},
            {QStringLiteral("env"), QJsonObject{}}};
}

QByteArray compact(const QJsonValue& v) {
    return v.isObject() ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
                        : QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
}

// Inserts a member at the end of an object, laid out like the object's other members.
QByteArray insertMember(const QByteArray& t, const ObjectSpans& o, const QByteArray& member) {
    // An empty object counts as multi-line so that the new member gets its own line; otherwise the
    // layout follows whether the object's text already spans lines. Example: {"a": 1} gets ", "
    // and stays on one line.
    const bool multiline = t.mid(o.open, o.close - o.open).contains('\n') || o.members.empty();
    const QByteArray closeIndent = indentAt(t, o.open);
    // With no neighbour to copy, the member is indented two spaces past the line that holds '{'.
    const QByteArray indent = o.members.empty() ? closeIndent + "  " : indentAt(t, o.members.back().keyBegin);
    if (o.members.empty()) {
        const QByteArray body = multiline ? "\n" + indent + member + "\n" + closeIndent : member;
        // Everything between the braces, spaces included, is replaced, so { } becomes one laid-out
        // member.
        return t.left(o.open + 1) + body + t.mid(o.close);
    }
    // Inserted right after the last value, before any whitespace or the '}', so no trailing comma
    // can appear.
    const qsizetype after = o.members.back().valueEnd;
    const QByteArray sep = multiline ? ",\n" + indent : QByteArray(", ");
    return t.left(after) + sep + member + t.mid(after);
}

std::optional<QJsonObject> rootObject(const QByteArray& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // A parse error and a top-level non-object both count as no root object.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

ClaudeConfigEdit failed(const QString& why) {
    ClaudeConfigEdit e;
    e.error = why;
    return e;
}

ClaudeConfigEdit result(const QByteArray& before, const QByteArray& after) {
    ClaudeConfigEdit e;
    e.result = before == after ? ClaudeConfigEdit::Result::Unchanged : ClaudeConfigEdit::Result::Changed;
    e.text = after;
    return e;
}

// Everything but our own server, to check that an edit touched nothing else.
QJsonObject withoutOurs(QJsonObject root) {
    QJsonObject servers = root.value(kServers).toObject();
    servers.remove(kMimora);
    if (servers.isEmpty())
        root.remove(kServers);
    else
        root.insert(kServers, servers);
    return root;
}

} // namespace

bool hasClaudeServer(const QByteArray& text) {
    const auto root = rootObject(text);
    if (!root)
        return false;
    const QJsonObject ours = root->value(kServers).toObject().value(kMimora).toObject();
    // A missing type counts as stdio; any other type, or a missing or empty command, means not
    // registered.
    const QString type = ours.value(QStringLiteral("type")).toString(QStringLiteral("stdio"));
    return type == QLatin1String("stdio") && !ours.value(QStringLiteral("command")).toString().isEmpty();
}

ClaudeConfigEdit addClaudeServer(const QByteArray& text, const QString& helperPath) {
    const QJsonObject server = serverObject(helperPath);
    // Whitespace-only text gets a fresh indented configuration, which result reports as Changed.
    if (text.trimmed().isEmpty())
        return result(text, QJsonDocument(QJsonObject{{kServers, QJsonObject{{kMimora, server}}}})
                                .toJson(QJsonDocument::Indented));
    const auto before = rootObject(text);
    if (!before)
        return failed(QStringLiteral("the configuration is not a JSON object; it was left unchanged"));
    const QJsonValue servers = before->value(kServers);
    // Only an absent or object-valued mcpServers can be edited; anything else fails before any
    // byte is touched.
    if (!servers.isUndefined() && !servers.isObject())
        return failed(QStringLiteral("its mcpServers is not an object; it was left unchanged"));

    const Spans spans(text);
    // The parse succeeded on an object, so the first non-space byte is the root's '{'.
    const ObjectSpans root = spans.object(spans.skipSpace(0));
    QByteArray out;
    if (servers.isUndefined()) {
        out = insertMember(text, root, "\"mcpServers\": {\"mimora\": " + compact(server) + "}");
    } else if (servers.toObject().value(kMimora) == QJsonValue(server)) {
        return result(text, text);
    } else {
        const ObjectSpans list = spans.object(find(root, kServers)->valueBegin);
        if (const Member* ours = find(list, kMimora))
            out = text.left(ours->valueBegin) + compact(server) + text.mid(ours->valueEnd);
        else
            out = insertMember(text, list, "\"mimora\": " + compact(server));
    }
    const auto after = rootObject(out);
    // The output is parsed again: our entry must equal the intended one and the rest must equal
    // the original, or the edit fails and the text is left unchanged.
    if (!after || after->value(kServers).toObject().value(kMimora) != QJsonValue(server) ||
        withoutOurs(*after) != withoutOurs(*before))
        return failed(QStringLiteral("the configuration is laid out in a way this edit cannot "
                                     "follow; it was left unchanged"));
    return result(text, out);
}

ClaudeConfigEdit removeClaudeServer(const QByteArray& text) {
    const auto before = rootObject(text);
    if (!before)
        return failed(QStringLiteral("the configuration is not a JSON object; it was left unchanged"));
    // No mimora entry, or no mcpServers object at all, leaves nothing to take out.
    if (!before->value(kServers).toObject().contains(kMimora))
        return result(text, text);
    const Spans spans(text);
    const ObjectSpans root = spans.object(spans.skipSpace(0));
    const ObjectSpans list = spans.object(find(root, kServers)->valueBegin);
    QByteArray out = text;
    // Last first, so that earlier positions stay valid; with its comma, so the object
    // stays well formed (a repeated key is taken out every time).
    for (qsizetype n = static_cast<qsizetype>(list.members.size()) - 1; n >= 0; --n) {
        const Member& m = list.members[static_cast<size_t>(n)];
        if (m.key != kMimora)
            continue;
        // Example with members a, mimora, b: the cut runs from mimora's key to b's key, taking the
        // comma after it; if mimora is last, the cut starts at a's value end and takes the comma
        // before it.
        qsizetype from = m.keyBegin;
        qsizetype to = m.valueEnd;
        if (n + 1 < static_cast<qsizetype>(list.members.size())) {
            to = list.members[static_cast<size_t>(n + 1)].keyBegin; // its comma and the space
        } else if (n > 0) {
            from = list.members[static_cast<size_t>(n - 1)].valueEnd; // the comma before it
        } else {
            // The only member: everything between the braces goes, leaving {} or, for a multi-line
            // object, '{', a line break, the brace line's indentation, then '}'.
            from = list.open + 1;
            to = list.close;
            const bool multiline = text.mid(list.open, list.close - list.open).contains('\n');
            out = out.left(from) + (multiline ? "\n" + indentAt(text, list.open) : QByteArray()) +
                  out.mid(to);
            continue;
        }
        out = out.left(from) + out.mid(to);
    }
    const auto after = rootObject(out);
    if (!after || after->value(kServers).toObject().contains(kMimora) ||
        withoutOurs(*after) != withoutOurs(*before))
        return failed(QStringLiteral("the configuration is laid out in a way this edit cannot "
                                     "follow; it was left unchanged"));
    return result(text, out);
}

} // namespace mimora::helper
