#pragma once

#include "support/FakeTool.h"
#include "support/TempHome.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace mimora::test {

struct LaunchctlResult {
    bool finished = false; // false: it, or something it started, held its output open
    int exitCode = -1;
    QString output; // standard output and error together, as the application reads them
};

// mimora-launchctl run as the application runs it, in a temporary home whose runtime
// folder is ours. `systemctl` is a fake that records its calls; it is used only once
// the test says a user service manager runs.
class LaunchctlHome {
public:
    LaunchctlHome();

    const TempHome& home() const { return home_; }
    QString runtimeDir() const { return home_.path() + "/run"; }
    QString unitPath(const QString& label) const;
    QString serviceTarget(const QString& label) const;
    QString domainTarget() const;
    const FakeTool& systemctl() const { return *systemctl_; }

    // Writes `<label>.service` into the user's unit folder with this [Service] section.
    QString writeUnit(const QString& label, const QString& serviceSection) const;
    // Makes the user manager's private socket appear, as systemd's would.
    void startUserManager() const;
    // Replaces the fake systemctl's behaviour.
    void setSystemctlBody(const QString& body);

    // Reads the output to its end, as the application does: a service that kept our
    // standard output would make this wait until the timeout.
    LaunchctlResult run(const QStringList& args, int timeoutMs = 20000) const;
    // Started and left running, for runs that overlap.
    std::unique_ptr<QProcess> start(const QStringList& args) const;

private:
    QProcessEnvironment environment() const;

    TempHome home_;
    std::unique_ptr<FakeTool> systemctl_;
};

// True while the process runs (a zombie has ended).
bool processAlive(qint64 pid);

} // namespace mimora::test
