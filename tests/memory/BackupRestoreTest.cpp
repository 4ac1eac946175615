/*
 * Tests turn backup entries and restore results into the dialogs shown to the user.
 * restorableBackups drops invalid entries and orders the rest by filename, greatest first.
 * chooseBackupRequest turns each kept entry into one list line with its made date, session count
 * and newest session. confirmRestoreRequest and restoreResultAlert build the confirmation and
 * outcome alerts. The backup helper fills just the fields these tests vary.
 */
#include "memory/BackupRestore.h"

#include <gtest/gtest.h>

using namespace mimora;

namespace {

// made defaults to empty, and the confirmation text shows an empty made or newest value as
// "unknown date".
MMBackupEntry backup(const QString& name, qint64 sessions, const QString& newest, bool valid = true,
                     const QString& made = {}) {
    MMBackupEntry e;
    e.filename = name;
    e.modified_at = made;
    e.session_count = sessions;
    e.newest_session_at = newest;
    e.valid = valid;
    return e;
}

} // namespace

TEST(BackupRestore, ValidBackupsGreatestNameFirst) {
    // The invalid 12-09 entry would sort first by name, so its absence shows it was filtered out,
    // and 12-05 before 12-01 shows greatest name first.
    const auto list = restorableBackups(
        {backup("memory-2026-12-01.db", 3, "2026-12-01T10:00:00", true, "2026-12-02T07:15:00Z"),
         backup("memory-2026-12-09.db", 5, "", false),
         backup("memory-2026-12-05.db", 1, "2026-12-05T08:30:59.123Z", true, "2026-12-11T21:05:10Z")});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].filename, "memory-2026-12-05.db");
    // Each line shows minutes only: "2026-12-05T08:30:59.123Z" becomes "2026-12-05 08:30", with
    // the T turned into a space and the seconds, fraction and Z dropped; a count of one reads "1
    // session".
    const ChoiceRequest choice = chooseBackupRequest(list);
    // When it was made first: a backup taken days after its newest session reads as such.
    EXPECT_EQ(choice.items,
              QStringList({"2026-12-11 21:05 - 1 session, newest 2026-12-05 08:30 - memory-2026-12-05.db",
                           "2026-12-02 07:15 - 3 sessions, newest 2026-12-01 10:00 - memory-2026-12-01.db"}));
    EXPECT_EQ(choice.alert.buttons, QStringList({"Continue…", "Cancel"}));
    EXPECT_EQ(choice.popupWidth, 460);

    const AlertRequest confirm = confirmRestoreRequest(backup("b.db", 1, ""));
    EXPECT_EQ(confirm.title, "Restore 1 session?");
    EXPECT_TRUE(confirm.text.startsWith("Backup:\nb.db\n\nMade:\nunknown date\n\nNewest session:\nunknown date\n\n"))
        << confirm.text.toStdString();
}

TEST(BackupRestore, ResultAlerts) {
    // A result with only ok set gives the success alert, with 0 sessions and "Unknown" for the
    // saved path.
    MMRestoreResult bare;
    bare.ok = true;
    AlertRequest a = restoreResultAlert(bare);
    EXPECT_EQ(a.title, "Backup restored");
    EXPECT_EQ(a.text, "Restored sessions: 0\n\nYour previous memory database was saved here:\nUnknown");
    EXPECT_EQ(a.style, AlertStyle::informational);

    MMRestoreResult partial;
    // A default result is not ok and gets the incomplete title; once error is set, it replaces the
    // whole text.
    a = restoreResultAlert(partial);
    EXPECT_EQ(a.title, "Restore may be incomplete");
    EXPECT_TRUE(a.text.startsWith("Mimora restored the backup, but the restored session count was lower"));
    partial.error = "disk full";
    EXPECT_EQ(restoreResultAlert(partial).text, "disk full");

    // The string overload is the failure path: critical style, with the message appended after a
    // fixed lead-in.
    a = restoreResultAlert(QString("no answer"));
    EXPECT_EQ(a.title, "Restore failed");
    EXPECT_EQ(a.text, "Mimora could not restore the selected backup:\n\nno answer");
    EXPECT_EQ(a.style, AlertStyle::critical);
}
