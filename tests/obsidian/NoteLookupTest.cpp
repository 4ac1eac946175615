/*
 * Tests findNote, which searches a vault folder's Markdown notes for one whose front matter is
 * marked managed and carries the asked kind and id. It returns that note's path relative to the
 * vault, without the extension, or nullopt. Each test writes files into a TempHome and then
 * queries by kind and id.
 */
#include "obsidian/NoteLookup.h"
#include "obsidian/NoteFrontMatter.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace mimora;
using mimora::test::TempHome;

namespace {

// Front matter as the export writes it: quoted ids, the app, times and the title.
QByteArray sessionNote(const QString& id, const QByteArray& before = {}) {
    return "---\n" + before + "mimora_managed: true\ntype: session\nsession_id: \"" + id.toUtf8() +
           "\"\napp: \"Claude\"\ncreated: \"2026-12-01T10:00:00Z\"\ntitle: \"Plan\"\n---\n\n# Plan\n\nBody text.\n";
}

// A pin note carries its own pin_id and also its session's session_id, so a pin lookup must match
// pin_id only, as the s-1 query below shows.
QByteArray pinNote(const QString& pinId, const QString& sessionId) {
    return "---\nmimora_managed: true\ntype: pin\npin_id: \"" + pinId.toUtf8() + "\"\nsession_id: \"" +
           sessionId.toUtf8() + "\"\n---\n\n# Pin\n";
}

} // namespace

TEST(NoteLookup, FindsSessionAndPinNotesInFoldersWithSpacesAndNonAscii) {
    TempHome home;
    const QString vault = "Documents/My Vault ünïcode";
    home.write(vault + "/index.md", "---\nmimora_managed: true\ntype: index\n---\n");
    // This note also claims s-1, but it lies under the hidden .obsidian folder, so it is never the
    // one found.
    home.write(vault + "/.obsidian/workspace.md", sessionNote("s-1"));
    home.write(vault + "/Claude/Other.md", sessionNote("s-10"));
    home.write(vault + "/Claude/Plan – 日本語.md", sessionNote("s-1"));
    home.write(vault + "/Pins/Pinned plan.md", pinNote("p-1", "s-1"));

    const QString root = home.path() + "/" + vault;
    // s-1 is a prefix of s-10, yet Other.md is not returned, so ids are compared whole.
    EXPECT_EQ(findNote(root, NoteKind::session, "s-1"), QString("Claude/Plan – 日本語"));
    EXPECT_EQ(findNote(root, NoteKind::pin, "p-1"), QString("Pins/Pinned plan"));
    EXPECT_EQ(findNote(root, NoteKind::session, "s-10"), QString("Claude/Other"));
    EXPECT_EQ(findNote(root, NoteKind::session, "s-2"), std::nullopt);
    EXPECT_EQ(findNote(root, NoteKind::pin, "s-1"), std::nullopt);
    // A root that does not exist, or an empty root path, gives nullopt.
    EXPECT_EQ(findNote(root + "/missing", NoteKind::session, "s-1"), std::nullopt);
    EXPECT_EQ(findNote(QString(), NoteKind::session, "s-1"), std::nullopt);
}

TEST(NoteLookup, OnlyTheFirstBytesOfMarkdownFilesCountAndHiddenOnesNever) {
    TempHome home;
    // The marks just inside the head, with a character cut at its end: found.
    QByteArray padding = "note: \"";
    // Each ä is two UTF-8 bytes, so the padding ends near kNoteHeadBytes - 200 and the session
    // lines stay inside the head.
    while (padding.size() < kNoteHeadBytes - 200)
        padding += "ä";
    padding += "\"\n";
    QByteArray inside = sessionNote("in", padding);
    ASSERT_LT(inside.indexOf("type: session"), kNoteHeadBytes);
    // Parity makes the remaining distance odd, so the two-byte run that follows puts a character's
    // first byte exactly at kNoteHeadBytes - 1.
    if ((kNoteHeadBytes - inside.size()) % 2 == 0)
        inside += 'x';
    for (int i = 0; i < 200; ++i)
        inside += "ä"; // byte kNoteHeadBytes - 1 starts a character the head cuts
    home.write("v/inside.md", inside);
    // The managed mark just past the head: not the export's note.
    QByteArray past = "---\n" + QByteArray(kNoteHeadBytes, 'x') + "\nmimora_managed: true\nsession_id: past\n---\n";
    home.write("v/past.md", past);
    // The upper-case .MD extension still counts, while .txt does not.
    home.write("v/upper.MD", sessionNote("upper"));
    home.write("v/text.txt", sessionNote("txt"));
    home.write("v/.hidden.md", sessionNote("hidden"));
    home.write("v/.trash/old.md", sessionNote("trash"));
    home.write("v/empty.md", "");
    // Neither an empty file nor one with stray bytes before an unclosed fence stops the search or
    // matches.
    home.write("v/broken.md", "\xff\xfe---\nmimora_managed: true\nsession_id: broken\n");

    const QString root = home.path() + "/v";
    EXPECT_EQ(findNote(root, NoteKind::session, "in"), QString("inside"));
    EXPECT_EQ(findNote(root, NoteKind::session, "upper"), QString("upper"));
    for (const char* id : {"past", "txt", "hidden", "trash", "broken"})
        EXPECT_EQ(findNote(root, NoteKind::session, id), std::nullopt) << id;
}
