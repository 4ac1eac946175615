// The search window's pure rules: what a query asks the daemon, how hits group, how a
// snippet is marked, which screen shows.

#include "search/SearchRules.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace mimora;

namespace {

const QDateTime kNow(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);

QJsonObject hit(const char* session, int seq, const char* title, const char* snippet) {
    return {{"session_id", session}, {"seq", seq}, {"role", "user"}, {"app", "Claude"},
            {"title", title},        {"time", "2026-11-30T08:00:00Z"}, {"snippet", snippet}};
}

} // namespace

TEST(SearchRules, ArgumentsCarryTheQueryAsTypedAndTheFilters) {
    QJsonObject a = searchArguments("  \"sour dough\" star", "", SearchPeriod::any, kNow, 50);
    EXPECT_EQ(a, (QJsonObject{{"query", "  \"sour dough\" star"}, {"limit", 50}}));

    a = searchArguments("x", "ChatGPT", SearchPeriod::week, kNow, 10);
    EXPECT_EQ(a.value("app").toString(), "chatgpt");
    EXPECT_EQ(a.value("since").toString(), "2026-11-24T12:00:00Z");
    EXPECT_EQ(searchArguments("x", "", SearchPeriod::month, kNow, 10).value("since").toString(),
              "2026-11-01T12:00:00Z");
    // Today starts at the local midnight, whatever zone the machine is in.
    const QDateTime today = QDateTime::fromString(
        searchArguments("x", "", SearchPeriod::today, kNow, 10).value("since").toString(), Qt::ISODate);
    EXPECT_EQ(today.toLocalTime().time(), QTime(0, 0));
    EXPECT_EQ(today.toLocalTime().date(), kNow.toLocalTime().date());
}

TEST(SearchRules, SnippetsAreEscapedAndOnlyTheMatchesMarked) {
    const std::pair<const char*, const char*> cases[] = {
        {"feed the [starter] daily", "feed the <b>starter</b> daily"},
        {"<img src=x> & [a] \"b\"", "&lt;img src=x&gt; &amp; <b>a</b> &quot;b&quot;"},
        {"[unclosed match", "<b>unclosed match</b>"},
        {"a ] stray [x] [y]", "a ] stray <b>x</b> <b>y</b>"},
        {"two\nlines", "two lines"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(markedSnippet(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(SearchRules, HitsGroupByConversationInRankOrder) {
    const QJsonArray hits = {hit("b", 3, "Beta", "[x] 1"), hit("a", 1, "Alpha", "[x] 2"), hit("b", 9, "Beta", "[x] 3"),
                             hit("", 1, "None", "dropped"), hit("b", 12, "Beta", "[x] 4"),
                             hit("b", 20, "Beta", "[x] 5")};
    const QList<ConversationHits> groups = groupByConversation(hits, 3);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].sessionId, "b");
    EXPECT_EQ(groups[0].snippets.size(), 3);
    EXPECT_EQ(groups[0].snippets[1].seq, 9);
    EXPECT_EQ(groups[0].time, QDateTime(QDate(2026, 11, 30), QTime(8, 0), Qt::UTC));
    EXPECT_EQ(groups[1].title, "Alpha");
}

TEST(SearchRules, EachStateHasItsOwnScreenAndText) {
    struct Case {
        const char* query;
        bool reachable, answered;
        int conversations;
        SearchScreen screen;
    };
    const Case cases[] = {
        {"", false, false, 0, SearchScreen::empty},
        {" \"\" ", true, true, 0, SearchScreen::empty},
        {"tax", false, true, 0, SearchScreen::daemonNotRunning},
        {"tax", true, false, 0, SearchScreen::searching},
        {"tax", true, true, 0, SearchScreen::noResults},
        {"tax", true, true, 2, SearchScreen::results},
        {"税", true, true, 1, SearchScreen::results},
    };
    QStringList titles;
    for (const Case& c : cases) {
        const SearchScreen s = searchScreen(QString::fromUtf8(c.query), c.reachable, c.answered, c.conversations);
        EXPECT_EQ(s, c.screen) << c.query;
        if (s != SearchScreen::results)
            titles << searchMessage(s, QString::fromUtf8(c.query)).title;
    }
    EXPECT_EQ(searchMessage(SearchScreen::noResults, " tax forms ").title, "Nothing matches \u201Ctax forms\u201D");
    titles.removeDuplicates();
    EXPECT_EQ(titles.size(), 4); // empty, not running, searching, no results: each its own words
    EXPECT_TRUE(pausedNote(false).isEmpty());
    EXPECT_FALSE(pausedNote(true).isEmpty());
}

TEST(SearchRules, TimeLabels) {
    const QDateTime now = QDateTime(QDate(2026, 12, 3), QTime(15, 0)); // local
    EXPECT_EQ(searchTimeLabel(QDateTime(QDate(2026, 12, 3), QTime(9, 5)), now), "Today 09:05");
    EXPECT_EQ(searchTimeLabel(QDateTime(QDate(2026, 12, 2), QTime(23, 59)), now), "Yesterday 23:59");
    EXPECT_EQ(searchTimeLabel(QDateTime(QDate(2026, 11, 30), QTime(8, 0)), now), "Mon 08:00");
    EXPECT_EQ(searchTimeLabel(QDateTime(QDate(2026, 3, 12), QTime(8, 0)), now), "12 Mar");
    EXPECT_EQ(searchTimeLabel(QDateTime(QDate(2025, 3, 12), QTime(8, 0)), now), "12 Mar 2025");
    EXPECT_EQ(searchTimeLabel(QDateTime(), now), "");
}
