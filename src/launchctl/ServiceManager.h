#pragma once

#include "Wording.h"

#include <QString>
#include <optional>

namespace mimora::launchctl {

// What one verb printed and the status it exits with.
struct Outcome {
    int exitCode = 0;
    QString output;
};

// Who actually runs the services: the user's systemd, or our own supervisor. The verbs
// check whether a service is loaded first and speak launchd's wording themselves; a
// manager is only asked to act on what it has (or, for bootstrap, does not have).
class ServiceManager {
public:
    virtual ~ServiceManager() = default;

    // Called before `print` answers: where services are started at login, the first
    // question of a session is that moment.
    virtual void beginQuery() {}
    // Called before a definition file is read, so a rewritten one takes effect.
    virtual void reloadDefinitions() {}
    // None when the service is not loaded.
    virtual std::optional<ServiceStatus> status(const QString& label) = 0;
    // Loads a service that is not loaded and starts it.
    virtual Outcome bootstrap(const QString& label, const QString& unitFile) = 0;
    // Stops a loaded service and forgets it.
    virtual Outcome bootout(const QString& label) = 0;
    // Starts a loaded service unless it runs; with killFirst, a running one is restarted.
    virtual Outcome kickstart(const QString& label, bool killFirst) = 0;
};

} // namespace mimora::launchctl
