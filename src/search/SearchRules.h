#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace mimora {

// How far back the search window looks.
enum class SearchPeriod { any, today, week, month };

// "any", "today", "week", "month"; none for anything else.
std::optional<SearchPeriod> parseSearchPeriod(const QString& text);

// The first moment a period covers: the local day's start for today, seven and thirty
// days back for week and month, none for any time.
std::optional<QDateTime> periodStart(SearchPeriod period, const QDateTime& now);

// The socket request's arguments for one search, in the recall server's terms: the
// query as typed, the app's lower-case id when one is chosen, the period's start in UTC.
QJsonObject searchArguments(const QString& query, const QString& app, SearchPeriod period,
                            const QDateTime& now, int limit);

// True when a query holds something the index can search for (letters or digits).
bool isSearchableQuery(const QString& query);

// Where a query's word stands in a snippet, in UTF-16 code units (QString's indices),
// as the back-end counts them.
struct MatchRange {
    qsizetype start = 0;
    qsizetype length = 0;

    bool operator==(const MatchRange&) const = default;
};

// One matching message of a conversation.
struct SearchSnippet {
    qint64 seq = 0;
    QString role;
    QString text; // as written in the chat
    QList<MatchRange> matches;

    bool operator==(const SearchSnippet&) const = default;
};

// The hits of one conversation, in the order the back-end ranked its first hit.
struct ConversationHits {
    QString sessionId;
    QString app;
    QString title;
    QDateTime time; // of its best hit
    QList<SearchSnippet> snippets;

    bool operator==(const ConversationHits&) const = default;
};

// The back-end's hits grouped by conversation: a conversation appears where its best hit
// ranked, with at most `maxSnippets` snippets. Hits without a session id are dropped.
QList<ConversationHits> groupByConversation(const QJsonArray& hits, int maxSnippets = 3);

// The back-end's [start, length] pairs; pairs that are not two whole numbers are left out.
QList<MatchRange> parseMatchRanges(const QJsonArray& matches);

// A snippet as styled text: everything escaped, each match in bold. Texts come from chats,
// so no markup of theirs can take effect, and brackets are theirs. A range that leaves the
// text, overlaps the one before or cuts a character in two is not marked.
QString markedSnippet(const QString& text, const QList<MatchRange>& matches);

// What the window shows instead of results, or `results` when it shows them.
enum class SearchScreen { empty, searching, results, noResults, daemonNotRunning, notSetUp };

// What the window knows of the daemon: nothing yet, that it answers, or that it does not.
enum class DaemonReach { unknown, answering, silent };

// The screen for what is known: whether the service is set up, whether the daemon could
// be reached, what is typed, and the daemon's last answer (none yet for this query). A
// daemon that does not answer is said before anything else, also with nothing typed, and
// before setup the window says so without waiting to hear from the daemon.
SearchScreen searchScreen(const QString& query, bool setUp, DaemonReach daemon, bool answered, int conversations);

// The heading and the line under it of a screen without results.
struct SearchMessage {
    QString title;
    QString detail;
};
SearchMessage searchMessage(SearchScreen screen, const QString& query);

// The line that says capture is paused; empty when it is not.
QString pausedNote(bool paused);

// "Today 14:05", "Yesterday 09:12", "Mon 18:40" within a week, else "12 Mar 2026" (or
// "12 Mar" in the current year).
QString searchTimeLabel(const QDateTime& at, const QDateTime& now);

} // namespace mimora
