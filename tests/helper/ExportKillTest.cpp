/*
 * Kills the helper's Obsidian export with SIGKILL partway through and checks two rules: every
 * visible note left in the vault is byte-identical to the same path in a complete reference
 * export, and the next uninterrupted run turns the vault into exactly that reference. SetUp fills
 * the store with 800 sessions so that a run lasts long enough to be cut off. contentsOf takes a
 * path-to-bytes picture of a vault for comparison. The moment of the kill comes either from
 * polling how many notes the Claude folder holds or from a random delay.
 */
#include "HelperHome.h"
#include "HelperProcess.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sys/wait.h>
#include <thread>

using namespace mimora;
using namespace mimora::test;

namespace {

// A complete export holds one note per session plus one more file, so 801 files.
constexpr int kSessions = 800;

using Contents = std::map<QString, QByteArray>;

// Every file of a vault but the export's own bookkeeping folder, with its bytes.
Contents contentsOf(const QString& vault) {
    // Hidden files are included so a leftover temporary shows up, while .mimora/ is skipped so the
    // export's bookkeeping never makes two vaults differ.
    Contents out;
    QDirIterator it(vault, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString rel = QDir(vault).relativeFilePath(file);
        if (rel.startsWith(QLatin1String(".mimora/")))
            continue;
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        out[rel] = f.readAll();
    }
    return out;
}

// Counts only *.md files directly in the folder, not in subfolders such as Pins, and gives 0 while
// the folder does not exist yet.
int notesIn(const QString& folder) {
    return static_cast<int>(QDir(folder).entryList({QStringLiteral("*.md")}, QDir::Files).size());
}

class ExportKill : public ::testing::Test {
protected:
    // All 800 sessions and their 3200 messages go in under one transaction, committed at the end.
    void SetUp() override {
        helper::Store store = h.openStore();
        helper::Transaction t(store.db());
        for (int i = 0; i < kSessions; ++i) {
            const QString id = QStringLiteral("s%1").arg(i);
            // Every tenth title repeats, so that the run also hands out suffixed names.
            store.putSession({id, QStringLiteral("claude"),
                              QStringLiteral("Session about topic %1").arg(i % 10 ? i : 0),
                              1700000000 + i, 1700000000 + i * 2, 4});
            // Odd seq is the user, even seq is the assistant; each text is repeated 30 times to
            // give the notes some size.
            for (int seq = 1; seq <= 4; ++seq)
                store.db()
                    .query("INSERT INTO messages (session_id, seq, role, text, created_at)"
                           " VALUES (?1, ?2, ?3, ?4, ?5)")
                    .bind(1, id)
                    .bind(2, qint64{seq})
                    .bind(3, QString::fromLatin1(seq % 2 ? "user" : "assistant"))
                    .bind(4, QStringLiteral("Message %1 of %2. ").arg(seq).arg(id).repeated(30))
                    .bind(5, qint64{1700000000 + i + seq})
                    .run();
        }
        t.commit();
    }

    // Runs the export to its end and returns its exit code and output.
    HelperRun exportInto(const QString& vault) const {
        return runHelper(h.home.path(),
                         {QStringLiteral("export"), QStringLiteral("obsidian"), vault});
    }

