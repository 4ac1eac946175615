/*
 * Tests the export to an Obsidian vault through both the in-process call and the helper's command
 * line. SetUp writes a sample history with three visible sessions, two pins and one hidden session
 * into the store, into a vault path with a blank and a non-ASCII letter. notes() and pathsOf()
 * find notes by the key in their front matter, not by their file name. snapshot() records each
 * file's inode and mtime, so that an unchanged FileId proves a file was neither replaced nor
 * rewritten. expectCounts checks the written, unchanged and removed counts of a report and fails
 * on any problem it lists.
 */
#include "HelperHome.h"
#include "HelperProcess.h"
#include "common/IsoTime.h"
#include "export/ExportManifest.h"
#include "export/NoteHead.h"
#include "export/VaultWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mimora;
using namespace mimora::test;

namespace {

// A rename over a file gives a new inode, and a rewrite in place gives a new mtime, so equal
// FileIds mean the file was left alone.
struct FileId {
    ino_t inode = 0;
    qint64 mtimeNs = 0;
    bool operator==(const FileId&) const = default;
};

class VaultExport : public ::testing::Test {
protected:
    // The path is built before SetUp returns, so every test writes into a vault whose path needs
    // UTF-8 encoding.
    void SetUp() override {
        // A vault path as people have them: blanks and letters beyond ASCII.
        vault = h.home.path() + QStringLiteral("/Documents/Mimora Wiki é");
        ASSERT_TRUE(QDir().mkpath(vault));
        helper::Store store = h.openStore();
        history.writeTo(store);
        // c2 and g1 get their user messages here; the first words of those messages become their
        // note names.
        store.addMessage({QStringLiteral("c2"), 1, QStringLiteral("user"),
                          QStringLiteral("Sketch a garden plan\nwith roses"), now - 10 * kDay});
        store.addMessage({QStringLiteral("c2"), 2, QStringLiteral("assistant"),
                          QStringLiteral("Here is one."), now - 10 * kDay + 60});
        store.addMessage({QStringLiteral("g1"), 1, QStringLiteral("user"),
                          QStringLiteral("Which tax forms do I need?"), now - 5 * kDay});
    }

    // Runs the export in-process on a fresh store handle and returns its counts, notices and
    // problems.
    helper::ExportReport exportNow() const {
        helper::Store store = h.openStore();
        return helper::exportToVault(store, vault);
    }

    QString path(const QString& rel) const { return vault + QLatin1Char('/') + rel; }

