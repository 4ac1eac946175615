/*
 * Describes the recall tools for tools/list and runs one tools/call. callTool picks a branch by
 * tool name. Each branch first rejects unknown keys through Args::only, then reads each argument
 * through Args, which keeps only the first mistake it meets. If Args recorded a mistake, the call
 * becomes a protocol error (badArguments). Otherwise the branch queries the store and wraps the
 * answer with value(). Failures the AI should read and act on, such as an empty query or an
 * unknown session or pin, come back as toolError with isError set. The limits below feed both the
 * schemas' text and the checks, so what a tool promises and what it enforces stay the same.
 */
#include "recall/McpTools.h"

#include "recall/Snippet.h"

#include "recall/PinSection.h"
#include "recall/HybridSearch.h"
#include "recall/Search.h"
#include "recall/SessionReader.h"

#include <QDateTime>
#include <QTimeZone>
#include <limits>

namespace mimora::helper {

namespace {

// Default and maximum result counts for search and recent_sessions, in both the schema text and
// the argument check.
constexpr int kDefaultResults = 10;
constexpr int kMaxResults = 50;
// Default page size of read_session; its maximum, kMaxPageMessages, is declared elsewhere.
constexpr int kDefaultPage = 50;
// Used both as the schema's maxItems for tags and as the limit Args::tags enforces.
constexpr int kMaxTags = 16;

QJsonObject stringProp(const QString& description) {
    return {{QStringLiteral("type"), QStringLiteral("string")},
            {QStringLiteral("description"), description}};
}

QJsonObject integerProp(const QString& description, int minimum, int maximum) {
    return {{QStringLiteral("type"), QStringLiteral("integer")},
            {QStringLiteral("description"), description},
            {QStringLiteral("minimum"), minimum},
            {QStringLiteral("maximum"), maximum}};
}

// What a client may assume about a tool without calling it. Codex, for one, runs only tools
// that say they change nothing when it may not ask the user first.
QJsonObject readOnlyHints(const QString& title) {
    return {{QStringLiteral("title"), title},
            {QStringLiteral("readOnlyHint"), true},
            {QStringLiteral("openWorldHint"), false}};
}

// additionalProperties false states in the schema what Args::only enforces at call time.
// "required" is left out when the list is empty, as for recent_sessions and pin.
QJsonObject tool(const QString& name, const QString& description, const QJsonObject& properties,
                 const QStringList& required, const QJsonObject& annotations) {
    QJsonObject schema{{QStringLiteral("type"), QStringLiteral("object")},
                       {QStringLiteral("properties"), properties},
                       {QStringLiteral("additionalProperties"), false}};
    if (!required.isEmpty())
        schema.insert(QStringLiteral("required"), QJsonArray::fromStringList(required));
    return {{QStringLiteral("name"), name},
            {QStringLiteral("description"), description},
            {QStringLiteral("inputSchema"), schema},
            {QStringLiteral("annotations"), annotations}};
}

// The names listed are the ones Args::source accepts once lower-cased.
const QString kAppHelp =
    QStringLiteral("Only this AI app: Claude, ChatGPT, Codex, Gemini or Perplexity");

// Reads the arguments, collecting the first mistake.
class Args {
public:
    // Keeps a reference to the arguments object, so the object must outlive the Args reading it;
    // in callTool it is the caller's parameter.
    explicit Args(const QJsonObject& o) : o_(o) {}

    // Absent or null gives an empty string and is a mistake only when required. A non-string is a
    // mistake, and toString then returns an empty string, so callers never see the wrong type.
    QString text(const char* key, bool required = false) {
        const QJsonValue v = o_.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) {
            if (required)
                fail(QStringLiteral("missing argument: ") + QLatin1String(key));
            return {};
        }
        if (!v.isString())
            fail(QLatin1String(key) + QStringLiteral(" must be a string"));
        return v.toString();
    }

    int integer(const char* key, int fallback, int minimum, int maximum) {
        const QJsonValue v = o_.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return fallback;
        // A non-number gives the sentinel -1e300 and is caught by isDouble. The whole-number test
        // casts to qint64 and back: 2.5 becomes 2, which differs, and fails; 10 and 10.0 pass. On
        // any failure the fallback is returned so the caller can go on reading.
        const double d = v.toDouble(-1e300);
        if (!v.isDouble() || d != static_cast<double>(static_cast<qint64>(d)) || d < minimum ||
            d > maximum) {
            fail(QStringLiteral("%1 must be a whole number from %2 to %3")
                     .arg(QLatin1String(key))
                     .arg(minimum)
                     .arg(maximum));
            return fallback;
        }
        return static_cast<int>(d);
    }

