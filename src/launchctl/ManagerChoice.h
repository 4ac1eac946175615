#pragma once

#include "ServiceManager.h"
#include "Supervisor.h"
#include "UnitFile.h"

#include <QMap>
#include <memory>

namespace mimora::launchctl {

// Where this invocation runs: the environment it was given and whose it is.
struct Invocation {
    QMap<QString, QString> environment;
    QString home;
    unsigned uid = 0;
    QString userName;
    QString selfExecutable; // this program, for the watchers it starts
};

// The XDG folders of the invocation, with their defaults.
UnitSpecifiers specifiersFor(const Invocation& invocation);

// systemctl to use: $MIMORA_SYSTEMCTL when set, else the one on PATH; empty when none.
QString systemctlPath(const Invocation& invocation);

// A user service manager runs when its private socket exists; asking systemctl instead
// would only fail with "Failed to connect to bus" where none runs.
bool userServiceManagerRuns(const Invocation& invocation);

// Our supervisor's folders: the registry of loaded services lasts (state folder); pid
// files live in the login session's runtime folder when there is one, else beside it.
QString supervisorRegistryDir(const Invocation& invocation);
QString supervisorRunDir(const Invocation& invocation);

// Our supervisor's whole setup for this invocation.
SupervisorSetup supervisorSetupFor(const Invocation& invocation);

// systemd when it runs for this user, else our own supervisor. Null when the supervisor's
// folder cannot be used; `problem` then says why.
std::unique_ptr<ServiceManager> chooseManager(const Invocation& invocation, QString* problem);

} // namespace mimora::launchctl
