#pragma once

#include <string>

namespace mimora::helper::sources {
struct Conversation;
}

namespace mimora::helper::privacy {

// Replaces every secret in `text` by its marker (see SecretRules.h) and returns how many
// it replaced. Linear in the text's length; a text without anything that looks like the
// start of a secret costs one pass over it. Safe from several threads at once.
int maskSecrets(std::string& text);

// The same over every message of a conversation, each message keeping its own count;
// returns the sum.
int maskSecrets(sources::Conversation& conversation);

} // namespace mimora::helper::privacy