    // An ISO 8601 date (start of that day, UTC) or date-time; none when absent.
    std::optional<qint64> time(const char* key) {
        const QString t = text(key);
        if (t.isEmpty())
            return std::nullopt;
        // A date-time with or without milliseconds is tried first. A bare date is tried next and
        // taken as midnight UTC of that day.
        QDateTime at = QDateTime::fromString(t, Qt::ISODateWithMs);
        if (!at.isValid()) {
            const QDate day = QDate::fromString(t, Qt::ISODate);
            if (day.isValid())
                at = day.startOfDay(Qt::UTC);
        }
        if (!at.isValid()) {
            fail(QLatin1String(key) + QStringLiteral(" must be an ISO 8601 date or date-time"));
            return std::nullopt;
        }
        // Keeps the written clock time and only changes its zone, so "T10:00" means 10:00 UTC, not
        // the machine's local time. The value returned is in seconds, not milliseconds.
        if (at.timeSpec() == Qt::LocalTime)
            at.setTimeSpec(Qt::UTC); // a time without a zone is read as UTC
        return at.toSecsSinceEpoch();
    }

    // A lower-case source id from an app name or id.
    QString source(const char* key) {
        // Trimmed and lower-cased, so " Claude " becomes "claude". An empty value is returned
        // without complaint and means no app was given.
        const QString t = text(key).trimmed().toLower();
        static const QStringList known = {QStringLiteral("claude"), QStringLiteral("chatgpt"),
                                          QStringLiteral("codex"), QStringLiteral("gemini"),
                                          QStringLiteral("perplexity")};
        if (!t.isEmpty() && !known.contains(t))
            fail(QLatin1String(key) + QStringLiteral(" must be one of Claude, ChatGPT, Codex, "
                                                     "Gemini, Perplexity"));
        return t;
    }

    QStringList tags(const char* key) {
        const QJsonValue v = o_.value(QLatin1String(key));
        QStringList out;
        if (v.isUndefined() || v.isNull())
            return out;
        if (!v.isArray()) {
            fail(QLatin1String(key) + QStringLiteral(" must be a list of strings"));
            return out;
        }
        // One non-string element fails the whole list, which comes back empty.
        for (const QJsonValue& e : v.toArray()) {
            if (!e.isString()) {
                fail(QLatin1String(key) + QStringLiteral(" must be a list of strings"));
                return {};
            }
            out << e.toString();
        }
        // More than kMaxTags records a mistake but still returns the list; callTool stops at
        // a.error() before using it.
        if (out.size() > kMaxTags)
            fail(QStringLiteral("at most %1 tags").arg(kMaxTags));
        return out;
    }

    // Arguments the tool does not know are a mistake of the caller, worth telling.
    void only(const QStringList& keys) {
        // Each branch calls this before reading anything. Because only the first mistake is kept,
        // an unknown argument is the one reported even when other values are also wrong.
        for (auto it = o_.begin(); it != o_.end(); ++it)
            if (!keys.contains(it.key()))
                fail(QStringLiteral("unknown argument: ") + it.key());
    }

    const std::optional<QString>& error() const { return error_; }

private:
    // Later mistakes are ignored, so the message names the first problem in reading order.
    void fail(const QString& message) {
        if (!error_)
            error_ = message;
    }

    const QJsonObject& o_;
    std::optional<QString> error_;
};

// value carries a result. toolError carries a message the AI reads, with isError set. badArguments
// carries a protocol error and no value.
ToolOutcome value(QJsonValue v) {
    return {std::move(v), false, {}, std::nullopt};
}

ToolOutcome toolError(const QString& message) {
    return {{}, true, message, std::nullopt};
}

ToolOutcome badArguments(const QString& message) {
    return {{}, false, {}, message};
}

} // namespace

