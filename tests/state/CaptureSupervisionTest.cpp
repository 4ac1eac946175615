/*
 * Checks how MimoraManager supervises the capture helper through a fake launchctl. It covers the
 * connecting window and when a fresh heartbeat skips it, restarts that run once, automatic
 * recovery of stalled apps with a per-app cooldown, sleep and wake, and publishing of a refresh.
 * Each test constructs the manager, drains the dispatcher to finish start-up work, then moves the
 * manual clock and runs queues by hand.
 */
#include "capture/ServiceControl.h"
#include "state/MimoraManager.h"
#include "support/FakeTool.h"
#include "support/ManagerEnv.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace mimora;
using namespace mimora::test;

namespace {

// A launchctl that knows the agent and records every call.
struct SupervisedEnv : ManagerEnv {
    // Every call prints "state = running", so the agent looks loaded; calls() keeps each call's
    // arguments for verbCount.
    FakeTool launchctl{profile.launchctl, FakeTool::printing("state = running")};

    // Writes last_ping secondsAgo before the clock's now, so a negative value dates it ahead.
    // mid() makes the profile's absolute path relative to home.
    void heartbeat(qint64 secondsAgo) {
        home.write(profile.heartbeatFile.mid(home.path().size() + 1),
                   QString(R"({"last_ping":"%1"})").arg(clock.now().addSecs(-secondsAgo).toString(Qt::ISODate)).toUtf8());
    }
    int verbCount(const QString& verb) const {
        int n = 0;
        for (const QStringList& call : launchctl.calls())
            n += call.value(0) == verb ? 1 : 0;
        return n;
    }
};

// Running, with lastSuccessfulAxAt 300 s before now; the recovery tests pass it as a stalled app.
AppCaptureStatus stalledApp(const QString& name, const QDateTime& now) {
    AppCaptureStatus s;
    s.appName = name;
    s.isRunning = true;
    s.lastSuccessfulAxAt = now.addSecs(-300);
    return s;
}

} // namespace

TEST(CaptureSupervision, ConnectingPeriodSkippedWhenTheHelperIsAlive) {
    SupervisedEnv env;
    MimoraManager m(env.services());
    env.dispatcher.drain();
    m.setCaptureStalled(true);
    // A 20 s old heartbeat skips the window: captureConnectingUntil becomes now and stalled is
    // cleared. At 31 s the full 45 s window starts, so the cut-off lies between those ages.
    env.heartbeat(20);
    m.beginCaptureConnecting(45);
    EXPECT_FALSE(m.isCaptureConnecting());
    EXPECT_EQ(m.captureConnectingUntil, env.clock.now());
    EXPECT_FALSE(m.captureStalled());

    env.heartbeat(31);
    m.beginCaptureConnecting(45);
    EXPECT_TRUE(m.isCaptureConnecting());
    EXPECT_EQ(m.captureConnectingUntil, env.clock.now().addSecs(45));
}

TEST(CaptureSupervision, DoubleRestartPressRestartsOnce) {
    SupervisedEnv env;
    MimoraManager m(env.services());
    env.dispatcher.drain();
    m.setCaptureRecoveringApps({"Claude"});
    // The second press adds no work: one bootout and one kickstart are seen, and the recovering
    // apps are cleared as soon as the restart is asked for.
    m.restartCapture();
    m.restartCapture();
    EXPECT_TRUE(m.isRestartingCapture());
    EXPECT_TRUE(m.captureRecoveringApps().isEmpty());
    env.dispatcher.runGlobal(Qos::userInitiated);
    EXPECT_FALSE(m.isRestartingCapture());
    EXPECT_EQ(env.verbCount("bootout"), 1);
    EXPECT_EQ(env.verbCount("kickstart"), 1);
    EXPECT_DOUBLE_EQ(env.clock.slept, 4.0); // 1 s inside the forced restart, 3 s before the log is read
    EXPECT_FALSE(m.captureAccessibilityDenied());
}

TEST(CaptureSupervision, RestartEndingInADenialShowsTheAlert) {
    SupervisedEnv env;
    MimoraManager m(env.services());
    env.dispatcher.drain();
    // The denial line's modification time is set to the clock's now so the restart reads it as
    // fresh; the restart then sets denied and ends connecting at once.
    env.home.write(env.profile.captureErrorLog.mid(env.home.path().size() + 1),
                   "2026-12-01 12:00:03 Accessibility permission not granted\n");
    QFile log(env.profile.captureErrorLog);
    ASSERT_TRUE(log.open(QIODevice::ReadWrite));
    ASSERT_TRUE(log.setFileTime(env.clock.now(), QFileDevice::FileModificationTime));
    m.restartCapture();
    env.dispatcher.runGlobal(Qos::userInitiated);
    EXPECT_TRUE(m.captureAccessibilityDenied());
    EXPECT_FALSE(m.isCaptureConnecting());
    EXPECT_EQ(m.captureConnectingUntil, env.clock.now());
}

