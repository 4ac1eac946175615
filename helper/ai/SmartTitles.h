#pragma once

#include "ai/Ollama.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace mimora::helper {

class Store;

// What the chat model reads of a session, and the longest title kept.
constexpr qsizetype kTitleSourceChars = 1200;
constexpr qsizetype kTitleMaxChars = 80;

// The short instruction that asks for a title of the user's opening messages.
QString titlePrompt(const QStringList& userMessages);

// The model's answer made a title: its first non-empty line without quotes, markdown,
// a "Title:" lead or a final full stop, blanks collapsed, cut at a word boundary; none
// when nothing usable is left.
std::optional<QString> cleanTitle(const QString& answer);

// The local chat model, when the model server runs and has it installed.
struct ChatModel {
    OllamaClient client;
    QString model; // the server's own name for it, e.g. "llama3.2:3b"
};
std::optional<ChatModel> findChatModel();

// A session still named by a placeholder that no one has retitled.
bool needsSmartTitle(Store& store, const QString& sessionId);

// Asks the chat model for a session's title and stores it as the session's regenerated
// title. None when the session has no user text, or the model gave nothing usable (the
// failure in `error` when it failed).
std::optional<QString> regenerateTitle(Store& store, const ChatModel& chat,
                                       const QString& sessionId, int timeoutMs,
                                       std::optional<OllamaError>* error = nullptr);

} // namespace mimora::helper
