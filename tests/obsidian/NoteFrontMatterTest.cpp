/*
 * Tests spotting notes that this export wrote by their front matter, and cutting bytes to their
 * longest valid UTF-8 prefix. isSessionNoteFor and isPinNoteFor need "---" at the very first byte
 * and mimora_managed: true. They then check the type and compare the id exactly, accepting double
 * or single quotes and a trailing carriage return. validUtf8Prefix stops before the first cut-off
 * or malformed sequence.
 */
#include "obsidian/NoteFrontMatter.h"

#include <QByteArray>

#include <gtest/gtest.h>

using namespace mimora;

namespace {

QByteArray sessionNote(const QByteArray& idLine) {
    // Builds a managed session note with the given id line placed between the type and title
    // lines.
    return "---\nmimora_managed: true\ntype: session\n" + idLine + "\ntitle: \"Plan\"\n---\n\n# Plan\n";
}

} // namespace

TEST(NoteFrontMatter, SessionNotesByEveryIdForm) {
    struct Case {
        QByteArray text;
        bool found;
    };
    // Quoted ids and a trailing carriage return match, but an id that only starts with the wanted
    // one does not.
    const std::vector<Case> cases = {
        {sessionNote("session_id: abc-1"), true},
        {sessionNote("session_id: \"abc-1\""), true},
        {sessionNote("session_id: 'abc-1'"), true},
        {sessionNote("session_id: abc-1\r"), true},
        // Another session whose id merely starts with the same text.
        {sessionNote("session_id: abc-12"), false},
        {sessionNote("session_id: \"abc-12\""), false},
        // The export's own mark is needed, at the very start.
        {"---\ntype: session\nsession_id: abc-1\n---\n", false},
        {"\n---\nmimora_managed: true\nsession_id: abc-1\n---\n", false},
        {"mimora_managed: true\nsession_id: abc-1\n", false},
        // A pin note names its session too, but is no session note.
        {"---\nmimora_managed: true\ntype: pin\npin_id: p1\nsession_id: abc-1\n---\n", false},
        {"---\nmimora_managed: true\ntype: \"pin\"\nsession_id: abc-1\n---\n", false},
        {"---\nmimora_managed: true\ntype: 'pin'\nsession_id: abc-1\n---\n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSessionNoteFor(c.text, "abc-1"), c.found) << c.text.toStdString();
    // An empty id in the note does not match an empty wanted id.
    EXPECT_FALSE(isSessionNoteFor(sessionNote("session_id: "), ""));
}

TEST(NoteFrontMatter, PinNotesNeedAPinMarkAndTheirId) {
    const QByteArray pin = "---\nmimora_managed: true\ntype: pin\npin_id: \"p 7\"\nsession_id: \"s1\"\n---\n";
    EXPECT_TRUE(isPinNoteFor(pin, "p 7"));
    // Quoted ids may hold spaces, and "p", a mere prefix of "p 7", is rejected.
    EXPECT_FALSE(isPinNoteFor(pin, "p"));
    // The front matter matches even with no closing "---".
    EXPECT_TRUE(isPinNoteFor("---\nmimora_managed: true\ntype: 'pin'\npin_id: p7\n", "p7"));
    EXPECT_FALSE(isPinNoteFor("---\nmimora_managed: true\ntype: session\npin_id: p7\n", "p7"));
    EXPECT_FALSE(isPinNoteFor("---\ntype: pin\npin_id: p7\n", "p7"));
}

TEST(NoteFrontMatter, ValidPrefixKeepsWhatComesBeforeACutOrBrokenCharacter) {
    const QByteArray euro = "\xe2\x82\xac"; // three bytes
    const QByteArray text = "---\ntitle: " + euro + euro;
    // "---\ntitle: " is 11 bytes and the two euros add 6, 17 in all. Dropping one byte leaves the
    // second euro incomplete, so 14 bytes are kept.
    EXPECT_EQ(validUtf8Prefix(text).size(), text.size());
    EXPECT_EQ(validUtf8Prefix(text.left(text.size() - 1)).size(), text.size() - 3);
    // 0xff cannot start a sequence, and an overlong encoding or a surrogate is rejected at its
    // first byte. A complete four-byte sequence plus "!" keeps all 5 bytes.
    EXPECT_EQ(validUtf8Prefix(QByteArray("ab\xff" "cd")).size(), 2);
    EXPECT_EQ(validUtf8Prefix(QByteArray("ab\xc0\xaf")).size(), 2);        // overlong "/"
    EXPECT_EQ(validUtf8Prefix(QByteArray("ab\xed\xa0\x80")).size(), 2);    // a surrogate
    EXPECT_EQ(validUtf8Prefix(QByteArray("\xf0\x9f\x98\x80!")).size(), 5); // an emoji
}
