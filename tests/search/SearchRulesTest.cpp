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
            {"title", title},        {"time", "2026-11-30T08:00:00Z"}, {"snippet", snippet},
            {"matches", QJsonArray{QJsonArray{0, 1}}}};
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

// The matches come beside the text: brackets and marks of the chat's own are text, and
// characters of two code units before a match do not move it.
TEST(SearchRules, SnippetsAreEscapedAndEveryMatchMarkedFromItsPlace) {
    struct Case {
        const char* text;
        QList<MatchRange> matches;
        const char* html;
    };
    const Case cases[] = {
        {"feed the starter daily", {{9, 7}}, "feed the <b>starter</b> daily"},
        {"doc['type'] names the type", {{5, 4}, {22, 4}}, "doc['<b>type</b>'] names the <b>type</b>"},
        {"[not] a match", {{8, 5}}, "[not] a <b>match</b>"},
        {"\U0001F9EA\U0001F35E a <tag> & starter", {{15, 7}}, "\U0001F9EA\U0001F35E a &lt;tag&gt; &amp; <b>starter</b>"},
        {"\U0001F9EAx", {{0, 2}}, "<b>\U0001F9EA</b>x"},
        {"tea and\nmore tea", {{0, 3}, {13, 3}}, "<b>tea</b> and more <b>tea</b>"},
        // Ranges that leave the text, overlap the one before, or cut a character in two
        // are not marked; the text still shows whole.
        {"\U0001F9EAx", {{1, 2}}, "\U0001F9EAx"},
        {"abc", {{1, 1}, {0, 2}, {2, 5}}, "a<b>b</b>c"},
        {"\"quoted\"", {}, "&quot;quoted&quot;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(markedSnippet(QString::fromUtf8(c.text), c.matches), QString::fromUtf8(c.html)) << c.text;

    const QJsonArray sent{QJsonArray{1, 2}, QJsonArray{3}, "x", QJsonArray{-1, 2}, QJsonArray{2.5, 1},
                          QJsonArray{4, 0}, QJsonArray{7, 3, 1}, QJsonArray{9, 1}};
    EXPECT_EQ(parseMatchRanges(sent), (QList<MatchRange>{{1, 2}, {9, 1}}));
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
    EXPECT_EQ(groups[0].snippets[1].matches, (QList<MatchRange>{{0, 1}}));
    EXPECT_EQ(groups[0].time, QDateTime(QDate(2026, 11, 30), QTime(8, 0), Qt::UTC));
    EXPECT_EQ(groups[1].title, "Alpha");
}

TEST(SearchRules, EachStateHasItsOwnScreenAndText) {
    using R = DaemonReach;
    struct Case {
        const char* query;
        bool setUp;
        DaemonReach daemon;
        bool answered;
        int conversations;
        SearchScreen screen;
    };
    const Case cases[] = {
        {"", true, R::unknown, false, 0, SearchScreen::empty},
        {" \"\" ", true, R::answering, true, 0, SearchScreen::empty},
        // A daemon that does not answer is said at once, also before anything is typed.
        {"", true, R::silent, false, 0, SearchScreen::daemonNotRunning},
        {"tax", true, R::silent, true, 0, SearchScreen::daemonNotRunning},
        // Before setup, without waiting to hear from the daemon.
        {"", false, R::unknown, false, 0, SearchScreen::notSetUp},
        {"tax", false, R::silent, true, 0, SearchScreen::notSetUp},
        // A daemon that answers is searched, whatever the setup says.
        {"tax", false, R::answering, true, 1, SearchScreen::results},
        {"tax", true, R::unknown, false, 0, SearchScreen::searching},
        {"tax", true, R::answering, true, 0, SearchScreen::noResults},
        {"tax", true, R::answering, true, 2, SearchScreen::results},
        {"税", true, R::answering, true, 1, SearchScreen::results},
    };
    QStringList titles;
    for (const Case& c : cases) {
        const SearchScreen s = searchScreen(QString::fromUtf8(c.query), c.setUp, c.daemon, c.answered, c.conversations);
        EXPECT_EQ(s, c.screen) << c.query << " set up " << c.setUp << " reach " << int(c.daemon);
        if (s != SearchScreen::results)
            titles << searchMessage(s, QString::fromUtf8(c.query)).title;
    }
    EXPECT_EQ(searchMessage(SearchScreen::noResults, " tax forms ").title, "Nothing matches \u201Ctax forms\u201D");
    titles.removeDuplicates();
    EXPECT_EQ(titles.size(), 5); // empty, not running, not set up, searching, no results: each its own words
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
