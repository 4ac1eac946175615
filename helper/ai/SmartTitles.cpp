#include "ai/SmartTitles.h"

#include "common/IsoTime.h"
#include "recall/TextRules.h"
#include "store/Store.h"

namespace mimora::helper {

namespace {

// The opening requests say what a conversation is about; a few are enough.
constexpr qint64 kUserMessagesRead = 3;

QString cutAtWord(const QString& text, qsizetype limit) {
    if (text.size() <= limit)
        return text;
    const qsizetype space = text.lastIndexOf(QLatin1Char(' '), limit);
    return (space > limit / 2 ? text.left(space) : text.left(limit)).trimmed();
}

} // namespace

QString titlePrompt(const QStringList& userMessages) {
    QString source = userMessages.join(QStringLiteral("\n---\n"));
    source = source.left(kTitleSourceChars);
    return QStringLiteral(
               "Write a short title (at most 8 words) for a conversation that began with the "
               "messages below. Answer with the title only, no quotes.\n\n") +
           source;
}

std::optional<QString> cleanTitle(const QString& answer) {
    QString line;
    for (const QString& l : answer.split(QLatin1Char('\n'))) {
        line = l.trimmed();
        if (!line.isEmpty())
            break;
    }
    if (line.startsWith(QLatin1String("title:"), Qt::CaseInsensitive))
        line = line.mid(6).trimmed();
    static const QString kStrip = QStringLiteral("\"'*#_`\u201c\u201d\u2018\u2019");
    while (!line.isEmpty() && kStrip.contains(line.front()))
        line.remove(0, 1);
    while (!line.isEmpty() && (kStrip.contains(line.back()) || line.back() == QLatin1Char('.')))
        line.chop(1);
    line = line.simplified();
    line = cutAtWord(line, kTitleMaxChars);
    if (line.size() < 2 || isPlaceholderTitle(line))
        return std::nullopt;
    return line;
}

std::optional<ChatModel> findChatModel() {
    auto client = OllamaClient::fromEnvironment(nullptr);
    if (!client)
        return std::nullopt;
    const auto models = client->models();
    if (!models)
        return std::nullopt;
    const auto name = installedModelName(*models.value, kChatModel);
    if (!name)
        return std::nullopt;
    return ChatModel{*client, *name};
}

bool needsSmartTitle(Store& store, const QString& sessionId) {
    Query q = store.db().query(
        "SELECT s.title, o.custom_title, o.title_regenerated_at FROM sessions s"
        " LEFT JOIN overrides o ON o.session_id = s.id WHERE s.id = ?1");
    q.bind(1, sessionId);
    return q.next() && isPlaceholderTitle(q.text(0)) &&
           q.optionalText(1).value_or(QString()).trimmed().isEmpty() && q.isNull(2);
}

std::optional<QString> regenerateTitle(Store& store, const ChatModel& chat,
                                       const QString& sessionId, int timeoutMs,
                                       std::optional<OllamaError>* error) {
    QStringList opening;
    {
        // Commands to Mimora say nothing of the topic; the rest of the opening does.
        Query m = store.db().query(
            "SELECT text FROM messages WHERE session_id = ?1 AND role = 'user' ORDER BY seq LIMIT ?2");
        m.bind(1, sessionId).bind(2, kUserMessagesRead + 2);
        while (m.next() && opening.size() < kUserMessagesRead) {
            const QString text = collapseWhitespace(m.text(0));
            if (!text.isEmpty() && !isMimoraCommand(text))
                opening << text.left(kTitleSourceChars);
        }
    }
    if (opening.isEmpty())
        return std::nullopt;
    const auto answer = chat.client.generate(chat.model, titlePrompt(opening), timeoutMs);
    if (!answer) {
        if (error)
            *error = answer.error;
        return std::nullopt;
    }
    const auto title = cleanTitle(*answer.value);
    if (title)
        store.setGeneratedTitle(sessionId, *title, isoUtc(nowSeconds()));
    return title;
}

} // namespace mimora::helper
