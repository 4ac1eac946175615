#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace mimora::helper::capture {

// A chat service whose conversations are read from its windows: the tracked app's name
// (the status file's key) and the source id its exports and imports use.
struct ChatService {
    QString appName;
    std::string source;
};

// A page address on one of the chat sites. `conversationId` is the id the site gives the
// conversation in its address, the same one its exports carry; empty on the site's other
// pages (a new chat, settings, the list of chats).
struct ChatAddress {
    ChatService service;
    QString conversationId;
};

// The services read from their sites in a browser, each once.
std::vector<ChatService> chatSiteServices();

// Only https addresses on the sites themselves count; the address bar may show them
// without the scheme. Anything else (another host, a look-alike such as
// "claude.ai.example.com", another scheme) is not a chat page.
std::optional<ChatAddress> chatAddressOf(const QString& address);

// Which running program a window belongs to, from its executable's file name.
struct ChatProgram {
    enum class Kind { Browser, DesktopApp };
    Kind kind;
    std::optional<ChatService> service; // desktop apps only: the one service they show
};
std::optional<ChatProgram> chatProgramOf(const QString& executableName);

// Private and incognito windows say so in their title; they are never read.
bool isPrivateWindowTitle(const QString& title);

// Who speaks next, when `label` is one of the labels chat pages put before a turn
// ("You said:", "ChatGPT said:", "Claude", "Answer"). Only a label that is nothing but a
// speaker's name counts, so a sentence in a reply never starts a turn.
std::optional<std::string> speakerOfLabel(const QString& label);

} // namespace mimora::helper::capture
