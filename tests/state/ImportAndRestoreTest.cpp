/*
 * Tests the import queue and the backup restore flow against fake back-ends. Imports run one at a
 * time in the order asked, and a source already queued is not added again. The back-end's counts
 * become each source's status, and the history flag and a count refresh follow only from
 * conversations actually added. Restore reads the list, lets the user choose and confirm through
 * recorded dialogs, runs restore-backup --json and reports the outcome.
 */
#include "state/MimoraManager.h"
#include "state/SettingsKeys.h"
#include "support/FakeTool.h"
#include "support/ManagerEnv.h"

#include <gtest/gtest.h>

using namespace mimora;
using namespace mimora::test;
using Kind = ImportStatus::Kind;

namespace {

// A back-end whose import prints what the test asks for and records every call.
const char* kImportBackend = R"(case "$1" in
    import) case "$2" in
        chatgpt) printf 'Conversations imported: 3\n' ;;
        claude) printf 'Conversations imported: 0\nSkipped (duplicates): 4\n' ;;
        *) printf 'error: nothing to read\n' ;;
    esac ;;
esac)";

} // namespace

TEST(ImportQueue, RunsOneAtATimeInOrder) {
    ManagerEnv env;
    FakeTool backend(env.profile.helperExecutable, kImportBackend);
    MimoraManager m(env.services());
    env.dispatcher.drain();

    m.enqueueImport("chatgpt", "/home/ana/Downloads/chat export.zip");
    // The second path checks that spaces, quotes and a leading dash reach the back-end untouched;
    // the next claude is dropped because claude is already queued.
    m.enqueueImport("claude", "-rf \"quoted\" path");
    m.enqueueImport("claude", "/again"); // already queued: ignored
    env.dispatcher.runMain();
    EXPECT_EQ(m.importStatus("chatgpt").kind, Kind::importing);
    EXPECT_EQ(m.importStatus("claude").kind, Kind::queued);
    EXPECT_EQ(m.importQueue.size(), 1u);

    env.dispatcher.runGlobal(Qos::userInitiated); // chatgpt ends, claude starts
    // A count of 0 reads as "No new conversations" even though duplicates were skipped.
    EXPECT_EQ(m.importStatus("chatgpt"), ImportStatus::done("3 conversations imported"));
    EXPECT_EQ(m.importStatus("claude").kind, Kind::importing);
    env.dispatcher.runGlobal(Qos::userInitiated);
    EXPECT_EQ(m.importStatus("claude"), ImportStatus::done("No new conversations"));
    EXPECT_FALSE(m.activeImportSource.has_value());

    QList<QStringList> imports;
    for (const QStringList& call : backend.calls())
        if (call.value(0) == "import")
            imports << call;
    // Paths reach the back-end as single arguments, spaces, quotes and dashes included.
    EXPECT_EQ(imports, (QList<QStringList>{{"import", "chatgpt", "/home/ana/Downloads/chat export.zip"},
                                           {"import", "claude", "-rf \"quoted\" path"}}));
    // chatgpt added conversations, so the history flag is set and also stored in settings.
    EXPECT_TRUE(m.hasImportedHistory());
    EXPECT_TRUE(env.settings.boolValue(keys::hasImportedHistory));
}

TEST(ImportQueue, NoNewConversationsOrErrorsLeaveTheFlagAlone) {
    ManagerEnv env;
    FakeTool backend(env.profile.helperExecutable, kImportBackend);
    MimoraManager m(env.services());
    m.enqueueImport("claude", "/x");
    // claude adds none and gemini ends in an error, so the flag stays off and its settings key is
    // never written.
    m.enqueueImport("gemini", "/y");
    env.dispatcher.drain();
    EXPECT_EQ(m.importStatus("gemini"), ImportStatus::error("error: nothing to read"));
    EXPECT_FALSE(m.hasImportedHistory());
    EXPECT_FALSE(env.settings.contains(keys::hasImportedHistory));

    // A finished source may be imported again.
    m.enqueueImport("gemini", "/z");
    env.dispatcher.runMain();
    EXPECT_EQ(m.importStatus("gemini").kind, Kind::importing);
}

TEST(ImportQueue, ImportThatAddsConversationsRefreshesTheCounts) {
    ManagerEnv env;
    // The store grows by what the import adds; the count query reads it.
    const QString store = env.home.path() + "/sessions";
    // The count starts at 9. chatgpt's import writes 12 to the store, which the count query reads
    // back; claude's 0 queues no refresh.
    env.home.write("sessions", "9");
    FakeTool backend(env.profile.helperExecutable, QString(R"(case "$1 $2" in
        "import chatgpt") echo 12 > '%1'; printf 'Conversations imported: 3\n' ;;
        "import claude") printf 'Conversations imported: 0\n' ;;
        "ui session-count-total") cat '%1' ;;
    esac)").arg(store));
    MimoraManager m(env.services());
    env.dispatcher.drain();
    ASSERT_EQ(m.sessionCount(), 9);

    m.enqueueImport("claude", "/nothing-new");
    env.dispatcher.runMain();
    env.dispatcher.runGlobal(Qos::userInitiated);
    env.dispatcher.runMain();
    EXPECT_EQ(env.dispatcher.pendingGlobal(), 0u); // nothing added: no refresh

    m.enqueueImport("chatgpt", "/export.zip");
    env.dispatcher.drain();
    EXPECT_EQ(m.sessionCount(), 12);
}

