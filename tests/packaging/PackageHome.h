#pragma once

#include "platform/Profile.h"
#include "support/DeterministicDispatcher.h"
#include "support/ManualClock.h"
#include "support/TempHome.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace mimora::test {

// One run of a shipped script.
struct ScriptRun {
    int exitCode = -1; // -1: it did not finish in time
    QStringList lines; // standard output, trimmed lines, empty ones left out
    QString errors;    // standard error

    bool has(const QString& line) const { return lines.contains(line); }
    // What the last "[error] " line says; empty when there is none.
    QString errorReason() const;
    QString describe() const;
};

// A user's home for one test. The XDG folders are inside it; the data folder's name holds a
// space, a quote, a specifier ("%h") and a variable ("${HOME}"), all of which a unit file
// must escape. The runtime folder is empty, so mimora-launchctl runs services with its own
// supervisor. The process environment points there for the test's lifetime: the installer
// and everything it starts inherit it. At the end the capture service is booted out and
// every daemon the test saw is gone.
class PackageHome {
public:
    PackageHome();
    ~PackageHome();
    PackageHome(const PackageHome&) = delete;
    PackageHome& operator=(const PackageHome&) = delete;

    const TempHome& home() const { return home_; }
    const Profile& profile() const { return profile_; }

    // The package this build assembled, <bin>/resources.
    static QString builtResources();
    // A copy of the built package inside the home, mimora-launchctl beside it as in the
    // build, for a test to change. Returns its resources folder.
    QString copyPackage(const QString& name = QStringLiteral("pkg")) const;

    // Sets a variable of the process environment until the end of the test.
    void setEnv(const char* name, const QByteArray& value);

    // `bash script args...`; standard input is `input`, or nothing at all.
    ScriptRun runScript(const QString& script, const QStringList& args,
                        const std::optional<QByteArray>& input = std::nullopt) const;
    ScriptRun install(const QString& resources) const;
    ScriptRun launchctl(const QStringList& args) const;
    QString serviceTarget() const;

    // The capture service's daemon as mimora-launchctl reports it; none when the service is
    // unknown or not running.
    std::optional<qint64> daemonPid();
    // `ui <query>` answered over the helper's socket, the way the application asks it.
    std::optional<QString> askSocket(const QString& query) const;

private:
    void saveEnv(const char* name);

    TempHome home_;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> savedEnv_;
    Profile profile_;
    std::vector<qint64> daemons_;
    mutable ManualClock clock_;
    mutable DeterministicDispatcher dispatcher_{clock_};
};

// True while the process runs (a zombie has ended).
bool isAlive(qint64 pid);
// Polls briefly until the process has ended.
bool waitUntilGone(qint64 pid, int timeoutMs = 5000);
// Processes whose command line mentions `text`.
std::vector<qint64> processesMentioning(const QString& text);

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& content);

// The manifest TreeHash.cmake writes for `tree` (at `manifest`), and the tree_hash the
// application reads from it.
std::optional<QString> computeTreeHash(const QString& tree, const QString& manifest);

} // namespace mimora::test
