// Real chat text in notes: front matter read back by YAML parsers (PyYAML's own and
// libyaml's), message texts that look like Obsidian markup, and code that must stay as
// written.
#include "export/NoteHead.h"
#include "export/NoteRenderer.h"
#include "export/NoteText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace mimora::helper;

namespace {

// Parses each document's front matter with both of PyYAML's loaders (pure Python and
// libyaml) and answers, per document, what the two read, or the error they gave.
QJsonArray parseFrontMatters(const QList<QByteArray>& notes) {
    // The script treats everything between a note's opening "---\n" and the first "\n---\n" as the
    // front matter, so each note must start with that marker. Both loaders read the same text. A
    // YAMLError from either one records only its message for that note. Values that JSON cannot
    // hold, such as the timestamps PyYAML makes from unquoted dates, are written out as strings
    // through default=str.
    static const char* kScript = R"(
import json, sys, yaml
out = []
for note in json.load(sys.stdin):
    head = note.split('\n---\n', 1)[0][len('---\n'):]
    try:
        pure = yaml.load(head, Loader=yaml.SafeLoader)
        fast = yaml.load(head, Loader=yaml.CSafeLoader)
        out.append({'pure': pure, 'fast': fast})
    except yaml.YAMLError as e:
        out.append({'error': str(e)})
json.dump(out, sys.stdout, default=str)
)";
    // The notes travel as one JSON array of strings on stdin, so their length and characters never
    // meet the limits or quoting of a command line.
    QJsonArray input;
    for (const QByteArray& n : notes)
        input << QString::fromUtf8(n);
    QProcess python;
    // Runs the interpreter named by MIMORA_SYSTEM_PYTHON with the script given inline through -c.
    python.start(QStringLiteral(MIMORA_SYSTEM_PYTHON), {QStringLiteral("-c"), QString::fromLatin1(kScript)});
    python.write(QJsonDocument(input).toJson(QJsonDocument::Compact));
    // Closing stdin ends the input that json.load is reading; without it the script would wait
    // until the 60 second limit below.
    python.closeWriteChannel();
    python.waitForFinished(60000);
    // An empty or unparsable answer becomes an empty array through fromJson, and the caller's size
    // check then fails instead of indexing past the end.
    const QByteArray answer = python.readAllStandardOutput();
    // Standard error, such as a Python traceback when the yaml module or its libyaml loader is
    // absent, is printed only when the exit code is not zero.
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(answer).array();
}

// Builds a session note holding a single user message. note.title comes from noteTitle and not
// straight from `title`, so the cases check the title as noteTitle and the renderer produce it.
SessionNote noteTitled(const QString& id, const QString& title, const QString& text) {
    SessionNote note;
    note.session = {id, QStringLiteral("claude"), title, 1700000000, 1700003600, 1};
    note.title = noteTitle(note.session, std::nullopt, QString());
    note.messages = {{id, 1, QStringLiteral("user"), text, 1700000000}};
    return note;
}

// What of a note's body Obsidian reads as markup: the text outside fenced code, indented
// code and code spans (the cases below use them in their plain forms).
QString outsideCode(const QString& body) {
    QString out;
    bool inFence = false;
    // Starts true, so a first line indented by four spaces already counts as indented code.
    bool afterBlank = true;
    for (const QString& line : body.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        // Any line starting with ``` or ~~~ after trimming opens or closes a fence, whatever its
        // kind or length. The fence lines themselves are left out.
        if (t.startsWith(QLatin1String("```")) || t.startsWith(QLatin1String("~~~"))) {
            inFence = !inFence;
            continue;
        }
        // Four leading spaces count as code only after a blank line or another indented line; an
        // indented continuation of a paragraph stays markup.
        const bool indentedCode = afterBlank && line.startsWith(QLatin1String("    "));
        afterBlank = t.isEmpty() || indentedCode;
        if (!inFence && !indentedCode)
            out += line + QLatin1Char('\n');
    }
    // Removes single-backtick spans. For ``a ` #b`` the pattern first takes the empty pair "``"
    // and then "` #b`", which leaves "a `", so the #b inside is not checked.
    static const QRegularExpression span(QStringLiteral("`[^`]*`"));
    return out.remove(span);
}

// The messages of a note: from the first speaker's heading on.
QString bodyOf(const QByteArray& note) {
    const QString text = QString::fromUtf8(note);
    // The leading line feed is kept, so later checks for "\n### You" also match the first speaker
    // heading at the very start of the body.
    return text.mid(text.indexOf(QLatin1String("\n### ")));
}

} // namespace

