/*
 * These tests check what a MimoraManager shows right after construction: first-launch defaults,
 * persisted settings, the status cache written by saveCache, and a stored pause end judged against
 * the manual clock. Managers built from the same ManagerEnv share its settings and home, so a
 * second manager sees what the first one saved. The last tests check that completing onboarding
 * survives a relaunch and that setters signal only on a real change.
 */
#include "state/MimoraManager.h"
#include "state/SettingsKeys.h"
#include "support/ManagerEnv.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace mimora;
using mimora::test::ManagerEnv;

TEST(ManagerStartup, FirstLaunchDefaults) {
    ManagerEnv env;
    MimoraManager m(env.services());
    EXPECT_FALSE(m.hasCompletedOnboarding());
    EXPECT_FALSE(m.hasImportedHistory());
    EXPECT_TRUE(m.obsidianAutoSyncEnabled());
    EXPECT_EQ(m.obsidianExportMode(), "all");
    EXPECT_EQ(m.obsidianTranscriptMode(), "readable");
    EXPECT_EQ(m.lastIndexed(), "—");
    EXPECT_TRUE(m.isCaptureConnecting());
    EXPECT_FALSE(m.isCapturing());
    EXPECT_EQ(m.sessionCount(), 0);
    EXPECT_FALSE(m.obsidianVaultPath().has_value());
    EXPECT_FALSE(m.isPaused());
    EXPECT_TRUE(m.appStatusDetails().isEmpty());
    EXPECT_EQ(m.toastMessage(), "");
    // Without a cache, the capture-connecting window ends 45 seconds after the clock's current
    // time.
    EXPECT_EQ(m.captureConnectingUntil, env.clock.now().addSecs(45));
    EXPECT_EQ(m.homedir, env.home.path());
}

TEST(ManagerStartup, ReadsPersistedSettings) {
    ManagerEnv env;
    env.settings.setValue(keys::onboardingComplete, true);
    env.settings.setValue(keys::hasImportedHistory, true);
    env.settings.setValue(keys::obsidianVaultPath, "/home/ana/Documents/Mimora-Wiki");
    env.settings.setValue(keys::obsidianAutoSyncEnabled, false);
    MimoraManager m(env.services());
    EXPECT_TRUE(m.hasCompletedOnboarding());
    EXPECT_TRUE(m.hasImportedHistory());
    EXPECT_EQ(m.obsidianVaultPath(), QString("/home/ana/Documents/Mimora-Wiki"));
    EXPECT_FALSE(m.obsidianAutoSyncEnabled());
}

TEST(ManagerStartup, CachedStatusShowsAtOnceAndEndsTheStartupWindow) {
    ManagerEnv env;
    const QDateTime captured = env.clock.now().addSecs(-30);
    {
        // This manager is gone before the second is built, so only the saved settings link the
        // two.
        MimoraManager first(env.services());
        first.setSessionCount(812);
        first.setRecentSessionCount(40);
        first.setLastIndexed("5m ago");
        first.setIsCapturing(true);
        first.setAppStatuses({{"Claude", true}, {"ChatGPT", false}});
        first.setAppStatusDetails({{"Claude", AppCaptureStatus{"Claude", true, captured, captured, 0, std::nullopt}}});
        first.saveCache();
    }
    env.clock.advance(600);
    MimoraManager m(env.services());
    EXPECT_EQ(m.sessionCount(), 812);
    EXPECT_EQ(m.recentSessionCount(), 40);
    EXPECT_EQ(m.lastIndexed(), "5m ago");
    EXPECT_TRUE(m.isCapturing());
    EXPECT_FALSE(m.isCaptureConnecting());
    // A loaded cache closes the connecting window at once, setting its end to now, which is ten
    // minutes after the cache was written, instead of 45 seconds ahead.
    EXPECT_EQ(m.captureConnectingUntil, env.clock.now());
    EXPECT_EQ(m.appStatuses(), (RunningMap{{"Claude", true}, {"ChatGPT", false}}));
    ASSERT_TRUE(m.appStatusDetails().contains("Claude"));
    EXPECT_EQ(m.appStatusDetails()["Claude"].lastCaptureAt, captured);
}

