#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace mimora::helper {

class Store;

// A page of messages is cut once its texts pass this many characters (after at least one
// message), and a single longer message is cut to it: a reply must stay well inside what
// an MCP client accepts in one message.
constexpr int kPageTextChars = 60000;
constexpr int kMaxPageMessages = 200;

// The newest sessions, newest first, optionally of one app (lower-case source id).
QJsonArray recentSessions(Store& store, const QString& source, int limit);

// One page of a session: its metadata and up to `limit` messages from message number
// `offset` on (0-based), with "next_offset" when more follow. None when the session does
// not exist.
std::optional<QJsonObject> readSession(Store& store, const QString& sessionId, qint64 offset,
                                       int limit);

// A pin with the messages of the section it anchors (the whole session's first page for
// a whole-conversation pin). None when there is no such pin.
std::optional<QJsonObject> readPin(Store& store, const QString& pinId);

} // namespace mimora::helper
