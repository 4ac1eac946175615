#pragma once

#include "export/NoteRenderer.h"
#include "store/Records.h"

#include <QString>
#include <optional>
#include <vector>

namespace mimora::helper {

class Store;

// What the export reads from the memory: the two settings, every session with its
// override and a cheap measure of its messages, the messages of one session.
struct ExportSettings {
    bool pinnedOnly = false;
    TranscriptMode mode = TranscriptMode::Readable;
};
ExportSettings exportSettings(Store& store);

struct SessionRow {
    SessionRecord session;
    std::optional<QString> customTitle;
    bool hidden = false;
    // The row id of the last message: with the message count, it changes whenever a
    // message is added, removed or replaced, without reading any message text.
    qint64 lastMessageRowId = 0;
    // Moves when a message's text is rewritten in place (secrets masked after the fact).
    qint64 noteRevision = 0;
};
// Oldest first (start time, then id), so that names are handed out in a stable order.
std::vector<SessionRow> sessionsForExport(Store& store);

std::vector<MessageRecord> messagesOf(Store& store, const QString& sessionId);
// The messages a pin holds: those between its anchors, or the whole session for a pin of
// the whole conversation or one without anchors.
std::vector<MessageRecord> pinnedMessages(Store& store, const PinRecord& pin);
// The first non-empty message the user wrote, for a session without a real title.
QString firstUserText(Store& store, const QString& sessionId);

} // namespace mimora::helper
