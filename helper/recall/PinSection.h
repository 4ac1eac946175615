#pragma once

#include "store/Records.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace mimora::helper {

class Store;

// What "mimo: pin this" asks for. Everything is optional: without a session the newest
// conversation (of `source`, when given) is pinned; without a title or summary they are
// taken from the pinned messages.
struct PinRequest {
    QString sessionId;
    QString source; // lower-case source id
    QString title;
    QString summary;
    QStringList tags;
    bool wholeSession = false; // scope "session" instead of the latest section
    // The section before this message (a captured "pin this") rather than the latest.
    std::optional<qint64> upToSeq;
};

struct PinOutcome {
    std::optional<PinRecord> pin;
    QString error;
};

constexpr int kPinTitleChars = 80;
constexpr int kPinSummaryChars = 280;

// Stores a pin of the latest useful section of a conversation: from its last user
// message that is not a command to Mimora up to the end (commands to Mimora and what
// follows them are not part of it), or of the whole conversation. Anchors are message
// numbers (seq) as text. Every field of the pin record is filled.
PinOutcome createPin(Store& store, const PinRequest& request, qint64 nowMillis);

// Pins what the user asked for with "mimo: pin this" in messages that live capture has
// just stored (from `merged.firstNewSeq` on): the section before each such command, once.
// Returns how many pins were made. Imports never call it: an old export's commands were
// answered long ago.
int pinCapturedCommands(Store& store, const QString& sessionId, qint64 firstNewSeq,
                        qint64 nowMillis);

// A pin as the JSON object `ui pins` lists; absent optional fields are left out.
QJsonObject pinObject(const PinRecord& pin);

} // namespace mimora::helper
