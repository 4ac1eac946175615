/*
 * Picks a session's topic in order of preference: a non-empty custom title from overrides, then
 * the session's own title unless isPlaceholderTitle rejects it, then the first user message among
 * the first eight that is not a Mimora command. White space is collapsed in each.
 */
#include "recall/SessionTopic.h"

#include "recall/TextRules.h"
#include "store/Store.h"

namespace mimora::helper {

namespace {

// A session opened with a few commands to Mimora still gets its topic from what follows.
constexpr qint64 kUserMessagesLooked = 8;

} // namespace

QString sessionTopic(Store& store, const QString& sessionId) {
    {
        Query q = store.db().query(
            "SELECT s.title, o.custom_title FROM sessions s"
            " LEFT JOIN overrides o ON o.session_id = s.id WHERE s.id = ?1");
        q.bind(1, sessionId);
        // An unknown session id ends here with an empty topic, before any message is read.
        if (!q.next())
            return {};
        const QString custom = collapseWhitespace(q.optionalText(1).value_or(QString()));
        if (!custom.isEmpty())
            return custom;
        const QString title = collapseWhitespace(q.text(0));
        if (!isPlaceholderTitle(title))
            return title;
    }
    Query m = store.db().query("SELECT text FROM messages WHERE session_id = ?1 AND role = 'user'"
                               " ORDER BY seq LIMIT ?2");
    m.bind(1, sessionId).bind(2, kUserMessagesLooked);
    while (m.next()) {
        const QString text = collapseWhitespace(m.text(0));
        if (!text.isEmpty() && !isMimoraCommand(text))
            return text;
    }
    return {};
}

} // namespace mimora::helper
