/*
 * Tests evaluateCaptureHealth, which builds a CaptureHealth from several inputs. These are the
 * heartbeat file, the app status file and the capture error log named in the profile, the
 * workspace's installed and running apps, the launchctl tool's answer, and the clock. HealthEnv
 * writes those files with times counted back from the manual clock, so each case controls exactly
 * how old each reading is. The third value passed in is the end of the connecting window, counted
 * from now.
 */
#include "backend/BackendRunner.h"
#include "capture/CaptureHealth.h"
#include "support/DeterministicDispatcher.h"
#include "support/FakeSeams.h"
#include "support/FakeTool.h"
#include "support/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace mimora;
using namespace mimora::test;

namespace {

struct HealthEnv {
    TempHome home;
    Profile profile = home.linuxProfile();
    ManualClock clock;
    DeterministicDispatcher dispatcher{clock};
    BackendRunner runner{profile, dispatcher};
    RecordingWorkspace workspace;

    HealthEnv() {
        // By default two apps are both installed and running, so their status entries count as
        // running apps.
        workspace.installed = {{"com.anthropic.claudefordesktop", "/usr/bin/claude-desktop"},
                               {"com.openai.codex", "/usr/bin/codex"}};
        workspace.running = {"com.anthropic.claudefordesktop", "com.openai.codex"};
    }
    QString iso(qint64 secondsAgo) const { return clock.now().addSecs(-secondsAgo).toString(Qt::ISODate); }
    void agentLoaded(bool loaded) {
        // The fake tool is a temporary object, yet its file stays at the launchctl path for the
        // later evaluate calls, which then see loaded or not loaded.
        FakeTool(profile.launchctl, FakeTool::printing(loaded ? "state = running" : "Could not find service"));
    }
    void heartbeat(qint64 secondsAgo) {
        write(profile.heartbeatFile, QString(R"({"last_ping":"%1"})").arg(iso(secondsAgo)).toUtf8());
    }
    // Each app: seconds since its last good read.
    void statusFile(const QMap<QString, qint64>& lastReadAgo) {
        QStringList entries;
        for (auto it = lastReadAgo.begin(); it != lastReadAgo.end(); ++it)
            entries << QString(R"({"app_name":"%1","is_running":true,"last_successful_ax_at":"%2"})")
                           .arg(it.key(), iso(it.value()));
        // Each entry is marked running and carries only its last good read time.
        write(profile.appStatusFile, ("{\"apps\":[" + entries.join(',') + "]}").toUtf8());
    }
    // The path must lie inside the home; the prefix and its separator are cut off to get the
    // relative name that home.write expects.
    void write(const QString& path, const QByteArray& data) { home.write(path.mid(home.path().size() + 1), data); }
    // The default connectingLeft of -1 puts the window's end one second in the past, so the window
    // is already over.
    CaptureHealth evaluate(bool paused = false, qint64 connectingLeft = -1) {
        return evaluateCaptureHealth(profile, workspace, runner, clock,
                                     {paused, false, clock.now().addSecs(connectingLeft)});
    }
};

} // namespace

TEST(CaptureHealth, OnlyInstalledOrRememberedAppsGetEntries) {
    RecordingWorkspace ws;
    ws.installed = {{"com.openai.chat", "/usr/bin/chatgpt"}};
    ws.running = {"com.openai.chat", "com.google.GeminiMacOS"};
    // The second argument lists remembered names, which get entries marked not running. A bundle
    // that is running but neither installed nor remembered gets no entry.
    const auto statuses = buildAppStatuses(ws, {"Claude"});
    EXPECT_EQ(statuses, (QMap<QString, bool>{{"ChatGPT", true}, {"Claude", false}})); // Gemini runs but is unknown
}