// Each title is rendered both as a session note and as a pin note, and their front matter is
// parsed by both YAML loaders. Titles, tags, ids and app names must read back as expected.
TEST(NoteFrontMatter, EveryCharacterReadsBackAsWritten) {
    struct Case {
        QString title;
        QString readBack; // what a YAML parser must find as the title
        // Some characters are changed in titles but kept in tags: the line-separator case expects
        // "line sep paranel" as the title and the raw characters as the tag.
        QString tagBack = {}; // and as a tag, which is not cleaned like a title; empty: readBack
    } cases[] = {
        {QStringLiteral("Assistance Requested 😊"), QStringLiteral("Assistance Requested 😊")},
        {QStringLiteral("Trip 🇯🇵🇫🇷 flags"), QStringLiteral("Trip 🇯🇵🇫🇷 flags")},
        {QStringLiteral("CJK ext B 𠀋𡈽𪚲"), QStringLiteral("CJK ext B 𠀋𡈽𪚲")},
        {QStringLiteral("Cafe\u0301 n\u0303 a\u0308\u0301"), QStringLiteral("Cafe\u0301 n\u0303 a\u0308\u0301")},
        {QStringLiteral("👨\u200d👩\u200d👧 family"), QStringLiteral("👨\u200d👩\u200d👧 family")},
        {QStringLiteral("quote \" back\\slash 'single'"), QStringLiteral("quote \" back\\slash 'single'")},
        {QStringLiteral("key: value # not a comment"), QStringLiteral("key: value # not a comment")},
        {QStringLiteral("- & * ! % @ ` { [ |"), QStringLiteral("- & * ! % @ ` { [ |")},
        {QStringLiteral("line\u2028sep\u2029para\u0085nel"), QStringLiteral("line sep paranel"),
         QStringLiteral("line\u2028sep\u2029para\u0085nel")},
        {QStringLiteral("bom\ufeff inside"), QStringLiteral("bom\ufeff inside")},
        {QStringLiteral("\x1b[31mred\x1b[0m bell\x07"), QStringLiteral("[31mred[0m bell"),
         QStringLiteral("\x1b[31mred\x1b[0m bell\x07")},
        {QStringLiteral("null"), QStringLiteral("null")},
        // Obsidian would read the brackets as links; in a tag they are only words.
        {QStringLiteral("See [[Design]], ![[img.png]] and [[[x]]]"),
         QStringLiteral("See [\u2060[Design]\u2060], ![\u2060[img.png]\u2060] and [\u2060[\u2060[x]\u2060]\u2060]"),
         QStringLiteral("See [[Design]], ![[img.png]] and [[[x]]]")},
        {QString(QChar(0xd83d)) + QStringLiteral(" half a pair"), QStringLiteral("\ufffd half a pair")},
    };
    // Notes alternate, session note at even indexes and pin note at odd ones. Later i / 2 picks
    // the case and i % 2 picks the kind.
    QList<QByteArray> notes;
    int n = 0;
    for (const Case& c : cases) {
        // Ids carry emoji, so the front matter and parseNoteHead must handle non-ASCII ids. ++n
        // starts at 1, which matches i / 2 + 1 below.
        const QString id = QStringLiteral("s-😊-%1").arg(++n);
        notes << renderSessionNote(noteTitled(id, c.title, QStringLiteral("hi")));
        PinRecord pin;
        pin.pinId = QStringLiteral("p-🇯🇵-%1").arg(n);
        pin.sessionId = id;
        pin.source = QStringLiteral("gemini");
        pin.title = c.title;
        pin.tags = {c.title, QStringLiteral("plain")};
        pin.createdAt = QStringLiteral("2026-11-02T09:15:00Z");
        notes << renderPinNote(pin, QString());
    }
    const QJsonArray parsed = parseFrontMatters(notes);
    // One parsed entry per note is required before indexing; a crashed or timed-out script gives
    // zero entries.
    ASSERT_EQ(parsed.size(), notes.size());
    for (qsizetype i = 0; i < notes.size(); ++i) {
        const Case& c = cases[i / 2];
        const QJsonObject doc = parsed[i].toObject();
        // Stops at the first note a loader rejects and prints that title with the YAML error.
        ASSERT_FALSE(doc.contains(QLatin1String("error")))
            << c.title.toStdString() << ": " << doc.value(QLatin1String("error")).toString().toStdString();
        const QJsonObject fm = doc.value(QLatin1String("pure")).toObject();
        // The pure Python and libyaml loaders must read identical front matter.
        EXPECT_EQ(fm, doc.value(QLatin1String("fast")).toObject()) << c.title.toStdString();
        EXPECT_EQ(fm.value(QLatin1String("title")).toString(), c.readBack) << c.title.toStdString();
        EXPECT_EQ(fm.value(QLatin1String("mimora_managed")).toBool(), true);
        // Pins carry source "gemini" and sessions carry "claude" from noteTitled, so odd indexes
        // expect Gemini and even ones Claude.
        EXPECT_EQ(fm.value(QLatin1String("app")).toString(),
                  i % 2 ? QStringLiteral("Gemini") : QStringLiteral("Claude"));
        // The export's own reader of its marks agrees with the YAML parsers.
        const NoteHead head = parseNoteHead(notes[i]);
        if (i % 2) {
            EXPECT_EQ(fm.value(QLatin1String("tags")).toArray(),
                      (QJsonArray{c.tagBack.isEmpty() ? c.readBack : c.tagBack, QStringLiteral("plain")}));
            EXPECT_EQ(head.id, fm.value(QLatin1String("pin_id")).toString());
            EXPECT_EQ(head.id, QStringLiteral("p-🇯🇵-%1").arg(i / 2 + 1));
        } else {
            EXPECT_EQ(head.id, fm.value(QLatin1String("session_id")).toString());
            EXPECT_EQ(head.id, QStringLiteral("s-😊-%1").arg(i / 2 + 1));
        }
        // Nothing became a question mark on the way.
        EXPECT_FALSE(notes[i].contains('?')) << notes[i].toStdString();
    }
}

