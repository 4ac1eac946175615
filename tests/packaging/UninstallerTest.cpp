// uninstall.command run as the application hands it over: a copy in a temporary place,
// away from the package, answered (or not) on standard input.
#include "PackageHome.h"
#include "common/Paths.h"
#include "localai/OllamaService.h"
#include "store/Store.h"
#include "support/FakeTool.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <map>

using namespace mimora;
using namespace mimora::test;

TEST(PackageUninstaller, RemovesServiceAndHelperAndDeletesDataOnlyOnYes) {
    struct Case {
        const char* name;
        std::optional<QByteArray> input;
        bool dataKept;
    };
    const Case cases[] = {
        {"no input at all", std::nullopt, true},
        {"an empty answer takes the default", QByteArray("\n"), true},
        {"no", QByteArray("n\n"), true},
        {"yes", QByteArray("yes\n"), false},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageHome home;
        const Profile& p = home.profile();
        const ScriptRun installed = home.install(PackageHome::builtResources());
        ASSERT_EQ(installed.exitCode, 0) << installed.describe().toStdString();
        const std::optional<qint64> daemon = home.daemonPid();
        ASSERT_TRUE(daemon.has_value());
        {
            helper::Store store(helper::databasePathOf(p));
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            store.putSession({"s1", "codex", "Worth keeping", now - 600, now - 60, 0});
        }
        // What the application writes of its own: its settings.
        writeFile(p.settingsFile, "[General]\nmm.onboardingComplete=true\n");
        const QString folder = home.home().path() + "/tmp/mimora-uninstall-AbC123";
        const QString copy = folder + "/uninstall.command";
        writeFile(copy, readFile(PackageHome::builtResources() + "/uninstall.command"));

        const ScriptRun run = home.runScript(copy, {"--started", folder + "/started"}, c.input);

        ASSERT_EQ(run.exitCode, 0) << run.describe().toStdString();
        EXPECT_TRUE(waitUntilGone(*daemon));
        // Everything Mimora put in the home is gone, but for the data the user kept: no
        // file, and no folder of Mimora's, the service manager's or the service tool's.
        QStringList left;
        QDirIterator it(home.home().path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const bool kept = c.dataKept && (path == p.dataFolder || path.startsWith(p.dataFolder + "/") ||
                                             path == p.logsFolder || path.startsWith(p.logsFolder + "/") ||
                                             p.dataFolder.startsWith(path + "/") ||
                                             p.logsFolder.startsWith(path + "/"));
            const QString name = QFileInfo(path).fileName();
            const bool ours = !QFileInfo(path).isDir() || name.contains("Mimora") || name.contains("mimora") ||
                              name == "systemd";
            if (ours && !kept && !path.startsWith(home.home().toolDir()))
                left << QDir(home.home().path()).relativeFilePath(path);
        }
        EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
        const ScriptRun status = home.launchctl({"print", home.serviceTarget()});
        EXPECT_NE(status.exitCode, 0) << status.describe().toStdString();
        EXPECT_TRUE(waitUntilGone(*daemon));
        EXPECT_FALSE(QFileInfo::exists(p.captureAgentFile));
        EXPECT_FALSE(QFileInfo::exists(p.helperApp));
        EXPECT_FALSE(QFileInfo::exists(p.installedManifest));
        EXPECT_FALSE(QFileInfo::exists(folder)) << "the temporary copy stays behind";


        if (c.dataKept) {
            EXPECT_TRUE(QFileInfo::exists(p.logsFolder));
            helper::Store store(helper::databasePathOf(p));
            const std::optional<helper::SessionRecord> kept = store.session("s1");
            ASSERT_TRUE(kept.has_value());
            EXPECT_EQ(kept->title, "Worth keeping");
        } else {
            EXPECT_FALSE(QFileInfo::exists(p.dataFolder));
            EXPECT_FALSE(QFileInfo::exists(p.logsFolder));
        }
    }
}

// The installer connects the agents it finds, the user lets Claude Code run the read
// tools; the uninstaller gives every one of their files back byte for byte.
TEST(PackageUninstaller, GivesTheAgentsFilesBackAsTheyWere) {
    PackageHome home;
    const Profile& p = home.profile();
    const std::map<QString, QByteArray> before = {
        {p.codexConfig, "model = \"o3\"\n[tui]\nnotifications = true\n"},
        {p.claudeCodeConfig, "{\n  \"numStartups\": 4,\n  \"theme\": \"dark\"\n}\n"},
        {p.claudeCodeSettings, "{\n  \"permissions\": {\n    \"allow\": [\"Bash(ls:*)\"]\n  }\n}\n"},
        {p.geminiSettings, "{\"ui\": {\"theme\": \"GitHub\"}, \"mcpServers\": {}}"},
    };
    for (const auto& [path, text] : before) {
        QDir().mkpath(QFileInfo(path).path());
        writeFile(path, text);
    }
    const ScriptRun installed = home.install(PackageHome::builtResources());
    ASSERT_EQ(installed.exitCode, 0) << installed.describe().toStdString();
    QProcess allow;
    allow.start(p.helperExecutable, {"setup", "claude-code", "--allow-read-tools"});
    ASSERT_TRUE(allow.waitForFinished(60000));
    ASSERT_EQ(allow.exitCode(), 0) << allow.readAll().toStdString();
    for (const auto& [path, text] : before)
        EXPECT_TRUE(readFile(path).contains("mimora")) << path.toStdString() << " was not set up";

    const QString copy = home.home().path() + "/tmp/uninstall-agents.command";
    writeFile(copy, readFile(PackageHome::builtResources() + "/uninstall.command"));
    const ScriptRun run = home.runScript(copy, {});
    ASSERT_EQ(run.exitCode, 0) << run.describe().toStdString();
    for (const auto& [path, text] : before)
        EXPECT_EQ(readFile(path), text) << path.toStdString();
}

