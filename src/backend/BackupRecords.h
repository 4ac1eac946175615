/*
 * Declares the decoded forms of two back-end answers: the list of automatic memory-database
 * backups and the outcome of a restore. Each record has a static fromJson that yields none for a
 * malformed object. A free function turns raw reply bytes into the record or list. Equality
 * compares every field.
 */
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

namespace mimora {

// One automatic backup of the memory database, as `ui backups` lists it.
struct MMBackupEntry {
    QString filename;
    qint64 size_kb = 0;
    QString modified_at;
    qint64 session_count = 0;
    QString oldest_session_at;
    QString newest_session_at;
    bool valid = false;

    static std::optional<MMBackupEntry> fromJson(const QJsonObject& o);
    bool operator==(const MMBackupEntry&) const = default;
};

std::optional<std::vector<MMBackupEntry>> decodeBackupList(const QByteArray& data);

// The answer of `restore-backup --json`.
struct MMRestoreResult {
    bool ok = false;
    std::optional<QString> backup;
    std::optional<qint64> source_session_count;
    std::optional<qint64> restored_session_count;
    std::optional<QString> safety_dir;
    std::optional<QString> error;

    static std::optional<MMRestoreResult> fromJson(const QJsonObject& o);
    bool operator==(const MMRestoreResult&) const = default;
};

std::optional<MMRestoreResult> decodeRestoreResult(const QByteArray& data);

} // namespace mimora
