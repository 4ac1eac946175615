/*
 * Tests the helper's note naming and rendering against rules it does not control: how the
 * application finds its notes by substring, which names Windows treats as devices, and which
 * characters, byte lengths and normalization forms are allowed in file names. Local functions
 * restate those rules, and each test passes the helper's output through them as well as comparing
 * it with fixed expectations. Stems are checked for unsafe characters, cuts that stay within byte
 * limits and whole graphemes, and numbered suffixes. Rendered notes are checked so that quoted
 * conversation text never makes a note look like another session's or a pin. The remaining tests
 * cover readable transcript trimming and title fallbacks.
 */
#include "export/NoteNames.h"

#include "export/NoteHead.h"
#include "export/NoteRenderer.h"

#include <gtest/gtest.h>

using namespace mimora::helper;

namespace {

// The application's note finder, rule for rule: what it reads of a note is its first
// 2,048 bytes, searched for plain substrings.
bool appFindsSessionNote(const QByteArray& note, const QString& id) {
    // Only the first 2,048 bytes count, so a mark placed later in the note is never seen.
    const QByteArray head = note.left(2048);
    const QByteArray x = id.toUtf8();
    // A note must open with the front matter fence and carry the managed flag.
    if (!head.startsWith("---") || !head.contains("mimora_managed: true"))
        return false;
    // A pin type mark anywhere in the head rules out a session note, so quoted text containing it
    // must not reach the head verbatim.
    if (head.contains("type: pin") || head.contains("type: \"pin\"") ||
        head.contains("type: 'pin'"))
        return false;
    // The unquoted form needs a following line feed, so id "s" does not match "session_id: s-1";
    // the quoted forms end at the closing quote.
    return head.contains("session_id: " + x + '\n') || head.contains("session_id: \"" + x + '"') ||
           head.contains("session_id: '" + x + '\'');
}

bool appFindsPinNote(const QByteArray& note, const QString& id) {
    const QByteArray head = note.left(2048);
    const QByteArray x = id.toUtf8();
    // Narrower than the session finder: single-quoted type and id marks are not accepted here.
    return head.startsWith("---") && head.contains("mimora_managed: true") &&
           (head.contains("type: pin") || head.contains("type: \"pin\"")) &&
           (head.contains("pin_id: \"" + x + '"') || head.contains("pin_id: " + x + '\n'));
}

// Windows's reading of a name: the part before the first dot, blanks at its end dropped,
// is a device when it is one of these; the ports' superscript digits count as digits.
bool reservedOnWindows(const QString& name) {
    // The base ends at the first dot: "nul . tar.gz" gives "nul ", trimmed to "nul", a device.
    QString base = name.left(name.indexOf(QLatin1Char('.')) < 0 ? name.size() : name.indexOf(QLatin1Char('.')));
    while (base.endsWith(QLatin1Char(' ')))
        base.chop(1);
    // Upper-casing first makes "conout$" and "lpt1" match.
    base = base.toUpper();
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (base == QLatin1String(device))
            return true;
    for (const char* port : {"COM", "LPT"})
        for (const QChar digit : QStringLiteral("0123456789\u00b9\u00b2\u00b3"))
            if (base == QLatin1String(port) + digit)
                return true;
    return false;
}

bool safeEverywhere(const QString& stem) {
    // Characters forbidden on Windows, plus # ^ [ ] as used in the "[[wiki]] #tag ^block" case.
    for (const QChar c : QStringLiteral("/\\:*?\"<>|#^[]"))
        if (stem.contains(c))
            return false;
    // Rejects control characters such as tab and line feed.
    for (const QChar c : stem)
        if (c.unicode() < 0x20)
            return false;
    // Rejects an empty stem, a leading dot, a trailing dot or space, more than kMaxStemBytes bytes
    // and non-NFC text. It also appends ".md" so the device check sees the name as it will be
    // written.
    return !stem.isEmpty() && !stem.startsWith(QLatin1Char('.')) &&
           !stem.endsWith(QLatin1Char('.')) && !stem.endsWith(QLatin1Char(' ')) &&
           stem.toUtf8().size() <= kMaxStemBytes &&
           stem == stem.normalized(QString::NormalizationForm_C) &&
           !reservedOnWindows(stem + QStringLiteral(".md"));
}

} // namespace