    // Every Markdown file the application would look at (hidden ones are skipped), with
    // what its head says.
    std::map<QString, helper::NoteHead> notes() const {
        // Uses no Hidden filter, so dot-named temporaries and bookkeeping are never counted as
        // notes.
        std::map<QString, helper::NoteHead> out;
        QDirIterator it(vault, {QStringLiteral("*.md")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            out[QDir(vault).relativeFilePath(file)] = helper::readNoteHead(file);
        }
        return out;
    }

    // More than one path for a key means a duplicate note; an empty list means the item has no
    // note.
    QStringList pathsOf(const QString& key) const {
        QStringList out;
        for (const auto& [rel, head] : notes())
            if (helper::noteKeyOf(head) == key)
                out << rel;
        return out;
    }

    // Every file of the vault but the export's own bookkeeping, by identity and time.
    std::map<QString, FileId> snapshot() const {
        std::map<QString, FileId> out;
        QDirIterator it(vault, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString rel = QDir(vault).relativeFilePath(file);
            if (rel.startsWith(QLatin1String(".mimora/")))
                continue;
            struct stat st {};
            ::stat(QFile::encodeName(file).constData(), &st);
            // Nanoseconds are sec * 10^9 + nsec, e.g. 5 s and 7 ns gives 5000000007, so two writes
            // within one second still differ.
            out[rel] = {st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
        }
        return out;
    }

    static void expectCounts(const helper::ExportReport& r, int written, int unchanged,
                             int removed) {
        EXPECT_EQ(r.written, written);
        EXPECT_EQ(r.unchanged, unchanged);
        EXPECT_EQ(r.removed, removed);
        EXPECT_TRUE(r.problems.isEmpty()) << r.problems.join(QLatin1Char('\n')).toStdString();
    }

    HelperHome h;
    // now is read once, so the sample history and the added messages share one reference time.
    qint64 now = helper::nowSeconds();
    SampleHistory history = SampleHistory::make(now);
    QString vault;
};

} // namespace

TEST_F(VaultExport, WritesANotePerSessionAndPinThatTheApplicationFinds) {
    const HelperRun run =
        runHelper(h.home.path(), {QStringLiteral("export"), QStringLiteral("obsidian"), vault});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // Six notes: three sessions, two pins and the index.
    EXPECT_TRUE(run.output.endsWith("6 notes written, 0 unchanged, 0 removed\n"))
        << run.output.toStdString();

    // x1 is hidden; c2 and g1 have placeholder titles and are named after the user's words.
    const std::map<QString, QString> expected = {
        {QStringLiteral("Claude/Borrowing, explained.md"), QStringLiteral("session:c1")},
        {QStringLiteral("Claude/Sketch a garden plan.md"), QStringLiteral("session:c2")},
        {QStringLiteral("ChatGPT/Which tax forms do I need.md"), QStringLiteral("session:g1")},
        {QStringLiteral("Claude/Pins/Borrow checker rules.md"), QStringLiteral("pin:p1")},
        {QStringLiteral("ChatGPT/Pins/Tax forms.md"), QStringLiteral("pin:p2")},
        {QStringLiteral("index.md"), QStringLiteral("index")},
    };
    std::map<QString, QString> found;
    for (const auto& [rel, head] : notes())
        found[rel] = helper::noteKeyOf(head);
    EXPECT_EQ(found, expected);

    const QByteArray c1 =
        h.home.read(QStringLiteral("Documents/Mimora Wiki é/Claude/Borrowing, explained.md"));
    // The managed mark leads the front matter; it is what lets a later run recognise the note as
    // its own.
    EXPECT_TRUE(c1.startsWith("---\nmimora_managed: true\ntype: session\nsession_id: \"c1\"\n"));
    const QByteArray index = h.home.read(QStringLiteral("Documents/Mimora Wiki é/index.md"));
    // A wiki link names the target path without .md, and the alias after the bar keeps the pin's
    // title, quotes included.
    EXPECT_TRUE(index.contains("[[Claude/Pins/Borrow checker rules|Borrow \"checker\" rules]]"));
    EXPECT_FALSE(index.contains("Refactor the parser")); // hidden

    // Until a local chat model exists nothing is improved, and the count stays honest:
    // the two made-up titles of notes in the vault.
    const auto before = snapshot();
    const HelperRun improve = runHelper(h.home.path(), {QStringLiteral("improve-titles"), vault});
    EXPECT_EQ(improve.exitCode, 0);
    EXPECT_TRUE(improve.output.contains("2 note titles wait")) << improve.output.toStdString();
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(runHelper(h.home.path(),
                        {QStringLiteral("ui"), QStringLiteral("obsidian-title-upgrade-count")})
                  .output,
              "2\n");
}

// A second run over the same store must touch no file, shown by identical FileIds, not only by the
// counts.
TEST_F(VaultExport, ARunOverAnUnchangedStoreWritesNothing) {
    expectCounts(exportNow(), 6, 0, 0);
    const auto first = snapshot();
    expectCounts(exportNow(), 0, 6, 0);
    EXPECT_EQ(snapshot(), first);

    // Without its manifest the export recognises its notes by their front matter.
    ASSERT_TRUE(QFile::remove(helper::manifestPathOf(vault)));
    // With the manifest deleted, the same six notes still count as unchanged and keep their
    // FileIds.
    expectCounts(exportNow(), 0, 6, 0);
    EXPECT_EQ(snapshot(), first);

    // The command line says the same.
    const HelperRun run =
        runHelper(h.home.path(), {QStringLiteral("export"), QStringLiteral("obsidian"), vault});
    EXPECT_EQ(run.output, "0 notes written, 6 unchanged, 0 removed\n");
    EXPECT_EQ(snapshot(), first);
}

// The user's Plans.md has no front matter, so it blocks the name without being managed. The user's
// index.md keeps the export from writing its own index.
TEST_F(VaultExport, SameTitlesNeverCollideAndUsersOwnNotesAreNeverTouched) {
    const QByteArray mine = "# Plans\nmy own note, no front matter\n";
    const QString minePath =
        h.home.write(QStringLiteral("Documents/Mimora Wiki é/Claude/Plans.md"), mine);
    const QByteArray myIndex = "---\ntitle: my vault\n---\n";
    h.home.write(QStringLiteral("Documents/Mimora Wiki é/index.md"), myIndex);
    const auto userFiles = snapshot();
    {
        helper::Store store = h.openStore();
        for (const char* id : {"a", "b"})
            store.putSession({QLatin1String(id), QStringLiteral("claude"), QStringLiteral("Plans"),
                              now - 100 + id[0], now, 0});
        store.putSession({QStringLiteral("c"), QStringLiteral("claude"), QStringLiteral("PLANS"),
                          now - 50, now, 0});
    }
    const helper::ExportReport r = exportNow();
    EXPECT_EQ(r.notices.size(), 1); // the index was not written over the user's
    // 8 = the 5 original session and pin notes plus 3 new sessions; the index is skipped, which is
    // the one notice.
    expectCounts(r, 8, 0, 0);
    EXPECT_EQ(h.home.read(QStringLiteral("Documents/Mimora Wiki é/Claude/Plans.md")), mine);
    EXPECT_EQ(h.home.read(QStringLiteral("Documents/Mimora Wiki é/index.md")), myIndex);
    for (const auto& [rel, id] : userFiles)
        EXPECT_EQ(snapshot().at(rel), id) << rel.toStdString();

    QStringList names;
    for (const char* key : {"session:a", "session:b", "session:c"}) {
        const QStringList paths = pathsOf(QLatin1String(key));
        ASSERT_EQ(paths.size(), 1) << key;
        EXPECT_TRUE(paths[0].startsWith(QLatin1String("Claude/Plans (")) ||
                    paths[0].startsWith(QLatin1String("Claude/PLANS (")))
            << paths[0].toStdString();
        // Names are case-folded before duplicates are removed, so "Plans (…)" and "PLANS (…)"
        // could not pass as distinct on a case-insensitive file system.
        names << paths[0].toCaseFolded();
    }
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 3);

