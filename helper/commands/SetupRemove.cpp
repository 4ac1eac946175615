// `setup remove`: takes out of the agents' files exactly what `setup` put there, by the
// record it kept of what it made; without a record, Mimora's own entries alone.

#include "commands/CommandLine.h"
#include "commands/SetupFiles.h"
#include "common/Paths.h"
#include "platform/Profile.h"
#include "recall/ClaudePermissions.h"
#include "recall/CodexConfig.h"
#include "recall/JsonSpans.h"
#include "recall/McpServersJson.h"
#include "recall/SetupRecord.h"

#include <QDir>
#include <QFileInfo>
#include <functional>

namespace mimora::helper {

namespace {

// changed is false when nothing of Mimora's was found; text is the edited content; a non-empty
// error means the edit failed.
struct Removal {
    bool changed = false;
    QByteArray text;
    QString error;
    // Nothing of the user's is left (a file setup made may then go).
    std::function<bool(const QByteArray&)> leftEmpty;
};

using Remover = std::function<Removal(const QByteArray&, const SetupMarks&)>;

// Text that does not parse as a JSON object counts as not empty, so such a file is kept.
bool isEmptyJsonObject(const QByteArray& text) {
    const auto root = jsonRootObject(text);
    return root && root->isEmpty();
}

// Takes Mimora's part out of one file; a missing file has none.
QByteArray removeFrom(const QString& path, const QString& name, const QByteArray& part,
                      const Remover& remove, SetupRecord& record, bool* failed) {
    // A missing path that is not a link has nothing to remove, and its record entry is dropped. A
    // dangling link goes on to readConfig, which reports it.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        record.files.erase(path);
        return {};
    }
    QString error;
    const auto file = readConfig(path, name, &error);
    if (!file) {
        *failed = true;
        return errorLine(error);
    }
    // The record is keyed by the resolved path, as setup records it. A file with no record gets
    // empty marks, so only Mimora's own entries come out.
    const SetupMarks marks = record.files[file->path];
    const Removal r = remove(file->text, marks);
    if (!r.error.isEmpty()) {
        *failed = true;
        return errorLine(name + QStringLiteral(": ") + r.error);
    }
    // Nothing of Mimora's is left, so the file's marks are dropped as well.
    if (!r.changed) {
        record.files.erase(file->path);
        return {};
    }
    // The file is deleted only when setup made it and the edit left nothing of the user's;
    // otherwise the edited text is written back with the old permissions.
    const bool gone = marks.madeFile && r.leftEmpty(r.text);
    if (gone ? !removeConfig(*file) : !writeConfig(*file, r.text)) {
        *failed = true;
        return errorLine(name + QStringLiteral(" cannot be written"));
    }
    // A folder setup made goes with its file, when nothing else was put in it since.
    if (gone && marks.madeFolder)
        QDir().rmdir(QFileInfo(file->path).absolutePath());
    // The entry is erased only after success; a file that failed keeps its marks for a later
    // attempt.
    record.files.erase(file->path);
    return "removed " + part + " from " + name.toUtf8() + '\n';
}

Removal codexRemoval(const QByteArray& text, const SetupMarks& marks) {
    // Whether setup added a blank line is passed on from the record so that the removal can take
    // it into account.
    const CodexConfigEdit e = removeCodexServer(text, marks.addedBlankLine);
    return {e.result != CodexConfigEdit::Result::Unchanged, e.text,
            e.result == CodexConfigEdit::Result::Failed ? e.error : QString(),
            [](const QByteArray& t) { return t.trimmed().isEmpty(); }};
}

Removal mcpJsonRemoval(const QByteArray& text, const SetupMarks& marks) {
    const McpJsonEdit e = removeMcpServer(text, marks.madeServers);
    return {e.result == McpJsonEdit::Result::Changed, e.text,
            e.result == McpJsonEdit::Result::Failed ? e.error : QString(), isEmptyJsonObject};
}

Removal permissionsRemoval(const QByteArray& text, const SetupMarks& marks) {
    // When the record lists no rule that setup added, nothing is revoked, so rules the user
    // allowed themselves stay.
    if (marks.allowed.isEmpty())
        return {false, text, {}, isEmptyJsonObject};
    const PermissionsEdit e = revokeRules(text, marks.allowed, marks.madeAllow, marks.madePermissions);
    return {e.result == PermissionsEdit::Result::Changed, e.text,
            e.result == PermissionsEdit::Result::Failed ? e.error : QString(), isEmptyJsonObject};
}

} // namespace

// The record is loaded once, each file removes its own entry as it is handled, and the record is
// saved once at the end. Entries for files that failed are kept.
CommandResult removeRegistrations(const Profile& profile) {
    const QString recordPath = agentSetupRecordPathOf(profile);
    SetupRecord record = SetupRecord::load(recordPath);
    bool failed = false;
    const QByteArray server = "Mimora's recall server";
    QByteArray out = removeFrom(profile.codexConfig, QStringLiteral("the Codex configuration"), server,
                                codexRemoval, record, &failed);
    // Each file is handled even when an earlier one failed; a file that is missing adds no line.
    out += removeFrom(profile.claudeCodeConfig, QStringLiteral("Claude Code"), server, mcpJsonRemoval, record, &failed);
    out += removeFrom(profile.claudeCodeSettings, QStringLiteral("Claude Code's settings"),
                      "the permissions for Mimora's read tools", permissionsRemoval, record, &failed);
    out += removeFrom(profile.claudeDesktopConfig, QStringLiteral("Claude Desktop"), server, mcpJsonRemoval,
                      record, &failed);
    out += removeFrom(profile.geminiSettings, QStringLiteral("Gemini CLI"), server, mcpJsonRemoval, record, &failed);
    if (!record.save(recordPath)) {
        failed = true;
        out += errorLine(QStringLiteral("the record of what setup changed cannot be written"));
    }
    CommandResult r = resultOfLines(out, failed);
    // When no file held anything and nothing failed, this single line says so.
    if (r.out.isEmpty() && !failed)
        r.out = "no registration of Mimora's recall server was found\n";
    return r;
}

} // namespace mimora::helper
