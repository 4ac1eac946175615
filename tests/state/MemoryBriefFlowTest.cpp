// The Memory Brief through the manager: the cache at start, fetches from a fake back-end
// and the timer's due rule under the manual clock.

#include "state/MimoraManager.h"
#include "state/SettingsKeys.h"
#include "support/FakeTool.h"
#include "support/ManagerEnv.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace mimora;
using mimora::test::FakeTool;
using mimora::test::ManagerEnv;

namespace {

// Builds a JSON array with one brief entry per topic; every other field, recall_query included,
// gets a fixed value.
QString briefJson(const QStringList& topics) {
    QStringList rows;
    for (const QString& t : topics)
        rows << QString(R"({"app":"Codex","topic":"%1","time":"yesterday","prompt":"p","recall_query":"q"})").arg(t);
    return "[" + rows.join(",") + "]";
}

// A back-end with that many sessions whose brief prints `brief`.
QString backend(int sessions, const QString& brief) {
    // The fake helper's script: `ui session-count-total` prints the session count, `brief` prints
    // the given text with no added newline, and any other call prints nothing and exits 0. The
    // brief text sits inside single quotes, so it must not contain one.
    return QString(R"(case "$1" in
    ui) [ "$2" = session-count-total ] && echo %1 ;;
    brief) printf '%s' '%2' ;;
esac
exit 0)")
        .arg(sessions)
        .arg(brief);
}

// Only the exact brief call the manager makes is counted; ui and other calls are skipped.
int briefRuns(const FakeTool& tool) {
    int n = 0;
    for (const QStringList& call : tool.calls())
        n += call == QStringList{"brief", "--proactive", "--json"} ? 1 : 0;
    return n;
}

QStringList topics(const MimoraManager& m) {
    QStringList out;
    for (const BriefEntry& e : m.briefEntries())
        out << e.topic;
    return out;
}

} // namespace

TEST(MemoryBriefFlow, CacheShowsAtOnceAndTheFirstFetchReplacesIt) {
    ManagerEnv env;
    // The three-entry cache is written before the manager exists, so its constructor can load it.
    QDir().mkpath(QFileInfo(env.profile.briefCacheFile).absolutePath());
    QFile cache(env.profile.briefCacheFile);
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    cache.write(briefJson({"Old 1", "Old 2", "Old 3"}).toUtf8());
    cache.close();
    // The new brief is wrapped in newlines to show that surrounding whitespace in the output is
    // tolerated.
    FakeTool tool(env.profile.helperExecutable, backend(4, "\n" + briefJson({"New"}) + "\n"));

    MimoraManager m(env.services());
    EXPECT_EQ(topics(m), (QStringList{"Old 1", "Old 2", "Old 3"}));
    EXPECT_TRUE(m.lastBriefGeneratedAt.has_value()); // the cache file's date
    // After only the main queue has run, the fetch is marked as running, but the old entries stay
    // until the background work finishes.
    env.dispatcher.runMain();
    EXPECT_TRUE(m.isGeneratingBrief());
    EXPECT_EQ(topics(m).size(), 3);
    env.dispatcher.drain();
    EXPECT_FALSE(m.isGeneratingBrief());
    EXPECT_EQ(topics(m), QStringList{"New"});
    EXPECT_EQ(m.lastBriefGeneratedAt, env.clock.now());
    EXPECT_EQ(briefRuns(tool), 1);
}

