// Packages the installer must refuse, and a helper that never comes up: each ends in an
// "[error] <reason>" line and a non-zero exit, and no install is left looking complete.
#include "AppSetup.h"
#include "PackageHome.h"

#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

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
