// The installer run for real: the package's bootstrap.sh copies the helper into a
// temporary home, registers the capture service with mimora-launchctl's own supervisor
// and waits for the daemon, driven either by the application's BootstrapManager or by
// hand.
#include "AppSetup.h"
#include "PackageHome.h"
#include "common/Paths.h"
#include "launchctl/UnitFile.h"
#include "store/Store.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <csignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

using namespace mimora;
using namespace mimora::test;

namespace {

QString shippedHelper(const QString& resources) {
    return resources + QStringLiteral("/backend/mimora-helper/mimora-helper");
}
QString shippedManifest(const QString& resources) {
    return resources + QStringLiteral("/backend/build_manifest.json");
}

// The installer's working copies: folders beside the helper's and temporaries beside the
// files it writes.
QStringList installerLeftovers(const Profile& profile) {
    const auto matching = [](const QString& folder, const QStringList& patterns) {
        return QDir(folder).entryList(patterns,
                                      QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    const QFileInfo unit(profile.captureAgentFile);
    return matching(profile.dataFolder, {".mimora-helper.*", "build_manifest.json.*"}) +
           matching(profile.helperApp, {".installed.*", ".launchctl.*"}) +
           matching(unit.path(), {unit.fileName() + ".*"});
}

void writeSession(const Profile& profile, const QString& id, const QString& title) {
    helper::Store store(helper::databasePathOf(profile));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    store.putSession({id, QStringLiteral("claude"), title, now - 600, now - 60, 0});
}

} // namespace

TEST(PackageInstaller, FirstRunInstallsTheHelperAndTheDaemonAnswers) {
    PackageHome home;
    const Profile& p = home.profile();
    const QString resources = PackageHome::builtResources();
    AppSetup app(p, resources);
    ASSERT_EQ(app.manager->phase(), BootstrapPhase::needsInstall());

    app.setUp();

    ASSERT_EQ(app.manager->phase(), BootstrapPhase::awaitingAccessibility()) << app.log();
    EXPECT_EQ(app.manager->logLines().last(), "[ok] daemon running");
    EXPECT_TRUE(app.manager->isInstalledAndCurrent());
    EXPECT_EQ(readFile(p.helperExecutable), readFile(shippedHelper(resources)));
    EXPECT_TRUE(QFileInfo(p.helperExecutable).isExecutable());
    EXPECT_EQ(readFile(p.installedManifest), readFile(shippedManifest(resources)));
    EXPECT_TRUE(QFileInfo::exists(p.packageMarker));
    EXPECT_TRUE(installerLeftovers(p).isEmpty()) << installerLeftovers(p).join(' ').toStdString();

    // The service runs the installed copy, from a data folder whose name a unit file must
    // quote, and the daemon serves the application's socket.
    const ScriptRun status = home.launchctl({"print", home.serviceTarget()});
    EXPECT_TRUE(status.has("program = " + p.helperExecutable)) << status.describe().toStdString();
    ASSERT_TRUE(home.daemonPid().has_value());
    EXPECT_EQ(home.askSocket("session-count"), QString("0"));
}

TEST(PackageInstaller, SecondRunUpgradesInPlaceAndTheDatabaseSurvives) {
    PackageHome home;
    const Profile& p = home.profile();
    const QString resources = home.copyPackage();
    const ScriptRun first = home.install(resources);
    ASSERT_TRUE(first.has("[ok] daemon running")) << first.describe().toStdString();
    const std::optional<qint64> oldDaemon = home.daemonPid();
    ASSERT_TRUE(oldDaemon.has_value());
    writeSession(p, "s1", "Kept across upgrades");
    ASSERT_EQ(home.askSocket("session-count"), QString("1"));

    // A newer build: another helper, and a manifest naming it.
    const std::optional<QString> oldHash =
        computeTreeHash(resources + "/backend", shippedManifest(resources));
    QFile helper(shippedHelper(resources));
    ASSERT_TRUE(helper.open(QIODevice::Append));
    helper.write("\nrebuilt\n");
    helper.close();
    const std::optional<QString> newHash =
        computeTreeHash(resources + "/backend", shippedManifest(resources));
    ASSERT_TRUE(newHash.has_value());
    ASSERT_NE(newHash, oldHash);

    AppSetup app(p, resources);
    ASSERT_TRUE(app.manager->isUpgrade());
    app.letUpgradeRun();

    ASSERT_EQ(app.manager->phase(), BootstrapPhase::installed()) << app.log();
    EXPECT_EQ(app.manager->helperUpdateNotice(),
              OptionalNotice("Mimora refreshed its local helper to match this app version."));
    EXPECT_TRUE(app.manager->isInstalledAndCurrent());
    EXPECT_EQ(readFile(p.helperExecutable), readFile(shippedHelper(resources)));
    EXPECT_EQ(readFile(p.installedManifest), readFile(shippedManifest(resources)));
    EXPECT_TRUE(installerLeftovers(p).isEmpty()) << installerLeftovers(p).join(' ').toStdString();

    // A new daemon in place of the old one, serving the same database.
    const std::optional<qint64> newDaemon = home.daemonPid();
    ASSERT_TRUE(newDaemon.has_value());
    EXPECT_NE(newDaemon, oldDaemon);
    EXPECT_FALSE(isAlive(*oldDaemon));
    EXPECT_EQ(home.askSocket("session-count"), QString("1"));
    helper::Store store(helper::databasePathOf(p));
    const std::optional<helper::SessionRecord> kept = store.session("s1");
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->title, "Kept across upgrades");
}

// Where no user systemd runs, launchctl's own supervisor honours the unit's Restart=: a
// daemon killed outright is back, writing heartbeats, within ten seconds, and only once.
TEST(PackageInstaller, AKilledDaemonIsBackWithAFreshHeartbeatWithinTenSeconds) {
    PackageHome home;
    const Profile& p = home.profile();
    const ScriptRun installed = home.install(PackageHome::builtResources());
    ASSERT_EQ(installed.exitCode, 0) << installed.describe().toStdString();
    const std::optional<qint64> before = home.daemonPid();
    ASSERT_TRUE(before.has_value());

    const QDateTime killedAt = QDateTime::currentDateTimeUtc();
    ASSERT_EQ(::kill(static_cast<pid_t>(*before), SIGKILL), 0);
    const auto freshHeartbeat = [&] {
        const QString ping = QJsonDocument::fromJson(readFile(p.heartbeatFile))
                                 .object()
                                 .value("last_ping")
                                 .toString();
        const QDateTime at = QDateTime::fromString(ping, Qt::ISODateWithMs);
        return at.isValid() && at > killedAt;
    };
    QElapsedTimer timer;
    timer.start();
    while (!freshHeartbeat() && timer.elapsed() < 10000)
        QThread::msleep(100);
    EXPECT_TRUE(freshHeartbeat()) << "no fresh heartbeat " << timer.elapsed() << " ms after the kill";

    const std::optional<qint64> after = home.daemonPid();
    ASSERT_TRUE(after.has_value());
    EXPECT_NE(after, before);
    EXPECT_EQ(processesMentioning(p.helperExecutable).size(), 1u) << "one daemon, not two";
    EXPECT_EQ(home.askSocket("session-count"), QString("0"));
}

// An agent folder moved by its variable reaches the service's own definition: started
// again from an environment without the variables, the daemon still captures there.
TEST(PackageInstaller, TheServiceKeepsTheAgentsFoldersTheInstallerSaw) {
    PackageHome home;
    const Profile& p = home.profile();
    const QString codexHome = home.home().path() + "/agents/codex \"50%\" $HOME";
    const QString claudeDir = home.home().path() + "/agents/claude";
    home.setEnv("CODEX_HOME", QFile::encodeName(codexHome));
    home.setEnv("CLAUDE_CONFIG_DIR", QFile::encodeName(claudeDir));
    ASSERT_EQ(home.install(PackageHome::builtResources()).exitCode, 0);

    launchctl::UnitSpecifiers specifiers;
    specifiers.home = home.home().path();
    const std::optional<launchctl::ServiceUnit> unit =
        launchctl::readServiceUnit(p.captureAgentFile, specifiers, {});
    ASSERT_TRUE(unit.has_value());
    EXPECT_EQ(unit->environment.value("CODEX_HOME"), codexHome);
    EXPECT_EQ(unit->environment.value("CLAUDE_CONFIG_DIR"), claudeDir);

    home.setEnv("CODEX_HOME", "");
    home.setEnv("CLAUDE_CONFIG_DIR", "");
    home.launchctl({"bootout", home.serviceTarget()});
    home.launchctl({"bootstrap", QString("gui/%1").arg(::getuid()), p.captureAgentFile});
    ASSERT_TRUE(home.daemonPid().has_value());
    // The daemon takes only what is written after it first looked.
    QElapsedTimer timer;
    timer.start();
    while (home.askSocket("session-count") != QString("0") && timer.elapsed() < 10000)
        QThread::msleep(50);
    const QString rollout = codexHome + "/sessions/2026/12/13/rollout-2026-12-13T09-00-00-"
                                        "019b1a2c-0000-7000-8000-00000000beef.jsonl";
    QDir().mkpath(QFileInfo(rollout).path());
    writeFile(rollout,
              R"({"timestamp":"2026-12-13T09:00:00.000Z","type":"session_meta","payload":{"id":"019b1a2c-0000-7000-8000-00000000beef","cwd":"/p"}})"
              "\n"
              R"({"timestamp":"2026-12-13T09:00:05.000Z","type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"moved folder"}]}})"
              "\n");
    timer.restart();
    while (home.askSocket("session-count") != QString("1") && timer.elapsed() < 10000)
        QThread::msleep(50);
    EXPECT_EQ(home.askSocket("session-count"), QString("1"));
}

