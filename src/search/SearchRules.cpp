/*
 * Turns search input into request arguments and turns the daemon's JSON hits back into
 * display-ready pieces, as free functions with no shared state. parseSearchPeriod and periodStart
 * feed searchArguments. groupByConversation folds a ranked hit list into one entry per session,
 * using parseMatchRanges for each hit's highlights, and markedSnippet renders those ranges as
 * escaped bold text. searchScreen and searchMessage choose the screen that stands in for results,
 * and searchTimeLabel formats a time relative to now.
 */
#include "SearchRules.h"

#include <QHash>
#include <QLocale>
#include <cmath>

namespace mimora {

std::optional<SearchPeriod> parseSearchPeriod(const QString& text) {
    if (text == QLatin1String("any"))
        return SearchPeriod::any;
    if (text == QLatin1String("today"))
        return SearchPeriod::today;
    if (text == QLatin1String("week"))
        return SearchPeriod::week;
    if (text == QLatin1String("month"))
        return SearchPeriod::month;
    return std::nullopt;
}

std::optional<QDateTime> periodStart(SearchPeriod period, const QDateTime& now) {
    switch (period) {
    case SearchPeriod::any:
        return std::nullopt;
    case SearchPeriod::today:
        // Midnight of now's local calendar day, so "today" follows the user's clock rather than
        // UTC.
        return now.toLocalTime().date().startOfDay();
    case SearchPeriod::week:
        // Week and month are rolling windows from now, not calendar weeks or months. At 15:00 on
        // the 20th, a week starts at 15:00 on the 13th.
        return now.addDays(-7);
    case SearchPeriod::month:
        return now.addDays(-30);
    }
    // Reached only for a value outside the enumerators, which is treated like any time.
    return std::nullopt;
}

QJsonObject searchArguments(const QString& query, const QString& app, SearchPeriod period,
                            const QDateTime& now, int limit) {
    QJsonObject args{{QStringLiteral("query"), query}, {QStringLiteral("limit"), limit}};
    if (!app.isEmpty())
        args.insert(QStringLiteral("app"), app.toLower());
    if (const std::optional<QDateTime> since = periodStart(period, now))
        args.insert(QStringLiteral("since"), since->toUTC().toString(Qt::ISODate));
    return args;
}

// A query of punctuation or spaces alone, such as "!!", is not searchable and never reaches the
// daemon.
bool isSearchableQuery(const QString& query) {
    for (const QChar c : query)
        if (c.isLetterOrNumber())
            return true;
    return false;
}

QList<ConversationHits> groupByConversation(const QJsonArray& hits, int maxSnippets) {
    QList<ConversationHits> out;
    // Maps each session id to its index in out, so later hits of a seen session join its group in
    // constant time.
    QHash<QString, qsizetype> at;
    for (const QJsonValue& v : hits) {
        const QJsonObject hit = v.toObject();
        const QString session = hit.value(QStringLiteral("session_id")).toString();
        // Hits without a session id cannot be grouped and are skipped.
        if (session.isEmpty())
            continue;
        const SearchSnippet snippet{hit.value(QStringLiteral("seq")).toInteger(),
                                    hit.value(QStringLiteral("role")).toString(),
                                    hit.value(QStringLiteral("snippet")).toString(),
                                    parseMatchRanges(hit.value(QStringLiteral("matches")).toArray())};
        auto found = at.constFind(session);
        // A session's first hit creates its group, so group order follows the rank of each
        // session's best hit, and app, title and time come from that hit.
        if (found == at.cend()) {
            at.insert(session, out.size());
            out.append({session, hit.value(QStringLiteral("app")).toString(),
                        hit.value(QStringLiteral("title")).toString(),
                        QDateTime::fromString(hit.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs),
                        {snippet}});
            continue;
        }
        ConversationHits& group = out[*found];
        // The cap only limits later snippets: a group always keeps its first snippet, even with
        // maxSnippets at 0.
        if (group.snippets.size() < maxSnippets)
            group.snippets.append(snippet);
    }
    return out;
}

QList<MatchRange> parseMatchRanges(const QJsonArray& matches) {
    QList<MatchRange> out;
    for (const QJsonValue& v : matches) {
        const QJsonArray pair = v.toArray();
        // A missing or non-numeric element becomes -1, which fails the checks below.
        const double start = pair.at(0).toDouble(-1);
        const double length = pair.at(1).toDouble(-1);
        // [3, 4] is kept. [2.5, 1], [0, 0], [-1, 2] and a three-element array are dropped. The
        // 1e15 bound keeps both numbers whole and exact when cast to qsizetype.
        if (pair.size() == 2 && start >= 0 && length > 0 && start == std::floor(start) &&
            length == std::floor(length) && start + length < 1e15)
            out.append({static_cast<qsizetype>(start), static_cast<qsizetype>(length)});
    }
    return out;
}

namespace {

// Escapes the four characters that would start markup or an entity, and turns newlines into spaces
// so a snippet stays on one line.
void appendEscaped(QString& out, QStringView text) {
    for (const QChar c : text) {
        if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            out += QLatin1String("&gt;");
        else if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (c == QLatin1Char('"'))
            out += QLatin1String("&quot;");
        else if (c == QLatin1Char('\n'))
            out += QLatin1Char(' ');
        else
            out += c;
    }
}

// Between two halves of a surrogate pair: no tag may go there.
bool splitsCharacter(const QString& text, qsizetype at) {
    // For example, at index 1 of a text that starts with one emoji written as two UTF-16 units, a
    // tag would split that emoji.
    return at > 0 && at < text.size() && text.at(at).isLowSurrogate() && text.at(at - 1).isHighSurrogate();
}

} // namespace

QString markedSnippet(const QString& text, const QList<MatchRange>& matches) {
    QString out;
    out.reserve(text.size() + 16);
    // End of the last range written, so plain text is copied from here up to the next match.
    qsizetype at = 0;
    for (const MatchRange& m : matches) {
        const qsizetype end = m.start + m.length;
        // Ranges must arrive sorted by start. For "hello world" with [0,5] and [6,5], the output
        // is <b>hello</b> <b>world</b>. With [0,5] and [3,2], the second range starts before 5 and
        // is skipped.
        if (m.start < at || m.length <= 0 || end > text.size() || splitsCharacter(text, m.start) ||
            splitsCharacter(text, end))
            continue;
        appendEscaped(out, QStringView(text).mid(at, m.start - at));
        out += QLatin1String("<b>");
        appendEscaped(out, QStringView(text).mid(m.start, m.length));
        out += QLatin1String("</b>");
        at = end;
    }
    appendEscaped(out, QStringView(text).mid(at));
    return out;
}

SearchScreen searchScreen(const QString& query, bool setUp, DaemonReach daemon, bool answered, int conversations) {
    // A silent daemon wins over everything, even an empty query. Whether setup has happened picks
    // the wording.
    if (daemon == DaemonReach::silent)
        return setUp ? SearchScreen::daemonNotRunning : SearchScreen::notSetUp;
    // Before any reply, setup alone decides. A set-up service is assumed reachable until heard
    // otherwise.
    if (daemon == DaemonReach::unknown && !setUp)
        return SearchScreen::notSetUp;
    if (!isSearchableQuery(query))
        return SearchScreen::empty;
    // Only once the daemon state is settled do typing, waiting and counts matter, in that order.
    if (!answered)
        return SearchScreen::searching;
    return conversations > 0 ? SearchScreen::results : SearchScreen::noResults;
}

SearchMessage searchMessage(SearchScreen screen, const QString& query) {
    switch (screen) {
    case SearchScreen::empty:
        return {QStringLiteral("Search everything you discussed"),
                QStringLiteral("Type a few words, a \"quoted phrase\", or the start of a word. "
                               "Results appear as you type.")};
    case SearchScreen::searching:
        return {QStringLiteral("Searching…"), {}};
    case SearchScreen::noResults:
        return {QStringLiteral("Nothing matches \u201C%1\u201D").arg(query.trimmed()),
                QStringLiteral("Try fewer words, another app, or a longer time.")};
    case SearchScreen::daemonNotRunning:
        return {QStringLiteral("Mimora's capture service is not running"),
                QStringLiteral("Your memory is searched through it. Open Mimora from the tray to "
                               "start it again; this window searches as soon as it runs.")};
    case SearchScreen::notSetUp:
        return {QStringLiteral("Mimora's capture service is not set up yet"),
                QStringLiteral("Your memory is kept and searched by it. Open Mimora from the tray "
                               "and choose Set Up Mimora; this window searches as soon as it runs.")};
    case SearchScreen::results:
        break;
    }
    // results has no message, so both title and detail come back empty.
    return {};
}

QString pausedNote(bool paused) {
    return paused ? QStringLiteral("Capture is paused. Search still finds everything saved before the pause.")
                  : QString();
}

// With now on Thursday, a time on Tuesday gives "Tue 14:05". A time from last year gives "12 Mar
// 2025". A future time has negative days and falls through to the date forms. The C locale keeps
// English names whatever the system language.
QString searchTimeLabel(const QDateTime& at, const QDateTime& now) {
    if (!at.isValid())
        return {};
    const QDateTime local = at.toLocalTime();
    const QDate today = now.toLocalTime().date();
    const QLocale c = QLocale::c();
    const QString clock = c.toString(local.time(), QStringLiteral("HH:mm"));
    const qint64 days = local.date().daysTo(today);
    if (days == 0)
        return QStringLiteral("Today ") + clock;
    if (days == 1)
        return QStringLiteral("Yesterday ") + clock;
    if (days > 1 && days < 7)
        return c.toString(local.date(), QStringLiteral("ddd ")) + clock;
    if (local.date().year() == today.year())
        return c.toString(local.date(), QStringLiteral("d MMM"));
    return c.toString(local.date(), QStringLiteral("d MMM yyyy"));
}

} // namespace mimora
