/*
 * Tests the brief cache reader, the brief and pin JSON parsers, and the rules for replacing a
 * shown brief and timing its refresh. briefJson builds an array of complete rows, and entries
 * parses it, so tests can vary the row count or strip a field. readBriefCache gives back the
 * file's modification time and its entries as two separate optionals. briefRefreshDue takes a
 * BriefRefreshInputs and the current time, and the cases here put its threshold at 30 minutes.
 */
#include "memory/MemoryBrief.h"
#include "memory/PinList.h"
#include "support/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace mimora;
using mimora::test::TempHome;

namespace {

// The same UTC time serves as the cache file's modification time and as the start of every refresh
// timing.
const QDateTime k10(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);

QByteArray briefJson(int rows) {
    QByteArray out = "[";
    for (int i = 0; i < rows; ++i) {
        if (i)
            out += ",";
        // topic and session_id carry the row index: row 2 gets "Topic 2" and "s2", which the first
        // test checks.
        out += QString(R"({"app":"Claude","topic":"Topic %1","time":"2 h ago","prompt":"p","recall_query":"q",)"
                       R"("session_id":"s%1"})")
                   .arg(i)
                   .toUtf8();
    }
    return out + "]";
}

BriefList entries(int n) {
    return parseBriefOutput(QString::fromUtf8(briefJson(n)));
}

} // namespace

TEST(BriefCache, ReadsTheListAndItsModificationTime) {
    TempHome home;
    const QString path = home.write("cache/brief_cache.json", briefJson(3));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Setting the time explicitly keeps the expected value independent of when the file was
    // written.
    ASSERT_TRUE(f.setFileTime(k10, QFileDevice::FileModificationTime));
    f.close();

    const BriefCache cache = readBriefCache(path);
    EXPECT_EQ(cache.modifiedAt, k10);
    ASSERT_TRUE(cache.entries);
    ASSERT_EQ(cache.entries->size(), 3u);
    EXPECT_EQ(cache.entries->at(2).topic, "Topic 2");
    EXPECT_EQ(cache.entries->at(2).session_id, "s2");
}

TEST(BriefCache, UnusableContentKeepsOnlyTheDate) {
    TempHome home;
    // Empty text, non-JSON, an empty array, an object, and a row lacking recall_query and
    // session_id all give no entries. The date is still read because the file exists.
    const QByteArray contents[] = {"", "not json", "[]", "{}",
                                   R"([{"app":"Claude","topic":"t","time":"now","prompt":"p"}])"};
    for (const QByteArray& content : contents) {
        const BriefCache cache = readBriefCache(home.write("brief_cache.json", content));
        EXPECT_TRUE(cache.modifiedAt.has_value()) << content.constData();
        EXPECT_FALSE(cache.entries.has_value()) << content.constData();
    }
    // A missing file yields neither a date nor entries.
    const BriefCache missing = readBriefCache(home.path() + "/absent.json");
    EXPECT_FALSE(missing.modifiedAt);
    EXPECT_FALSE(missing.entries);
}

TEST(BriefOutput, BlanksAroundAreAllowedAndOneBadRowEmptiesAll) {
    EXPECT_EQ(parseBriefOutput("\n" + QString::fromUtf8(briefJson(2)) + "\n").size(), 2u);
    EXPECT_TRUE(parseBriefOutput("").empty());
    EXPECT_TRUE(parseBriefOutput("Traceback (most recent call last):").empty());
    // replace removes the field from every row, and the whole parse then yields nothing.
    QByteArray missingQuery = briefJson(2);
    missingQuery.replace(R"("recall_query":"q",)", "");
    EXPECT_TRUE(parseBriefOutput(QString::fromUtf8(missingQuery)).empty());
    // Rows decoded twice are told apart.
    const BriefList a = entries(1), b = entries(1);
    // Two parses of identical JSON must give rows with different ids.
    EXPECT_NE(a[0].id, b[0].id);
}

TEST(BriefAfterFetch, EmptyResultWipesOnlyWithoutSessions) {
    // A non-empty fetch always replaces the brief. An empty fetch gives nullopt, meaning keep what
    // is shown, while sessions exist; with zero sessions it gives an empty list that clears the
    // brief.
    EXPECT_EQ(briefAfterFetch(entries(2), 12)->size(), 2u);
    EXPECT_EQ(briefAfterFetch(entries(2), 0)->size(), 2u);
    EXPECT_EQ(briefAfterFetch({}, 12), std::nullopt);
    ASSERT_TRUE(briefAfterFetch({}, 0));
    EXPECT_TRUE(briefAfterFetch({}, 0)->empty());
}

TEST(BriefRefreshDue, TimerRule) {
    struct Case {
        const char* what;
        // Each label names the one input that differs from the due baseline {true, 5, false, true,
        // k10}.
        BriefRefreshInputs in;
        double minutesLater;
        bool due;
    };
    const Case cases[] = {
        {"not onboarded", {false, 5, false, true, k10}, 60, false},
        {"no sessions", {true, 0, false, false, std::nullopt}, 60, false},
        {"fetching", {true, 5, true, false, std::nullopt}, 60, false},
        {"nothing shown", {true, 5, false, false, k10}, 1, true},
        {"never fetched", {true, 5, false, true, std::nullopt}, 1, true},
        {"29:59 later", {true, 5, false, true, k10}, 29 + 59.0 / 60, false},
        {"exactly 30 min", {true, 5, false, true, k10}, 30, true},
        {"an hour later", {true, 1, false, true, k10}, 60, true},
    };
    // Minutes become seconds here: 29 + 59/60 minutes is about 1799 s, just under the 1800 s at
    // which the exactly-30 case becomes due.
    for (const Case& c : cases)
        EXPECT_EQ(briefRefreshDue(c.in, k10.addSecs(static_cast<qint64>(c.minutesLater * 60))), c.due) << c.what;
}

TEST(PinList, FailedOutputIsNoneAndUnpinKeepsTheOrder) {
    // Empty output, an error line and a row without tags all give nullopt, not an empty list.
    EXPECT_EQ(parsePinsOutput(""), std::nullopt);
    EXPECT_EQ(parsePinsOutput("error: no database"), std::nullopt);
    EXPECT_EQ(parsePinsOutput(R"([{"pin_id":"a","session_id":"s","source":"claude","title":"t","summary":"",)"
                              R"("created_at":"x"}])"),
              std::nullopt); // no tags
    const auto pins = parsePinsOutput(
        R"( [{"pin_id":"a","session_id":"s","source":"claude","title":"A","summary":"","tags":[],"created_at":"x"},
             {"pin_id":"b","session_id":"s","source":"codex","title":"B","summary":"","tags":["t"],"created_at":"x",
              "scope":"session","anchor_capture_count":3},
             {"pin_id":"a","session_id":"s","source":"claude","title":"A2","summary":"","tags":[],"created_at":"x"}]
)");
    ASSERT_TRUE(pins);
    ASSERT_EQ(pins->size(), 3u);
    // Both rows with id "a" are removed and "b" keeps its place; an unknown id leaves all three.
    // The surrounding blanks and the optional scope and count fields still parse.
    const PinList rest = withoutPin(*pins, "a");
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].pin_id, "b");
    EXPECT_EQ(withoutPin(*pins, "zzz").size(), 3u);
}
