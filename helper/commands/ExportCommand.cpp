/*
 * Implements the vault export and title-improvement commands. Both open the store, hand it to
 * exportToVault and turn its report into an exit status and output. improveTitlesCommand first
 * regenerates each listed placeholder title with the local chat model, storing each title as it is
 * made, and then exports so the notes take the new titles. Problems in an export report go to
 * standard error and set exit status 1; a fatal report leaves out the summary line.
 */
#include "commands/ExportCommand.h"

#include "ai/SmartTitles.h"
#include "common/Paths.h"
#include "export/VaultWriter.h"
#include "platform/Profile.h"
#include "store/Store.h"

namespace mimora::helper {

namespace {

CommandResult usage(const char* text) {
    // Prefixes "error: usage: " and returns exit status 2.
    return {kExitUsage, {}, QByteArray("error: usage: ") + text + '\n'};
}

Store openStore(const Profile& profile) {
    QString error;
    // As in runCommand's own openStore, a folder that cannot be made private is thrown as a
    // SqliteError, which runCommand reports.
    if (!ensurePrivateFolder(profile.dataFolder, &error))
        throw SqliteError(error.toStdString());
    return Store(databasePathOf(profile));
}

} // namespace

CommandResult exportCommand(const QStringList& args, const Profile& profile) {
    if (args.size() != 3 || args[1] != QLatin1String("obsidian") || args[2].isEmpty())
        return usage("export obsidian VAULT");
    Store store = openStore(profile);
    const ExportReport report = exportToVault(store, args[2]);
    CommandResult result;
    for (const QString& problem : report.problems)
        result.err += "error: " + problem.toUtf8() + '\n';
    for (const QString& notice : report.notices)
        result.out += notice.toUtf8() + '\n';
    if (!report.fatal)
        result.out += summaryLine(report).toUtf8() + '\n';
    // The exit status follows only the problems list; notices never change it.
    result.exitCode = report.problems.isEmpty() ? kExitOk : kExitFailed;
    return result;
}

CommandResult improveTitlesCommand(const QStringList& args, const Profile& profile) {
    if (args.size() != 2 || args[1].isEmpty())
        return usage("improve-titles VAULT");
    Store store = openStore(profile);
    const QStringList sessions = store.titleUpgradeSessions();
    // The model is looked up only when some session needs a title. With none, chat stays empty and
    // the message below reports 0 titles waiting.
    const auto chat = sessions.isEmpty() ? std::nullopt : findChatModel();
    if (!chat) {
        const qint64 waiting = sessions.size();
        return {kExitOk,
                "The local chat model (" + kChatModel.toUtf8() +
                    ") is not available, so no title was improved; " +
                    QByteArray::number(waiting) +
                    (waiting == 1 ? " note title waits" : " note titles wait") + " for it.\n",
                {}};
    }
    qint64 improved = 0;
    qint64 missed = 0;
    QByteArray said;
    for (const QString& id : sessions) {
        std::optional<OllamaError> error;
        // Each title is stored as it comes: a stopped run keeps the ones it made.
        if (regenerateTitle(store, *chat, id, kGenerateTimeoutMs, &error)) {
            ++improved;
            continue;
        }
        ++missed;
        // A failure with no error, or with a BadReply, counts as one miss and the loop goes on.
        // Any other kind of failure stops the loop.
        if (error && error->kind != OllamaFailure::BadReply) {
            // The server went away or lost the model: the rest would fail the same way.
            said += "error: Ollama failed: " + error->message.toUtf8() + '\n';
            // Counts every session not yet tried as missed. With 10 sessions, 3 improved, a
            // BadReply on the 4th and a lost server on the 5th, missed becomes 2 + (10 - 3 - 2) =
            // 7.
            missed += sessions.size() - improved - missed;
            break;
        }
    }
    CommandResult result;
    result.out = "Improved " + QByteArray::number(improved) +
                 (improved == 1 ? " title" : " titles") +
                 (missed ? "; " + QByteArray::number(missed) + " could not be improved" : QByteArray()) +
                 ".\n";
    result.err = said;
    // The notes take the new titles (renamed where the name follows the title).
    const ExportReport report = exportToVault(store, args[1]);
    for (const QString& problem : report.problems)
        result.err += "error: " + problem.toUtf8() + '\n';
    if (!report.fatal)
        result.out += summaryLine(report).toUtf8() + '\n';
    // A stopped run fails the command even when the export itself had no problems.
    result.exitCode = report.problems.isEmpty() && said.isEmpty() ? kExitOk : kExitFailed;
    return result;
}

} // namespace mimora::helper
