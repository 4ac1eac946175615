/*
 * Holds the fixed table of tracked apps, built once on first call and returned by reference; its
 * order is the display order.
 */
#include "TrackedApps.h"

namespace mimora {

const std::vector<TrackedApp>& trackedApps() {
    static const std::vector<TrackedApp> table = {
        {QStringLiteral("Claude"), QStringLiteral("com.anthropic.claudefordesktop")},
        {QStringLiteral("ChatGPT"), QStringLiteral("com.openai.chat")},
        {QStringLiteral("Codex"), kCodexBundleId},
        {QStringLiteral("Gemini"), QStringLiteral("com.google.GeminiMacOS")},
        {QStringLiteral("Perplexity"), kPerplexityBundleId},
    };
    return table;
}

} // namespace mimora
