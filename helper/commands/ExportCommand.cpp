#include "commands/ExportCommand.h"

#include "common/Paths.h"
#include "export/VaultWriter.h"
#include "platform/Profile.h"
#include "store/Store.h"

namespace mimora::helper {

namespace {

CommandResult usage(const char* text) {
    return {kExitUsage, {}, QByteArray("error: usage: ") + text + '\n'};
}

Store openStore(const Profile& profile) {
    QString error;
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
    result.exitCode = report.problems.isEmpty() ? kExitOk : kExitFailed;
    return result;
}

CommandResult improveTitlesCommand(const QStringList& args, const Profile& profile) {
    if (args.size() != 2 || args[1].isEmpty())
        return usage("improve-titles VAULT");
    Store store = openStore(profile);
    const qint64 waiting = store.titleUpgradeCount();
    // Better titles need the local chat model, which this helper cannot drive yet; the
    // notes keep the titles they have.
    return {kExitOk,
            "No local chat model is available to this helper yet, so no title can be "
            "improved; " +
                QByteArray::number(waiting) +
                (waiting == 1 ? " note title waits" : " note titles wait") + " for it.\n",
            {}};
}

} // namespace mimora::helper
