/*
 * Tests the privacy pause through MimoraManager: the minute countdown text, saving a timed pause's
 * end in settings, a "capture-paused" mark file in the data folder, what a relaunch keeps or
 * drops, and how resuming or pausing again stops older timers. Managers built in nested scopes
 * stand for a quit and a relaunch that share one env, so the clock, settings and files carry over.
 * PauseEnv adds a fake launchctl that prints "state = running".
 */
#include "state/MimoraManager.h"
#include "state/SettingsKeys.h"
#include "support/FakeTool.h"
#include "support/ManagerEnv.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace mimora;
using namespace mimora::test;
using Duration = MimoraManager::PauseDuration;

namespace {

struct PauseEnv : ManagerEnv {
    FakeTool launchctl{profile.launchctl, FakeTool::printing("state = running")};
};

} // namespace

TEST(PrivacyPause, StatusTextCountsDownWholeMinutes) {
    PauseEnv env;
    MimoraManager m(env.services());
    EXPECT_EQ(m.pauseStatusText(), "");
    m.pause(Duration::thirtyMinutes);
    // Half a second in, 29 min 59.5 s are left, and the text shows 30.
    env.clock.advance(0.5);
    EXPECT_EQ(m.pauseStatusText(), "Resuming in 30 min");

    const QDateTime end = *m.pauseExpiresAt();
    // Each pair gives the seconds left before the end and the text shown. At exactly 60 s left the
    // text already shows 2 min. Up to 30 s past the end it still shows 1 min, and at 60 s past it
    // shows "Resuming…".
    const std::vector<std::pair<qint64, QString>> cases = {
        {59, "Resuming in 1 min"}, {60, "Resuming in 2 min"}, {-30, "Resuming in 1 min"}, {-60, "Resuming…"}};
    for (const auto& [left, text] : cases) {
        // The clock is set to the end minus `left`, so a negative `left` lies past the end.
        env.clock.set(end.addSecs(-left));
        EXPECT_EQ(m.pauseStatusText(), text) << left;
    }
    m.resume();
    m.pause(Duration::indefinite);
    // An indefinite pause has no end and no countdown.
    EXPECT_EQ(m.pauseStatusText(), "Paused indefinitely");
}

TEST(PrivacyPause, TimedPauseSurvivesARelaunchAndEndsByItself) {
    PauseEnv env;
    // The data folder must exist before the mark file can be written in it.
    QDir().mkpath(env.profile.dataFolder);
    {
        MimoraManager m(env.services());
        m.pause(Duration::oneHour);
        EXPECT_TRUE(m.isPaused());
        EXPECT_FALSE(m.isCapturing());
        // Drain runs the queued work before the settings check.
        env.dispatcher.drain();
        EXPECT_TRUE(env.settings.contains(keys::pauseExpiresAt));
    }
    // The capture service, started again, learns that capture is paused.
    const QString marker = env.profile.dataFolder + QStringLiteral("/capture-paused");
    QFile paused(marker);
    ASSERT_TRUE(paused.open(QIODevice::ReadOnly));
    EXPECT_EQ(paused.readAll(), "paused\n");
    // 600.5 s into a one-hour pause leaves 49 min 59.5 s, shown as 50 min.
    env.clock.advance(600.5);
    MimoraManager m(env.services());
    EXPECT_TRUE(m.isPaused());
    EXPECT_EQ(m.pauseStatusText(), "Resuming in 50 min");
    // While a pause runs, the status text is re-published at least once a minute.
    QSignalSpy ticks(&m, &MimoraManager::pauseStatusTextChanged);
    env.dispatcher.advance(60);
    EXPECT_GE(ticks.count(), 1);
    EXPECT_TRUE(m.isPaused());
    // The total is 600.5 + 60 + 3000 = 3660.5 s, which is past the hour, so the pause ends on its
    // own timer.
    env.dispatcher.advance(3000);
    EXPECT_FALSE(m.isPaused());
    // The mark stays, saying the stop was a pause, until the service has started by it.
    QFile resumed(marker);
    ASSERT_TRUE(resumed.open(QIODevice::ReadOnly));
    EXPECT_EQ(resumed.readAll(), "resumed\n");
    EXPECT_FALSE(env.settings.contains(keys::pauseExpiresAt));
    EXPECT_TRUE(m.isCapturing()); // capture starts again, with its connecting period
    EXPECT_TRUE(m.isCaptureConnecting());
}

// A pause that ended while Mimora was not running is dropped at the next launch, and the
// capture service learns that capture may run again: a mark left saying "paused" would keep
// it from ever starting.
TEST(PrivacyPause, WhatARelaunchRemembers) {
    // An absent mark reads as "(none)", which keeps it apart from an empty file.
    const auto mark = [](const PauseEnv& env) {
        QFile f(env.profile.dataFolder + QStringLiteral("/capture-paused"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    };
    {
        PauseEnv env;
        QDir().mkpath(env.profile.dataFolder);
        {
            MimoraManager m(env.services());
            m.pause(Duration::thirtyMinutes);
        }
        // 40 minutes passes the end of the 30-minute pause while no manager runs.
        env.clock.advance(40 * 60);
        MimoraManager m(env.services());
        EXPECT_FALSE(m.isPaused());
        EXPECT_FALSE(env.settings.contains(keys::pauseExpiresAt));
        EXPECT_EQ(mark(env), "resumed\n");
    }
    {
        PauseEnv env;
        QDir().mkpath(env.profile.dataFolder);
        {
            MimoraManager m(env.services());
            m.pause(Duration::indefinite);
            // An indefinite pause saves no end in settings but still writes the mark. At the next
            // launch (253) it is dropped like an expired one.
            EXPECT_FALSE(env.settings.contains(keys::pauseExpiresAt));
            EXPECT_EQ(mark(env), "paused\n");
        }
        MimoraManager m(env.services());
        EXPECT_FALSE(m.isPaused());
        EXPECT_EQ(mark(env), "resumed\n");
    }
    {
        // Never paused: no mark is made.
        PauseEnv env;
        QDir().mkpath(env.profile.dataFolder);
        MimoraManager m(env.services());
        EXPECT_EQ(mark(env), "(none)");
    }
}

TEST(PrivacyPause, ResumeAndRepausingStopOlderTimers) {
    PauseEnv env;
    MimoraManager m(env.services());
    m.pause(Duration::thirtyMinutes);
    env.clock.advance(60);
    m.pause(Duration::oneHour);
    const QDateTime newest = *m.pauseExpiresAt();
    // The end is saved as seconds since the epoch, that is, milliseconds divided by 1000.
    EXPECT_DOUBLE_EQ(*env.settings.numberValue(keys::pauseExpiresAt),
                     static_cast<double>(newest.toMSecsSinceEpoch()) / 1000.0);
    // The first pause's end was 30 min after the start. The clock now stands at 32 min, and the
    // pause still holds, so re-pausing cancelled the old timer.
    env.dispatcher.advance(31 * 60); // the first pause's end passes
    EXPECT_TRUE(m.isPaused());

    m.resume();
    EXPECT_FALSE(env.settings.contains(keys::pauseExpiresAt));
    QSignalSpy ticks(&m, &MimoraManager::pauseStatusTextChanged);
    // After a resume, 40 minutes pass with no status ticks, so the countdown timer stopped with
    // the pause.
    env.dispatcher.advance(40 * 60);
    EXPECT_EQ(ticks.count(), 0);
    EXPECT_FALSE(m.isPaused());
}