// Every case ends up as a two-message note. Outside code, the body must hold no link, tag or
// shallow heading, no setext underline and no control character, while code keeps its exact bytes.
TEST(NoteBody, ConversationTextStaysTextAndCodeStaysExact) {
    const QString fence = QStringLiteral("```cpp\n#include <map>\n## not a heading\nauto x = m[[1]]; // #tag \\[\n```");
    const QString tilde = QStringLiteral("~~~\n[[kept]] ![[kept.png]]\n~~~");
    const QString indented = QStringLiteral("    #define X [[y]]\n    # still code");
    struct Case {
        QString text;
        QStringList exact; // must appear byte for byte
    } cases[] = {
        {QStringLiteral("See [[Secret plans]] and ![[diagram.png]] or [[[triple]]]."), {}},
        {QStringLiteral("#todo buy milk, (#urgent) and #日本語 but C# and page#part stay"),
         {QStringLiteral("C#"), QStringLiteral("page#part")}},
        {QStringLiteral("# Big\n## Answer #tag\n###### Deep\nplain"), {}},
        {QStringLiteral("Setext heading\n===\nAnother\n---\nend"), {}},
        {QStringLiteral("line one\rline two\r\nline three\x1b[0m\x07\x00 end"),
         {QStringLiteral("line one\nline two\nline three[0m end")}},
        {QStringLiteral("Code:\n") + fence + QStringLiteral("\nafter [[x]]"), {fence}},
        {tilde + QStringLiteral("\n#after"), {tilde}},
        {QStringLiteral("Intro\n\n") + indented + QStringLiteral("\n\n#out"), {indented}},
        {QStringLiteral("Use `[[x]]` and ``a ` #b`` inline, then #c"),
         {QStringLiteral("`[[x]]`"), QStringLiteral("``a ` #b``")}},
        {QStringLiteral("Unclosed fence:\n```\n### inside"), {QStringLiteral("```\n### inside")}},
    };
    // Matches "[[" not preceded by a backslash, so the escaped "\[\[" passes.
    static const QRegularExpression wikilink(QStringLiteral("(?<!\\\\)\\[\\["));
    // A '#' counts as a tag only at line start or after whitespace or '(' and before a non-space,
    // non-'#' character. That is why "C#" and "page#part" may stay as written.
    static const QRegularExpression tag(QStringLiteral("(^|[\\s(])#[^\\s#]"),
                                        QRegularExpression::MultilineOption);
    // Headings of level 1 to 3 are allowed only for the "You" and "Claude" speaker headings;
    // message headings must be pushed deeper.
    static const QRegularExpression shallowHeading(QStringLiteral("^#{1,3} (?!You|Claude)"),
                                                   QRegularExpression::MultilineOption);
    for (const Case& c : cases) {
        SessionNote note = noteTitled(QStringLiteral("s"), QStringLiteral("t"), c.text);
        // The second message gives the note a "### Claude" heading after the user's text, so a
        // fence left open by that text would swallow it; the last check catches this.
        note.messages.push_back({QStringLiteral("s"), 2, QStringLiteral("assistant"),
                                 QStringLiteral("ok"), std::nullopt});
        const QByteArray rendered = renderSessionNote(note);
        const QString body = bodyOf(rendered);
        const QString live = outsideCode(body);
        const std::string what = c.text.toStdString();
        EXPECT_FALSE(live.contains(wikilink)) << what << "\n" << body.toStdString();
        EXPECT_FALSE(live.contains(tag)) << what << "\n" << body.toStdString();
        EXPECT_FALSE(live.contains(shallowHeading)) << what << "\n" << body.toStdString();
        // A paragraph line underlined by === or --- would become a heading above ###.
        EXPECT_FALSE(live.contains(QRegularExpression(QStringLiteral("[^\\n]\\n *(=+|-+) *\\n"))))
            << what << "\n" << body.toStdString();
        // Only tab, line feed and characters from 0x20 up may remain. For example "\r", ESC, BEL
        // and NUL must go, and "\r\n" becomes "\n", as the exact strings of the control-character
        // case show.
        for (const QChar ch : body)
            EXPECT_TRUE(ch.unicode() >= 0x20 || ch == u'\n' || ch == u'\t') << what;
        for (const QString& e : c.exact)
            EXPECT_TRUE(body.contains(e)) << what << "\n" << body.toStdString();
        // Both speakers' headings are still headings: no fence swallowed the second.
        EXPECT_TRUE(body.contains(QLatin1String("\n### You")) && body.contains(QLatin1String("\n### Claude")))
            << body.toStdString();
    }
}

