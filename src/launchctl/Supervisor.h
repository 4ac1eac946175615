#pragma once

#include "ServiceManager.h"
#include "UnitFile.h"

#include <QMap>

namespace mimora::launchctl {

struct ProcessIdentity;

struct SupervisorSetup {
    // Private and lasting: which services are loaded, and the lock.
    QString registryDir;
    // Private, for pid files. When it differs from the registry it is the login session's
    // runtime folder, which the system empties when the user's last session ends.
    QString runDir;
    UnitSpecifiers specifiers;          // the unit name is filled in per service
    QMap<QString, QString> environment; // what services start with
};

// Runs services itself where no user service manager does. A loaded service is one with
// a registration; a running one has a pid file naming a live process. As launchd loads the
// user's agents at login, the first invocation of a login session starts every loaded
// service. One invocation at a time: the constructor waits for the registry's lock.
class Supervisor final : public ServiceManager {
public:
    explicit Supervisor(SupervisorSetup setup);
    ~Supervisor() override;
    Supervisor(const Supervisor&) = delete;
    Supervisor& operator=(const Supervisor&) = delete;

    // False when the state folder could not be made or locked.
    bool isReady() const { return lockFd_ >= 0; }

    std::optional<ServiceStatus> status(const QString& label) override;
    Outcome bootstrap(const QString& label, const QString& unitFile) override;
    Outcome bootout(const QString& label) override;
    Outcome kickstart(const QString& label, bool killFirst) override;

private:
    void startLoadedServicesOncePerSession();
    QString registrationFile(const QString& label) const;
    QString pidFile(const QString& label) const;
    QString registeredUnitFile(const QString& label) const;
    std::optional<ProcessIdentity> runningProcess(const QString& label) const;
    std::optional<ServiceUnit> unitOf(const QString& label, const QString& unitFile) const;
    Outcome start(const QString& label, const QString& unitFile);
    void stop(const QString& label, const QString& unitFile);

    SupervisorSetup setup_;
    int lockFd_ = -1;
};

} // namespace mimora::launchctl
