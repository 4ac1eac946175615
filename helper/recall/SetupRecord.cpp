/*
 * Reads and writes the setup record as a JSON object {"files": {path: marks}}, with one marks
 * object per changed file. Save writes only true flags and a non-empty allowed list, and load
 * reads a missing key as false, so both sides agree on the same minimal form. Files whose marks
 * are all empty are dropped in both directions.
 */
#include "recall/SetupRecord.h"

#include "common/AtomicFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace mimora::helper {

namespace {

const QString kFiles = QStringLiteral("files");
const QString kMadeFile = QStringLiteral("made_file");
const QString kMadeFolder = QStringLiteral("made_folder");
const QString kMadeServers = QStringLiteral("made_servers");
const QString kBlankLine = QStringLiteral("added_blank_line");
const QString kMadePermissions = QStringLiteral("made_permissions");
const QString kMadeAllow = QStringLiteral("made_allow");
const QString kAllowed = QStringLiteral("allowed");

} // namespace

SetupRecord SetupRecord::load(const QString& path) {
    SetupRecord record;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return record;
    // Malformed JSON or a missing "files" key gives an empty object and so an empty record. A
    // non-boolean flag reads as false and a non-string rule reads as an empty string.
    const QJsonObject files = QJsonDocument::fromJson(file.readAll()).object().value(kFiles).toObject();
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        SetupMarks marks;
        marks.madeFile = o.value(kMadeFile).toBool();
        marks.madeFolder = o.value(kMadeFolder).toBool();
        marks.madeServers = o.value(kMadeServers).toBool();
        marks.addedBlankLine = o.value(kBlankLine).toBool();
        marks.madePermissions = o.value(kMadePermissions).toBool();
        marks.madeAllow = o.value(kMadeAllow).toBool();
        for (const QJsonValue& rule : o.value(kAllowed).toArray())
            marks.allowed << rule.toString();
        if (!marks.empty())
            record.files[it.key()] = marks;
    }
    return record;
}

bool SetupRecord::save(const QString& path) const {
    QJsonObject byFile;
    for (const auto& [file, marks] : files) {
        if (marks.empty())
            continue;
        QJsonObject o;
        const auto flag = [&o](const QString& key, bool value) {
            if (value)
                o.insert(key, true);
        };
        flag(kMadeFile, marks.madeFile);
        flag(kMadeFolder, marks.madeFolder);
        flag(kMadeServers, marks.madeServers);
        flag(kBlankLine, marks.addedBlankLine);
        flag(kMadePermissions, marks.madePermissions);
        flag(kMadeAllow, marks.madeAllow);
        if (!marks.allowed.isEmpty())
            o.insert(kAllowed, QJsonArray::fromStringList(marks.allowed));
        byFile.insert(file, o);
    }
    // With nothing to keep, the file is deleted. Success means it is gone, whether it was already
    // absent or has just been removed.
    if (byFile.isEmpty())
        return !QFile::exists(path) || QFile::remove(path);
    return writeFileAtomically(path, QJsonDocument(QJsonObject{{kFiles, byFile}}).toJson());
}

} // namespace mimora::helper
