#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mimora::helper::privacy {

// One kind of secret that people paste into chats. `trigger` is a cheap pattern that
// every text holding such a secret must match (most texts match none, and are then
// left after one pass over them); `pattern` finds the secret itself, and `group` says
// which of its groups is the secret (0: all of it), so that the words around it, such
// as a user name in a URL, stay. `kind` names it in the marker; `accept`, when set,
// has the last word on a found value.
struct SecretRule {
    std::string kind;
    std::string trigger;
    std::string pattern;
    int group = 0;
    bool (*accept)(std::string_view value) = nullptr;
    // Assignments name their kind after the key ("password", "API key"): group 1.
    bool kindFromKey = false;
};

// The rules in the order they are applied: a more specific kind before a general one
// whose pattern would also take it ("sk-ant-…" before "sk-…").
const std::vector<SecretRule>& secretRules();

// The marker that stands where a secret was: "[secret removed: OpenAI API key]".
std::string secretMarker(std::string_view kind);

// What an assignment's key says the value is: "password", "API key", "access token",
// "secret".
std::string assignmentKind(std::string_view key);

// Whether an unquoted assigned value looks like a secret rather than code: it holds a
// digit or a symbol, and is not a dotted name (`self.password`, `os.environ`).
bool plausibleBareValue(std::string_view value);

} // namespace mimora::helper::privacy
