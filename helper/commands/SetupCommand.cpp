/*
 * Implements `setup <target>`, which registers the installed helper as a recall server in the
 * Codex, Claude Code, Claude Desktop and Gemini CLI configurations, or takes those registrations
 * out again. Each target reads its file with readConfig, edits the text with the matching edit
 * function and writes it back with writeConfig. It then notes in the setup record what it created,
 * so that removal can undo exactly that. Messages are gathered as lines, and resultOfLines sends
 * the "error:" ones to the error stream. The kTargets table drives both the dispatch and the usage
 * text, and setupTargets hands the same table to the help.
 */
#include "commands/MemoryCommands.h"
#include "commands/SetupFiles.h"
#include "common/Paths.h"
#include "platform/Profile.h"
#include "recall/ClaudePermissions.h"
#include "recall/CodexConfig.h"
#include "recall/McpServersJson.h"
#include "recall/SetupRecord.h"

#include <QFileInfo>
#include <functional>

namespace mimora::helper {

// Defined in SetupRemove.cpp and declared here so that the table of targets can point at it.
CommandResult removeRegistrations(const Profile& profile);

namespace {

CommandResult notConnected(const QString& why) {
    return {kExitFailed, {}, errorLine(why)};
}

// Every entry points the agent at the helper executable, so setup refuses to run while that file
// is not executable.
bool helperInstalled(const Profile& profile) {
    return QFileInfo(profile.helperExecutable).isExecutable();
}

// Like every failure text passed to errorLine, this one avoids the two letters the application
// reads as success.
const QString kNotInstalled = QStringLiteral("the Mimora helper is not installed yet, so there is "
                                             "no recall server to start");
// It is used only after the configuration file was already written: the connection works, and only
// the record of it is missing.
const QByteArray kRecordUnwritten =
    errorLine(QStringLiteral("the record of what setup changed cannot be written, so a later "
                             "removal may leave a little of it behind"));

// Notes what setup made in a file; false when the record cannot be written.
bool remember(const Profile& profile, const QString& file, const std::function<void(SetupMarks&)>& mark) {
    // The record is reloaded from disk on each call, so marks from earlier files and earlier runs
    // are kept.
    const QString path = agentSetupRecordPathOf(profile);
    SetupRecord record = SetupRecord::load(path);
    // The copy is taken before mark runs. operator[] gives empty marks to a file not yet recorded.
    SetupMarks before = record.files[file];
    mark(record.files[file]);
    const SetupMarks& after = record.files[file];
    // When the marks come out the same as before, the save is skipped and true is returned, so a
    // rerun that changes nothing does not rewrite the record.
    if (after.madeFile == before.madeFile && after.madeServers == before.madeServers &&
        after.addedBlankLine == before.addedBlankLine && after.madePermissions == before.madePermissions &&
        after.madeAllow == before.madeAllow && after.allowed == before.allowed)
        return true;
    return record.save(path);
}

CommandResult setupCodex(const Profile& profile) {
    if (!helperInstalled(profile))
        return notConnected(kNotInstalled);
    QString error;
    const auto file = readConfig(profile.codexConfig, QStringLiteral("the Codex configuration"), &error);
    if (!file)
        return notConnected(error);
    const CodexConfigEdit edit = editCodexConfig(file->text, profile.helperExecutable);
    switch (edit.result) {
    case CodexConfigEdit::Result::Failed:
        return notConnected(edit.error);
    case CodexConfigEdit::Result::Unchanged:
        return {kExitOk, "ok: Codex was already connected to Mimora's memory\n", {}};
    case CodexConfigEdit::Result::Added:
    case CodexConfigEdit::Result::Updated:
        break;
    }
    // Unchanged returned above, so a configuration that is already connected is neither rewritten
    // nor recorded again.
    if (!writeConfig(*file, edit.text))
        return notConnected(QStringLiteral("the Codex configuration cannot be written"));
    const bool recorded = remember(profile, file->path, [&](SetupMarks& m) {
        // The marks are OR-ed, so a flag from an earlier run stays set. Example: the first run
        // creates the file and sets madeFile to true; a later run finds it existing, and true |
        // false stays true, so removal may still delete it.
        m.madeFile |= !file->exists;
        m.madeFolder |= !file->folderExists;
        m.addedBlankLine |= edit.addedBlankLine;
    });
    // The success line is still printed when recording failed; the warning goes to the error
    // stream and the exit code is failed.
    return {recorded ? kExitOk : kExitFailed, "ok: Codex is connected to Mimora's memory\n",
            recorded ? QByteArray() : kRecordUnwritten};
}

// One agent's JSON configuration: made (when missing) or edited in place.
QByteArray setupJsonFile(const Profile& profile, const QString& path, const QString& name,
                         const QJsonObject& entry, bool* failed) {
    // Returns lines rather than a CommandResult so that several files' messages can be joined. It
    // sets *failed only on failure and never clears it, so one flag collects failures across
    // calls.
    QString error;
    const auto file = readConfig(path, name, &error);
    if (!file) {
        *failed = true;
        return errorLine(error);
    }
    const McpJsonEdit edit = addMcpServer(file->text, entry);
    if (edit.result == McpJsonEdit::Result::Failed) {
        *failed = true;
        return errorLine(name + QStringLiteral(": ") + edit.error);
    }
    // An unchanged file returns before writing, so it is not recorded either.
    if (edit.result == McpJsonEdit::Result::Unchanged)
        return "ok: " + name.toUtf8() + " was already connected to Mimora's memory\n";
    if (!writeConfig(*file, edit.text)) {
        *failed = true;
        return errorLine(name + QStringLiteral(" cannot be written"));
    }
    QByteArray out = "ok: " + name.toUtf8() + " is connected to Mimora's memory\n";
    if (!remember(profile, file->path, [&](SetupMarks& m) {
            m.madeFile |= !file->exists;
            m.madeFolder |= !file->folderExists;
            m.madeServers |= edit.madeServers;
        })) {
        *failed = true;
        out += kRecordUnwritten;
    }
    return out;
}

const QByteArray kAllowFlag = "--allow-read-tools";

// Claude Code's permission rules for the read tools: put in when asked, else a note of
// how to, as long as any is missing.
QByteArray allowReadTools(const Profile& profile, bool asked, bool* failed) {
    // When `asked` is false, read or parse failures and an unchanged file all yield no output and
    // no failure, because the note is only advice.
    const QString name = QStringLiteral("Claude Code's settings");
    QString error;
    const auto file = readConfig(profile.claudeCodeSettings, name, &error);
    if (!file) {
        *failed = asked;
        return asked ? errorLine(error) : QByteArray();
    }
    // edit.added lists the rules that were missing, which both the note and the success line name.
    const PermissionsEdit edit = allowRules(file->text, readToolRules());
    if (edit.result == PermissionsEdit::Result::Failed) {
        *failed = asked;
        return asked ? errorLine(name + QStringLiteral(": ") + edit.error) : QByteArray();
    }
    if (edit.result == PermissionsEdit::Result::Unchanged)
        return asked ? "ok: Claude Code already runs Mimora's read tools without asking\n" : QByteArray();
    // Not asked and some rules missing: the file is left alone, and the note tells how to add them
    // with the flag.
    if (!asked)
        return "note: Claude Code asks before each of Mimora's tools, and refuses them when it "
               "runs a script (claude -p). `mimora-helper setup claude-code " +
               kAllowFlag + "` lets it run the read tools (" + edit.added.join(QStringLiteral(", ")).toUtf8() +
               ") without asking; pinning still asks.\n";
    if (!writeConfig(*file, edit.text)) {
        *failed = true;
        return errorLine(name + QStringLiteral(" cannot be written"));
    }
    QByteArray out = "ok: Claude Code runs Mimora's read tools without asking (" +
                     edit.added.join(QStringLiteral(", ")).toUtf8() + ")\n";
    if (!remember(profile, file->path, [&](SetupMarks& m) {
            m.madeFile |= !file->exists;
            m.madeFolder |= !file->folderExists;
            m.madePermissions |= edit.madePermissions;
            m.madeAllow |= edit.madeAllow;
            // Rules are added to `allowed` without duplicates, so repeated runs do not grow the
            // list, and removal revokes exactly the rules setup added.
            for (const QString& rule : edit.added)
                if (!m.allowed.contains(rule))
                    m.allowed << rule;
        })) {
        *failed = true;
        out += kRecordUnwritten;
    }
    return out;
}

// The permissions are edited only after the server entry succeeded. Claude Desktop is tried even
// when Claude Code failed, because `failed` only collects failures.
CommandResult setupClaudeCode(const Profile& profile, bool allowTools) {
    if (!helperInstalled(profile))
        return notConnected(kNotInstalled);
    bool failed = false;
    const QJsonObject entry = claudeServerEntry(profile.helperExecutable);
    QByteArray out = setupJsonFile(profile, profile.claudeCodeConfig, QStringLiteral("Claude Code"), entry, &failed);
    if (!failed)
        out += allowReadTools(profile, allowTools, &failed);
    // Claude Desktop only where it has made its configuration: a file of ours would not
    // make it run.
    if (QFileInfo::exists(profile.claudeDesktopConfig))
        out += setupJsonFile(profile, profile.claudeDesktopConfig, QStringLiteral("Claude Desktop"), entry, &failed);
    return resultOfLines(out, failed);
}

CommandResult setupGemini(const Profile& profile) {
    if (!helperInstalled(profile))
        return notConnected(kNotInstalled);
    bool failed = false;
    const QByteArray out = setupJsonFile(profile, profile.geminiSettings, QStringLiteral("Gemini CLI"),
                                         geminiServerEntry(profile.helperExecutable), &failed);
    return resultOfLines(out, failed);
}

// Pairs the help's name, options and text with the function that runs that target.
struct Target {
    SetupTarget said;
    // None when the options are not the target's.
    std::optional<CommandResult> (*run)(const QStringList& options, const Profile&);
};

// Targets that take no options.
template <CommandResult (*Run)(const Profile&)>
std::optional<CommandResult> plain(const QStringList& options, const Profile& profile) {
    // Returning nullopt on any options makes setupCommand fall through to the usage error.
    if (!options.isEmpty())
        return std::nullopt;
    return Run(profile);
}

// Only the exact list ["--allow-read-tools"] is accepted; the flag given twice, or with anything
// else, is a usage error.
std::optional<CommandResult> claudeCode(const QStringList& options, const Profile& profile) {
    if (options.isEmpty())
        return setupClaudeCode(profile, false);
    if (options == QStringList{QString::fromLatin1(kAllowFlag)})
        return setupClaudeCode(profile, true);
    return std::nullopt;
}

// One table for what `setup` does and what the help says it does.
const Target kTargets[] = {
    {{"codex", "", "connect Codex to the recall server"}, &plain<&setupCodex>},
    // The option lets Claude Code run the read tools without asking each time.
    {{"claude-code", "[--allow-read-tools]", "connect Claude Code (and Claude Desktop)"}, &claudeCode},
    {{"gemini", "", "connect Gemini CLI to the recall server"}, &plain<&setupGemini>},
    {{"remove", "", "take those connections out again"}, &plain<&removeRegistrations>},
};

} // namespace

// The targets come out in kTargets order, the same order as the usage line.
std::vector<SetupTarget> setupTargets() {
    std::vector<SetupTarget> out;
    for (const Target& t : kTargets)
        out.push_back(t.said);
    return out;
}

CommandResult setupCommand(const QStringList& args, const Profile& profile) {
    // args.value(1) is empty when no target was given; empty matches no name, so the usage error
    // follows.
    const QString what = args.value(1);
    const QStringList options = args.mid(2);
    // A target that refuses its options falls through the loop to the usage text, because no other
    // entry has the same name.
    for (const Target& t : kTargets)
        if (what == QLatin1String(t.said.name))
            if (const std::optional<CommandResult> r = t.run(options, profile))
                return *r;
    // Example: "error: usage: setup codex | setup claude-code [--allow-read-tools] | setup gemini
    // | setup remove". The first entry is found by comparing its address with kTargets, and
    // options are appended only when their text is not empty.
    QByteArray usage = "error: usage:";
    for (const Target& t : kTargets)
        usage += QByteArray(&t == kTargets ? " setup " : " | setup ") + t.said.name +
                 (*t.said.options ? QByteArray(" ") + t.said.options : QByteArray());
    return {kExitUsage, {}, usage + '\n'};
}

} // namespace mimora::helper
