/*
 * Assembles recall prompts from pin and brief entries: a chat command first, chosen from the most
 * specific id available, then labelled context lines and an instruction, all built from the fixed
 * recall texts. Every command passes through chatCommand, which alone puts on the prefix.
 */
#include "RecallPrompt.h"

namespace mimora {

namespace {

const QString kPrefix = QStringLiteral("mimo:");
const QString kAltPrefix = QStringLiteral("recall:");

// Reads one of the null-terminated UTF-16 constants.
QString fixed(const char16_t* text) {
    return QString::fromUtf16(text);
}

// A missing or blank id gives none, so callers fall back to the next kind of command.
std::optional<QString> commandWithId(const QString& verb, const std::optional<QString>& id) {
    if (!id)
        return std::nullopt;
    const QString trimmed = id->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // With verb "read pin " and id " 42 " this gives "mimo: read pin 42".
    return chatCommand(verb + trimmed);
}

} // namespace

QString chatCommand(const QString& text) {
    // One pass over the text rather than a call per prefix: a pasted text of thousands of
    // prefixes must neither run the stack out nor copy itself once per prefix.
    QStringView t = QStringView(text).trimmed();
    while (true) {
        if (t.isEmpty())
            return kPrefix;
        // Matching ignores case but output always uses the lower-case kPrefix: "RECALL: Mimo: x"
        // loops twice and gives "mimo: x".
        const QString* p = t.startsWith(kPrefix, Qt::CaseInsensitive)      ? &kPrefix
                           : t.startsWith(kAltPrefix, Qt::CaseInsensitive) ? &kAltPrefix
                                                                           : nullptr;
        if (!p)
            return kPrefix + QLatin1Char(' ') + t.toString();
        t = t.mid(p->size()).trimmed();
    }
}

std::optional<QString> readPinCommand(const std::optional<QString>& id) {
    return commandWithId(QStringLiteral("read pin "), id);
}

std::optional<QString> readSessionCommand(const std::optional<QString>& id) {
    return commandWithId(QStringLiteral("read session "), id);
}

QString sourceLabel(const QString& source) {
    if (source.isEmpty())
        return QStringLiteral("AI");
    // Only the first UTF-16 unit is upper-cased, so "claude" becomes "Claude" and the rest keeps
    // its case.
    return source.left(1).toUpper() + source.mid(1);
}

bool pinCoversSession(const PinEntry& pin) {
    return pin.scope && *pin.scope == QLatin1String("session");
}

QString pinRecallPrompt(const PinEntry& pin) {
    QString command;
    // Falls back from pin id to session id to a search phrase built from the title, whose double
    // quotes become single so they cannot end the quoted phrase early.
    if (auto c = readPinCommand(pin.pin_id))
        command = *c;
    else if (auto s = readSessionCommand(pin.session_id))
        command = *s;
    else
        command = chatCommand(fixed(recall::searchCommandStart) +
                              QString(pin.title).replace(QLatin1Char('"'), QLatin1Char('\'')) +
                              fixed(recall::searchCommandEnd));
    const bool full = pinCoversSession(pin);
    return command + fixed(recall::contextHead) + sourceLabel(pin.source) + fixed(recall::topicLabel) +
           pin.title + fixed(recall::pinLabel) + pin.pin_id + fixed(recall::sessionLabel) + pin.session_id +
           fixed(recall::scopeLabel) + fixed(full ? recall::fullScope : recall::sectionScope) +
           QStringLiteral("\n\n") + fixed(full ? recall::fullPinInstruction : recall::sectionPinInstruction);
}

QString briefRecallPrompt(const BriefEntry& entry) {
    // A blank session id falls back to the topic as the command; value_or builds that fallback
    // even when it is not used.
    const QString command = readSessionCommand(entry.session_id).value_or(chatCommand(entry.topic));
    const QString session = entry.session_id.value_or(QString()).trimmed();
    QString prompt = command + fixed(recall::contextHead) + entry.app + fixed(recall::topicLabel) + entry.topic;
    // A brief without a usable session id carries no Session ID line.
    if (!session.isEmpty())
        prompt += fixed(recall::sessionLabel) + session;
    return prompt + fixed(recall::briefInstruction);
}

} // namespace mimora
