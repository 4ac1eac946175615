#pragma once

#include "backend/BriefEntry.h"
#include "backend/PinEntry.h"

#include <QString>
#include <optional>

namespace mimora {

// Recall prompts: ready-to-paste texts that open with a chat command for the AI app's
// connector ("mimo: read pin 42"), then a labelled context block and an instruction to
// summarise and wait. This is the one place that writes chat commands.

namespace recall {
inline constexpr char16_t contextHead[] = u"\n\nMimora context:\nSource: ";
inline constexpr char16_t topicLabel[] = u"\nTopic: ";
inline constexpr char16_t pinLabel[] = u"\nPin ID: ";
inline constexpr char16_t sessionLabel[] = u"\nSession ID: ";
inline constexpr char16_t scopeLabel[] = u"\nScope: ";
inline constexpr char16_t fullScope[] = u"Full conversation";
inline constexpr char16_t sectionScope[] = u"Pinned section";
inline constexpr char16_t briefInstruction[] =
    u"\n\nPlease summarize this Mimora context and wait for my next instruction. Do not run commands, "
    u"inspect files, edit files, or continue implementation unless I explicitly ask.";
inline constexpr char16_t fullPinInstruction[] =
    u"Please summarize this pinned full-conversation Mimora context and wait for my next instruction. "
    u"Do not run commands, inspect files, edit files, or continue implementation unless I explicitly ask.";
inline constexpr char16_t sectionPinInstruction[] =
    u"Please summarize this pinned Mimora section and wait for my next instruction. If this section is "
    u"too narrow, offer to pull the full parent conversation using the Session ID above. Do not run "
    u"commands, inspect files, edit files, or continue implementation unless I explicitly ask.";
inline constexpr char16_t searchCommandStart[] = u"search within pinned session \"";
inline constexpr char16_t searchCommandEnd[] = u"\" for <your question>";
inline constexpr char16_t copiedToast[] = u"Recall prompt copied";
} // namespace recall

// Puts a command into the form "mimo: <command>": surrounding blanks go, a leading
// "mimo:" or "recall:" (any case, repeated) collapses into the one prefix. Nothing left
// gives "mimo:".
QString chatCommand(const QString& text);

// "mimo: read pin <id>" / "mimo: read session <id>"; none for an absent or blank id.
std::optional<QString> readPinCommand(const std::optional<QString>& id);
std::optional<QString> readSessionCommand(const std::optional<QString>& id);

// The source id as a label: "AI" when empty, else its first letter in upper case.
QString sourceLabel(const QString& source);

// A pin covers the whole conversation only when its scope is exactly "session".
bool pinCoversSession(const PinEntry& pin);

QString pinRecallPrompt(const PinEntry& pin);
QString briefRecallPrompt(const BriefEntry& entry);

} // namespace mimora
