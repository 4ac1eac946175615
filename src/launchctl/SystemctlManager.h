#pragma once

#include "ServiceManager.h"

#include <QStringList>

namespace mimora::launchctl {

// launchd's verbs carried out by the user's systemd through `systemctl --user`. A service
// counts as loaded when systemd runs it or starts it at login (enabled), so that booting
// it out, which stops and disables it, makes it unknown as launchd would.
class SystemctlManager final : public ServiceManager {
public:
    SystemctlManager(QString systemctl, QString userUnitDir);

    void reloadDefinitions() override;
    std::optional<ServiceStatus> status(const QString& label) override;
    Outcome bootstrap(const QString& label, const QString& unitFile) override;
    Outcome bootout(const QString& label) override;
    Outcome kickstart(const QString& label, bool killFirst) override;

private:
    // Runs the steps in order; the output of any that fail is kept, the rest is noise.
    Outcome runSteps(const QList<QStringList>& steps) const;
    Outcome systemctl(const QStringList& args) const;

    QString systemctl_;
    QString userUnitDir_;
};

// Reads `systemctl show` output ("Key=value" lines) into a status; none when the unit is
// not loaded in launchd's sense.
std::optional<ServiceStatus> statusFromShow(const QString& label, const QString& showOutput);

} // namespace mimora::launchctl