TEST(MemoryBriefFlow, AFetchThatYieldsNothingWipesOnlyWithoutSessions) {
    struct Case {
        int sessions;
        QString output;
        QStringList after;
    };
    const QString missingQuery =
        R"([{"app":"Codex","topic":"x","time":"now","prompt":"p"}])";
    // With sessions present, an empty array, an entry lacking recall_query, or no output at all
    // each keep the shown entry. With zero sessions, an empty result clears it and a real result
    // replaces it.
    const Case cases[] = {
        {12, "[]", {"Shown"}},
        {12, missingQuery, {"Shown"}},
        {12, "", {"Shown"}},
        {0, "[]", {}},
        {0, briefJson({"Fresh"}), {"Fresh"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sessions);
        ManagerEnv env;
        FakeTool tool(env.profile.helperExecutable, backend(c.sessions, c.output));
        MimoraManager m(env.services());
        // Running only the background queue first lets the session count arrive before the shown
        // entry is set, so the later fetch result is judged against a known count.
        env.dispatcher.runGlobal(Qos::background); // the start-up refresh publishes the count
        m.setBriefEntries(
            {BriefEntry{QUuid::createUuid(), "Claude", "Shown", "now", "p", "q", std::nullopt}});
        env.dispatcher.drain();
        EXPECT_EQ(m.sessionCount(), c.sessions);
        EXPECT_EQ(topics(m), c.after);
        EXPECT_FALSE(m.isGeneratingBrief());
    }
}

TEST(MemoryBriefFlow, TheTimerFetchesAgainOnlyAfterHalfAnHour) {
    ManagerEnv env;
    env.settings.setValue(keys::onboardingComplete, true);
    FakeTool tool(env.profile.helperExecutable, backend(5, briefJson({"A"})));
    MimoraManager m(env.services());
    env.dispatcher.drain();
    ASSERT_EQ(briefRuns(tool), 1);
    const QDateTime fetchedAt = env.clock.now();

    // Ticks every 30 s: none before 30 minutes, the one at exactly 30 minutes fetches.
    for (int tick = 1; tick <= 60; ++tick) {
        // Sixty 30-second ticks make exactly 1800 seconds, and the brief runs again only at tick
        // 60, so the half-hour check includes its boundary.
        env.dispatcher.advance(MimoraManager::refreshInterval);
        env.dispatcher.drain();
        ASSERT_EQ(briefRuns(tool), tick < 60 ? 1 : 2) << "tick " << tick;
    }
    EXPECT_EQ(fetchedAt.secsTo(env.clock.now()), 1800);
    EXPECT_EQ(m.lastBriefGeneratedAt, env.clock.now());
}

// While the popover is on screen every tick brings the Brief up to date (new sessions,
// the back-end's age labels), without the refresh spinner; hidden, the half-hour rule holds.
TEST(MemoryBriefFlow, AShownPopoverKeepsTheBriefCurrent) {
    ManagerEnv env;
    env.settings.setValue(keys::onboardingComplete, true);
    FakeTool tool(env.profile.helperExecutable, backend(5, briefJson({"A"})));
    MimoraManager m(env.services());
    env.dispatcher.drain();
    ASSERT_EQ(briefRuns(tool), 1);

    // A second tool is set up at the same executable path; its own call log starts empty here, so
    // briefRuns(newer) counts only the fetches that follow.
    FakeTool newer(env.profile.helperExecutable, backend(6, briefJson({"New session", "A"})));
    m.setPopoverShown(true);
    env.dispatcher.runMain();
    EXPECT_FALSE(m.isGeneratingBrief()) << "a quiet refresh";
    env.dispatcher.drain();
    EXPECT_EQ(topics(m), (QStringList{"New session", "A"}));
    for (int tick = 1; tick <= 3; ++tick) {
        env.dispatcher.advance(MimoraManager::refreshInterval);
        env.dispatcher.drain();
    }
    // One quiet fetch when the popover appears plus one per tick makes four.
    EXPECT_EQ(briefRuns(newer), 4);

    m.setPopoverShown(false);
    for (int tick = 1; tick <= 3; ++tick) {
        env.dispatcher.advance(MimoraManager::refreshInterval);
        env.dispatcher.drain();
    }
    EXPECT_EQ(briefRuns(newer), 4) << "hidden, nothing more until the half hour";
}

TEST(MemoryBriefFlow, TheTimerStartsNothingBeforeOnboardingOrWithoutSessions) {
    // Each pair is an onboarded flag and a session count; either condition on its own keeps the
    // timer from fetching.
    const std::pair<bool, int> cases[] = {{false, 5}, {true, 0}};
    for (const auto& [onboarded, sessions] : cases) {
        ManagerEnv env;
        env.settings.setValue(keys::onboardingComplete, onboarded);
        FakeTool tool(env.profile.helperExecutable, backend(sessions, "[]"));
        MimoraManager m(env.services());
        env.dispatcher.drain();
        for (int tick = 0; tick < 10; ++tick) {
            env.dispatcher.advance(MimoraManager::refreshInterval);
            env.dispatcher.drain();
        }
        // The start-up fetch runs whatever the state.
        EXPECT_EQ(briefRuns(tool), 1) << onboarded << " " << sessions;
    }
}

TEST(MemoryBriefFlow, PressesWhileFetchingStartNoSecondFetch) {
    ManagerEnv env;
    FakeTool tool(env.profile.helperExecutable, backend(3, briefJson({"A"})));
    MimoraManager m(env.services());
    // The first press comes before the start-up fetch runs on the main queue and the second comes
    // while it runs; both fold into the one fetch.
    m.generateBrief(); // before the start-up fetch has even marked itself
    env.dispatcher.runMain();
    m.generateBrief();
    env.dispatcher.drain();
    EXPECT_EQ(briefRuns(tool), 1);
    m.generateBrief(); // the refresh button, once the fetch is over
    env.dispatcher.drain();
    EXPECT_EQ(briefRuns(tool), 2);
}
