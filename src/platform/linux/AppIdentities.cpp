#include "AppIdentities.h"

namespace mimora {

QStringList AppIdentity::allProcessNames() const {
    QStringList names;
    for (const AppExecutable& exe : executables)
        names << exe.name;
    names << processNames;
    names.removeDuplicates();
    return names;
}

const std::vector<AppIdentity>& appIdentities() {
    // Gemini and Perplexity have no Linux application: their rows stay empty so they are
    // never found, yet the bundle identifiers are still known.
    static const std::vector<AppIdentity> table = {
        {QStringLiteral("com.anthropic.claudefordesktop"),
         {QStringLiteral("claude-desktop"), QStringLiteral("claude")},
         {},
         {{QStringLiteral("claude-desktop"), {}}},
         // Not "claude": that is the Claude Code command line, a different application.
         {}},
        {QStringLiteral("com.openai.chat"),
         {QStringLiteral("chatgpt")},
         {},
         {{QStringLiteral("chatgpt"), {}}},
         {QStringLiteral("ChatGPT")}},
        {QStringLiteral("com.openai.codex"),
         {QStringLiteral("codex")},
         {},
         {{QStringLiteral("codex"), {}}},
         {}},
        {QStringLiteral("com.google.GeminiMacOS"), {}, {}, {}, {}},
        {QStringLiteral("ai.perplexity.macv3"), {}, {}, {}, {}},
        {QStringLiteral("md.obsidian"),
         {QStringLiteral("obsidian")},
         {QStringLiteral("md.obsidian.Obsidian")},
         {{QStringLiteral("obsidian"), {}}},
         {QStringLiteral("Obsidian")}},
        // System Settings stands for the desktop's accessibility settings.
        {QStringLiteral("com.apple.systempreferences"),
         {QStringLiteral("gnome-universal-access-panel"), QStringLiteral("kcm_access"),
          QStringLiteral("xfce4-accessibility-settings")},
         {},
         {{QStringLiteral("gnome-control-center"), {QStringLiteral("universal-access")}},
          {QStringLiteral("systemsettings"), {QStringLiteral("kcm_access")}},
          {QStringLiteral("xfce4-accessibility-settings"), {}}},
         {}},
    };
    return table;
}

const AppIdentity* findAppIdentity(const QString& bundleId) {
    for (const AppIdentity& identity : appIdentities()) {
        if (identity.bundleId == bundleId)
            return &identity;
    }
    return nullptr;
}

} // namespace mimora