QJsonArray toolDefinitions() {
    // Clients may drop the schemas' ranges before the model sees them, so every range and
    // default is also said in words.
    const QString limitText = QStringLiteral("Most results to return: a whole number from 1 to %1; "
                                             "default %2")
                                  .arg(kMaxResults)
                                  .arg(kDefaultResults);
    // Only pin gets annotations that allow writing; the four others share readOnlyHints.
    return {
        tool(QStringLiteral("search"),
             QStringLiteral("Searches the user's past AI conversations, by words and, with "
                            "Local AI set up, by meaning. Returns results: matching messages, "
                            "best match first, with session id, app, time, a snippet of the "
                            "message as written, matches (where the query's words stand in the "
                            "snippet: [start, length] pairs counted in UTF-16 code units), marked "
                            "(the snippet with each match between ⟦ and ⟧; left out when "
                            "the snippet holds either mark) and found_by (whether the words, the "
                            "meaning or both found it); and ranking: how they were chosen. The last word "
                            "also matches as the start of a longer word (enchant finds "
                            "enchantment); \"quoted words\" match as a phrase. Up to %1 "
                            "results, %2 by default.")
                 .arg(kMaxResults)
                 .arg(kDefaultResults),
             {{QStringLiteral("query"), stringProp(QStringLiteral("Words to find (required)"))},
              {QStringLiteral("app"), stringProp(kAppHelp)},
              {QStringLiteral("session_id"),
               stringProp(QStringLiteral("Only this conversation (e.g. a pinned session, for "
                                         "\"search within pinned session\")"))},
              {QStringLiteral("since"),
               stringProp(QStringLiteral("Only messages at or after this ISO 8601 date or time "
                                         "(a time without a zone is UTC)"))},
              {QStringLiteral("until"),
               stringProp(QStringLiteral("Only messages at or before this ISO 8601 date or time "
                                         "(a time without a zone is UTC)"))},
              {QStringLiteral("limit"), integerProp(limitText, 1, kMaxResults)}},
             {QStringLiteral("query")}, readOnlyHints(QStringLiteral("Search memory"))),
        tool(QStringLiteral("recent_sessions"),
             QStringLiteral("The user's most recent AI conversations, newest first: up to %1, "
                            "%2 by default.")
                 .arg(kMaxResults)
                 .arg(kDefaultResults),
             {{QStringLiteral("app"), stringProp(kAppHelp)},
              {QStringLiteral("limit"),
               integerProp(QStringLiteral("Most sessions to return: a whole number from 1 to %1; "
                                          "default %2")
                               .arg(kMaxResults)
                               .arg(kDefaultResults),
                           1, kMaxResults)}},
             {}, readOnlyHints(QStringLiteral("Recent conversations"))),
        tool(QStringLiteral("read_session"),
             QStringLiteral("Reads one conversation (\"mimo: read session ID\") page by page, "
                            "%1 messages a page by default, at most %2. Pass next_offset from "
                            "one page as offset to get the next; it is null on the last page.")
                 .arg(kDefaultPage)
                 .arg(kMaxPageMessages),
             {{QStringLiteral("session_id"),
               stringProp(QStringLiteral("The session to read (required)"))},
              {QStringLiteral("offset"),
               integerProp(QStringLiteral("Index of the first message: a whole number from 0; "
                                          "default 0 (the start)"),
                           0, std::numeric_limits<int>::max())},
              {QStringLiteral("limit"),
               integerProp(QStringLiteral("Most messages on this page: a whole number from 1 to "
                                          "%1; default %2")
                               .arg(kMaxPageMessages)
                               .arg(kDefaultPage),
                           1, kMaxPageMessages)}},
             {QStringLiteral("session_id")}, readOnlyHints(QStringLiteral("Read a conversation"))),
        tool(QStringLiteral("read_pin"),
             QStringLiteral("Reads a pinned section (\"mimo: read pin ID\") with its messages."),
             {{QStringLiteral("pin_id"), stringProp(QStringLiteral("The pin to read (required)"))}},
             {QStringLiteral("pin_id")}, readOnlyHints(QStringLiteral("Read a pin"))),
        tool(QStringLiteral("pin"),
             QStringLiteral("Pins the latest useful section of the current conversation "
                            "(\"mimo: pin this\") so the user finds it in Mimora's Pinned "
                            "list. Give a short title and summary of the section; scope "
                            "\"session\" pins the whole conversation instead. Pinning the "
                            "same section again returns the pin it already has."),
             {{QStringLiteral("session_id"),
               stringProp(QStringLiteral("The conversation; default: the most recent one"))},
              {QStringLiteral("app"), stringProp(kAppHelp + QStringLiteral(" (with no session_id)"))},
              {QStringLiteral("title"),
               stringProp(QStringLiteral("Short title of the section, at most %1 characters; "
                                         "default: the section's first question")
                              .arg(kPinTitleChars))},
              {QStringLiteral("summary"),
               stringProp(QStringLiteral("One or two sentences, at most %1 characters; default: "
                                         "the start of the answer")
                              .arg(kPinSummaryChars))},
              {QStringLiteral("tags"),
               QJsonObject{{QStringLiteral("type"), QStringLiteral("array")},
                           {QStringLiteral("description"),
                            QStringLiteral("Short labels for finding the pin later, at most %1; "
                                           "default none")
                                .arg(kMaxTags)},
                           {QStringLiteral("items"),
                            QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}}},
                           {QStringLiteral("maxItems"), kMaxTags}}},
              {QStringLiteral("scope"),
               QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                           {QStringLiteral("description"),
                            QStringLiteral("\"section\" (default): the latest exchange; "
                                           "\"session\": the whole conversation")},
                           {QStringLiteral("enum"),
                            QJsonArray{QStringLiteral("section"), QStringLiteral("session")}}}}},
             {},
             // It adds to the memory and never removes; pinning the same section twice
             // gives back the first pin.
             QJsonObject{{QStringLiteral("title"), QStringLiteral("Pin a section")},
                         {QStringLiteral("readOnlyHint"), false},
                         {QStringLiteral("destructiveHint"), false},
                         {QStringLiteral("idempotentHint"), true},
                         {QStringLiteral("openWorldHint"), false}}),
    };
}