// Kept elsewhere through a symbolic link, the data is really deleted on "yes", and the
// message says so only then. Without mimora-launchctl to ask, the uninstaller still stops
// the service (the own supervisor's does not end at logout) and says what is true.
TEST(PackageUninstaller, DeletesLinkedDataAndStopsTheServiceWithoutLaunchctl) {
    PackageHome home;
    const Profile& p = home.profile();
    ASSERT_EQ(home.install(PackageHome::builtResources()).exitCode, 0);
    const std::optional<qint64> daemon = home.daemonPid();
    ASSERT_TRUE(daemon.has_value());
    home.launchctl({"bootout", home.serviceTarget()});
    ASSERT_TRUE(waitUntilGone(*daemon));

    // The data moves to another disk, a link takes its place; the service runs again.
    const QString moved = home.home().path() + "/other-disk/Mimora";
    QDir().mkpath(QFileInfo(moved).path());
    ASSERT_TRUE(QDir().rename(p.dataFolder, moved));
    ASSERT_TRUE(QFile::link(moved, p.dataFolder));
    home.launchctl({"bootstrap", QString("gui/%1").arg(::getuid()), p.captureAgentFile});
    const std::optional<qint64> running = home.daemonPid();
    ASSERT_TRUE(running.has_value());
    QFile::remove(p.helperApp + "/.launchctl"); // nothing left to find mimora-launchctl by

    const QString copy = home.home().path() + "/tmp/uninstall-by-hand.command";
    writeFile(copy, readFile(PackageHome::builtResources() + "/uninstall.command"));
    const ScriptRun run = home.runScript(copy, {}, QByteArray("y\n"));

    ASSERT_EQ(run.exitCode, 0) << run.describe().toStdString();
    EXPECT_TRUE(run.has("Stopped the capture service.")) << run.describe().toStdString();
    EXPECT_TRUE(waitUntilGone(*running));
    EXPECT_TRUE(processesMentioning(p.helperExecutable).empty());
    EXPECT_TRUE(run.has("Deleted your Mimora data and logs.")) << run.describe().toStdString();
    EXPECT_FALSE(QFileInfo::exists(moved)) << "only the link was removed";
    EXPECT_FALSE(QFileInfo(p.dataFolder).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(p.logsFolder));
    EXPECT_TRUE(QFileInfo::exists(home.home().path() + "/other-disk"));
}

// The user service Local AI registers for Ollama's server, through the real mimora-launchctl:
// its supervisor runs the unit as written, and the uninstaller stops and removes it while
// Ollama itself stays.
TEST(PackageUninstaller, RemovesTheOllamaServerServiceButNotOllama) {
    PackageHome home;
    const Profile& p = home.profile();
    ASSERT_EQ(home.install(PackageHome::builtResources()).exitCode, 0);
    const QString ollama = p.ollamaInstallPrefix + "/bin/ollama";
    // The server keeps its executable's path in its command line, as the real one does.
    FakeTool fake(ollama, "[ \"$1\" = serve ] && exec tail -f /dev/null \"$0\"");

    ASSERT_TRUE(installOllamaService(p, LocalAiLimits(), ollama));
    const std::optional<QString> unit = ollamaServiceUnit(ollama);
    ASSERT_TRUE(unit.has_value());
    EXPECT_EQ(readFile(p.ollamaServiceFile), unit->toUtf8());
    const QString target = QString("gui/%1/%2").arg(::getuid()).arg(kOllamaServiceLabel);
    EXPECT_EQ(home.launchctl({"print", target}).exitCode, 0);
    QElapsedTimer started;
    started.start();
    while (processesMentioning(ollama).empty() && started.elapsed() < 5000)
        QThread::msleep(50);
    const std::vector<qint64> servers = processesMentioning(ollama);
    ASSERT_FALSE(servers.empty()) << "the service runs `ollama serve`";
    EXPECT_TRUE(fake.calls().contains(QStringList{"serve"}));

    const QString copy = home.home().path() + "/tmp/mimora-uninstall-1765000002.command";
    writeFile(copy, readFile(PackageHome::builtResources() + "/uninstall.command"));
    const ScriptRun run = home.runScript(copy, {}, QByteArray("n\n"));

    ASSERT_EQ(run.exitCode, 0) << run.describe().toStdString();
    EXPECT_TRUE(run.has("Removed the Ollama server's service (" + p.ollamaServiceFile + ").")) << run.describe().toStdString();
    EXPECT_FALSE(QFileInfo::exists(p.ollamaServiceFile));
    EXPECT_NE(home.launchctl({"print", target}).exitCode, 0);
    for (const qint64 pid : servers)
        EXPECT_TRUE(waitUntilGone(pid));
    EXPECT_TRUE(QFileInfo::exists(ollama)) << "Ollama itself is the user's";
}
