/*
 * Builds the text the launchctl front end prints, following launchd's wording and layout so
 * callers that read launchd output can read this too. Each function returns a whole message ending
 * in a newline; the caller chooses stdout or stderr and the exit code to go with it.
 */
#include "Wording.h"

namespace mimora::launchctl {

QString notFoundText(const QString& label) {
    return QStringLiteral("Could not find service \"%1\" in domain for port\n").arg(label);
}

QString printText(unsigned uid, const ServiceStatus& status) {
    // The header names the service target; for example, uid 501 and label ai.mimora.capture give
    // "gui/501/ai.mimora.capture = {".
    QString out = QStringLiteral("gui/%1/%2 = {\n").arg(QString::number(uid), status.label);
    // The active count is 1 while the service runs and 0 otherwise.
    out += QStringLiteral("\tactive count = %1\n").arg(status.running ? 1 : 0);
    out += QStringLiteral("\tpath = %1\n").arg(status.unitFile);
    out += QStringLiteral("\ttype = LaunchAgent\n");
    out += QStringLiteral("\tstate = %1\n")
               .arg(status.running ? QStringLiteral("running") : QStringLiteral("not running"));
    // The later lines appear only when their value is known: program when it is non-empty, pid
    // only while running, and last exit code only when set. The blank line before program is part
    // of the layout.
    if (!status.program.isEmpty())
        out += QStringLiteral("\n\tprogram = %1\n").arg(status.program);
    if (status.running)
        out += QStringLiteral("\tpid = %1\n").arg(status.pid);
    if (status.lastExitCode)
        out += QStringLiteral("\tlast exit code = %1\n").arg(*status.lastExitCode);
    out += QStringLiteral("}\n");
    return out;
}

QString generalUsageText() {
    return QStringLiteral("Usage: launchctl <subcommand> ...\n"
                          "Subcommands: print, kickstart, bootout, bootstrap, load, unload\n");
}

QString usageText(Verb verb) {
    switch (verb) {
    case Verb::Print:
        return QStringLiteral("Usage: launchctl print <service-target>\n");
    case Verb::Kickstart:
        return QStringLiteral("Usage: launchctl kickstart [-k] <service-target>\n");
    case Verb::Bootout:
        return QStringLiteral(
            "Usage: launchctl bootout <service-target> | <domain-target> <service-path>\n");
    case Verb::Bootstrap:
        return QStringLiteral("Usage: launchctl bootstrap <domain-target> <service-path>\n");
    case Verb::Load:
        return QStringLiteral("Usage: launchctl load <service-path>\n");
    case Verb::Unload:
        return QStringLiteral("Usage: launchctl unload <service-path>\n");
    }
    // Reached only for a verb value outside the listed enumerators.
    return generalUsageText();
}

QString unrecognizedSubcommandText(const QString& name) {
    // The general usage follows the complaint, so the reader also sees the valid subcommands.
    return QStringLiteral("Unrecognized subcommand: %1\n").arg(name) + generalUsageText();
}

QString unrecognizedTargetText() {
    return QStringLiteral("Unrecognized target specifier.\n");
}

QString bootstrapFailedText(int code, const QString& reason) {
    // For example, code 37 with "Operation already in progress" gives "Bootstrap failed: 37:
    // Operation already in progress".
    return QStringLiteral("Bootstrap failed: %1: %2\n").arg(code).arg(reason);
}

QString alreadyLoadedText(const QString& unitFile) {
    return QStringLiteral("%1: service already loaded\n").arg(unitFile);
}

QString domainNotOursText(unsigned uid) {
    return QStringLiteral("Domain gui/%1 belongs to another user; only your own can be managed.\n")
        .arg(uid);
}

QString startFailedText(const QString& label, const QString& reason) {
    return QStringLiteral("Could not start \"%1\": %2\n").arg(label, reason);
}

} // namespace mimora::launchctl