TEST(NoteNames, StemsAreSafeOnEveryFileSystem) {
    const QString decomposed = QStringLiteral("Cafe\u0301 notes"); // e + combining acute
    // A device base gets " note" before its first dot, so "lpt1.txt" becomes "lpt1 note.txt".
    // "COM10", "Console.md" and "auxiliary.txt" are left alone because their bases are not
    // devices. A title with nothing usable becomes "Untitled".
    struct Case {
        QString title;
        QString stem;
    } cases[] = {
        {QStringLiteral("Rust lifetimes"), QStringLiteral("Rust lifetimes")},
        {QStringLiteral("a/b\\c:d*e?f\"g<h>i|j"), QStringLiteral("a b c d e f g h i j")},
        {QStringLiteral("[[wiki]] #tag ^block"), QStringLiteral("wiki tag block")},
        {QStringLiteral(".hidden plan"), QStringLiteral("hidden plan")},
        {QStringLiteral("ends with dots..."), QStringLiteral("ends with dots")},
        {QStringLiteral("  tabs\tand\nnewlines  "), QStringLiteral("tabs and newlines")},
        {QStringLiteral("..."), QStringLiteral("Untitled")},
        {QString(), QStringLiteral("Untitled")},
        {QStringLiteral("CON"), QStringLiteral("CON note")},
        {QStringLiteral("lpt1.txt"), QStringLiteral("lpt1 note.txt")},
        {QStringLiteral("aux.md"), QStringLiteral("aux note.md")},
        {QStringLiteral("LPT9.txt"), QStringLiteral("LPT9 note.txt")},
        {QStringLiteral("nul . tar.gz"), QStringLiteral("nul note . tar.gz")},
        {QStringLiteral("com\u00b9"), QStringLiteral("com\u00b9 note")},
        {QStringLiteral("COM0.log"), QStringLiteral("COM0 note.log")},
        {QStringLiteral("conout$"), QStringLiteral("conout$ note")},
        {QStringLiteral("COM10"), QStringLiteral("COM10")},
        {QStringLiteral("Console.md"), QStringLiteral("Console.md")},
        {QStringLiteral("auxiliary.txt"), QStringLiteral("auxiliary.txt")},
        {QStringLiteral("zero\u200bwidth"), QStringLiteral("zerowidth")},
        {decomposed, QStringLiteral("Caf\u00e9 notes")},
    };
    for (const Case& c : cases) {
        const QString stem = safeFileStem(c.title);
        EXPECT_EQ(stem, c.stem) << c.title.toStdString();
        // Each expected stem is also run through safeEverywhere, so an expectation that breaks the
        // rules fails too.
        EXPECT_TRUE(safeEverywhere(stem)) << stem.toStdString();
    }
}

TEST(NoteNames, LongTitlesAreCutWithinBytesAndBetweenCharacters) {
    // Three code points joined by two zero-width joiners: eight UTF-16 units in all.
    const QString family =
        QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one grapheme
    // Every title exceeds the limit: 300 é and 200 CJK characters are 600 UTF-8 bytes each.
    for (const QString& title :
         {QString(300, QChar(0x00e9)), family.repeated(40), QStringLiteral("word ").repeated(60),
          QString(200, QChar(0x4e2d))}) {
        const QString stem = safeFileStem(title);
        EXPECT_TRUE(safeEverywhere(stem)) << stem.toStdString();
        // The cut must land within 20 bytes of the limit, not far short of it.
        EXPECT_GT(stem.toUtf8().size(), kMaxStemBytes - 20);
        // A cut never leaves half a character or half an emoji sequence behind.
        EXPECT_TRUE(title.startsWith(stem));
        if (title.startsWith(family)) {
            // A length that is a multiple of eight units means only whole family sequences were
            // kept.
            EXPECT_EQ(stem.size() % family.size(), 0);
        }
    }
    // The 3 stands for ".md": a suffixed stem plus its extension must fit in 255 bytes.
    EXPECT_LE(disambiguatedStem(safeFileStem(QString(300, QChar(0x00e9))), QStringLiteral("k"), 9)
                      .toUtf8()
                      .size() +
                  3,
              255);
    // The limit holds with the suffix too, and a cut stays whole and safe.
    for (const QString& title : {QString(300, QChar(0x00e9)), family.repeated(40), QString(200, QChar(0x4e2d)),
                                 QStringLiteral("a").repeated(119) + QStringLiteral("..."),
                                 QStringLiteral("CON.") + QStringLiteral("x").repeated(200)}) {
        const QString stem = safeFileStem(title);
        // Suffixes up to the 50th attempt must keep within the byte limit and stay safe.
        for (int attempt = 1; attempt <= 50; ++attempt) {
            const QString suffixed = disambiguatedStem(stem, QStringLiteral("session:a"), attempt);
            EXPECT_LE(suffixed.toUtf8().size(), kMaxStemBytes) << suffixed.toStdString();
            EXPECT_TRUE(safeEverywhere(suffixed)) << suffixed.toStdString();
            // The text before the last " (" must be a prefix of the plain stem, so the suffix only
            // ever trims the stem's end.
            const QString kept = suffixed.left(suffixed.lastIndexOf(QLatin1String(" (")));
            EXPECT_TRUE(stem.startsWith(kept)) << suffixed.toStdString();
        }
    }
}

