#pragma once

#include "Command.h"

#include <QString>
#include <optional>

namespace mimora::launchctl {

// launchd's exit statuses that callers may look at.
constexpr int kExitUsage = 64;
constexpr int kExitNoSuchService = 113;
constexpr int kExitNoSuchFile = 2;
constexpr int kExitIoError = 5;
constexpr int kExitAlreadyLoaded = 37;
constexpr int kExitDomainNotOurs = 125;
constexpr int kExitFailed = 1;

// What `print` shows about a loaded service.
struct ServiceStatus {
    QString label;
    QString unitFile;
    bool running = false;
    qint64 pid = 0;                  // when running
    QString program;                 // empty when unknown
    std::optional<int> lastExitCode; // when known
};

// launchd's own wording for a service it does not have. Callers recognise "could not
// find service" in it, so it must stay word for word.
QString notFoundText(const QString& label);

// The block `print gui/<uid>/<label>` shows, in launchd's layout.
QString printText(unsigned uid, const ServiceStatus& status);

QString generalUsageText();
QString usageText(Verb verb);
QString unrecognizedSubcommandText(const QString& name);
QString unrecognizedTargetText();
QString bootstrapFailedText(int code, const QString& reason);
QString alreadyLoadedText(const QString& unitFile);
QString domainNotOursText(unsigned uid);
QString startFailedText(const QString& label, const QString& reason);

} // namespace mimora::launchctl