// markdownText escapes "[[" as "\[\[" and '#' as "\#", leaving "]]" alone. With 3, the heading "##
// Plan" becomes level 5. inlineText also drops the ESC character.
TEST(NoteBody, MarkupIsEscapedNotRemoved) {
    // Markdown shows each escaped character as itself: the text reads as written.
    EXPECT_EQ(markdownText(QStringLiteral("See [[a]] #b"), 3), QStringLiteral("See \\[\\[a]] \\#b"));
    EXPECT_EQ(markdownText(QStringLiteral("## Plan"), 3), QStringLiteral("##### Plan"));
    EXPECT_EQ(inlineText(QStringLiteral("Why #rust\x1b is [[hard]] #")),
              QStringLiteral("Why \\#rust is \\[\\[hard]] \\#"));
}

// The "# " title heading and the link alias in the index are both free of control characters. In
// the heading, '#' and "[[" are escaped; in the alias, the ESC and BEL characters and the bracket
// are gone.
TEST(NoteBody, TitlesInHeadingsAndTheIndexCarryNoMarkupOrControls) {
    const QByteArray note = renderSessionNote(
        noteTitled(QStringLiteral("s"), QStringLiteral("#plan for [[Mars]]\x1b\x07"), QStringLiteral("x")));
    EXPECT_TRUE(note.contains("\n# \\#plan for \\[\\[Mars]]\n")) << note.toStdString();

    const QByteArray index = renderIndexNote(
        {{QStringLiteral("Claude/a"), QStringLiteral("bell\x07 and esc\x1b[0m"), QStringLiteral("Claude"), 0}}, {});
    EXPECT_TRUE(index.contains("[[Claude/a|bell and esc 0m]]")) << index.toStdString();
    EXPECT_FALSE(index.contains('\x1b'));
}

// A pin note links back to its session by the given path with the alias "the session". After that
// link comes a "## Pinned section" with the speakers' messages, where fenced code stays verbatim
// and the summary is escaped.
TEST(NoteBody, APinNoteHoldsThePinnedSection) {
    PinRecord pin;
    pin.pinId = QStringLiteral("p1");
    pin.sessionId = QStringLiteral("s1");
    pin.source = QStringLiteral("claude");
    pin.title = QStringLiteral("Lifetimes");
    pin.summary = QStringLiteral("Why [[borrows]] fail.");
    const std::vector<MessageRecord> section = {
        {QStringLiteral("s1"), 4, QStringLiteral("user"), QStringLiteral("Why two &mut?"), std::nullopt},
        {QStringLiteral("s1"), 5, QStringLiteral("assistant"), QStringLiteral("```rust\nlet a = &mut x;\n```"),
         std::nullopt},
    };
    const QByteArray text = renderPinNote(pin, QStringLiteral("Claude/Rust"), section, TranscriptMode::Readable);
    const qsizetype from = text.indexOf("[[Claude/Rust|the session]]");
    const qsizetype sectionAt = text.indexOf("## Pinned section");
    ASSERT_GT(from, 0);
    EXPECT_GT(sectionAt, from);
    EXPECT_GT(text.indexOf("### You\n\nWhy two &mut?"), sectionAt);
    EXPECT_TRUE(text.contains("### Claude\n\n```rust\nlet a = &mut x;\n```\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Why \\[\\[borrows]] fail."));
    // The key of a pin note is "pin:" followed by its pin id.
    EXPECT_EQ(noteKeyOf(parseNoteHead(text)), QStringLiteral("pin:p1"));
}