ToolOutcome callTool(Store& store, const QString& name, const QJsonObject& arguments,
                     qint64 nowMillis, SemanticSearch* semantic, ToolReader reader) {
    // Built before the name is checked; an unknown name falls through every branch to the protocol
    // error at the end.
    Args a(arguments);
    if (name == QLatin1String("search")) {
        a.only({QStringLiteral("query"), QStringLiteral("app"), QStringLiteral("session_id"),
                QStringLiteral("since"), QStringLiteral("until"), QStringLiteral("limit")});
        SearchRequest r;
        r.text = a.text("query", true);
        r.source = a.source("app");
        r.sessionId = a.text("session_id").trimmed();
        r.since = a.time("since");
        r.until = a.time("until");
        r.limit = a.integer("limit", kDefaultResults, 1, kMaxResults);
        // Every argument is read before the check, so one mistake does not stop the others from
        // being validated, although only the first is reported.
        if (a.error())
            return badArguments(*a.error());
        // A query that gives searchWords nothing to search for is answered as a tool error, which
        // the AI reads, not a protocol error.
        if (searchWords(r.text).isEmpty())
            return toolError(QStringLiteral("the query has no words to search for"));
        const SearchResult found = hybridSearch(store, semantic, r);
        // Only an agent reader gets withMarkedSnippets; the window gets the hits as found and
        // draws the matches from their offsets.
        return value(QJsonObject{{QStringLiteral("results"), reader == ToolReader::agent
                                                                 ? withMarkedSnippets(found.hits)
                                                                 : found.hits},
                                 {QStringLiteral("ranking"), found.ranking}});
    }
    if (name == QLatin1String("recent_sessions")) {
        a.only({QStringLiteral("app"), QStringLiteral("limit")});
        const QString source = a.source("app");
        const int limit = a.integer("limit", kDefaultResults, 1, kMaxResults);
        if (a.error())
            return badArguments(*a.error());
        return value(recentSessions(store, source, limit));
    }
    if (name == QLatin1String("read_session")) {
        a.only({QStringLiteral("session_id"), QStringLiteral("offset"), QStringLiteral("limit")});
        const QString id = a.text("session_id", true);
        // The offset has no practical upper bound; readSession decides what an offset past the end
        // gives.
        const int offset = a.integer("offset", 0, 0, std::numeric_limits<int>::max());
        const int limit = a.integer("limit", kDefaultPage, 1, kMaxPageMessages);
        if (a.error())
            return badArguments(*a.error());
        // readSession gives no page for an unknown session, which the AI is told by id, as the
        // argument was given.
        const auto page = readSession(store, id, offset, limit);
        if (!page)
            return toolError(QStringLiteral("no session with id ") + id);
        return value(*page);
    }
    if (name == QLatin1String("read_pin")) {
        a.only({QStringLiteral("pin_id")});
        const QString id = a.text("pin_id", true);
        if (a.error())
            return badArguments(*a.error());
        // The pin id is trimmed for the lookup, but the error message repeats it as given.
        const auto pin = readPin(store, id.trimmed());
        if (!pin)
            return toolError(QStringLiteral("no pin with id ") + id);
        return value(*pin);
    }
    if (name == QLatin1String("pin")) {
        a.only({QStringLiteral("session_id"), QStringLiteral("app"), QStringLiteral("title"),
                QStringLiteral("summary"), QStringLiteral("tags"), QStringLiteral("scope")});
        PinRequest r;
        r.sessionId = a.text("session_id").trimmed();
        r.source = a.source("app");
        r.title = a.text("title");
        r.summary = a.text("summary");
        r.tags = a.tags("tags");
        const QString scope = a.text("scope");
        // The scope is checked here and returns at once, so a bad scope is reported even when Args
        // recorded an earlier mistake. An empty scope means "section".
        if (!scope.isEmpty() && scope != QLatin1String("section") &&
            scope != QLatin1String("session"))
            return badArguments(QStringLiteral("scope must be \"section\" or \"session\""));
        r.wholeSession = scope == QLatin1String("session");
        if (a.error())
            return badArguments(*a.error());
        // createPin explains its own failures (no session, no conversation, no messages), and the
        // message goes to the AI unchanged.
        const PinOutcome outcome = createPin(store, r, nowMillis);
        if (!outcome.pin)
            return toolError(outcome.error);
        return value(pinObject(*outcome.pin));
    }
    // A name that no branch matches is a protocol error, not a tool error.
    return badArguments(QStringLiteral("unknown tool: ") + name);
}

} // namespace mimora::helper
