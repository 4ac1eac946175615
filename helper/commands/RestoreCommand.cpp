/*
 * Implements the `restore-backup` command. It parses a backup name and an optional `--json` flag,
 * makes sure the data folder exists, and gathers the database, backups, safety, lock and
 * rewound-marker paths from the profile. These go to restoreBackup together with a pair of
 * callbacks that stop and start the capture service through launchctl. The result is printed
 * either as the RestoreResult's JSON or as one success or error line, and the exit code follows
 * whether the restore succeeded.
 */
#include "commands/MemoryCommands.h"
#include "common/IsoTime.h"
#include "common/Paths.h"
#include "common/RunTool.h"
#include "platform/Profile.h"
#include "store/Backups.h"
#include "store/Restore.h"

#include <QFile>
#include <QFileInfo>

namespace mimora::helper {

namespace {

// Joined to the "gui/<uid>" domain, this label names the capture agent for bootout and kickstart.
const QString kCaptureLabel = QStringLiteral("ai.mimora.capture");

// The service tool the installer found and recorded beside the installed helper; the
// profile's place beside this executable otherwise.
QString launchctlOf(const Profile& profile) {
    // Only the first 4096 bytes are read, then trimmed. The record is used only when it holds an
    // absolute path to an executable file, so an empty, relative or stale record falls back to the
    // profile's path.
    QFile record(profile.helperApp + QStringLiteral("/.launchctl"));
    if (record.open(QIODevice::ReadOnly)) {
        const QString path = QString::fromUtf8(record.read(4096)).trimmed();
        if (path.startsWith(QLatin1Char('/')) && QFileInfo(path).isExecutable())
            return path;
    }
    return profile.launchctl;
}

// The output is lower-cased first, so the phrases match in any case; any one of them is taken to
// mean the service is not loaded in the domain.
bool mentionsNotFound(const QByteArray& output) {
    const QByteArray lower = output.toLower();
    return lower.contains("could not find service") || lower.contains("bad request") ||
           lower.contains("not found");
}

// Both callbacks capture the tool, domain, service and agent file by value, so they stay usable
// after this returns.
CaptureControl captureControlOf(const Profile& profile) {
    const QString tool = launchctlOf(profile);
    const QString domain = QStringLiteral("gui/%1").arg(profile.uid);
    const QString service = domain + QLatin1Char('/') + kCaptureLabel;
    CaptureControl c;
    // Stopping runs both the bootout by service name and the unload by agent file, and checks
    // neither result, so a service that was not running does not make the stop fail.
    c.stop = [=, unit = profile.captureAgentFile] {
        runTool(tool, {QStringLiteral("bootout"), service});
        runTool(tool, {QStringLiteral("unload"), unit});
    };
    c.start = [=, unit = profile.captureAgentFile] {
        // `kickstart -k` restarts a loaded service. Only when its output says the service is
        // unknown is the agent bootstrapped and loaded, in both forms, and kicked once more; the
        // retry's output is not checked.
        const QByteArray kick = runTool(tool, {QStringLiteral("kickstart"), QStringLiteral("-k"), service});
        if (mentionsNotFound(kick)) {
            runTool(tool, {QStringLiteral("bootstrap"), domain, unit});
            runTool(tool, {QStringLiteral("load"), unit});
            runTool(tool, {QStringLiteral("kickstart"), QStringLiteral("-k"), service});
        }
    };
    return c;
}

} // namespace

// args[0] is the command word and is skipped. Example: "restore-backup nightly --json" gives name
// "nightly" and json true. A second name, an empty argument or any other "--" option returns the
// usage error.
CommandResult restoreBackupCommand(const QStringList& args, const Profile& profile) {
    QString name;
    bool json = false;
    for (const QString& a : args.mid(1)) {
        if (a == QLatin1String("--json"))
            json = true;
        else if (name.isEmpty() && !a.isEmpty() && !a.startsWith(QLatin1String("--")))
            name = a;
        else
            return {kExitUsage, {}, "error: usage: restore-backup NAME [--json]\n"};
    }
    if (name.isEmpty())
        return {kExitUsage, {}, "error: usage: restore-backup NAME [--json]\n"};
    QString error;
    // The safety folder lies under the data folder, so the data folder must exist before the
    // restore starts.
    if (!ensurePrivateFolder(profile.dataFolder, &error))
        return {kExitFailed, {}, "error: " + error.toUtf8() + '\n'};

    RestorePaths paths;
    paths.database = databasePathOf(profile);
    paths.backupsFolder = backupsFolderOf(profile);
    paths.safetyRoot = profile.dataFolder + QStringLiteral("/safety");
    paths.daemonLock = daemonLockPathOf(profile);
    paths.captureRewound = captureRewoundPathOf(profile);
    const RestoreResult r = restoreBackup(name, paths, captureControlOf(profile), nowMillis());

    // With --json the JSON goes to standard output even on failure, and only the exit code tells
    // the two apart. A missing count prints as 0, and a missing safety folder prints as empty
    // text.
    CommandResult out{r.ok ? kExitOk : kExitFailed, {}, {}};
    if (json) {
        out.out = r.toJson() + '\n';
    } else if (r.ok) {
        out.out = QStringLiteral("restored %1 sessions from %2; the previous database is in %3\n")
                      .arg(r.restoredSessionCount.value_or(0))
                      .arg(name, r.safetyDir.value_or(QString()))
                      .toUtf8();
    } else {
        out.err = "error: " + r.error.value_or(QStringLiteral("the restore failed")).toUtf8() + '\n';
    }
    return out;
}

} // namespace mimora::helper
