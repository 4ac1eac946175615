// Packages the installer must refuse, and a helper that never comes up: each ends in an
// "[error] <reason>" line and a non-zero exit, and no install is left looking complete.
#include "AppSetup.h"
#include "PackageHome.h"

#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace mimora;
using namespace mimora::test;

namespace {

QString helperIn(const QString& resources) {
    return resources + QStringLiteral("/backend/mimora-helper/mimora-helper");
}

} // namespace

// Found wrong before anything is stopped or copied: an install already in place stays as
// it was, its daemon still running.
TEST(PackageInstaller, BrokenPackageFailsWithAReasonAndLeavesTheInstallAlone) {
    struct Case {
        const char* name;
        std::function<void(const QString& resources)> breakIt;
        std::function<QStringList(const QString& resources)> arguments;
    };
    const auto backend = [](const QString& r) { return QStringList{r + "/backend"}; };
    const Case cases[] = {
        {"no helper program", [](const QString& r) { QFile::remove(helperIn(r)); }, backend},
        {"helper not executable",
         [](const QString& r) {
             QFile::setPermissions(helperIn(r), QFile::ReadOwner | QFile::WriteOwner);
         },
         backend},
        {"back-end folder missing", [](const QString&) {},
         [](const QString& r) { return QStringList{r + "/no-such-backend"}; }},
        {"no back-end folder given", [](const QString&) {},
         [](const QString&) { return QStringList{}; }},
    };

    PackageHome home;
    const Profile& p = home.profile();
    const ScriptRun installed = home.install(home.copyPackage());
    ASSERT_EQ(installed.exitCode, 0) << installed.describe().toStdString();
    const std::optional<qint64> daemon = home.daemonPid();
    ASSERT_TRUE(daemon.has_value());
    const QByteArray helperBefore = readFile(p.helperExecutable);
    const QByteArray unitBefore = readFile(p.captureAgentFile);

    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString resources = home.copyPackage(QStringLiteral("broken%1").arg(++n));
        c.breakIt(resources);

        const ScriptRun run = home.runScript(resources + "/bootstrap.sh", c.arguments(resources));

        EXPECT_NE(run.exitCode, 0) << run.describe().toStdString();
        EXPECT_FALSE(run.errorReason().isEmpty()) << run.describe().toStdString();
        EXPECT_FALSE(run.has("[ok] daemon running"));
        EXPECT_EQ(home.daemonPid(), daemon);
        EXPECT_TRUE(QFileInfo::exists(p.packageMarker));
        EXPECT_TRUE(QFileInfo::exists(p.installedManifest));
        EXPECT_EQ(readFile(p.helperExecutable), helperBefore);
        EXPECT_EQ(readFile(p.captureAgentFile), unitBefore);
    }
}

// An upgrade to a helper that starts but never writes a heartbeat: the heartbeat the old
// daemon left does not count, and after the bounded wait the installer gives up, stops
// what it started and leaves no marker; the application shows why.
TEST(PackageInstaller, UpgradeToAHelperThatNeverAnswersFailsAfterTheWaitAndIsStopped) {
    PackageHome home;
    const Profile& p = home.profile();
    const ScriptRun installed = home.install(home.copyPackage());
    ASSERT_EQ(installed.exitCode, 0) << installed.describe().toStdString();
    const std::optional<qint64> oldDaemon = home.daemonPid();
    ASSERT_TRUE(oldDaemon.has_value());
    ASSERT_TRUE(QFileInfo::exists(p.heartbeatFile));

    const QString resources = home.copyPackage("silent");
    writeFile(helperIn(resources), "#!/bin/sh\nwhile :; do sleep 0.1; done\n");
    ASSERT_TRUE(
        computeTreeHash(resources + "/backend", resources + "/backend/build_manifest.json"));
    home.setEnv("MIMORA_INSTALL_WAIT_SECONDS", "2");

    AppSetup app(p, resources);
    ASSERT_TRUE(app.manager->isUpgrade());
    app.letUpgradeRun();

    ASSERT_TRUE(app.manager->phase().is(BootstrapPhase::Kind::failed)) << app.log();
    EXPECT_TRUE(app.manager->phase().message().startsWith(
        "The capture helper did not start within 2 seconds"))
        << app.log();
    EXPECT_FALSE(app.manager->isInstalledAndCurrent());
    EXPECT_FALSE(QFileInfo::exists(p.packageMarker));
    EXPECT_FALSE(QFileInfo::exists(p.installedManifest));

    EXPECT_FALSE(home.daemonPid().has_value());
    EXPECT_FALSE(isAlive(*oldDaemon));
    const std::vector<qint64> left = processesMentioning(p.helperExecutable);
    for (const qint64 pid : left)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    EXPECT_TRUE(left.empty()) << "the helper that never answered was left running";
}

// Settings the installer cannot use are refused before anything is stopped, with a reason
// that says what to change: a control character in a value the unit file would carry, a
// data folder too deep for a socket path, root installing into another user's home.
TEST(PackageInstaller, UnusableSettingsAreRefusedBeforeAnythingIsStopped) {
    PackageHome home;
    const Profile& p = home.profile();
    const QString resources = home.copyPackage();
    ASSERT_EQ(home.install(resources).exitCode, 0);
    const std::optional<qint64> daemon = home.daemonPid();
    ASSERT_TRUE(daemon.has_value());
    const QByteArray unitBefore = readFile(p.captureAgentFile);
    const QByteArray deep = QFile::encodeName(home.home().path() + "/" + QString(90, 'd'));

    const struct {
        const char* variable;
        QByteArray value;
        const char* reason;
    } cases[] = {
        {"XDG_CACHE_HOME", "/tmp/cache\nExecStartPre=/bin/touch /tmp/pwned", "XDG_CACHE_HOME holds a line break"},
        {"XDG_STATE_HOME", "/tmp/state\tx", "XDG_STATE_HOME holds a line break or another control character"},
        {"XDG_DATA_HOME", deep, "too long for the helper's socket"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        const QByteArray original = qgetenv(c.variable);
        home.setEnv(c.variable, c.value);
        const ScriptRun run = home.install(resources);
        home.setEnv(c.variable, original);
        EXPECT_NE(run.exitCode, 0) << run.describe().toStdString();
        EXPECT_TRUE(run.errorReason().contains(c.reason)) << run.describe().toStdString();
        EXPECT_EQ(home.daemonPid(), daemon);
        EXPECT_EQ(readFile(p.captureAgentFile), unitBefore);
    }

    // Root for a home that belongs to someone else (only checkable as root).
    if (::geteuid() == 0) {
        const QByteArray path = QFile::encodeName(home.home().path());
        ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
        const ScriptRun run = home.install(resources);
        ASSERT_EQ(::chown(path.constData(), 0, 0), 0);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.errorReason().contains("belongs to another user")) << run.describe().toStdString();
        EXPECT_EQ(home.daemonPid(), daemon);
    }
}
