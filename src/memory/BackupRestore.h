#pragma once

#include "backend/BackupRecords.h"
#include "platform/Dialogs.h"

#include <variant>
#include <vector>

namespace mimora {

// The newest session's date as "YYYY-MM-DD HH:MM", or "unknown date".
QString backupDateText(const MMBackupEntry& entry);
// When the backup was made, to the minute.
QString backupMadeText(const MMBackupEntry& entry);

// The valid backups, greatest file name first.
std::vector<MMBackupEntry> restorableBackups(std::vector<MMBackupEntry> entries);

// Why a back-end answer could not be read, in words for an alert.
QString undecodableAnswerText(const QString& output);

AlertRequest couldNotReadBackupsAlert(const QString& reason);
AlertRequest noRestorableBackupsAlert();
ChoiceRequest chooseBackupRequest(const std::vector<MMBackupEntry>& entries);
AlertRequest confirmRestoreRequest(const MMBackupEntry& entry);

// The result alert: a decoded restore result, or the reason it could not be read.
using RestoreOutcome = std::variant<MMRestoreResult, QString>;
AlertRequest restoreResultAlert(const RestoreOutcome& outcome);

} // namespace mimora