// Bad cache values leave only their own property at its initial value, and nothing is
// rewritten until the next save.
TEST(ManagerStartup, BadCacheValuesAreSkippedOneByOne) {
    ManagerEnv env;
    // Each key is judged on its own: the count of 5 is taken although the other three values are
    // unusable, namely an empty label, a details object carrying only a name, and statuses stored
    // as text.
    env.settings.setValue(keys::cacheSessionCount, 5);
    env.settings.setValue(keys::cacheLastIndexed, "");
    env.settings.setValue(keys::cacheAppStatusDetails, QByteArray(R"({"Claude":{"appName":"Claude"}})"));
    env.settings.setValue(keys::cacheAppStatuses, QString(R"({"Claude":true})")); // text, not data
    const QByteArray before = env.home.read(".config/Mimora/Mimora.conf");

    MimoraManager m(env.services());
    EXPECT_EQ(m.sessionCount(), 5);
    EXPECT_EQ(m.lastIndexed(), "—"); // an empty label is not taken
    EXPECT_TRUE(m.appStatusDetails().isEmpty());
    EXPECT_TRUE(m.appStatuses().isEmpty());
    // The valid session count alone counts as a cache, so the connecting window is already closed.
    EXPECT_FALSE(m.isCaptureConnecting());
    // Comparing the raw file bytes shows that reading the bad values wrote nothing back.
    EXPECT_EQ(env.home.read(".config/Mimora/Mimora.conf"), before);
}

TEST(ManagerStartup, NoCacheWithoutTheSessionCountKey) {
    ManagerEnv env;
    // These cache keys are ignored while the session count key is absent, so the manager starts as
    // on a first launch.
    env.settings.setValue(keys::cacheIsCapturing, true);
    env.settings.setValue(keys::cacheLastIndexed, "1h ago");
    MimoraManager m(env.services());
    EXPECT_FALSE(m.isCapturing());
    EXPECT_EQ(m.lastIndexed(), "—");
    EXPECT_TRUE(m.isCaptureConnecting());
}

TEST(ManagerStartup, StoredPauseEnd) {
    struct Case {
        const char* name;
        QVariant stored;
        bool paused;
        bool keyKept;
    };
    const double now = 1796126400.0; // the manual clock's start, 2026-12-01 12:00 UTC
    // Each case gives the stored value, whether the manager ends up paused, and whether the key
    // stays. An end in the past or at exactly now is deleted; text is ignored but left in place;
    // 1e300 is past any representable date and is removed.
    const std::vector<Case> cases = {
        {"future", now + 600, true, true},
        {"past", now - 1, false, false},
        {"exactly now", now, false, false},
        {"text is ignored", QString("tomorrow"), false, true},
        {"beyond any date", 1e300, false, false},
    };
    for (const Case& c : cases) {
        ManagerEnv env;
        // Every case relies on the manual clock starting at the same second as now.
        ASSERT_EQ(env.clock.now().toSecsSinceEpoch(), static_cast<qint64>(now));
        env.settings.setValue(keys::pauseExpiresAt, c.stored);
        MimoraManager m(env.services());
        EXPECT_EQ(m.isPaused(), c.paused) << c.name;
        EXPECT_EQ(m.pauseExpiresAt().has_value(), c.paused) << c.name;
        EXPECT_EQ(env.settings.contains(keys::pauseExpiresAt), c.keyKept) << c.name;
    }
}

TEST(ManagerStartup, CompleteOnboardingPersists) {
    ManagerEnv env;
    {
        MimoraManager m(env.services());
        m.setShowingImportScreen(true);
        // The spy is attached only after the import screen is shown, so it counts just the
        // onboarding signal; completing onboarding also closes the import screen.
        QSignalSpy spy(&m, &MimoraManager::hasCompletedOnboardingChanged);
        m.completeOnboarding();
        EXPECT_TRUE(m.hasCompletedOnboarding());
        EXPECT_FALSE(m.showingImportScreen());
        EXPECT_EQ(spy.count(), 1);
    }
    MimoraManager relaunched(env.services());
    EXPECT_TRUE(relaunched.hasCompletedOnboarding());
}

TEST(ManagerProperties, NotifyOnlyOnRealChange) {
    ManagerEnv env;
    MimoraManager m(env.services());
    QSignalSpy spy(&m, &MimoraManager::sessionCountChanged);
    m.setSessionCount(3);
    // The repeated 3 emits nothing, so the two signals come from 0 to 3 and from 3 to 4.
    m.setSessionCount(3);
    m.setSessionCount(4);
    EXPECT_EQ(spy.count(), 2);
}
