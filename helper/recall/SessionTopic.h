#pragma once

#include <QString>

namespace mimora::helper {

class Store;

// What a session is about, uncut: its custom title, else its own title unless that is a
// placeholder, else its first user message that is not a command to Mimora. Empty when
// the session has none of these (or does not exist).
QString sessionTopic(Store& store, const QString& sessionId);

} // namespace mimora::helper
