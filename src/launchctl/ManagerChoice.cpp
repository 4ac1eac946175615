/*
 * Derives everything the service layer needs from one Invocation: the XDG folders with their
 * defaults, where systemctl is, and the supervisor's folders. It then picks either the user's
 * systemd or the program's own Supervisor. Each function recomputes specifiersFor from the
 * invocation, so nothing is cached between calls.
 */
#include "ManagerChoice.h"

#include "ServiceSpawn.h"
#include "Supervisor.h"
#include "SystemctlManager.h"

#include <QFileInfo>

namespace mimora::launchctl {

namespace {

QString xdgFolder(const Invocation& inv, const QString& name, const QString& fallback) {
    // An XDG variable counts only when it holds an absolute path. For example,
    // XDG_STATE_HOME="state" or an unset one both give home + "/.local/state".
    const QString value = inv.environment.value(name);
    return value.startsWith(QLatin1Char('/')) ? value : inv.home + fallback;
}

} // namespace

UnitSpecifiers specifiersFor(const Invocation& inv) {
    UnitSpecifiers s;
    s.home = inv.home;
    const QString runtime = inv.environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    // There is no fallback for the runtime folder; it stays empty when the variable is unset or
    // relative, and callers test for that.
    s.runtimeDir = runtime.startsWith(QLatin1Char('/')) ? runtime : QString();
    s.stateDir = xdgFolder(inv, QStringLiteral("XDG_STATE_HOME"), QStringLiteral("/.local/state"));
    s.configDir = xdgFolder(inv, QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("/.config"));
    s.cacheDir = xdgFolder(inv, QStringLiteral("XDG_CACHE_HOME"), QStringLiteral("/.cache"));
    s.userName = inv.userName;
    s.uid = inv.uid;
    return s;
}

QString systemctlPath(const Invocation& inv) {
    const QString chosen = inv.environment.value(QStringLiteral("MIMORA_SYSTEMCTL"));
    // A set override is returned as it stands, without a PATH search or a check that it is
    // executable.
    if (!chosen.isEmpty())
        return chosen;
    return resolveProgram(QStringLiteral("systemctl"),
                          inv.environment.value(QStringLiteral("PATH")));
}

bool userServiceManagerRuns(const Invocation& inv) {
    const QString runtime = specifiersFor(inv).runtimeDir;
    // With no runtime folder there can be no socket, so the answer is false without touching the
    // disk.
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/systemd/private"));
}

QString supervisorRegistryDir(const Invocation& inv) {
    return specifiersFor(inv).stateDir + QStringLiteral("/mimora-launchctl");
}

QString supervisorRunDir(const Invocation& inv) {
    const QString runtime = specifiersFor(inv).runtimeDir;
    // The runtime folder is used only when it exists as a directory; otherwise pid files share the
    // registry's folder.
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime + QStringLiteral("/mimora-launchctl");
    return supervisorRegistryDir(inv);
}

SupervisorSetup supervisorSetupFor(const Invocation& inv) {
    return SupervisorSetup{supervisorRegistryDir(inv), supervisorRunDir(inv), specifiersFor(inv),
                           inv.environment, inv.selfExecutable};
}

std::unique_ptr<ServiceManager> chooseManager(const Invocation& inv, QString* problem) {
    const QString systemctl = systemctlPath(inv);
    // systemd is chosen only when both its socket exists and a systemctl was found. Unit files
    // then go to the config folder's systemd/user.
    if (userServiceManagerRuns(inv) && !systemctl.isEmpty())
        return std::make_unique<SystemctlManager>(systemctl, specifiersFor(inv).configDir +
                                                                 QStringLiteral("/systemd/user"));

    auto supervisor = std::make_unique<Supervisor>(supervisorSetupFor(inv));
    if (!supervisor->isReady()) {
        // The problem text is written only when the caller passed a place for it; the result is
        // null either way.
        if (problem)
            *problem = QStringLiteral("cannot use the folder %1").arg(supervisorRegistryDir(inv));
        return nullptr;
    }
    return supervisor;
}

} // namespace mimora::launchctl