    // Starts an export and kills it once `notes` notes are in the Claude folder (or once
    // it has ended by itself).
    void killExportAfter(const QString& vault, int notes) const {
        const pid_t pid = spawnProcess(
            helperExecutable(), {QStringLiteral("export"), QStringLiteral("obsidian"), vault},
            helperEnvironment(h.home.path()));
        int status = 0;
        // waitpid with WNOHANG returns 0 while the child still runs; polling every 200
        // microseconds keeps the kill close to the wanted note count.
        while (notesIn(vault + QStringLiteral("/Claude")) < notes &&
               ::waitpid(pid, &status, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ::kill(pid, SIGKILL);
        waitForExit(pid);
    }

    // Appending " (revised)" changes every title, so the next export must give every note a new
    // name.
    void retitleEverySession() const {
        h.openStore().db().exec("UPDATE sessions SET title = title || ' (revised)'");
    }

    HelperHome h;
};

} // namespace

// Kills at 1 note, at kSessions / 3 = 266 notes and at kSessions - 200 = 600 notes. Files other
// than .md are skipped when checking the partial vault.
TEST_F(ExportKill, AKilledExportLeavesOnlyWholeNotesAndTheNextRunCompletesTheVault) {
    const QString reference = h.home.path() + QStringLiteral("/reference");
    QDir().mkpath(reference);
    ASSERT_EQ(exportInto(reference).exitCode, 0);
    const Contents complete = contentsOf(reference);
    // 801 files: one per session plus one more.
    ASSERT_EQ(complete.size(), static_cast<size_t>(kSessions + 1));

    for (const int at : {1, kSessions / 3, kSessions - 200}) {
        const QString vault = h.home.path() + QStringLiteral("/vault-%1").arg(at);
        QDir().mkpath(vault);
        killExportAfter(vault, at);
        for (const auto& [rel, bytes] : contentsOf(vault)) {
            if (!rel.endsWith(QLatin1String(".md")))
                continue; // a hidden temporary of the write in flight
            const auto same = complete.find(rel);
            ASSERT_NE(same, complete.end()) << rel.toStdString();
            EXPECT_EQ(bytes, same->second) << "torn note " << rel.toStdString();
        }
        const HelperRun rerun = exportInto(vault);
        EXPECT_EQ(rerun.exitCode, 0) << rerun.output.toStdString();
        // Comparing whole maps also proves the rerun leaves no extra note and no suffixed
        // duplicate behind.
        EXPECT_EQ(contentsOf(vault), complete) << "killed after " << at;
    }
}

// Both vaults first hold the old names. The reference is then re-exported after the retitle,
// giving the new contents in after, while the vault is re-exported and killed partway through.
TEST_F(ExportKill, AKillDuringRenamesLeavesOldOrNewNotesAndNoDuplicatesAfterTheNextRun) {
    const QString reference = h.home.path() + QStringLiteral("/reference");
    const QString vault = h.home.path() + QStringLiteral("/vault");
    QDir().mkpath(reference);
    QDir().mkpath(vault);
    ASSERT_EQ(exportInto(reference).exitCode, 0);
    ASSERT_EQ(exportInto(vault).exitCode, 0);
    const Contents before = contentsOf(reference);
    retitleEverySession();
    ASSERT_EQ(exportInto(reference).exitCode, 0);
    const Contents after = contentsOf(reference);

    // Renamed notes appear beside the old ones until each old one is removed; kill when
    // about half have their new name.
    int status = 0;
    const pid_t pid = spawnProcess(helperExecutable(),
                                   {QStringLiteral("export"), QStringLiteral("obsidian"), vault},
                                   helperEnvironment(h.home.path()));
    // The loop stops at whichever comes first: 1200 notes in the Claude folder, 400 notes with a
    // revised name, or the export ending by itself.
    while (notesIn(vault + QStringLiteral("/Claude")) < kSessions + kSessions / 2 &&
           QDir(vault + QStringLiteral("/Claude"))
                   .entryList({QStringLiteral("*(revised)*.md")}, QDir::Files)
                   .size() < kSessions / 2 &&
           ::waitpid(pid, &status, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    ::kill(pid, SIGKILL);
    waitForExit(pid);

    for (const auto& [rel, bytes] : contentsOf(vault)) {
        if (!rel.endsWith(QLatin1String(".md")))
            continue;
        // A note counts as whole when its bytes match the same path either before or after the
        // retitle.
        const bool whole = (before.count(rel) && before.at(rel) == bytes) ||
                           (after.count(rel) && after.at(rel) == bytes);
        EXPECT_TRUE(whole) << "torn note " << rel.toStdString();
    }
    ASSERT_EQ(exportInto(vault).exitCode, 0);
    // After the rerun no old name is left beside its new one.
    EXPECT_EQ(contentsOf(vault), after);
}

// Killed at random moments over the whole run (also before the first note and while the
// export's own records are written): only whole notes, no visible stray file, and the
// next run always completes the vault.
TEST_F(ExportKill, KilledAnywhereTheVaultHoldsOnlyWholeNotes) {
    // How long a full run takes bounds the random kill delays below.
    const QString reference = h.home.path() + QStringLiteral("/reference");
    QDir().mkpath(reference);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(exportInto(reference).exitCode, 0);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    const Contents complete = contentsOf(reference);

    // The fixed seed makes the same delays come back on every run of the test.
    std::mt19937 random(1213);
    std::uniform_int_distribution<long> delay(0, span.count());
    constexpr int kPoints = 16;
    int midway = 0;
    for (int point = 0; point < kPoints; ++point) {
        const QString vault = h.home.path() + QStringLiteral("/loop-%1").arg(point);
        QDir().mkpath(vault);
        const pid_t pid = spawnProcess(
            helperExecutable(), {QStringLiteral("export"), QStringLiteral("obsidian"), vault},
            helperEnvironment(h.home.path()));
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(pid, SIGKILL);
        // An exit status of 128 + SIGKILL marks a run that was really cut off rather than one that
        // had already finished. At least kPoints / 3 = 5 of 16 must be cut off, or the test has
        // not tested much.
        midway += waitForExit(pid) == 128 + SIGKILL;
        for (const auto& [rel, bytes] : contentsOf(vault)) {
            // Anything that is not a note must be dot-named, so that the vault's user never sees
            // it.
            if (!rel.endsWith(QLatin1String(".md"))) {
                EXPECT_TRUE(QFileInfo(rel).fileName().startsWith(QLatin1Char('.')))
                    << "visible stray file " << rel.toStdString();
                continue;
            }
            const auto same = complete.find(rel);
            ASSERT_NE(same, complete.end()) << rel.toStdString();
            EXPECT_EQ(bytes, same->second) << "torn note " << rel.toStdString();
        }
        // Only points 7 and 15 get a rerun; it checks that a vault killed at a random moment is
        // still completed exactly.
        if (point % 8 == 7) {
            ASSERT_EQ(exportInto(vault).exitCode, 0);
            EXPECT_EQ(contentsOf(vault), complete) << "kill point " << point;
        }
        // Each point starts from an empty vault folder, and removing it keeps disk use from
        // growing over 16 runs.
        QDir(vault).removeRecursively();
    }
    EXPECT_GE(midway, kPoints / 3);
}
