#include "privacy/SecretMasker.h"

#include "privacy/SecretRules.h"
#include "sources/Conversation.h"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace mimora::helper::privacy {

namespace {

// The rules compiled once for the process. RE2 objects are safe to share between threads.
struct CompiledRules {
    re2::RE2::Set triggers{re2::RE2::Options(), re2::RE2::UNANCHORED};
    std::vector<std::unique_ptr<re2::RE2>> patterns;

    CompiledRules() {
        re2::RE2::Options options;
        options.set_log_errors(false);
        // A private key block can be long; the default budget is for ordinary patterns.
        options.set_max_mem(std::int64_t{64} << 20);
        for (const SecretRule& rule : secretRules()) {
            std::string error;
            if (triggers.Add(rule.trigger, &error) < 0)
                throw std::logic_error("secret rule trigger: " + error);
            patterns.push_back(std::make_unique<re2::RE2>(rule.pattern, options));
            if (!patterns.back()->ok())
                throw std::logic_error("secret rule " + rule.kind + ": " + patterns.back()->error());
        }
        if (!triggers.Compile())
            throw std::logic_error("secret rule triggers do not compile");
    }
};

const CompiledRules& compiled() {
    static const CompiledRules rules;
    return rules;
}

int applyRule(const SecretRule& rule, const re2::RE2& pattern, std::string& text) {
    const int groups = pattern.NumberOfCapturingGroups() + 1;
    std::vector<re2::StringPiece> found(static_cast<std::size_t>(groups));
    std::string out;
    std::size_t copied = 0; // text before this is in `out` already
    std::size_t at = 0;
    int replaced = 0;
    const re2::StringPiece whole(text);
    while (at < text.size() &&
           pattern.Match(whole, at, text.size(), re2::RE2::UNANCHORED, found.data(), groups)) {
        const re2::StringPiece secret = found[static_cast<std::size_t>(rule.group)];
        // The next search starts where the secret ends, not where the match does: what a
        // pattern reads after the secret (the host after "user:password@") can begin the
        // next one.
        const re2::StringPiece resume = secret.data() ? secret : found[0];
        at = std::max(static_cast<std::size_t>(resume.end() - text.data()), at + 1);
        if (secret.empty() || (rule.accept && !rule.accept({secret.data(), secret.size()})))
            continue;
        const std::size_t start = static_cast<std::size_t>(secret.data() - text.data());
        if (replaced == 0)
            out.reserve(text.size());
        out.append(text, copied, start - copied);
        out += secretMarker(rule.kindFromKey ? assignmentKind({found[1].data(), found[1].size()})
                                             : rule.kind);
        copied = start + secret.size();
        ++replaced;
    }
    if (replaced > 0) {
        out.append(text, copied, std::string::npos);
        text = std::move(out);
    }
    return replaced;
}

} // namespace

int maskSecrets(std::string& text) {
    const CompiledRules& rules = compiled();
    std::vector<int> hits;
    if (!rules.triggers.Match(text, &hits))
        return 0;
    // Applied in the rules' order, not the order the set reports them.
    std::sort(hits.begin(), hits.end());
    int replaced = 0;
    const std::vector<SecretRule>& all = secretRules();
    for (const int i : hits)
        replaced += applyRule(all[static_cast<std::size_t>(i)], *rules.patterns[static_cast<std::size_t>(i)], text);
    return replaced;
}

int maskSecrets(sources::Conversation& conversation) {
    int replaced = 0;
    for (sources::Message& m : conversation.messages) {
        m.secretsRemoved = maskSecrets(m.text);
        replaced += m.secretsRemoved;
    }
    return replaced;
}

} // namespace mimora::helper::privacy
