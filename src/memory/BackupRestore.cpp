/*
 * Turns the back-end's backup listing and restore results into the texts of the restore dialogs.
 * restorableBackups filters and orders the entries. chooseBackupRequest names each entry,
 * confirmRestoreRequest describes the chosen one and restoreResultAlert reports the outcome. These
 * builders only return requests and show nothing themselves.
 */
#include "BackupRestore.h"

#include <algorithm>

namespace mimora {

namespace {

// Cuts an ISO time to the minute: "YYYY-MM-DDTHH:MM:SS" becomes "YYYY-MM-DD HH:MM". A shorter text
// is kept whole, with any T replaced by a space.
QString minuteText(const QString& isoTime) {
    if (isoTime.isEmpty())
        return QStringLiteral("unknown date");
    QString text = isoTime;
    text.replace(QLatin1Char('T'), QLatin1Char(' '));
    return text.left(16);
}

// The singular is used only for exactly one: 1 gives "1 session", and 0 gives "0 sessions".
QString sessionsText(qint64 count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" session") : QStringLiteral(" sessions"));
}

} // namespace

QString backupDateText(const MMBackupEntry& entry) { return minuteText(entry.newest_session_at); }

QString backupMadeText(const MMBackupEntry& entry) { return minuteText(entry.modified_at); }

// Invalid entries are dropped, and the rest are sorted by file name in descending order. Entries
// with equal names keep the order they came in.
std::vector<MMBackupEntry> restorableBackups(std::vector<MMBackupEntry> entries) {
    std::erase_if(entries, [](const MMBackupEntry& e) { return !e.valid; });
    std::stable_sort(entries.begin(), entries.end(),
                     [](const MMBackupEntry& a, const MMBackupEntry& b) { return a.filename > b.filename; });
    return entries;
}

// Empty or blank output reads as no answer at all; any other text that could not be decoded is
// reported as a format problem.
QString undecodableAnswerText(const QString& output) {
    if (output.trimmed().isEmpty())
        return QStringLiteral("The memory back-end gave no answer. It may not be installed or running.");
    return QStringLiteral("The memory back-end's answer was not in the expected format.");
}

AlertRequest couldNotReadBackupsAlert(const QString& reason) {
    return {QStringLiteral("Could not read backups"),
            QStringLiteral("Mimora could not list automatic backups:\n\n") + reason, AlertStyle::critical};
}

AlertRequest noRestorableBackupsAlert() {
    return {QStringLiteral("No restorable backups found"),
            QStringLiteral("Mimora has not created an automatic backup yet. Backups are created when the helper "
                           "starts and after successful history imports."),
            AlertStyle::informational};
}

ChoiceRequest chooseBackupRequest(const std::vector<MMBackupEntry>& entries) {
    // The items follow the order of `entries`, one for each entry. Each item reads made time,
    // session count, newest session, then file name.
    ChoiceRequest request;
    request.alert = {QStringLiteral("Restore Mimora from Backup?"),
                     QStringLiteral("Choose an automatic backup to restore. Mimora will save your current memory "
                                    "database first, so the restore is reversible.\n\nThis restores captured memory "
                                    "from the selected backup. Raw session files are not deleted."),
                     AlertStyle::warning,
                     {QStringLiteral("Continue…"), QStringLiteral("Cancel")}};
    // Named by when each was made, which is what "a backup from before …" is chosen by;
    // the newest session it holds follows as detail.
    for (const MMBackupEntry& e : entries)
        request.items << backupMadeText(e) + QStringLiteral(" - ") + sessionsText(e.session_count) +
                             QStringLiteral(", newest ") + backupDateText(e) + QStringLiteral(" - ") + e.filename;
    return request;
}

AlertRequest confirmRestoreRequest(const MMBackupEntry& entry) {
    return {QStringLiteral("Restore ") + sessionsText(entry.session_count) + QStringLiteral("?"),
            QStringLiteral("Backup:\n") + entry.filename + QStringLiteral("\n\nMade:\n") + backupMadeText(entry) +
                QStringLiteral("\n\nNewest session:\n") + backupDateText(entry) +
                QStringLiteral("\n\nMimora will stop background capture briefly, save the current memory database "
                               "into a safety folder, restore this backup, and restart capture."),
            AlertStyle::warning,
            {QStringLiteral("Restore Backup"), QStringLiteral("Cancel")}};
}

// There are three outcomes. A QString is a failure that came before any result. A result with ok
// reports the count and the safety folder, showing "0" and "Unknown" where the back-end left them
// out. A result without ok shows the back-end's error, or a fixed text when it gave none.
AlertRequest restoreResultAlert(const RestoreOutcome& outcome) {
    if (const auto* reason = std::get_if<QString>(&outcome))
        return {QStringLiteral("Restore failed"),
                QStringLiteral("Mimora could not restore the selected backup:\n\n") + *reason, AlertStyle::critical};
    const auto& result = std::get<MMRestoreResult>(outcome);
    if (result.ok)
        return {QStringLiteral("Backup restored"),
                QStringLiteral("Restored sessions: ") + QString::number(result.restored_session_count.value_or(0)) +
                    QStringLiteral("\n\nYour previous memory database was saved here:\n") +
                    result.safety_dir.value_or(QStringLiteral("Unknown")),
                AlertStyle::informational};
    return {QStringLiteral("Restore may be incomplete"),
            result.error.value_or(QStringLiteral("Mimora restored the backup, but the restored session count was lower "
                                                 "than expected. Your previous database was saved before the restore.")),
            AlertStyle::critical};
}

} // namespace mimora
