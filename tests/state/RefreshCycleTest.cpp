/*
 * Tests the periodic refresh: parsing of the back-end's count text, publishing the counts and
 * caching them in settings, and the rules that let the refresh start the index or embed job.
 * kBackend answers the three status queries. Every other command, index and embed included, just
 * exits 0 while FakeTool records its arguments. The tests step the cycle by running background
 * tasks of one quality of service at a time. The start-up refresh waits on Qos::background, and
 * the end of the index job runs on Qos::utility.
 */
#include "state/MimoraManager.h"
#include "state/RefreshRules.h"
#include "state/SettingsKeys.h"
#include "support/FakeTool.h"
#include "support/ManagerEnv.h"

#include <gtest/gtest.h>

using namespace mimora;
using mimora::test::FakeTool;
using mimora::test::ManagerEnv;

namespace {

// A back-end that answers the status queries and records the jobs it is asked to run.
const char* kBackend = R"(case "$1 $2" in
    "ui session-count-total") printf '1234\n' ;;
    "ui session-count") printf '40' ;;
    "ui last-indexed") printf '5m ago\n' ;;
esac
exit 0)";

// Only the first argument is matched, so "index --force" counts as an index run.
int jobRuns(const FakeTool& backend, const QString& job) {
    int n = 0;
    for (const QStringList& call : backend.calls())
        n += call.value(0) == job ? 1 : 0;
    return n;
}

} // namespace

TEST(RefreshRules, CountsAndLabel) {
    // Surrounding whitespace and a leading sign are accepted. Trailing text, empty text, a decimal
    // or a value beyond int range each give 0.
    const std::vector<std::pair<QString, int>> counts = {
        {"1234\n", 1234}, {"  +7 ", 7}, {"-3", -3}, {"12 sessions", 0}, {"", 0}, {"1.5", 0}, {"99999999999", 0},
    };
    for (const auto& [text, value] : counts)
        EXPECT_EQ(parseBackendCount(text), value) << text.toStdString();
    // Blank output becomes "—"; anything else is trimmed.
    EXPECT_EQ(lastIndexedLabel(" \n\t"), "—");
    EXPECT_EQ(lastIndexedLabel(" 3h ago\n"), "3h ago");
}

TEST(RefreshCycle, PublishesCountsAndSavesTheCache) {
    ManagerEnv env;
    FakeTool backend(env.profile.helperExecutable, kBackend);
    MimoraManager m(env.services());
    // Runs only the start-up refresh, then the main-thread work it queued to publish.
    env.dispatcher.runGlobal(Qos::background); // the start-up refresh
    EXPECT_EQ(m.sessionCount(), 1234);
    EXPECT_EQ(m.recentSessionCount(), 40);
    EXPECT_EQ(m.lastIndexed(), "5m ago");
    EXPECT_EQ(env.settings.integerValue(keys::cacheSessionCount), 1234);
    EXPECT_EQ(env.settings.stringValue(keys::cacheLastIndexed), QString("5m ago"));
}

// No fake back-end is set up at the helper path. The refresh replaces the seeded 9 with 0 and the
// label with "—".
TEST(RefreshCycle, NoBackendGivesNeutralValues) {
    ManagerEnv env;
    MimoraManager m(env.services());
    m.setSessionCount(9);
    env.dispatcher.drain();
    EXPECT_EQ(m.sessionCount(), 0);
    EXPECT_EQ(m.lastIndexed(), "—");
}

TEST(RefreshCycle, NothingRunsWhileTheSystemSleeps) {
    ManagerEnv env;
    FakeTool backend(env.profile.helperExecutable, kBackend);
    MimoraManager m(env.services());
    env.dispatcher.drain();
    // While sleeping, refresh queues no background task. The hand-set 5 stays, and the back-end
    // gets no new calls.
    m.setIsSystemSleeping(true);
    m.setSessionCount(5);
    const int before = static_cast<int>(backend.calls().size());
    m.refresh();
    EXPECT_EQ(env.dispatcher.pendingGlobal(), 0u);
    env.dispatcher.drain();
    EXPECT_EQ(m.sessionCount(), 5);
    EXPECT_EQ(backend.calls().size(), before);
}