TEST(BackupRestoreFlow, ChooseConfirmRestoreReport) {
    ManagerEnv env;
    // memory-3 is not valid and is not offered. The other two are listed memory-2 first, with "1
    // session" in the singular, an empty newest date shown as unknown, and the T-separated date
    // shown as "2026-12-01 10:00".
    FakeTool backend(env.profile.helperExecutable, R"(case "$1 $2" in
        "ui backups") printf '%s' '[
          {"filename":"memory-3.db","size_kb":1,"modified_at":"m","session_count":9,"oldest_session_at":"o","newest_session_at":"","valid":false},
          {"filename":"memory-1.db","size_kb":1,"modified_at":"m","session_count":4,"oldest_session_at":"o","newest_session_at":"2026-12-01T10:00:00","valid":true},
          {"filename":"memory-2.db","size_kb":1,"modified_at":"m","session_count":1,"oldest_session_at":"o","newest_session_at":"","valid":true}]' ;;
        "restore-backup memory-1.db") printf '{"ok":true,"restored_session_count":4,"safety_dir":"/safe"}' ;;
    esac)");
    MimoraManager m(env.services());
    env.dispatcher.drain();
    env.dialogs.choiceAnswers.push_back({0, 1}); // Continue…, the second item
    env.dialogs.alertAnswers.push_back(0);       // Restore Backup
    env.dialogs.alertAnswers.push_back(0);       // OK
    m.startBackupRestore();
    env.dispatcher.drain();

    ASSERT_EQ(env.dialogs.choices.size(), 1u);
    EXPECT_EQ(env.dialogs.choices[0].items,
              QStringList({"m - 1 session, newest unknown date - memory-2.db",
                           "m - 4 sessions, newest 2026-12-01 10:00 - memory-1.db"}));
    ASSERT_EQ(env.dialogs.alerts.size(), 2u);
    // Item 1 of the list is memory-1.db, so the confirmation counts its 4 sessions.
    EXPECT_EQ(env.dialogs.alerts[0].title, "Restore 4 sessions?");
    EXPECT_EQ(env.dialogs.alerts[1].title, "Backup restored");
    EXPECT_EQ(env.dialogs.alerts[1].text, "Restored sessions: 4\n\nYour previous memory database was saved here:\n/safe");
    // The chosen file name reaches restore-backup along with --json.
    EXPECT_TRUE(backend.calls().contains(QStringList({"restore-backup", "memory-1.db", "--json"})));
}

TEST(BackupRestoreFlow, CancellingRunsNothingAndFailuresAreReported) {
    ManagerEnv env;
    MimoraManager m(env.services());
    env.dispatcher.drain();
    m.startBackupRestore(); // no back-end at all
    env.dispatcher.drain();
    // With no back-end the list cannot be read, and a single alert says so.
    ASSERT_EQ(env.dialogs.alerts.size(), 1u);
    EXPECT_EQ(env.dialogs.alerts[0].title, "Could not read backups");

    FakeTool backend(env.profile.helperExecutable, R"(case "$1" in
        ui) printf '[{"filename":"a.db","size_kb":1,"modified_at":"m","session_count":1,"oldest_session_at":"o","newest_session_at":"n","valid":true}]' ;;
        restore-backup) echo "Traceback (most recent call last):" ;;
    esac)");
    // Cancelling the choice, and then cancelling the confirmation, runs restore-backup neither
    // time.
    env.dialogs.choiceAnswers.push_back({1, 0}); // Cancel
    m.startBackupRestore();
    env.dispatcher.drain();
    env.dialogs.choiceAnswers.push_back({0, 0});
    env.dialogs.alertAnswers.push_back(1); // Cancel the confirmation
    m.startBackupRestore();
    env.dispatcher.drain();
    for (const QStringList& call : backend.calls())
        EXPECT_NE(call.value(0), "restore-backup");

    env.dialogs.choiceAnswers.push_back({0, 0});
    env.dialogs.alertAnswers.push_back(0);
    m.startBackupRestore();
    env.dispatcher.drain();
    // A traceback instead of the JSON reply ends in "Restore failed".
    EXPECT_EQ(env.dialogs.alerts.back().title, "Restore failed");
}