// A helper folder that is a symbolic link (moved elsewhere by hand) is replaced by a real
// one, and what the link pointed to is left alone.
TEST(PackageInstaller, ASymbolicLinkedHelperFolderIsReplacedNotFollowed) {
    PackageHome home;
    const Profile& p = home.profile();
    ASSERT_EQ(home.install(PackageHome::builtResources()).exitCode, 0);
    const QString elsewhere = home.home().path() + "/elsewhere/mimora-helper";
    QDir().mkpath(QFileInfo(elsewhere).path());
    home.launchctl({"bootout", home.serviceTarget()});
    ASSERT_TRUE(QDir().rename(p.helperApp, elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, p.helperApp));
    home.launchctl({"bootstrap", QString("gui/%1").arg(::getuid()), p.captureAgentFile});
    ASSERT_TRUE(home.daemonPid().has_value());

    const ScriptRun again = home.install(PackageHome::builtResources());
    EXPECT_EQ(again.exitCode, 0) << again.describe().toStdString();
    EXPECT_TRUE(again.has("[ok] daemon running"));
    EXPECT_FALSE(QFileInfo(p.helperApp).isSymLink());
    EXPECT_TRUE(QFileInfo(p.helperExecutable).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(elsewhere + "/mimora-helper")) << "the link's target was touched";
    EXPECT_TRUE(home.daemonPid().has_value());
}