TEST(RefreshCycle, IndexAndEmbedNeverRunTogether) {
    ManagerEnv env;
    FakeTool backend(env.profile.helperExecutable, kBackend);
    MimoraManager m(env.services());

    // First refresh: index is claimed, so embed is not.
    env.dispatcher.runGlobal(Qos::background);
    EXPECT_TRUE(m.jobs->indexInFlight);
    EXPECT_FALSE(m.jobs->embedInFlight);

    // While the index job still runs, a refresh starts neither.
    m.refresh();
    env.dispatcher.runGlobal(Qos::background);
    EXPECT_FALSE(m.jobs->embedInFlight);

    // The index job ends; the next refresh starts embed (index waits for its gap).
    env.dispatcher.runGlobal(Qos::utility);
    EXPECT_FALSE(m.jobs->indexInFlight);
    EXPECT_EQ(jobRuns(backend, "index"), 1);
    m.refresh();
    env.dispatcher.runGlobal(Qos::background);
    EXPECT_TRUE(m.jobs->embedInFlight);
    EXPECT_FALSE(m.jobs->indexInFlight);
    env.dispatcher.drain();
    EXPECT_EQ(jobRuns(backend, "embed"), 1);
    // The index job is called with "--force".
    EXPECT_TRUE(backend.calls().contains(QStringList({"index", "--force"})));
}

// The index gap is measured from the job's start, not its end. The job ends at 30 s, a refresh at
// 59 s gets only embed, and one at 60 s starts index again.
TEST(RefreshCycle, IndexGapCountsFromTheStart) {
    ManagerEnv env;
    FakeTool backend(env.profile.helperExecutable, kBackend);
    MimoraManager m(env.services());
    env.dispatcher.runGlobal(Qos::background);
    env.clock.advance(30);
    env.dispatcher.runGlobal(Qos::utility); // the job ends 30 s after its start
    env.clock.advance(29);
    m.refresh();
    env.dispatcher.runGlobal(Qos::background); // 59 s: too early for index, embed runs
    EXPECT_FALSE(m.jobs->indexInFlight);
    env.dispatcher.drain();
    env.clock.advance(1);
    m.refresh();
    env.dispatcher.runGlobal(Qos::background); // 60 s after the start
    EXPECT_TRUE(m.jobs->indexInFlight);
    env.dispatcher.drain();
    EXPECT_EQ(jobRuns(backend, "index"), 2);
}

TEST(RefreshCycle, NoJobsDuringExportTitlesOrPause) {
    struct Case {
        const char* name;
        std::function<void(MimoraManager&)> set;
    };
    const std::vector<Case> cases = {
        {"export", [](MimoraManager& m) { m.jobs->exportInFlight = true; }},
        {"titles", [](MimoraManager& m) { m.setObsidianImprovingTitles(true); }},
        {"paused", [](MimoraManager& m) { m.setIsPaused(true); }},
    };
    for (const Case& c : cases) {
        ManagerEnv env;
        FakeTool backend(env.profile.helperExecutable, kBackend);
        MimoraManager m(env.services());
        env.dispatcher.drain(); // the start-up refresh runs its index job
        // 600 s passes both job gaps, so only the case's condition can hold the jobs back. The
        // count is zeroed first, so reading 1234 proves the counts still refreshed.
        env.clock.advance(600); // both gaps have passed
        c.set(m);
        m.setSessionCount(0);
        m.refresh();
        env.dispatcher.drain();
        EXPECT_EQ(jobRuns(backend, "index"), 1) << c.name;
        EXPECT_EQ(jobRuns(backend, "embed"), 0) << c.name;
        EXPECT_EQ(m.sessionCount(), 1234) << c.name; // the counts still refresh
    }
}

TEST(RefreshCycle, TimerRefreshesEveryThirtySeconds) {
    ManagerEnv env;
    FakeTool backend(env.profile.helperExecutable, kBackend);
    MimoraManager m(env.services());
    env.dispatcher.drain();
    m.setSessionCount(1);
    env.dispatcher.advance(29.9);
    // At 29.9 s nothing is queued yet; at exactly 30 s the tick queues two background tasks.
    EXPECT_EQ(env.dispatcher.pendingGlobal(), 0u);
    env.dispatcher.advance(0.1);
    EXPECT_EQ(env.dispatcher.pendingGlobal(), 2u); // the refresh and the pin reload
    env.dispatcher.drain();
    EXPECT_EQ(m.sessionCount(), 1234);
    // Each further 30 s queues the same pair again.
    env.dispatcher.advance(30);
    EXPECT_EQ(env.dispatcher.pendingGlobal(), 2u);
}