TEST(CaptureSupervision, PanelRestartReportsLaunchctlsWordsOrTheHint) {
    SupervisedEnv env;
    MimoraManager m(env.services());
    env.dispatcher.drain();
    std::optional<std::pair<bool, QString>> result;
    const auto report = [&result](bool ok, const QString& message) { result = {ok, message}; };

    // A launchctl that only exits 0 prints no state, so the report fails with the Accessibility
    // hint.
    FakeTool silent(env.profile.launchctl, "exit 0");
    m.restartCaptureReportingResult(report);
    env.dispatcher.runGlobal(Qos::userInitiated);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->first);
    EXPECT_EQ(result->second, "Capture helper is not running. Open Accessibility Settings, enable Mimora Helper, "
                              "then try again.");

    // With the state running again and a heartbeat dated 5 s ahead, the report succeeds with an
    // empty message.
    FakeTool alive(env.profile.launchctl, FakeTool::printing("state = running"));
    env.heartbeat(-5); // the helper writes a heartbeat while we wait 5 s
    result.reset();
    m.restartCaptureReportingResult(report);
    env.dispatcher.runGlobal(Qos::userInitiated);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->first);
    EXPECT_EQ(result->second, "");
}

TEST(CaptureSupervision, AutomaticRecoveryCooldownAndWindow) {
    SupervisedEnv env;
    MimoraManager m(env.services());
    env.dispatcher.drain();
    const QDateTime now = env.clock.now();
    // Claude was tried 100 s ago and ChatGPT never, so only ChatGPT is recovered. Its attempt time
    // becomes now, one recovery is in flight and connecting starts.
    m.captureAutoRecoveryAttemptedAt.insert("Claude", now.addSecs(-100));
    const StatusDetailsMap stalled{{"Claude", stalledApp("Claude", now)}, {"ChatGPT", stalledApp("ChatGPT", now)}};

    m.autoRecoverStalledApps(stalled, true, false, false);
    EXPECT_EQ(m.captureRecoveringApps(), AppNameSet{"ChatGPT"});
    EXPECT_TRUE(m.captureAutoRecoveryInFlight);
    EXPECT_EQ(m.captureAutoRecoveryAttemptedAt.value("ChatGPT"), now);
    EXPECT_TRUE(m.isCaptureConnecting());

    // One at a time: a second call during the window starts nothing.
    m.autoRecoverStalledApps(stalled, true, false, false);
    env.dispatcher.runGlobal(Qos::utility);
    EXPECT_EQ(env.verbCount("kickstart"), 1);

    // After 20 s the recovery ends and both the in-flight flag and the recovering set clear.
    env.dispatcher.advance(20);
    EXPECT_FALSE(m.captureAutoRecoveryInFlight);
    EXPECT_TRUE(m.captureRecoveringApps().isEmpty());

    // Still stalled, but both apps are inside their 180 s cooldown.
    m.autoRecoverStalledApps(stalled, true, false, false);
    EXPECT_TRUE(m.captureRecoveringApps().isEmpty());
    EXPECT_FALSE(m.captureAutoRecoveryInFlight);

    // Claude was tried at now-100, so now+80 is 180 s later and it is recovered. ChatGPT was tried
    // at now, so now+179 is too soon and now+180 is allowed.
    env.clock.set(now.addSecs(80)); // 180 s since Claude's attempt
    m.autoRecoverStalledApps(stalled, true, false, false);
    EXPECT_EQ(m.captureRecoveringApps(), AppNameSet{"Claude"});
    env.dispatcher.advance(20);
    env.clock.set(now.addSecs(179));
    m.autoRecoverStalledApps(stalled, true, false, false);
    EXPECT_TRUE(m.captureRecoveringApps().isEmpty());
    env.clock.set(now.addSecs(180));
    m.autoRecoverStalledApps(stalled, true, false, false);
    EXPECT_EQ(m.captureRecoveringApps(), AppNameSet{"ChatGPT"});
}

TEST(CaptureSupervision, AutomaticRecoveryHoldsBack) {
    // Each case has one reason to hold back. None starts a recovery, yet the recovering set is
    // still cut down to the apps passed in as stalled.
    struct Case {
        const char* name;
        bool serviceRunning, connecting, denied, paused, restarting;
    };
    const std::vector<Case> cases = {
        {"not loaded", false, false, false, false, false}, {"connecting", true, true, false, false, false},
        {"denied", true, false, true, false, false},       {"paused", true, false, false, true, false},
        {"restarting", true, false, false, false, true},
    };
    for (const Case& c : cases) {
        SupervisedEnv env;
        MimoraManager m(env.services());
        env.dispatcher.drain();
        m.setIsPaused(c.paused);
        m.setIsRestartingCapture(c.restarting);
        m.setCaptureRecoveringApps({"Claude", "Codex"});
        m.autoRecoverStalledApps({{"Claude", stalledApp("Claude", env.clock.now())}}, c.serviceRunning, c.connecting,
                                 c.denied);
        EXPECT_FALSE(m.captureAutoRecoveryInFlight) << c.name;
        EXPECT_EQ(m.captureRecoveringApps(), AppNameSet{"Claude"}) << c.name; // Codex is no longer stalled
    }
}

