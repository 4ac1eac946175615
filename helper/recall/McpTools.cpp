#include "recall/McpTools.h"

#include "recall/PinSection.h"
#include "recall/HybridSearch.h"
#include "recall/Search.h"
#include "recall/SessionReader.h"

#include <QDateTime>
#include <QTimeZone>
#include <limits>

namespace mimora::helper {

namespace {

constexpr int kDefaultResults = 10;
constexpr int kMaxResults = 50;
constexpr int kDefaultPage = 50;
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

QJsonObject tool(const QString& name, const QString& description, const QJsonObject& properties,
                 const QStringList& required) {
    QJsonObject schema{{QStringLiteral("type"), QStringLiteral("object")},
                       {QStringLiteral("properties"), properties},
                       {QStringLiteral("additionalProperties"), false}};
    if (!required.isEmpty())
        schema.insert(QStringLiteral("required"), QJsonArray::fromStringList(required));
    return {{QStringLiteral("name"), name},
            {QStringLiteral("description"), description},
            {QStringLiteral("inputSchema"), schema}};
}

const QString kAppHelp =
    QStringLiteral("Only this AI app: Claude, ChatGPT, Codex, Gemini or Perplexity");

// Reads the arguments, collecting the first mistake.
class Args {
public:
    explicit Args(const QJsonObject& o) : o_(o) {}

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
        if (at.timeSpec() == Qt::LocalTime)
            at.setTimeSpec(Qt::UTC); // a time without a zone is read as UTC
        return at.toSecsSinceEpoch();
    }

    // A lower-case source id from an app name or id.
    QString source(const char* key) {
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
        for (const QJsonValue& e : v.toArray()) {
            if (!e.isString()) {
                fail(QLatin1String(key) + QStringLiteral(" must be a list of strings"));
                return {};
            }
            out << e.toString();
        }
        if (out.size() > kMaxTags)
            fail(QStringLiteral("at most %1 tags").arg(kMaxTags));
        return out;
    }

    // Arguments the tool does not know are a mistake of the caller, worth telling.
    void only(const QStringList& keys) {
        for (auto it = o_.begin(); it != o_.end(); ++it)
            if (!keys.contains(it.key()))
                fail(QStringLiteral("unknown argument: ") + it.key());
    }

    const std::optional<QString>& error() const { return error_; }

private:
    void fail(const QString& message) {
        if (!error_)
            error_ = message;
    }

    const QJsonObject& o_;
    std::optional<QString> error_;
};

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
    return {
        tool(QStringLiteral("search"),
             QStringLiteral("Search of the user's past AI conversations, by words and, with "
                            "Local AI set up, by meaning. Returns matching messages, best "
                            "match first, with session id, app, time, "
                            "a snippet (the hit in [brackets]) and found_by: whether "
                            "the words, the meaning or both found it."),
             {{QStringLiteral("query"), stringProp(QStringLiteral("Words to find"))},
              {QStringLiteral("app"), stringProp(kAppHelp)},
              {QStringLiteral("session_id"),
               stringProp(QStringLiteral("Only this conversation (e.g. a pinned session)"))},
              {QStringLiteral("since"),
               stringProp(QStringLiteral("Only messages at or after this ISO 8601 date or time"))},
              {QStringLiteral("until"),
               stringProp(QStringLiteral("Only messages at or before this ISO 8601 date or time"))},
              {QStringLiteral("limit"),
               integerProp(QStringLiteral("Most results to return"), 1, kMaxResults)}},
             {QStringLiteral("query")}),
        tool(QStringLiteral("recent_sessions"),
             QStringLiteral("The user's most recent AI conversations, newest first."),
             {{QStringLiteral("app"), stringProp(kAppHelp)},
              {QStringLiteral("limit"),
               integerProp(QStringLiteral("Most sessions to return"), 1, kMaxResults)}},
             {}),
        tool(QStringLiteral("read_session"),
             QStringLiteral("Reads one conversation page by page. Pass next_offset from one "
                            "page as offset to get the next; it is null on the last page."),
             {{QStringLiteral("session_id"), stringProp(QStringLiteral("The session to read"))},
              {QStringLiteral("offset"),
               integerProp(QStringLiteral("Index of the first message (0 = start)"), 0,
                           std::numeric_limits<int>::max())},
              {QStringLiteral("limit"),
               integerProp(QStringLiteral("Most messages on this page"), 1, kMaxPageMessages)}},
             {QStringLiteral("session_id")}),
        tool(QStringLiteral("read_pin"),
             QStringLiteral("Reads a pinned section (\"mimo: read pin ID\") with its messages."),
             {{QStringLiteral("pin_id"), stringProp(QStringLiteral("The pin to read"))}},
             {QStringLiteral("pin_id")}),
        tool(QStringLiteral("pin"),
             QStringLiteral("Pins the latest useful section of the current conversation "
                            "(\"mimo: pin this\") so the user finds it in Mimora's Pinned "
                            "list. Give a short title and summary of the section; scope "
                            "\"session\" pins the whole conversation instead."),
             {{QStringLiteral("session_id"),
               stringProp(QStringLiteral("The conversation; default: the most recent one"))},
              {QStringLiteral("app"), stringProp(kAppHelp + QStringLiteral(" (with no session_id)"))},
              {QStringLiteral("title"), stringProp(QStringLiteral("Short title of the section"))},
              {QStringLiteral("summary"), stringProp(QStringLiteral("One or two sentences"))},
              {QStringLiteral("tags"),
               QJsonObject{{QStringLiteral("type"), QStringLiteral("array")},
                           {QStringLiteral("items"),
                            QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}}},
                           {QStringLiteral("maxItems"), kMaxTags}}},
              {QStringLiteral("scope"),
               QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                           {QStringLiteral("enum"),
                            QJsonArray{QStringLiteral("section"), QStringLiteral("session")}}}}},
             {}),
    };
}

ToolOutcome callTool(Store& store, const QString& name, const QJsonObject& arguments,
                     qint64 nowMillis, SemanticSearch* semantic) {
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
        if (a.error())
            return badArguments(*a.error());
        if (searchWords(r.text).isEmpty())
            return toolError(QStringLiteral("the query has no words to search for"));
        return value(hybridSearch(store, semantic, r));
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
        const int offset = a.integer("offset", 0, 0, std::numeric_limits<int>::max());
        const int limit = a.integer("limit", kDefaultPage, 1, kMaxPageMessages);
        if (a.error())
            return badArguments(*a.error());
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
        if (!scope.isEmpty() && scope != QLatin1String("section") &&
            scope != QLatin1String("session"))
            return badArguments(QStringLiteral("scope must be \"section\" or \"session\""));
        r.wholeSession = scope == QLatin1String("session");
        if (a.error())
            return badArguments(*a.error());
        const PinOutcome outcome = createPin(store, r, nowMillis);
        if (!outcome.pin)
            return toolError(outcome.error);
        return value(pinObject(*outcome.pin));
    }
    return badArguments(QStringLiteral("unknown tool: ") + name);
}

} // namespace mimora::helper