    // Once the user's note is gone, the names already given out stay as they are.
    const auto before = snapshot();
    ASSERT_TRUE(QFile::remove(minePath));
    expectCounts(exportNow(), 0, 8, 0);
    auto after = snapshot();
    for (const auto& [rel, id] : after)
        EXPECT_EQ(before.at(rel), id) << rel.toStdString();
}

TEST_F(VaultExport, ATitleChangeRenamesTheNoteAndLeavesTheOthersAlone) {
    expectCounts(exportNow(), 6, 0, 0);
    const auto before = snapshot();
    {
        helper::Store store = h.openStore();
        helper::OverrideRecord o = history.overrides[0];
        o.customTitle = QStringLiteral("Lifetimes: the short version");
        store.putOverride(o);
    }
    // The session's note, its pin's note (it links to it) and the index change.
    expectCounts(exportNow(), 3, 3, 0);
    // The colon is dropped from the file name, and the old file is removed rather than left beside
    // the new one.
    EXPECT_EQ(pathsOf(QStringLiteral("session:c1")),
              QStringList{QStringLiteral("Claude/Lifetimes the short version.md")});
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Claude/Borrowing, explained.md"))));
    const auto after = snapshot();
    for (const char* rel : {"Claude/Sketch a garden plan.md",
                            "ChatGPT/Which tax forms do I need.md", "ChatGPT/Pins/Tax forms.md"})
        EXPECT_EQ(after.at(QLatin1String(rel)), before.at(QLatin1String(rel))) << rel;
    EXPECT_TRUE(
        h.home.read(QStringLiteral("Documents/Mimora Wiki é/Claude/Pins/Borrow checker rules.md"))
            .contains("[[Claude/Lifetimes the short version|the session]]"));
}

TEST_F(VaultExport, HidingRemovesTheNotesAndShowingBringsThemBack) {
    expectCounts(exportNow(), 6, 0, 0);
    const QStringList c1 = pathsOf(QStringLiteral("session:c1"));
    h.openStore().setHiddenFromObsidian(QStringLiteral("c1"), true, QStringLiteral("t"));
    // Written is the index; unchanged are c2, g1 and p2; removed are c1's note and p1's.
    expectCounts(exportNow(), 1, 3, 2); // the session's note and its pin's go; index rewritten
    EXPECT_TRUE(pathsOf(QStringLiteral("session:c1")).isEmpty());
    EXPECT_TRUE(pathsOf(QStringLiteral("pin:p1")).isEmpty());

    h.openStore().setHiddenFromObsidian(QStringLiteral("c1"), false, QStringLiteral("t"));
    // c1 returns under the very path it had before it was hidden.
    expectCounts(exportNow(), 3, 3, 0);
    EXPECT_EQ(pathsOf(QStringLiteral("session:c1")), c1);

    // Pinned only: the unpinned session c2 leaves the vault.
    h.openStore().setSetting(helper::kExportModeKey, QStringLiteral("pinned_only"));
    // Pinned only: the index is written, c1, g1, p1 and p2 stay, and c2 is removed.
    expectCounts(exportNow(), 1, 4, 1);
    EXPECT_TRUE(pathsOf(QStringLiteral("session:c2")).isEmpty());
}

TEST_F(VaultExport, ANoteTheUserTookOverIsLeftAlone) {
    expectCounts(exportNow(), 6, 0, 0);
    const QString rel = QStringLiteral("Documents/Mimora Wiki é/Claude/Sketch a garden plan.md");
    // One note edited but still managed: rewritten. One with its mark removed: the user's.
    QByteArray edited =
        h.home.read(QStringLiteral("Documents/Mimora Wiki é/ChatGPT/Which tax forms do I need.md"));
    h.home.write(QStringLiteral("Documents/Mimora Wiki é/ChatGPT/Which tax forms do I need.md"),
                 edited + "my scribbles\n");
    QByteArray adopted = h.home.read(rel);
    adopted.replace("mimora_managed: true\n", "");
    h.home.write(rel, adopted);

    const helper::ExportReport r = exportNow();
    expectCounts(r, 3, 3, 0); // the edited note, c2's new note, the index
    EXPECT_EQ(h.home.read(rel), adopted);
    EXPECT_EQ(
        h.home.read(QStringLiteral("Documents/Mimora Wiki é/ChatGPT/Which tax forms do I need.md")),
        edited);
    const QStringList c2 = pathsOf(QStringLiteral("session:c2"));
    ASSERT_EQ(c2.size(), 1);
    EXPECT_TRUE(c2[0].startsWith(QLatin1String("Claude/Sketch a garden plan (")));
}

TEST_F(VaultExport, RefusesAMissingVaultAndASecondExportAtOnce) {
    const HelperRun missing = runHelper(
        h.home.path(), {QStringLiteral("export"), QStringLiteral("obsidian"), vault + "/nope"});
    // Exit code 1 for a vault that does not exist, without creating it; exit code 2 when the vault
    // argument is missing.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(QFile::exists(vault + "/nope"));
    EXPECT_EQ(
        runHelper(h.home.path(), {QStringLiteral("export"), QStringLiteral("obsidian")}).exitCode,
        2);

    // While one export holds the vault, a second one leaves it alone.
    expectCounts(exportNow(), 6, 0, 0);
    // The lock file is opened without O_CREAT, so it must exist from the earlier export. Holding
    // LOCK_EX on it stands for a running export.
    const int fd = ::open(QFile::encodeName(helper::manifestFolderOf(vault) + "/export.lock"),
                          O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const auto before = snapshot();
    const HelperRun busy =
        runHelper(h.home.path(), {QStringLiteral("export"), QStringLiteral("obsidian"), vault});
    ::close(fd);
    EXPECT_EQ(busy.exitCode, 1);
    EXPECT_TRUE(busy.output.contains("another export")) << busy.output.toStdString();
    // The refused run must leave every file alone.
    EXPECT_EQ(snapshot(), before);
}

TEST_F(VaultExport, IdsWithQuotesTabsAndLineBreaksSurviveTheBookkeeping) {
    // The id carries a tab, quotes, a line break and a backslash. It must come back intact from
    // the manifest and, once the manifest is deleted, from the front matter alone.
    const QString odd = QStringLiteral("odd\tid \"x\"\nline\\2");
    h.openStore().putSession(
        {odd, QStringLiteral("gemini"), QStringLiteral("Odd one"), now, now, 0});
    // 7 notes: the usual 6 plus the Gemini session.
    expectCounts(exportNow(), 7, 0, 0);
    EXPECT_EQ(pathsOf(QStringLiteral("session:") + odd),
              QStringList{QStringLiteral("Gemini/Odd one.md")});
    expectCounts(exportNow(), 0, 7, 0);
    ASSERT_TRUE(QFile::remove(helper::manifestPathOf(vault)));
    expectCounts(exportNow(), 0, 7, 0);
}

TEST_F(VaultExport, HostileTextsAreWrittenOnceAsTextAndThenLeftAlone) {
    {
        helper::Store store = h.openStore();
        // The title mixes a file name, an emoji, a tag, a wiki link and a terminal escape
        // sequence.
        store.putSession({QStringLiteral("h1"), QStringLiteral("claude"),
                          QStringLiteral("aux.md 😊 #plan [[x]]\x1b[0m"), now - kDay, now - kDay, 0});
        store.addMessage({QStringLiteral("h1"), 1, QStringLiteral("user"),
                          QString::fromUtf8("look: [[Secret]] #tag\0\x1b[1m bold", 31), now - kDay});
        store.addMessage({QStringLiteral("h1"), 2, QStringLiteral("assistant"),
                          QStringLiteral("## Answer\n```\n#keep [[this]]\n```"), now - kDay + 5});
        helper::PinRecord pin;
        pin.pinId = QStringLiteral("p3");
        pin.sessionId = QStringLiteral("h1");
        pin.source = QStringLiteral("claude");
        pin.title = QStringLiteral("Pinned 😊");
        pin.createdAt = QStringLiteral("2026-11-06T10:00:00Z");
        pin.scope = QStringLiteral("section");
        // Anchoring to capture id 2 limits the pin to the assistant's message.
        pin.anchorStartCaptureId = QStringLiteral("2");
        pin.anchorEndCaptureId = QStringLiteral("2");
        store.putPin(pin);
    }
    // 8 notes: the usual 6 plus h1 and its pin p3.
    expectCounts(exportNow(), 8, 0, 0);
    // Windows reads "aux" before the first dot: the name says more than the device.
    EXPECT_EQ(pathsOf(QStringLiteral("session:h1")), QStringList{"Claude/aux note.md 😊 plan x 0m.md"});
    const QByteArray note = h.home.read(QStringLiteral("Documents/Mimora Wiki é/Claude/aux note.md 😊 plan x 0m.md"));
    // The title property is no link either: a word joiner parts the brackets.
    EXPECT_TRUE(note.contains("title: \"aux.md 😊 #plan [\u2060[x]\u2060][0m\"\n")) << note.toStdString();
    // Outside code, brackets and hashes are escaped so they link and tag nothing, and the NUL and
    // ESC bytes vanish.
    EXPECT_TRUE(note.contains("look: \\[\\[Secret]] \\#tag[1m bold")) << note.toStdString();
    // A heading inside a message is pushed down to level five, while code fence contents stay
    // verbatim.
    EXPECT_TRUE(note.contains("##### Answer\n```\n#keep [[this]]\n```\n"));
    EXPECT_FALSE(note.contains('\0'));
    EXPECT_FALSE(note.contains('\x1b'));

    // The pin's note holds the one message it anchors.
    const QByteArray pinNote = h.home.read(QStringLiteral("Documents/Mimora Wiki é/Claude/Pins/Pinned 😊.md"));
    EXPECT_TRUE(pinNote.contains("## Pinned section\n\n### Claude")) << pinNote.toStdString();
    EXPECT_TRUE(pinNote.contains("```\n#keep [[this]]\n```"));
    EXPECT_FALSE(pinNote.contains("Secret"));
    // A pin without anchors holds its whole session.
    EXPECT_TRUE(h.home.read(QStringLiteral("Documents/Mimora Wiki é/ChatGPT/Pins/Tax forms.md"))
                    .contains("Which tax forms do I need?"));

    const auto first = snapshot();
    // A second run leaves even these notes untouched.
    expectCounts(exportNow(), 0, 8, 0);
    EXPECT_EQ(snapshot(), first);
}