TEST(CaptureHealth, StallDecisions) {
    struct Case {
        const char* name;
        bool loaded;
        QMap<QString, qint64> lastReads; // running apps
        std::optional<qint64> heartbeatAgo;
        bool stalled;
    };
    // Stalled means every running app last read long ago, even with a fresh heartbeat. With no app
    // running, only a heartbeat older than 60 s counts, and exactly 60 s does not. No heartbeat,
    // or an agent that is not loaded, never counts as stalled.
    const std::vector<Case> cases = {
        {"every running app stalled, heartbeat fresh", true, {{"Claude", 300}, {"Codex", 200}}, 5, true},
        {"one app still reading", true, {{"Claude", 300}, {"Codex", 10}}, 5, false},
        {"no app running, heartbeat 61 s old", true, {}, 61, true},
        {"no app running, heartbeat 60 s old", true, {}, 60, false},
        {"no app running, no heartbeat", true, {}, std::nullopt, false},
        {"agent not loaded", false, {{"Claude", 300}}, 500, false},
    };
    for (const Case& c : cases) {
        HealthEnv env;
        env.agentLoaded(c.loaded);
        // With no last reads given, no app is left running, so the heartbeat rule decides.
        if (c.lastReads.isEmpty())
            env.workspace.running.clear();
        env.statusFile(c.lastReads);
        if (c.heartbeatAgo)
            env.heartbeat(*c.heartbeatAgo);
        const CaptureHealth h = env.evaluate();
        EXPECT_EQ(h.serviceRunning, c.loaded) << c.name;
        EXPECT_FALSE(h.connecting) << c.name;
        EXPECT_EQ(h.stalled, c.stalled) << c.name;
    }
}

TEST(CaptureHealth, ConnectingWindowAndDenial) {
    HealthEnv env;
    env.agentLoaded(true);
    env.statusFile({{"Claude", 5}});
    env.write(env.profile.captureErrorLog, "2026-12-01 10:00:00 Accessibility permission denied\n");
    QFile log(env.profile.captureErrorLog);
    ASSERT_TRUE(log.open(QIODevice::ReadWrite));
    // The denial is judged by the log's modification time, so it is set to now for the entry to
    // count as fresh.
    ASSERT_TRUE(log.setFileTime(env.clock.now(), QFileDevice::FileModificationTime));

    // Inside the window without a fresh heartbeat: connecting, and the log is read.
    CaptureHealth h = env.evaluate(false, 30);
    EXPECT_TRUE(h.connecting);
    EXPECT_TRUE(h.denied);

    // A heartbeat at most 15 s old ends the window early; a service that heartbeats (its
    // agent files read) is still shut out of the chat windows while the denial is fresh.
    env.heartbeat(15);
    h = env.evaluate(false, 30);
    EXPECT_FALSE(h.connecting);
    EXPECT_FALSE(h.stalled);
    EXPECT_TRUE(h.denied);

    // Access back: the helper's dated line after the denial ends it.
    ASSERT_TRUE(log.seek(log.size()));
    log.write("2026-12-01 10:01:00 chat windows are read again\n");
    log.close();
    ASSERT_TRUE(log.open(QIODevice::ReadWrite));
    // Closing and reopening lets the modification time be set to now again after the write.
    ASSERT_TRUE(log.setFileTime(env.clock.now(), QFileDevice::FileModificationTime));
    h = env.evaluate(false, 30);
    EXPECT_FALSE(h.denied);

    // Paused: the service is not asked and nothing is connecting.
    FakeTool launchctl(env.profile.launchctl, FakeTool::printing("state = running"));
    // Passing true as the first value of evaluate pauses capture.
    h = env.evaluate(true, 30);
    EXPECT_FALSE(h.serviceRunning);
    EXPECT_FALSE(h.connecting);
    EXPECT_TRUE(launchctl.calls().isEmpty());
    EXPECT_EQ(h.appStatuses.value("Claude"), true); // the app states still refresh
}

TEST(CaptureHealth, PerplexityTrouble) {
    HealthEnv env;
    env.agentLoaded(true);
    // The added app is installed and running, but its status entry has an error and no last good
    // read, so it counts as open but not capturing.
    env.workspace.installed.insert("ai.perplexity.macv3", "/opt/perplexity");
    env.workspace.running << "ai.perplexity.macv3";
    env.write(env.profile.appStatusFile,
              R"({"apps":[{"app_name":"Perplexity","is_running":true,"last_error":"AX read failed"}]})");
    const CaptureHealth h = env.evaluate();
    EXPECT_TRUE(h.perplexityInstalled);
    EXPECT_FALSE(h.perplexityHasHistory);
    EXPECT_FALSE(h.perplexityActive); // open, not capturing
    EXPECT_TRUE(h.perplexityTrouble);
}