TEST(CaptureSupervision, SleepAndWake) {
    SupervisedEnv env;
    MimoraManager m(env.services());
    env.dispatcher.drain();

    // Paused at sleep: waking only refreshes.
    m.setIsCapturing(true);
    m.setIsPaused(true);
    env.power.sleep();
    EXPECT_TRUE(m.isSystemSleeping());
    // Paused at sleep, capture is not recorded as enabled, so the wake has nothing to restart.
    EXPECT_FALSE(m.captureWasEnabledBeforeSystemSleep);
    m.refresh();
    EXPECT_EQ(env.dispatcher.pendingGlobal(), 0u); // no refresh while asleep
    env.power.wake();
    env.dispatcher.advance(10);
    env.dispatcher.drain();
    EXPECT_EQ(env.verbCount("kickstart"), 0);

    // Capturing at sleep, paused by the time of the wake: no restart either.
    m.setIsPaused(false);
    m.setIsCapturing(true);
    env.power.sleep();
    // Capturing and unpaused at sleep records capture as enabled; the pause set before the wake
    // still blocks the restart.
    EXPECT_TRUE(m.captureWasEnabledBeforeSystemSleep);
    m.setIsPaused(true);
    env.power.wake();
    env.dispatcher.advance(10);
    env.dispatcher.drain();
    EXPECT_EQ(env.verbCount("kickstart"), 0);

    // Capturing through sleep and wake: 60 s of connecting, the restart 5 s later.
    m.setIsPaused(false);
    m.setIsCapturing(true);
    env.power.sleep();
    EXPECT_FALSE(m.isCaptureConnecting());
    env.power.wake();
    EXPECT_FALSE(m.isSystemSleeping());
    EXPECT_EQ(m.captureConnectingUntil, env.clock.now().addSecs(60));
    // Advancing 4.9 s and then 0.1 s brackets the delay: no kickstart before 5 s and one at 5 s.
    env.dispatcher.advance(4.9);
    env.dispatcher.runGlobal(Qos::userInitiated);
    EXPECT_EQ(env.verbCount("kickstart"), 0);
    env.dispatcher.advance(0.1);
    env.dispatcher.runGlobal(Qos::userInitiated);
    EXPECT_EQ(env.verbCount("kickstart"), 1);
}

TEST(CaptureSupervision, PublishRules) {
    SupervisedEnv env;
    MimoraManager m(env.services());
    env.dispatcher.drain();
    // The bundle claims every capture condition at once, plus Codex installed but not configured,
    // to show which flag wins.
    RefreshBundle b;
    b.capture.serviceRunning = true;
    b.capture.connecting = true;
    b.capture.denied = true;
    b.capture.stalled = true;
    b.capture.codexInstalled = true;
    m.setIsRestartingCapture(true);
    m.setCaptureStalled(false);
    m.publishRefresh(b);
    EXPECT_TRUE(m.isCapturing());
    EXPECT_FALSE(m.isCaptureConnecting()); // a denial ends "connecting"
    EXPECT_TRUE(m.captureAccessibilityDenied());
    EXPECT_FALSE(m.captureStalled()); // the restart owns the flag
    EXPECT_TRUE(m.codexNeedsSetup());

    m.setIsRestartingCapture(false);
    // Once the restart is over, the bundle's stalled flag is taken; a configured Codex no longer
    // needs setup.
    b.codexConfigured = true;
    m.publishRefresh(b);
    EXPECT_TRUE(m.captureStalled());
    EXPECT_FALSE(m.codexNeedsSetup());
}

TEST(CaptureSupervision, PausedRefreshShowsCaptureOff) {
    SupervisedEnv env;
    // A 1 s old heartbeat makes the start-up refresh report capture on, so the later pause is what
    // turns it off.
    env.heartbeat(1);
    MimoraManager m(env.services());
    env.dispatcher.drain(); // the start-up refresh, before the pause
    ASSERT_TRUE(m.isCapturing());
    m.setIsPaused(true);
    m.refresh();
    env.dispatcher.drain();
    EXPECT_FALSE(m.isCapturing());
    EXPECT_FALSE(m.isCaptureConnecting());
    EXPECT_EQ(env.verbCount("print"), 1); // only the start-up refresh asked
}

TEST(CaptureSupervision, RevealHelper) {
    SupervisedEnv env;
    MimoraManager m(env.services());
    // Without the helper executable, the reveal only posts a toast once the main queue runs. When
    // the file exists, the helper app's path is revealed.
    m.revealHelperApp();
    env.dispatcher.runMain();
    EXPECT_EQ(m.toastMessage(), "Helper not installed yet. Open Mimora first.");
    FakeTool helper(env.profile.helperExecutable, "exit 0");
    m.revealHelperApp();
    EXPECT_EQ(env.workspace.revealed, QStringList{env.profile.helperApp});
}
