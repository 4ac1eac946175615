#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace mimora {

// A terminal asked to run a command.
struct TerminalStart {
    QString terminal;              // its executable, for telling the user what was tried
    bool started = false;          // its process could be started at all
    std::function<bool()> running; // whether that process still runs
};

// The desktop: opening addresses and applications, and finding installed and running
// applications by their bundle identifier.
class Workspace {
public:
    virtual ~Workspace() = default;

    // False when the address has no handler or could not be handed over.
    virtual bool openUrl(const QString& url) = 0;
    // Where the application with this bundle identifier is installed, if it is.
    virtual std::optional<QString> urlForApplication(const QString& bundleId) = 0;
    // Starts an application found by urlForApplication.
    virtual bool openApplication(const QString& applicationPath) = 0;
    // Starts that application with `url` handed to it. Empty when it started, otherwise the
    // system's reason why it could not be started.
    virtual QString openUrlWithApplication(const QString& url, const QString& applicationPath) = 0;
    // Shows the file or folder selected in the file manager.
    virtual void revealInFileManager(const QString& path) = 0;
    // Runs a command in a new window of the `attempt`-th terminal the desktop offers,
    // counted from 0 in the order users expect; none when there are no more terminals.
    // A terminal that starts may still fail before it runs the command: the caller
    // learns that from the command itself.
    virtual std::optional<TerminalStart> openInTerminal(int attempt, const QString& program,
                                                        const QStringList& arguments) = 0;

    // Bundle identifiers of the user's applications running now, each once. Applications
    // that cannot be identified are left out.
    virtual QStringList runningBundleIds() = 0;
    bool isApplicationRunning(const QString& bundleId) { return runningBundleIds().contains(bundleId); }
};

} // namespace mimora