TEST(NoteNames, SuffixesAndNameKeys) {
    // The same key and attempt give the same suffix, while another key or attempt gives a
    // different one.
    const QString a = disambiguatedStem(QStringLiteral("Plans"), QStringLiteral("session:a"), 1);
    EXPECT_EQ(a, disambiguatedStem(QStringLiteral("Plans"), QStringLiteral("session:a"), 1));
    EXPECT_NE(a, disambiguatedStem(QStringLiteral("Plans"), QStringLiteral("session:b"), 1));
    EXPECT_NE(a, disambiguatedStem(QStringLiteral("Plans"), QStringLiteral("session:a"), 2));
    EXPECT_TRUE(a.startsWith(QLatin1String("Plans (")));
    // Names that differ only in case or Unicode normalization get the same key.
    EXPECT_EQ(nameKey(QStringLiteral("Plans.md")), nameKey(QStringLiteral("PLANS.md")));
    EXPECT_EQ(nameKey(QStringLiteral("Cafe\u0301.md")), nameKey(QStringLiteral("caf\u00e9.md")));
    EXPECT_EQ(appFolderName(QStringLiteral("chatgpt")), QStringLiteral("ChatGPT"));
    // A path-like source such as "../etc" maps to "Other", not to a folder of its own.
    EXPECT_EQ(appFolderName(QStringLiteral("../etc")), QStringLiteral("Other"));
}

TEST(NoteRenderer, TheApplicationFindsEveryNoteAndOnlyItsOwn) {
    SessionNote note;
    note.session = {QStringLiteral("s-1"),
                    QStringLiteral("claude"),
                    QStringLiteral("How to write type: pin"),
                    1700000000,
                    1700003600,
                    2};
    note.title = note.session.title;
    // Conversation text that quotes other notes' marks must not make this note a pin
    // note, nor the note of another session.
    note.messages = {
        {QStringLiteral("s-1"), 1, QStringLiteral("user"),
         QStringLiteral("My front matter says:\ntype: pin\nsession_id: s-2\npin_id: p9"),
         1700000000},
        {QStringLiteral("s-1"), 2, QStringLiteral("assistant"), QStringLiteral("Use quotes."),
         std::nullopt},
    };
    const QByteArray text = renderSessionNote(note);
    EXPECT_TRUE(appFindsSessionNote(text, QStringLiteral("s-1")));
    EXPECT_FALSE(appFindsSessionNote(text, QStringLiteral("s-2")));
    // "s" is a prefix of "s-1" and must not match.
    EXPECT_FALSE(appFindsSessionNote(text, QStringLiteral("s"))); // no prefix match
    EXPECT_FALSE(appFindsPinNote(text, QStringLiteral("p9")));
    // The title's "type: pin" is written with a no-break space (bytes C2 A0), so it reads the same
    // but no longer matches the finder's plain substring.
    EXPECT_TRUE(text.contains("How to write type:\xc2\xa0pin")); // reads the same

    const NoteHead head = parseNoteHead(text);
    EXPECT_TRUE(head.managed);
    EXPECT_EQ(noteKeyOf(head), QStringLiteral("session:s-1"));

    PinRecord pin;
    pin.pinId = QStringLiteral("p1");
    pin.sessionId = QStringLiteral("s-1");
    pin.source = QStringLiteral("claude");
    pin.title = QStringLiteral("Quote \"it\"");
    pin.tags = {QStringLiteral("yaml")};
    const QByteArray pinText = renderPinNote(pin, QStringLiteral("Claude/How to write type pin"));
    EXPECT_TRUE(appFindsPinNote(pinText, QStringLiteral("p1")));
    EXPECT_FALSE(appFindsSessionNote(pinText, QStringLiteral("s-1")));
    EXPECT_EQ(noteKeyOf(parseNoteHead(pinText)), QStringLiteral("pin:p1"));
    // Quotes inside the title are escaped with backslashes within a double-quoted value.
    EXPECT_TRUE(pinText.contains("title: \"Quote \\\"it\\\"\""));

    // Nor does the index, whatever the titles it lists.
    const QByteArray index =
        renderIndexNote({{QStringLiteral("Claude/x"), QStringLiteral("session_id: \"s-1\""),
                          QStringLiteral("Claude"), 0}},
                        {});
    // The index lists a title that is literally a session id mark, and the finder still must not
    // match it.
    EXPECT_FALSE(appFindsSessionNote(index, QStringLiteral("s-1")));
    EXPECT_EQ(noteKeyOf(parseNoteHead(index)), QStringLiteral("index"));

    // Another writer's quoting styles, and files that are not ours.
    EXPECT_EQ(noteKeyOf(parseNoteHead("---\nmimora_managed: true\nsession_id: 'a'\n---\n")),
              QStringLiteral("session:a"));
    // Without the managed flag, or without the opening fence, a note has no key.
    EXPECT_EQ(noteKeyOf(parseNoteHead("---\nsession_id: a\n---\n")), QString());
    EXPECT_EQ(noteKeyOf(parseNoteHead("# notes\nmimora_managed: true\nsession_id: a\n")),
              QString());
}

