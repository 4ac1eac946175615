#pragma once

#include "capture/ChatPageRules.h"
#include "capture/ChatTurns.h"

#include <QString>
#include <vector>

typedef struct _AtspiAccessible AtspiAccessible;

namespace mimora::helper::capture {

// What one top-level window of a chat program showed when it was read.
struct WindowRead {
    enum class Outcome {
        Skipped,        // not a chat page, or a private window: nothing in it was read
        NoConversation, // a chat site or app, but no conversation on screen
        Conversation,   // a conversation: `items` hold what it shows
        Failed,         // the window stopped answering or went away mid-read
        // A browser window that shows nothing of its content to assistive technologies
        // (Chromium started without exposing its pages): which site it shows is unknown
        // when even its address bar is hidden (`service` then empty).
        Unexposed,
    };
    Outcome outcome = Outcome::Skipped;
    ChatService service;
    QString conversationId; // empty for an app window that shows no address
    QString title;
    std::vector<PageItem> items;
    QString error;
};

// Reads one window of a browser or chat app. The address decides first, from the
// showing document's address or, in a browser, its address bar; only a chat site's page
// is read further (its document, or the whole window where the toolkit exposes none). The page's content is read in reading order, leaving out every
// password or editable field (drafts, forms, the message box), controls (buttons, menus,
// toolbars) and hidden parts. At most `nodeBudget` objects are visited, so a huge page
// cannot hold the daemon up for long.
WindowRead readChatWindow(AtspiAccessible* window, const ChatProgram& program, int nodeBudget);

} // namespace mimora::helper::capture
