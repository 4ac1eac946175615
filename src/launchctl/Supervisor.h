#pragma once

#include "ProcessProbe.h"
#include "ServiceManager.h"
#include "UnitFile.h"

#include <QMap>

namespace mimora::launchctl {

struct ProcessIdentity;
struct SpawnRequest;

struct SupervisorSetup {
    // Private and lasting: which services are loaded, and the lock.
    QString registryDir;
    // Private, for pid files. When it differs from the registry it is the login session's
    // runtime folder, which the system empties when the user's last session ends.
    QString runDir;
    UnitSpecifiers specifiers;          // the unit name is filled in per service
    QMap<QString, QString> environment; // what services start with
    // This very program: a service with a Restart= policy is started by a copy of it
    // (`--supervise LABEL`) that stays beside the service and brings it back.
    QString selfExecutable;
};

// The supervisor's files, shared by the command-line invocations and the watchers.
class SupervisorFiles {
public:
    explicit SupervisorFiles(const SupervisorSetup& setup) : setup_(setup) {}

    QString registrationFile(const QString& label) const;
    QString pidFile(const QString& label) const;   // the service's process
    QString watchFile(const QString& label) const; // the watcher's process
    QString registeredUnitFile(const QString& label) const;
    bool isRegistered(const QString& label) const;
    QStringList registeredLabels() const;
    // The process a pid or watch file names, alive or not.
    static std::optional<ProcessIdentity> recordedIdentity(const QString& file);
    // The live process a pid or watch file names; none for a stale record.
    static std::optional<ProcessIdentity> recordedProcess(const QString& file);
    static bool record(const QString& file, const ProcessIdentity& process);
    std::optional<ServiceUnit> unitOf(const QString& label, const QString& unitFile) const;
    // How the service is started: its command, folder, environment and output.
    SpawnRequest spawnRequest(const ServiceUnit& unit) const;

private:
    const SupervisorSetup& setup_;
};

// Runs services itself where no user service manager does. A loaded service is one with
// a registration; a running one has a pid file naming a live process. As launchd loads the
// user's agents at login, the first `print` of a login session starts every loaded service
// (the application asks it first; a stop or a start needs no earlier start). A service
// whose unit asks for restarts gets a watcher process that restarts it as systemd would.
// One invocation at a time: the constructor waits for the registry's lock.
class Supervisor final : public ServiceManager {
public:
    explicit Supervisor(SupervisorSetup setup);
    ~Supervisor() override;
    Supervisor(const Supervisor&) = delete;
    Supervisor& operator=(const Supervisor&) = delete;

    // False when the state folder could not be made or locked.
    bool isReady() const { return lockFd_ >= 0; }

    void beginQuery() override;
    std::optional<ServiceStatus> status(const QString& label) override;
    Outcome bootstrap(const QString& label, const QString& unitFile) override;
    Outcome bootout(const QString& label) override;
    Outcome kickstart(const QString& label, bool killFirst) override;

private:
    void noteSession();
    void startLoadedServicesOncePerSession();
    void watchUnwatchedServices();
    std::optional<ProcessIdentity> runningProcess(const QString& label) const;
    bool startedMomentsAgo(const QString& label) const;
    Outcome start(const QString& label, const QString& unitFile);
    Outcome startWatched(const QString& label);
    void stop(const QString& label, const QString& unitFile);

    SupervisorSetup setup_;
    SupervisorFiles files_;
    int lockFd_ = -1;
    bool firstOfSession_ = false;
};

// The watcher's whole life: `mimora-launchctl --supervise LABEL [--report]`. With
// --report the caller holds the registry's lock and reads the outcome of the first start
// on descriptor 3; without, it takes over a service that is already running. Returns the
// process's exit status.
int superviseService(const SupervisorSetup& setup, const QString& label, bool report);

} // namespace mimora::launchctl