TEST(NoteRenderer, ReadableNotesKeepTheBeginningAndTheLatestTurns) {
    SessionNote note;
    note.session = {
        QStringLiteral("s"), QStringLiteral("chatgpt"), QStringLiteral("Long"), 0, 0, 20};
    note.title = QStringLiteral("Long");
    // Twenty turns alternating user and assistant, each about 3,000 characters long.
    for (int i = 1; i <= 20; ++i)
        note.messages.push_back(
            {QStringLiteral("s"), i, QString::fromLatin1(i % 2 ? "user" : "assistant"),
             QStringLiteral("turn %1 ").arg(i) + QString(3000, QLatin1Char('x')), std::nullopt});
    note.mode = TranscriptMode::Readable;
    const QByteArray readable = renderSessionNote(note);
    note.mode = TranscriptMode::Full;
    const QByteArray full = renderSessionNote(note);
    for (int i = 1; i <= 20; ++i) {
        const QByteArray turn = "turn " + QByteArray::number(i) + ' ';
        EXPECT_TRUE(full.contains(turn)) << i;
        // Readable mode keeps turns 1 to 3 and 18 to 20; 20 minus 6 leaves the 14 counted in the
        // note.
        EXPECT_EQ(readable.contains(turn), i <= 3 || i > 17) << i;
    }
    EXPECT_TRUE(readable.contains("14 messages in between"));
    EXPECT_TRUE(full.contains(QByteArray(3000, 'x')));
    // Readable mode also shortens each kept message to fewer than kReadableMessageChars
    // characters, while Full keeps all 3,000.
    EXPECT_FALSE(readable.contains(QByteArray(kReadableMessageChars, 'x')));
}

TEST(NoteRenderer, TitlesFallBackFromOverrideToSessionToFirstWords) {
    SessionRecord s{QStringLiteral("s"),
                    QStringLiteral("gemini"),
                    QStringLiteral("New chat"),
                    1700000000,
                    1700000000,
                    1};
    EXPECT_EQ(noteTitle(s, QStringLiteral("Mine"), QStringLiteral("hello")),
              QStringLiteral("Mine"));
    // A blank override and the session title "New chat" are both passed over; the first non-blank
    // line, trimmed, becomes the title.
    EXPECT_EQ(noteTitle(s, QStringLiteral("  "), QStringLiteral("\n  plan a trip \nto Rome")),
              QStringLiteral("plan a trip"));
    // With nothing else available, the capitalized source and start time are used; 1700000000 is
    // 2023-11-14 22:13 in UTC.
    EXPECT_EQ(noteTitle(s, std::nullopt, QString()),
              QStringLiteral("Gemini session 2023-11-14 22:13"));
    s.title = QStringLiteral("Trip");
    EXPECT_EQ(noteTitle(s, std::nullopt, QStringLiteral("ignored")), QStringLiteral("Trip"));
    s.title = QString();
    // A title taken from overlong first words is cut and ends in an ellipsis.
    EXPECT_TRUE(noteTitle(s, std::nullopt, QString(200, QLatin1Char('w'))).endsWith(u'…'));
}
