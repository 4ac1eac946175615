/*
 * Decodes the back-end's JSON replies for backup listings and restore results. Each fromJson
 * threads one ok flag through every field read and gives none if any read failed. The list decoder
 * applies MMBackupEntry::fromJson to each element through the shared list helper.
 */
#include "BackupRecords.h"

#include "JsonFields.h"

namespace mimora {

// All seven fields are required; the dates stay as the strings the back-end sent.
std::optional<MMBackupEntry> MMBackupEntry::fromJson(const QJsonObject& o) {
    bool ok = true;
    MMBackupEntry b;
    b.filename = json::requiredString(o, QStringLiteral("filename"), ok);
    b.size_kb = json::requiredInt(o, QStringLiteral("size_kb"), ok);
    b.modified_at = json::requiredString(o, QStringLiteral("modified_at"), ok);
    b.session_count = json::requiredInt(o, QStringLiteral("session_count"), ok);
    b.oldest_session_at = json::requiredString(o, QStringLiteral("oldest_session_at"), ok);
    b.newest_session_at = json::requiredString(o, QStringLiteral("newest_session_at"), ok);
    b.valid = json::requiredBool(o, QStringLiteral("valid"), ok);
    if (!ok)
        return std::nullopt;
    return b;
}

std::optional<std::vector<MMBackupEntry>> decodeBackupList(const QByteArray& data) {
    return json::decodeList<MMBackupEntry>(data, &MMBackupEntry::fromJson);
}

// Only `ok` is required; every other field may be absent. The record's `ok` is the back-end's own
// answer, separate from the local parse flag.
std::optional<MMRestoreResult> MMRestoreResult::fromJson(const QJsonObject& o) {
    bool ok = true;
    MMRestoreResult r;
    r.ok = json::requiredBool(o, QStringLiteral("ok"), ok);
    r.backup = json::optionalString(o, QStringLiteral("backup"), ok);
    r.source_session_count = json::optionalInt(o, QStringLiteral("source_session_count"), ok);
    r.restored_session_count = json::optionalInt(o, QStringLiteral("restored_session_count"), ok);
    r.safety_dir = json::optionalString(o, QStringLiteral("safety_dir"), ok);
    r.error = json::optionalString(o, QStringLiteral("error"), ok);
    if (!ok)
        return std::nullopt;
    return r;
}

// Data that does not parse as a JSON object gives none before any field is read.
std::optional<MMRestoreResult> decodeRestoreResult(const QByteArray& data) {
    const auto object = json::parseObject(data);
    if (!object)
        return std::nullopt;
    return MMRestoreResult::fromJson(*object);
}

} // namespace mimora
