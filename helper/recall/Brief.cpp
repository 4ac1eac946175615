/*
 * Builds the Memory Brief from the newest sessions. It reads up to limit × kCandidatesPerTopic
 * sessions and names each one through the optional namer, or else through sessionTopic. Sessions
 * with no name are skipped, and each named one fills a BriefItem with the app's display name, a
 * shortened topic, a relative time, a ready prompt and a recall query, until limit items are
 * collected. briefJson writes those items as a compact JSON array.
 */
#include "recall/Brief.h"

#include "commands/Queries.h"
#include "common/JsonText.h"
#include "recall/SessionTopic.h"
#include "recall/TextRules.h"
#include "store/Store.h"

namespace mimora::helper {

namespace {

// Sessions without any usable text are skipped; looking a few times further than the
// limit keeps one odd stretch of empty sessions from emptying the Brief, and still bounds
// the work on a history of any size.
constexpr int kCandidatesPerTopic = 4;

} // namespace

std::vector<BriefItem> buildBrief(Store& store, qint64 now, int limit, const TopicNamer& namer) {
    std::vector<BriefItem> out;
    // A non-positive limit returns empty without touching the store.
    if (limit <= 0)
        return out;
    struct Candidate {
        QString id;
        QString source;
        qint64 updatedAt;
    };
    std::vector<Candidate> candidates;
    {
        Query q = store.db().query(
            "SELECT id, source_app, updated_at FROM sessions ORDER BY updated_at DESC, id LIMIT ?1");
        // Widened to 64 bits before multiplying; with the default limit of 5, at most 20 sessions
        // are read.
        q.bind(1, static_cast<qint64>(limit) * kCandidatesPerTopic);
        while (q.next())
            candidates.push_back({q.text(0), q.text(1), q.integer(2)});
    }
    for (const Candidate& c : candidates) {
        if (static_cast<int>(out.size()) >= limit)
            break;
        // A namer returning nullopt, or no namer at all, falls back to sessionTopic; an empty name
        // from either source skips the session.
        std::optional<QString> named = namer ? namer(c.id) : std::nullopt;
        const QString full = named ? collapseWhitespace(*named) : sessionTopic(store, c.id);
        if (full.isEmpty())
            continue;
        BriefItem item;
        const QString name = displayNameOfSource(c.source);
        // A source with no known display name is shown by its raw identifier.
        item.app = name.isEmpty() ? c.source : name;
        item.topic = cutAtWordBoundary(full, kTopicChars);
        item.time = timeAgoText(c.updatedAt, now);
        item.prompt = QStringLiteral("Let's pick up our %1 conversation about \u201c%2\u201d.")
                          .arg(item.app, item.topic);
        // Twice the topic length gives the search more words; a trailing ellipsis left by the cut
        // is dropped because it is not part of the text being searched for.
        item.recallQuery = cutAtWordBoundary(full, kTopicChars * 2);
        if (item.recallQuery.endsWith(QChar(0x2026)))
            item.recallQuery.chop(1);
        item.sessionId = c.id;
        out.push_back(std::move(item));
    }
    return out;
}

QByteArray briefJson(const std::vector<BriefItem>& items) {
    QByteArray out = "[";
    for (const BriefItem& i : items) {
        // Anything past the opening bracket means an item was already written, so a comma comes
        // first.
        if (out.size() > 1)
            out += ',';
        out += "{\"app\":" + jsonString(i.app) + ",\"topic\":" + jsonString(i.topic) +
               ",\"time\":" + jsonString(i.time) + ",\"prompt\":" + jsonString(i.prompt) +
               ",\"recall_query\":" + jsonString(i.recallQuery) +
               ",\"session_id\":" + jsonString(i.sessionId) + '}';
    }
    out += ']';
    return out;
}

} // namespace mimora::helper
