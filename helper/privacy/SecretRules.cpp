#include "privacy/SecretRules.h"

#include <algorithm>
#include <cctype>

namespace mimora::helper::privacy {

namespace {

// The words an assigned secret's key ends with: `db_password`, `OPENAI_API_KEY`,
// `"client_secret"`. Only the word is matched, not the whole key: a pattern that began
// with any name would be tried at every letter of every message. A key that goes on after
// the word (`password_hint`, `max_tokens`) is something else.
constexpr const char* kKeyWord =
    R"((?i)(password|passwd|passphrase|secret|api[_\-]?key|apikey|access[_\-]?token|auth[_\-]?token|token))";

// Where any assignment rule can hold: a key word, its closing quote if any, then ":" or
// "=".
constexpr const char* kKeyTrigger =
    R"((?i)(?:pass(?:word|wd|phrase)|secret|api[_\-]?key|token)["']?\s*[:=])";

// An AWS secret key is base64 of random bytes: both cases of letters, unlike a commit
// hash or other hex that may stand near a key id.
bool mixedCaseSecret(std::string_view value) {
    const auto has = [&](auto test) {
        return std::any_of(value.begin(), value.end(), [&](char c) { return test(static_cast<unsigned char>(c)); });
    };
    return has([](unsigned char c) { return std::isupper(c) != 0; }) &&
           has([](unsigned char c) { return std::islower(c) != 0; });
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

bool plausibleBareValue(std::string_view value) {
    bool dottedName = true;
    bool digitOrSymbol = false;
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (isDigit(c) || (std::ispunct(u) && c != '.' && c != '_'))
            digitOrSymbol = true;
        if (!(std::isalnum(u) || c == '_' || c == '.'))
            dottedName = false;
    }
    // A name with a dot in it (`config.db2`) is code even with a digit.
    const bool hasDot = value.find('.') != std::string_view::npos;
    return digitOrSymbol && !(dottedName && hasDot);
}

std::string assignmentKind(std::string_view key) {
    std::string k(key);
    std::transform(k.begin(), k.end(), k.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (k.find("pass") != std::string::npos)
        return "password";
    if (k.find("key") != std::string::npos)
        return "API key";
    if (k.find("token") != std::string::npos)
        return "access token";
    return "secret";
}

std::string secretMarker(std::string_view kind) {
    return "[secret removed: " + std::string(kind) + "]";
}

const std::vector<SecretRule>& secretRules() {
    static const std::vector<SecretRule> rules = [] {
        const std::string keys = kKeyWord;
        std::vector<SecretRule> r = {
            {"private key", "-----BEGIN ",
             // A whole block (headers such as "Proc-Type: 4,ENCRYPTED" included), or what
             // was pasted of one that was cut before its end.
             R"((?s)-----BEGIN (?:[A-Z0-9]+ )*PRIVATE KEY(?: BLOCK)?-----(?:[A-Za-z0-9+/=\s:,.\-]*?-----END (?:[A-Z0-9]+ )*PRIVATE KEY(?: BLOCK)?-----|[A-Za-z0-9+/=\s]*))"},
            {"Anthropic API key", "sk-ant-", R"(\bsk-ant-[a-z]+[0-9]*-[A-Za-z0-9_\-]{32,})"},
            {"OpenAI API key", "sk-", R"(\bsk-(?:proj-|svcacct-|admin-|None-)?[A-Za-z0-9_\-]{32,})"},
            {"Stripe secret key", "k_live_|k_test_", R"(\b[sr]k_(?:live|test)_[A-Za-z0-9]{16,})"},
            // A key id's secret pasted beside it, on its line or the next, unnamed: before
            // the id's own rule, which would take the id it is found by.
            {"AWS secret access key", "AKIA|ASIA",
             R"(\b(?:AKIA|ASIA)[A-Z0-9]{16}\b[^\n]{0,80}?(?:\n[^\n]{0,80}?)?[^A-Za-z0-9/+=]([A-Za-z0-9/+]{40})(?:[^A-Za-z0-9/+=]|$))",
             1, mixedCaseSecret},
            {"AWS access key ID", "AKIA|ASIA", R"(\b(?:AKIA|ASIA)[A-Z0-9]{16}\b)"},
            // The secret that goes with an access key id, as the credentials file and
            // the environment name it.
            {"AWS secret access key", "(?i)aws_?secret",
             R"((?i)\baws_?secret(?:_?access)?_?key["']?\s*[:=]\s*["']?([A-Za-z0-9/+=]{40})\b)", 1},
            {"Google API key", "AIza", R"(\bAIza[0-9A-Za-z_\-]{35})"},
            {"Google OAuth token", "ya29.", R"(\bya29\.[0-9A-Za-z_\-]{20,})"},
            {"GitHub token", "gh[pousr]_|github_pat_",
             R"(\b(?:gh[pousr]_[A-Za-z0-9]{36,}|github_pat_[A-Za-z0-9_]{60,}))"},
            {"GitLab token", "glpat-", R"(\bglpat-[A-Za-z0-9_\-]{20,})"},
            {"Slack token", "xox[abprs]-", R"(\bxox[abprs]-[A-Za-z0-9\-]{10,})"},
            {"Slack webhook", "hooks.slack.com/",
             R"(https://hooks\.slack\.com/services/[A-Za-z0-9]+/[A-Za-z0-9]+/[A-Za-z0-9]+)"},
            {"Hugging Face token", "hf_", R"(\bhf_[A-Za-z0-9]{34,})"},
            {"npm token", "npm_", R"(\bnpm_[A-Za-z0-9]{36,})"},
            {"JSON web token", "eyJ",
             R"(\beyJ[A-Za-z0-9_\-]{8,}\.eyJ[A-Za-z0-9_\-]{8,}\.[A-Za-z0-9_\-]{8,})"},
            // An HTTP header pasted with a curl command, whatever the service.
            {"access token", "(?i)authorization",
             R"((?i)\bauthorization["']?\s*:\s*(?:bearer|basic|token)\s+([A-Za-z0-9._~+/\-]{16,}=*))", 1},
            // scheme://user:password@host: only the password goes.
            {"password", "://",
             R"(\b[A-Za-z][A-Za-z0-9+.\-]*://[^\s:/@]+:([^\s/@]+)@[A-Za-z0-9.\-\[])", 1},
        };
        // key = "value", "key": "value", key: 'value'
        r.push_back({"", kKeyTrigger,
                     keys + R"(["']?\s*[:=]\s*["']([^"'\s]{4,})["'])", 2, nullptr, true});
        // KEY=value, as in a shell, an .env file or a URL's query (no blank around "=").
        r.push_back({"", kKeyTrigger, keys + R"(=([^\s"'`$(){}\[\]<>;,|&#]{6,})(?:[\s;,&#"']|$))", 2,
                     plausibleBareValue, true});
        // key: value, alone on its line, as in YAML.
        r.push_back({"", kKeyTrigger,
                     R"((?m)^[ \t\-]*[A-Za-z0-9_.\-]*?)" + keys + R"(:[ \t]+([^\s"'`#;,]{6,})[ \t]*$)", 2,
                     plausibleBareValue, true});
        return r;
    }();
    return rules;
}

} // namespace mimora::helper::privacy
