/*
 * Carries out one parsed command against a ServiceManager and decides here whether the service is
 * loaded, so the reply uses launchd's wording. Every verb first compares the target domain with
 * the caller's uid. Print, kickstart, bootout and unload answer a foreign domain or an unknown
 * label with the not-found text and exit 113. Bootstrap and load refuse a foreign domain outright.
 * Load is the legacy spelling: it reports a missing file or an already-loaded service in its own
 * words and exit codes, not bootstrap's.
 */
#include "Verbs.h"

#include <QFileInfo>

namespace mimora::launchctl {

namespace {

Outcome notFound(const QString& label) {
    return {kExitNoSuchService, notFoundText(label)};
}

} // namespace

Outcome runCommand(const Command& command, unsigned uid, ServiceManager& manager) {
    // When the command names no uid, the caller's own domain is used; for example, no uid with
    // caller 501 gives domain 501.
    const unsigned domain = command.uid.value_or(uid);
    // Another user's services are never ours to see: they do not exist for this caller.
    const bool ownDomain = domain == uid;

    switch (command.verb) {
    case Verb::Print: {
        if (ownDomain)
            manager.beginQuery();
        const std::optional<ServiceStatus> status =
            ownDomain ? manager.status(command.label) : std::nullopt;
        if (!status)
            return notFound(command.label);
        return {0, printText(domain, *status)};
    }
    case Verb::Kickstart:
        if (!ownDomain || !manager.status(command.label))
            return notFound(command.label);
        return manager.kickstart(command.label, command.killFirst);
    case Verb::Bootout:
    case Verb::Unload:
        if (!ownDomain || !manager.status(command.label))
            return notFound(command.label);
        return manager.bootout(command.label);
    case Verb::Bootstrap:
    case Verb::Load: {
        const bool legacy = command.verb == Verb::Load;
        if (!ownDomain)
            return {kExitDomainNotOurs, domainNotOursText(domain)};
        if (!QFileInfo(command.unitFile).isFile()) {
            if (legacy)
                return {kExitFailed,
                        command.unitFile + QStringLiteral(": No such file or directory\n")};
            return {
                kExitNoSuchFile,
                bootstrapFailedText(kExitNoSuchFile, QStringLiteral("No such file or directory"))};
        }
        // The loaded check below runs against the definitions just reloaded, not against what the
        // manager held before.
        manager.reloadDefinitions();
        // An already-loaded label is no error for legacy load, which exits 0 with its own note,
        // but bootstrap exits 37.
        if (manager.status(command.label)) {
            if (legacy)
                return {0, alreadyLoadedText(command.unitFile)};
            return {kExitAlreadyLoaded,
                    bootstrapFailedText(kExitAlreadyLoaded,
                                        QStringLiteral("Operation already in progress"))};
        }
        return manager.bootstrap(command.label, command.unitFile);
    }
    }
    // Reached only when the verb is none of the enumerators handled above.
    return {kExitUsage, generalUsageText()};
}

} // namespace mimora::launchctl
